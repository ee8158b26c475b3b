// Slice mode: the three image-plane widgets on the display image, the lookup table they share,
// the plane drags written back to the slice positions, a new display image, and letting go.

#include <vtkCellPicker.h>
#include <vtkCommand.h>
#include <vtkProperty.h>
#include <vtkSliderRepresentation.h>

#include <cmath>

#include "depth_painter/depth_painter.h"
#include "depth_painter/slice_support.h"

namespace kestrel {

using slices::NORMAL_AXIS;
using slices::PLANE_COUNT;

void DepthPainter::slice_render_pipeline(vtkRenderWindowInteractor* interactor) {
  if (interactor) _plane_widget_interactor = interactor;
  if (!_plane_widget_interactor) {
    qCWarning(logger).noquote() << "No interactor available for slice plane widgets";
    return;
  }

  for (const auto& widget : _slice_plane_widgets) {
    if (widget) widget->Off();
  }
  _slice_plane_widgets.clear();
  _slice_plane_observers.clear();

  const Shape3 shape = scan_grid->shape();
  _update_slice_lut();
  vtkSmartPointer<vtkImageData> image = scan_grid->get_vtk_image_data();

  for (int i = 0; i < PLANE_COUNT; ++i) {
    const int axis = NORMAL_AXIS[static_cast<std::size_t>(i)];
    auto widget = vtkSmartPointer<vtkImagePlaneWidget>::New();
    widget->SetInteractor(_plane_widget_interactor);
    widget->SetInputData(image);
    widget->SetPlaneOrientation(axis);
    const int start = static_cast<int>(slices::extent_along(shape, axis) / 2);
    widget->SetSliceIndex(start);
    // Kept from the start, so a new image or a rotation before any slider exists finds the plane
    // where it stands.
    _slice_current_positions[static_cast<std::size_t>(i)] = start;
    widget->UpdatePlacement();
    widget->DisplayTextOn();
    widget->SetResliceInterpolateToLinear();
    widget->TextureInterpolateOn();
    widget->SetPicker(vtkSmartPointer<vtkCellPicker>::New());
    widget->GetPlaneProperty()->SetOpacity(0.2);
    widget->SetLeftButtonAction(vtkImagePlaneWidget::VTK_SLICE_MOTION_ACTION);
    widget->SetMiddleButtonAction(vtkImagePlaneWidget::VTK_CURSOR_ACTION);
    widget->SetRightButtonAction(vtkImagePlaneWidget::VTK_WINDOW_LEVEL_ACTION);
    // A label map is never windowed; the flag must precede the table, which otherwise takes
    // the image's range.
    widget->SetUserControlledLookupTable(_slice_label_map);
    widget->SetLookupTable(_slice_lut);
    try {
      const double window = render_state.upper - render_state.lower;
      const double level = (render_state.upper + render_state.lower) / 2.0;
      if (std::isfinite(window) && std::isfinite(level)) widget->SetWindowLevel(window, level);
    } catch (...) {
    }
    _slice_plane_observers.emplace_back(
        widget, vtkCommand::InteractionEvent,
        [this, i](vtkObject*, unsigned long, void*) { _sync_slider_from_plane(i); }, logger());
    widget->Off();
    _slice_plane_widgets.push_back(widget);
  }
  _apply_slice_lut_range();
  qCInfo(logger).noquote() << QString::asprintf("Slice rendering pipeline initialized with %d plane widgets",
                                                static_cast<int>(_slice_plane_widgets.size()));
}

void DepthPainter::_update_slice_lut() {
  if (!_slice_lut) _slice_lut = vtkSmartPointer<vtkLookupTable>::New();
  const auto [lo, hi] = scan_grid->data_range();
  _slice_lut->SetNumberOfTableValues(256);
  for (int i = 0; i < 256; ++i) {
    double rgb[3] = {0.0, 0.0, 0.0};
    // A label map gives entry i to display value i (sampled inside its band), so every label
    // keeps its colour whatever the data range; a continuous map spans the data range.
    const double value = _slice_label_map ? i + 0.5 : lo + (i / 255.0) * (hi - lo);
    color_tf->GetColor(value, rgb);
    _slice_lut->SetTableValue(i, rgb[0], rgb[1], rgb[2], 1.0);
  }
  if (_slice_label_map)
    _slice_lut->SetRange(0.0, 256.0);
  else
    _slice_lut->SetRange(lo, hi);
  _slice_lut->Build();
  // VTK resets a plane's window to the image's full range when it is handed a table, and the
  // refill reset the table's range: the planes' window must survive a colour-map change.
  for (const auto& widget : _slice_plane_widgets) {
    if (!widget) continue;
    const double window = widget->GetWindow();
    const double level = widget->GetLevel();
    widget->SetUserControlledLookupTable(_slice_label_map);
    widget->SetLookupTable(_slice_lut);
    if (std::isfinite(window) && std::isfinite(level)) widget->SetWindowLevel(window, level);
  }
  _apply_slice_lut_range();
}

void DepthPainter::_apply_slice_lut_range() {
  if (!_slice_lut) return;
  if (_slice_label_map) {
    _slice_lut->SetRange(0.0, 256.0);
    return;
  }
  for (const auto& widget : _slice_plane_widgets) {
    if (!widget) continue;
    const double window = widget->GetWindow();
    const double level = widget->GetLevel();
    if (!std::isfinite(window) || !std::isfinite(level)) continue;
    const double low = level - 0.5 * std::fabs(window);
    _slice_lut->SetRange(low, low + std::fabs(window));
    return;
  }
}

int DepthPainter::_slice_index_of_plane(int plane_idx) const {
  if (plane_idx < 0 || plane_idx >= static_cast<int>(_slice_plane_widgets.size())) return 0;
  const auto& widget = _slice_plane_widgets[static_cast<std::size_t>(plane_idx)];
  const std::size_t p = static_cast<std::size_t>(plane_idx);
  const int fallback = p < _slice_current_positions.size() ? _slice_current_positions[p] : 0;
  if (!widget) return fallback;
  // The centre, not the widget's own index: a plane spun or tilted at its margins becomes
  // oblique, and the widget then reports slice 0 for every position.
  double centre[3];
  widget->GetCenter(centre);
  const int axis = NORMAL_AXIS[p];
  const std::optional<int> index =
      slices::slice_index_at(plane_idx, centre[axis], scan_grid->shape(), scan_grid->spacing(), scan_grid->origin());
  return index.value_or(fallback);
}

void DepthPainter::_sync_slider_from_plane(int plane_idx) {
  if (plane_idx < 0 || plane_idx >= static_cast<int>(_slice_plane_widgets.size())) return;
  const int current = _slice_index_of_plane(plane_idx);
  const std::size_t p = static_cast<std::size_t>(plane_idx);
  if (p < _slice_current_positions.size()) _slice_current_positions[p] = current;
  if (p < _slice_position_sliders.size() && _slice_position_sliders[p]) {
    if (auto* rep = vtkSliderRepresentation::SafeDownCast(_slice_position_sliders[p]->GetRepresentation()))
      rep->SetValue(current);
  }
}

void DepthPainter::_slices_take_image(vtkImageData* image) {
  if (_slice_plane_widgets.empty() || !image) return;
  // VTK puts a plane that takes new input back at slice 0 with the image's full window.
  std::vector<std::array<double, 2>> windows;
  for (const auto& widget : _slice_plane_widgets) {
    windows.push_back(widget ? std::array<double, 2>{widget->GetWindow(), widget->GetLevel()}
                             : std::array<double, 2>{1.0, 0.5});
    if (!widget) continue;
    widget->SetInputData(image);
    widget->Modified();
  }
  _slices_follow_shape();
  for (int i = 0; i < static_cast<int>(_slice_plane_widgets.size()); ++i) {
    const std::size_t p = static_cast<std::size_t>(i);
    const auto& widget = _slice_plane_widgets[p];
    if (!widget) continue;
    if (i < PLANE_COUNT) {
      const double angle = _slice_rotation_angles[p];
      _place_slice_plane(i, _slice_current_positions[p], angle, false);
    }
    widget->SetWindowLevel(windows[p][0], windows[p][1]);
  }
  _apply_slice_lut_range();
}

void DepthPainter::_dispose_slice_widgets() {
  _slice_plane_observers.clear();
  _slice_control_observers.clear();
  _slice_resize_observer.remove();
  _slice_window_resize_observer.remove();

  const SliceWidgets planes = _slice_plane_widgets;
  for (const auto& widget : planes) _dispose_widget(widget.GetPointer());
  _slice_plane_widgets = {};

  for (const SliderWidgets* list : {&_slice_position_sliders, &_slice_rotation_sliders}) {
    const SliderWidgets copy = *list;
    for (const auto& widget : copy) _dispose_widget(widget.GetPointer());
  }
  for (const ButtonWidgets* list : {&_position_reset_buttons, &_rotation_reset_buttons}) {
    const ButtonWidgets copy = *list;
    for (const auto& widget : copy) _dispose_widget(widget.GetPointer());
  }
  _slice_position_sliders = {};
  _slice_rotation_sliders = {};
  _position_reset_buttons = {};
  _rotation_reset_buttons = {};
  _slice_controls_shape.reset();
}

}  // namespace kestrel
