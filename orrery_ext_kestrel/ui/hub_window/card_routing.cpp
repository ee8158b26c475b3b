// Visibility, opacity and threshold changes of a card, and the coalescing that gathers opacity
// changes until they pause.
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <utility>

#include "kestrel_support/guard.h"
#include "ui/hub_window/kestrel_extension_widget.h"

namespace kestrel {

void KestrelExtensionWidget::_schedule_state_update(int volume_index, const DepthPainter::RenderStateUpdate& update) {
  auto entry = std::find_if(_pending_state_updates.begin(), _pending_state_updates.end(),
                            [volume_index](const auto& pending) { return pending.first == volume_index; });
  if (entry == _pending_state_updates.end()) {
    _pending_state_updates.emplace_back(volume_index, DepthPainter::RenderStateUpdate{});
    entry = std::prev(_pending_state_updates.end());
  }
  DepthPainter::RenderStateUpdate& recorded = entry->second;
  // An absent value never erases one recorded earlier.
  if (update.low) recorded.low = update.low;
  if (update.high) recorded.high = update.high;
  if (update.iso) recorded.iso = update.iso;
  if (update.opacity) recorded.opacity = update.opacity;
  _state_update_timer->start();
}

void KestrelExtensionWidget::_flush_pending_state_updates() {
  // Whatever is scheduled while this batch is applied goes to the next one.
  PendingStateUpdates batch = std::exchange(_pending_state_updates, {});
  for (const auto& [volume_index, update] : batch) {
    DepthPainter* painter = _painter_at(volume_index);
    if (!painter) continue;
    // One painter's failure must not drop the other volumes' opacities, which their cards
    // already show.
    guarded(logger, QStringLiteral("Applying the state update of volume %1 failed").arg(volume_index),
            [&] { painter->update_render_state(update); });
  }
  _refresh_all_views();
}

void KestrelExtensionWidget::_on_volume_visibility_changed(int volume_index, bool visible) {
  DepthPainter* painter = _painter_at(volume_index);
  if (!painter) return;
  painter->set_visible(visible);
  _update_volume_list_summary();
  _refresh_all_views();
}

void KestrelExtensionWidget::_on_volume_opacity_changed(int volume_index, double opacity) {
  if (!_painter_at(volume_index)) return;
  _schedule_state_update(volume_index, {.opacity = opacity});
}

void KestrelExtensionWidget::_on_volume_threshold_changed(int volume_index, double min_val, double max_val) {
  DepthPainter* painter = _painter_at(volume_index);
  if (!painter) return;
  // The coalescing timer and the pending opacities stay as they are: a threshold change must
  // not swallow an opacity the card already shows.
  painter->update_render_state({.low = min_val, .high = max_val, .iso = min_val});
  _refresh_all_views();
}

}  // namespace kestrel
