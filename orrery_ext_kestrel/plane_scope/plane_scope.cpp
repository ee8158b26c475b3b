// Construction, the slider and the volume swap.

#include "plane_scope/plane_scope.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "kestrel_support/guard.h"
#include "orrery/graphics/colormap_sources.h"
#include "orrery/graphics/graphics_layout_widget.h"
#include "orrery/graphics/image_item.h"
#include "orrery/graphics/plot_area.h"
#include "plane_scope/plane_scope_logging.h"
#include "scan_grid/scan_grid.h"

KESTREL_LOGGING_CATEGORY(lc_plane_scope, "plane_scope")

namespace kestrel {

PlaneScope::PlaneScope(std::shared_ptr<ScanGrid> scan_grid_, int orientation_, QWidget* parent)
    : QWidget(parent), scan_grid(std::move(scan_grid_)), orientation(orientation_) {
  // This must come before _setup_ui, which uses it as the slider's maximum and in the label; the
  // image is drawn only once the items exist.
  _max_slice_index = _get_max_slice_index();
  _setup_ui();
  _update_image();
}

void PlaneScope::_setup_ui() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);

  graphics_widget = new orrery::GraphicsLayoutWidget(this);
  graphics_widget->setStyleSheet(QStringLiteral("background: black;"));
  graphics_widget->setBackgroundBrush(Qt::black);
  plot_item = new orrery::PlotArea;
  graphics_widget->add_item(plot_item);
  plot_item->set_aspect_locked(true);
  plot_item->invert_y(true);
  plot_item->hide_axis(QStringLiteral("left"));
  plot_item->hide_axis(QStringLiteral("bottom"));
  image_item = new orrery::ImageItem;
  plot_item->add_item(image_item);
  image_item->set_colormap(orrery::lookup_colormap(QStringLiteral("gray"), QStringLiteral("matplotlib")));
  layout->addWidget(graphics_widget);

  auto* controls = new QHBoxLayout;
  controls->setContentsMargins(5, 2, 5, 2);
  controls->addWidget(new QLabel(QStringLiteral("Slice:"), this));
  slice_slider = new QSlider(Qt::Horizontal, this);
  slice_slider->setMinimum(0);
  slice_slider->setMaximum(_max_slice_index);
  // The value is set before the signal is connected, so this initial value does not trigger
  // _on_slice_changed.
  slice_slider->setValue(_slice_index);
  connect(slice_slider, &QSlider::valueChanged, this, &PlaneScope::_on_slice_changed);
  controls->addWidget(slice_slider);
  slice_label = new QLabel(this);
  slice_label->setMinimumWidth(60);
  _show_index();
  controls->addWidget(slice_label);
  controls->addWidget(new QLabel(_get_orientation_name() + QStringLiteral(" View"), this));
  layout->addLayout(controls);
}

int PlaneScope::_get_max_slice_index() const {
  const Shape3 shape = scan_grid->shape();
  // The extent is capped at INT_MAX before the cast so the narrowing cannot overflow. An empty
  // extent gives -1.
  const auto highest = [](std::size_t extent) { return static_cast<int>(std::min<std::size_t>(extent, INT_MAX)) - 1; };
  if (orientation == AXIAL) return highest(shape[2]);
  if (orientation == SAGITTAL) return highest(shape[0]);
  if (orientation == CORONAL) return highest(shape[1]);
  // An orientation other than the three named ones gets a maximum of 0.
  return 0;
}

QString PlaneScope::_get_orientation_name() const {
  if (orientation == AXIAL) return QStringLiteral("X-Y");
  if (orientation == SAGITTAL) return QStringLiteral("Y-Z");
  if (orientation == CORONAL) return QStringLiteral("X-Z");
  return QStringLiteral("Unknown");
}

void PlaneScope::_show_index() {
  slice_label->setText(QString::number(_slice_index) + QLatin1Char('/') + QString::number(_max_slice_index));
}

void PlaneScope::_on_slice_changed(int value) {
  guarded(lc_plane_scope(), QStringLiteral("Slice change"), [&] {
    // The counter lets update_scan_grid tell whether the slider fired during its own changes.
    ++_slice_changes;
    _slice_index = value;
    _show_index();
    _update_image();
    emit slice_changed(_slice_index);
  });
}

void PlaneScope::set_slice_index(int index) {
  // Out-of-range indices are ignored. Setting the slider's current value emits no valueChanged, so
  // nothing redraws in that case.
  if (index >= 0 && index <= _max_slice_index) slice_slider->setValue(index);
}

void PlaneScope::reset_view() { plot_item->auto_range(); }

void PlaneScope::update_scan_grid(std::shared_ptr<ScanGrid> scan_grid_) {
  scan_grid = std::move(scan_grid_);
  _max_slice_index = _get_max_slice_index();
  const int changes_before = _slice_changes;
  // If the old value is above the new maximum, the slider clamps it and emits valueChanged, which
  // also counts as a change.
  slice_slider->setMaximum(_max_slice_index);
  // This is the midpoint rounded down. For a maximum of 9 it gives 4. For an empty extent (maximum
  // -1) it gives -1, which set_slice_index rejects, so the slider is left where setMaximum put it.
  set_slice_index(_max_slice_index / 2 - (_max_slice_index < 0 && _max_slice_index % 2 ? 1 : 0));
  // The slider reports nothing when its value stays: relabel and redraw the new volume anyway.
  if (_slice_changes == changes_before) {
    _show_index();
    _update_image();
  }
  // The view is auto-ranged to fit the new volume's image.
  reset_view();
}

}  // namespace kestrel
