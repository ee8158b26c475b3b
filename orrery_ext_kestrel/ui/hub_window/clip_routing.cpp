// The card's clipping switches, handle toggle and reset buttons, carried to the volume's painter.
// A failure stops the handler before its render request and is logged; the painter keeps what
// it had already changed.
#include "kestrel_support/guard.h"
#include "ui/hub_window/kestrel_extension_widget.h"

namespace kestrel {
namespace {

// Finds the volume's painter in volume_renderers and returns without a word if the index is absent
// or its painter is null. Otherwise it runs the operation and then the render request, both inside
// one guard. `what` only labels the logged failure.
template <class Operation>
void route_clipping(KestrelExtensionWidget& window, int volume_index, const char* what, Operation&& operation) {
  // As a free function in an anonymous namespace, the helper reaches the painters, logger and
  // render request through the window reference.
  const auto found = window.volume_renderers.find(volume_index);
  if (found == window.volume_renderers.end() || !found->second) return;
  DepthPainter& painter = *found->second;
  guarded(window.logger, QStringLiteral("Clipping change failed (%1)").arg(QString::fromUtf8(what)), [&] {
    operation(painter);
    window._refresh_all_views();
  });
}

}  // namespace

// Each slot supplies just a label and the painter call. The lambda captures the card's flag by
// value and runs immediately, within this call.
void KestrelExtensionWidget::_on_clipping_plane_changed(int volume_index, bool enabled) {
  route_clipping(*this, volume_index, "clipping plane",
                 [enabled](DepthPainter& p) { p.set_clipping_plane_enabled(enabled); });
}

void KestrelExtensionWidget::_on_axis_clipping_changed(int volume_index, bool enabled) {
  route_clipping(*this, volume_index, "axis box", [enabled](DepthPainter& p) { p.set_axis_clipping_enabled(enabled); });
}

void KestrelExtensionWidget::_on_clipping_plane_visibility_changed(int volume_index, bool visible) {
  route_clipping(*this, volume_index, "clipping handles",
                 [visible](DepthPainter& p) { p.set_clipping_plane_visible(visible); });
}

// Reset requests carry only the volume index, so their lambdas capture nothing.
void KestrelExtensionWidget::_on_clip_reset_requested(int volume_index) {
  route_clipping(*this, volume_index, "clipping plane reset", [](DepthPainter& p) { p.reset_clipping_plane(); });
}

void KestrelExtensionWidget::_on_axis_clip_reset_requested(int volume_index) {
  route_clipping(*this, volume_index, "axis box reset", [](DepthPainter& p) { p.reset_axis_clipping(); });
}

void KestrelExtensionWidget::_on_free_box_clipping_changed(int volume_index, bool enabled) {
  route_clipping(*this, volume_index, "free box",
                 [enabled](DepthPainter& p) { p.set_free_box_clipping_enabled(enabled); });
}

void KestrelExtensionWidget::_on_free_box_clip_reset_requested(int volume_index) {
  route_clipping(*this, volume_index, "free box reset", [](DepthPainter& p) { p.reset_free_box_clipping(); });
}

}  // namespace kestrel
