// Scene membership: the registry listener, adding and removing a volume's card, list entry and
// painter, and re-keying every per-volume map after a removal.
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include <QSlider>
#include <algorithm>
#include <cmath>
#include <limits>

#include "kestrel_support/dialogs.h"
#include "kestrel_support/guard.h"
#include "scan_registry/scan_registry.h"
#include "stack_painter/stack_painter.h"
#include "ui/drag_column/drag_column.h"
#include "ui/hub_window/kestrel_extension_widget.h"
#include "ui/hub_window/starting_thresholds.h"
#include "ui/scan_card/scan_card.h"

namespace kestrel {

namespace {

// Rounds half to even; refuses what no int can hold.
int round_to_int(double value) {
  const double rounded = std::nearbyint(value);
  if (!std::isfinite(rounded) || rounded < std::numeric_limits<int>::min() ||
      rounded > std::numeric_limits<int>::max() - 1)
    throw std::out_of_range("value out of the integer range");
  return static_cast<int>(rounded);
}

QString index_list_text(const std::map<int, ScanCard*>& cards) {
  QStringList parts;
  for (const auto& [index, card] : cards) parts << QString::number(index);
  return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// How far from the world's origin a volume may reach and how small or large a voxel may be, in mm.
// The view draws in single precision: its matrices, camera and ray caster multiply and square these
// lengths. Here a volume stopped drawing at a voxel of 1e-25 mm and of 3e38 mm, and at 1e18 mm from
// the origin; the bounds keep a wide margin from those, and lie many orders beyond any scan, from
// micrometre OCT voxels to a metre-wide field of view.
constexpr double VIEW_REACH_MM = 1e15;
constexpr double SMALLEST_VOXEL_MM = 1e-15;

QString number_text(double value) { return QString::number(value, 'g', 6); }

QString triple_text(const Triple& values) {
  return QStringLiteral("(%1, %2, %3)").arg(number_text(values[0]), number_text(values[1]), number_text(values[2]));
}

bool within_reach(const Triple& values) {
  return std::all_of(values.begin(), values.end(),
                     [](double value) { return std::isfinite(value) && std::abs(value) <= VIEW_REACH_MM; });
}

// A volume whose place is not a finite number, or lies beyond what the view can hold, leaves the
// joint ray caster drawing no volume at all.
void refuse_if_view_cannot_place(const ScanGrid& grid) {
  const QString volume = QStringLiteral("Volume \"%1\" ").arg(grid.name());
  const QString reach =
      QStringLiteral("; the 3D view can place volumes only within %1 mm of the origin").arg(number_text(VIEW_REACH_MM));
  const Triple& spacing = grid.spacing();
  if (!within_reach(spacing) ||
      std::any_of(spacing.begin(), spacing.end(), [](double side) { return std::abs(side) < SMALLEST_VOXEL_MM; }))
    throw std::runtime_error(
        (volume + QStringLiteral("has a voxel spacing of %1 mm; the 3D view can draw voxels "
                                 "of %2 to %3 mm")
                      .arg(triple_text(spacing), number_text(SMALLEST_VOXEL_MM), number_text(VIEW_REACH_MM)))
            .toStdString());
  const Triple& origin = grid.origin();
  if (!within_reach(origin))
    throw std::runtime_error(
        (volume + QStringLiteral("has its origin at %1 mm").arg(triple_text(origin)) + reach).toStdString());
  const Shape3 shape = grid.shape();  // (z, y, x)
  const Triple far_corner = {origin[0] + spacing[0] * static_cast<double>(shape[2]),
                             origin[1] + spacing[1] * static_cast<double>(shape[1]),
                             origin[2] + spacing[2] * static_cast<double>(shape[0])};
  if (!within_reach(far_corner))
    throw std::runtime_error(
        (volume + QStringLiteral("reaches %1 mm at its far corner").arg(triple_text(far_corner)) + reach)
            .toStdString());
}

}  // namespace

StartingThresholds starting_thresholds(std::pair<double, double> data_range, double surface_level) {
  const int lo = round_to_int(data_range.first);
  int hi = round_to_int(data_range.second);
  if (hi <= lo) hi = lo + 1;
  int iso = std::max(lo, std::min(hi, round_to_int(surface_level)));
  if (iso <= lo && hi > lo) iso = lo + 1;
  return {.iso = iso, .high = hi};
}

std::unique_ptr<DepthPainter> KestrelExtensionWidget::make_depth_painter(std::shared_ptr<ScanGrid> grid,
                                                                         StackPainter* stack) {
  return std::make_unique<DepthPainter>(std::move(grid), stack);
}

DepthPainter* KestrelExtensionWidget::_painter_at(int volume_index) const {
  const auto found = volume_renderers.find(volume_index);
  return found == volume_renderers.end() ? nullptr : found->second.get();
}

ScanCard* KestrelExtensionWidget::_card_at(int volume_index) const {
  const auto found = scan_cards.find(volume_index);
  return found == scan_cards.end() ? nullptr : found->second;
}

void KestrelExtensionWidget::_on_scan_registry_event(const QString& event_type, std::optional<int> data) {
  // "volumes_cleared" and anything else leave the scene and the list as they are.
  if (event_type == QStringLiteral("volume_added") && data) {
    _add_volume_to_scene(*data);
  } else if (event_type == QStringLiteral("volume_removed") && data) {
    _remove_volume_from_scene(*data);
  }
}

void KestrelExtensionWidget::_add_volume_to_scene(int volume_index) {
  const std::shared_ptr<ScanGrid> grid = scan_registry->get_volume(volume_index);
  if (!grid) return;

  auto* card = new ScanCard(volume_index, grid->name());
  _connect_card_signals(card);
  scan_cards[volume_index] = card;

  try {
    card->set_ranges(grid->data_range(), grid->physical_range());
    const ValueRange physical = grid->physical_range();
    card->update_display_range_spinboxes(physical.first, physical.second);
  } catch (...) {
    // A card without ranges still works with its defaults.
  }

  volume_list_container->add_widget(card);
  ++_volume_load_counter;
  _volume_load_order[volume_index] = _volume_load_counter;
  _apply_volume_search_filter();
  _update_volume_list_summary();

  volume_renderers[volume_index] = _painter_factory(grid, mv_renderer.get());
  DepthPainter* painter = volume_renderers[volume_index].get();
  if (!painter) throw std::runtime_error("the painter factory returned no painter");
  renderer_3d->AddActor(painter->_surface_actor);
  renderer_3d->AddActor(painter->_binary_actor);

  vtkGenericOpenGLRenderWindow* render_window = viewport_3d->GetRenderWindow();
  painter->slice_render_pipeline(render_window->GetInteractor());
  painter->create_slice_control_widgets(render_window);

  renderer_3d->ResetCamera();
  try {
    _set_starting_thresholds(card, painter, *grid);
  } catch (...) {
    // The painter keeps the render state it built for itself.
  }
  _refresh_all_views();
}

void KestrelExtensionWidget::_refuse_if_view_cannot_draw(const ScanGrid& grid) const {
  refuse_if_view_cannot_place(grid);
  if (!_max_3d_texture_size) return;
  const int limit = *_max_3d_texture_size;
  const Shape3 shape = grid.shape();
  if (std::all_of(shape.begin(), shape.end(),
                  [limit](std::size_t side) { return side <= static_cast<std::size_t>(limit); }))
    return;
  // OpenGL refuses the texture, and the joint ray caster then draws no volume at all.
  throw std::runtime_error(QStringLiteral("Volume \"%1\" is %2 x %3 x %4 voxels; the 3D view can draw at most %5 "
                                          "voxels along each axis")
                               .arg(grid.name())
                               .arg(shape[2])
                               .arg(shape[1])
                               .arg(shape[0])
                               .arg(limit)
                               .toStdString());
}

void KestrelExtensionWidget::_warn_of_volumes_view_cannot_draw() {
  for (const std::shared_ptr<ScanGrid>& grid : scan_registry->get_volumes()) {
    try {
      if (grid) _refuse_if_view_cannot_draw(*grid);
    } catch (const std::exception& refusal) {
      const QString text = QString::fromUtf8(refusal.what());
      qCWarning(logger).noquote() << text;
      show_warning(this, QStringLiteral("Volume Too Large"), text);
    }
  }
}

void KestrelExtensionWidget::_set_starting_thresholds(ScanCard* card, DepthPainter* painter, ScanGrid& grid) {
  const StartingThresholds start = starting_thresholds(grid.data_range(), grid.get_initial_surface_level());
  card->threshold_slider->setValue(start.iso);
  painter->update_render_state({.low = static_cast<double>(start.iso),
                                .high = static_cast<double>(start.high),
                                .iso = static_cast<double>(start.iso)});
}

void KestrelExtensionWidget::_remove_volume_from_scene(int volume_index) {
  if (const auto found = volume_renderers.find(volume_index); found != volume_renderers.end()) {
    DepthPainter* painter = found->second.get();
    if (painter) {
      // A failing dispose must not stop the re-keying below, or later edits reach the wrong
      // painter.
      guarded(logger, QStringLiteral("Disposing the painter of volume %1 failed").arg(volume_index),
              [painter] { painter->dispose(); });
      renderer_3d->RemoveActor(painter->_surface_actor);
      renderer_3d->RemoveActor(painter->_binary_actor);
    }
    volume_renderers.erase(found);
  }
  if (const auto found = scan_cards.find(volume_index); found != scan_cards.end()) {
    ScanCard* card = found->second;
    scan_cards.erase(found);
    if (card) {
      volume_list_container->remove_widget(card);
      card->deleteLater();
    }
  }
  _reindex_volumes_after_removal(volume_index);
  _apply_volume_search_filter();
  _update_volume_list_summary();
  _refresh_all_views();
}

void KestrelExtensionWidget::_reindex_volumes_after_removal(int removed_index) {
  std::map<int, ScanCard*> cards;
  std::map<int, std::unique_ptr<DepthPainter>> painters;
  std::map<int, int> load_order;
  for (auto& [old_index, card] : scan_cards) {
    if (old_index == removed_index) continue;
    const int new_index = old_index < removed_index ? old_index : old_index - 1;
    if (old_index > removed_index && card) card->update_volume_index(new_index);
    cards[new_index] = card;
    if (auto painter = volume_renderers.find(old_index); painter != volume_renderers.end())
      painters[new_index] = std::move(painter->second);
    if (auto stamp = _volume_load_order.find(old_index); stamp != _volume_load_order.end())
      load_order[new_index] = stamp->second;
  }
  PendingStateUpdates pending;
  for (auto& [index, update] : _pending_state_updates) {
    if (index == removed_index) continue;
    pending.emplace_back(index < removed_index ? index : index - 1, update);
  }
  scan_cards = std::move(cards);
  // Painters without a card are not carried over; they leave the joint ray caster on release.
  volume_renderers = std::move(painters);
  _volume_load_order = std::move(load_order);
  _pending_state_updates = std::move(pending);
  qCInfo(logger).noquote()
      << QStringLiteral("Re-indexed volumes after removing index %1. Remaining indices: ").arg(removed_index) +
             index_list_text(scan_cards);
  // Anchors recorded by volume index would otherwise show and apply a removed volume's state
  // to the volume that took its index.
  _reindex_editor_anchors(removed_index);
}

void KestrelExtensionWidget::_on_volume_remove_requested(int volume_index) {
  scan_registry->remove_volume(volume_index);
}

}  // namespace kestrel
