// Slice mode: three image-plane widgets on the display image and the slice lookup table. The
// in-view slice sliders and reset buttons are not built yet; the painter keeps their lists so
// that mode switching and disposal already treat them as they will.

#include <vtkWidgetRepresentation.h>

#include "depth_painter/depth_painter.h"

namespace kestrel {
namespace {

template <class Step>
void ignoring_failure(Step&& step) noexcept {
  try {
    step();
  } catch (...) {
  }
}

template <class Widget>
void release_widget(Widget* widget) noexcept {
  if (!widget) return;
  ignoring_failure([&] { widget->Off(); });
  ignoring_failure([&] { widget->SetEnabled(0); });
  ignoring_failure([&] { widget->SetInteractor(nullptr); });
}

template <class Widget>
void switch_widget(Widget* widget, bool enabled) {
  if (!widget) return;
  if (enabled) {
    widget->On();
    widget->EnabledOn();
    if (auto* rep = widget->GetRepresentation()) rep->SetVisibility(1);
  } else {
    widget->Off();
    widget->EnabledOff();
    if (auto* rep = widget->GetRepresentation()) rep->SetVisibility(0);
  }
}

}  // namespace

void DepthPainter::slice_render_pipeline(vtkRenderWindowInteractor* interactor) {
  if (interactor) _plane_widget_interactor = interactor;
  if (!_plane_widget_interactor) {
    qCWarning(logger).noquote() << "No interactor available for slice plane widgets";
    return;
  }

  for (const auto& widget : _slice_plane_widgets) release_widget(widget.GetPointer());
  _slice_plane_widgets.clear();

  if (!_slice_lut) _update_slice_lut();
  vtkSmartPointer<vtkImageData> image = scan_grid->get_vtk_image_data();
  int dims[3];
  image->GetDimensions(dims);
  const double window = render_state.upper - render_state.lower;
  const double level = (render_state.upper + render_state.lower) / 2.0;

  // Axial (z), sagittal (x), coronal (y).
  constexpr int orientations[3] = {2, 0, 1};
  for (int i = 0; i < 3; ++i) {
    const int axis = orientations[i];
    auto widget = vtkSmartPointer<vtkImagePlaneWidget>::New();
    widget->SetInteractor(_plane_widget_interactor);
    widget->SetInputData(image);
    widget->SetPlaneOrientation(axis);
    const int middle = dims[axis] / 2;
    widget->SetSliceIndex(middle);
    _default_slice_positions[i] = middle;
    _slice_current_positions[i] = middle;
    widget->SetLookupTable(_slice_lut);
    widget->SetWindowLevel(window, level);
    widget->Off();
    _slice_plane_widgets.push_back(widget);
  }
  qCInfo(logger).noquote() << QString::asprintf("Slice rendering pipeline initialized with %d plane widgets",
                                                static_cast<int>(_slice_plane_widgets.size()));
}

void DepthPainter::create_slice_control_widgets(vtkRenderWindow* render_window) {
  _render_window_for_buttons = render_window;
}

void DepthPainter::_update_slice_lut() {
  if (!_slice_lut) _slice_lut = vtkSmartPointer<vtkLookupTable>::New();
  const auto [lo, hi] = scan_grid->data_range();
  _slice_lut->SetNumberOfTableValues(256);
  _slice_lut->SetTableRange(lo, hi);
  for (int i = 0; i < 256; ++i) {
    double rgb[3] = {0.0, 0.0, 0.0};
    color_tf->GetColor(lo + (i / 255.0) * (hi - lo), rgb);
    _slice_lut->SetTableValue(i, rgb[0], rgb[1], rgb[2], 1.0);
  }
  _slice_lut->Build();
  for (const auto& widget : _slice_plane_widgets) {
    if (widget) widget->SetLookupTable(_slice_lut);
  }
}

void DepthPainter::enable_slice_control_widgets(bool enabled) {
  for (const auto& widget : _slice_position_sliders) switch_widget(widget.GetPointer(), enabled);
  for (const auto& widget : _slice_rotation_sliders) switch_widget(widget.GetPointer(), enabled);
  for (const auto& widget : _position_reset_buttons) switch_widget(widget.GetPointer(), enabled);
  for (const auto& widget : _rotation_reset_buttons) switch_widget(widget.GetPointer(), enabled);
}

void DepthPainter::_dispose_slice_widgets() {
  for (const auto& widget : _slice_plane_widgets) release_widget(widget.GetPointer());
  _slice_plane_widgets.clear();
  for (const auto& widget : _slice_position_sliders) release_widget(widget.GetPointer());
  _slice_position_sliders.clear();
  for (const auto& widget : _slice_rotation_sliders) release_widget(widget.GetPointer());
  _slice_rotation_sliders.clear();
  for (const auto& widget : _position_reset_buttons) release_widget(widget.GetPointer());
  _position_reset_buttons.clear();
  for (const auto& widget : _rotation_reset_buttons) release_widget(widget.GetPointer());
  _rotation_reset_buttons.clear();
}

}  // namespace kestrel
