// Display-window changes and axis flips and swaps: the record first, then the card, then the
// painter's image.
#include <QSlider>
#include <QStatusBar>

#include "kestrel_support/dialogs.h"
#include "scan_registry/scan_registry.h"
#include "ui/hub_window/kestrel_extension_widget.h"
#include "ui/scan_card/scan_card.h"

namespace kestrel {

namespace {
// The time-out in milliseconds after which the status bar drops the transform message.
constexpr int TRANSFORM_MESSAGE_MS = 2000;
}  // namespace

// Pushes the grid's current image to the painter and re-fits its transfer functions to the new
// data range. Only then does it set the low threshold from the card. The caller must already have
// updated the card's ranges. Without a painter nothing is drawn.
void KestrelExtensionWidget::_draw_new_display_array(int volume_index, ScanGrid& grid) {
  DepthPainter* painter = _painter_at(volume_index);
  if (!painter) return;
  painter->update_scan_grid(grid.get_vtk_image_data());
  painter->sync_transfer_functions_to_data_range();
  // Read after the card's set_ranges clamped the slider into the new range.
  if (ScanCard* card = _card_at(volume_index))
    painter->update_render_state({.low = static_cast<double>(card->threshold_slider->value())});
  _refresh_all_views();
}

// Without a scan record nothing changes. The card's ranges are taken from the grid after the new
// window is set, so its slider clamps into them.
void KestrelExtensionWidget::_on_volume_display_range_changed(int volume_index, double min_val, double max_val) {
  const std::shared_ptr<ScanGrid> grid = scan_registry->get_volume(volume_index);
  if (!grid) return;
  grid->set_display_range(min_val, max_val);
  if (ScanCard* card = _card_at(volume_index)) card->set_ranges(grid->data_range(), grid->physical_range());
  _draw_new_display_array(volume_index, *grid);
}

void KestrelExtensionWidget::_on_volume_auto_adjust_requested(int volume_index) {
  const std::shared_ptr<ScanGrid> grid = scan_registry->get_volume(volume_index);
  if (!grid) return;
  // The grid picks the window itself. The spinboxes show it before set_ranges refits the sliders.
  const ValueRange window = grid->auto_adjust_display_range();
  ScanCard* card = _card_at(volume_index);
  if (card) {
    card->update_display_range_spinboxes(window.first, window.second);
    card->set_ranges(grid->data_range(), grid->physical_range());
    card->reset_auto_adjust_button();
  }
  _draw_new_display_array(volume_index, *grid);
}

void KestrelExtensionWidget::_on_volume_display_range_reset_requested(int volume_index) {
  const std::shared_ptr<ScanGrid> grid = scan_registry->get_volume(volume_index);
  if (!grid) return;
  grid->reset_raw_data();
  if (ScanCard* card = _card_at(volume_index)) card->set_ranges(grid->data_range(), grid->physical_range());
  _draw_new_display_array(volume_index, *grid);
}

void KestrelExtensionWidget::_on_volume_axis_transform_requested(int volume_index, const QString& op) {
  const std::shared_ptr<ScanGrid> grid = scan_registry->get_volume(volume_index);
  if (!grid) return;
  // A failed transform shows the error and returns before the card or painter is touched.
  try {
    grid->apply_axis_transform(op);
  } catch (const std::exception& failure) {
    show_critical(
        this, QStringLiteral("Transform Error"),
        QStringLiteral("Failed to apply '") + op + QStringLiteral("':\n") + QString::fromUtf8(failure.what()));
    return;
  }
  if (ScanCard* card = _card_at(volume_index)) {
    try {
      card->set_ranges(grid->data_range(), grid->physical_range());
    } catch (...) {
      // The card keeps its old limits; the transform itself succeeded.
    }
  }
  if (DepthPainter* painter = _painter_at(volume_index)) {
    // axes_moved tells the painter the image's axes changed, not just its values.
    painter->update_scan_grid(grid->get_vtk_image_data(), {.axes_moved = true});
    _refresh_all_views();
  }
  // The message appears even when the volume has no painter to redraw.
  status_bar->showMessage(
      QStringLiteral("Applied ") + op + QStringLiteral(" to volume '") + grid->name() + QStringLiteral("'"),
      TRANSFORM_MESSAGE_MS);
}

}  // namespace kestrel
