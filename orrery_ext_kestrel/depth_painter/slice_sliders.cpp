// The in-view slice sliders: one position and one rotation slider per plane in a column at the
// right edge of the 3D view, each moving its plane and rendering at once.

#include <vtkCommand.h>
#include <vtkCoordinate.h>
#include <vtkProperty2D.h>
#include <vtkSliderRepresentation2D.h>
#include <vtkTextProperty.h>

#include <cmath>

#include "depth_painter/depth_painter.h"
#include "depth_painter/slice_support.h"

namespace kestrel {

namespace {

// The buttons lie inside the view at its right edge and the sliders end short of them. VTK keeps
// a button's picture inside the view, so a button reaching past the edge was drawn over its
// slider's end cap, where a click threw the slider to its end instead of resetting it.
constexpr double SLIDER_X0 = 0.82;
constexpr double SLIDER_X1 = 0.96;
constexpr double BASE_Y = 0.05;
constexpr double ROW_SPACING = 1.0 / 15.0;
constexpr double BUTTON_X0 = 0.97;
constexpr double BUTTON_X1 = 1.0;
constexpr double BUTTON_HALF_HEIGHT = 0.02;
// Text height as a fraction of the view height (VTK's font size in points is this times the
// height). 0.008 gave 5-point text in a 700-pixel view, too small to read; 0.012 is the largest
// that keeps the value above a slider clear of the title below the next one.
constexpr double TEXT_HEIGHT = 0.012;

struct SliderLook {
  const char* label_format;
  std::array<double, 3> slider_color;
  std::array<double, 3> selected_color;
};

constexpr SliderLook POSITION_LOOK{"%0.0f", {0.2, 0.6, 1.0}, {0.1, 0.4, 0.8}};
constexpr SliderLook ROTATION_LOOK{"%0.1f\u00b0", {1.0, 0.5, 0.2}, {0.8, 0.3, 0.1}};

constexpr std::array<const char*, 3> POSITION_TITLES{"Axial (Z)", "Sagittal (X)", "Coronal (Y)"};
constexpr std::array<const char*, 3> ROTATION_TITLES{"Axial Rot", "Sagittal Rot", "Coronal Rot"};

// Rows from the bottom: positions at 2, 1, 0 row spacings above the base, rotations at 5, 4, 3.
double position_row_y(int plane) { return BASE_Y + (2 - plane) * ROW_SPACING; }
double rotation_row_y(int plane) { return BASE_Y + (5 - plane) * ROW_SPACING; }

DepthPainter::ViewportRect button_rect(double y) {
  return {BUTTON_X0, y - BUTTON_HALF_HEIGHT, BUTTON_X1, y + BUTTON_HALF_HEIGHT};
}

vtkSmartPointer<vtkSliderRepresentation2D> make_representation(const SliderLook& look, const QString& label,
                                                               double min_val, double max_val, double init_val,
                                                               const DepthPainter::ViewportRect& position) {
  auto rep = vtkSmartPointer<vtkSliderRepresentation2D>::New();
  rep->SetMinimumValue(min_val);
  rep->SetMaximumValue(max_val);
  rep->SetValue(init_val);
  rep->SetTitleText(label.toUtf8().constData());
  rep->SetTubeWidth(0.005);
  rep->SetSliderLength(0.01);
  rep->SetSliderWidth(0.02);
  rep->SetEndCapLength(0.01);
  rep->SetEndCapWidth(0.02);
  rep->SetTitleHeight(TEXT_HEIGHT);
  rep->SetLabelHeight(TEXT_HEIGHT);
  rep->GetTitleProperty()->SetColor(0.9, 0.9, 0.9);
  rep->GetTitleProperty()->ShadowOff();
  rep->GetLabelProperty()->SetColor(0.9, 0.9, 0.9);
  rep->SetLabelFormat(look.label_format);
  rep->GetSliderProperty()->SetColor(look.slider_color.data());
  rep->GetSelectedProperty()->SetColor(look.selected_color.data());
  rep->GetTubeProperty()->SetColor(0.3, 0.3, 0.3);
  rep->GetCapProperty()->SetColor(0.5, 0.5, 0.5);
  rep->GetPoint1Coordinate()->SetCoordinateSystemToNormalizedViewport();
  rep->GetPoint1Coordinate()->SetValue(position[0], position[1]);
  rep->GetPoint2Coordinate()->SetCoordinateSystemToNormalizedViewport();
  rep->GetPoint2Coordinate()->SetValue(position[2], position[3]);
  return rep;
}

// The slice index a slider value stands for: truncated toward zero, never a non-number.
int slider_index(double value) {
  if (!std::isfinite(value) || value < 0.0) return 0;
  if (value > 1e9) return 1'000'000'000;
  return static_cast<int>(std::trunc(value));
}

// An animated slider over `interactor`, hidden until shown, whose moves go to `on_value` and
// then render `render_window` (when it still exists).
template <class OnValue>
vtkSmartPointer<vtkSliderWidget> make_slider(const vtkSmartPointer<vtkSliderRepresentation2D>& representation,
                                             vtkRenderWindowInteractor* interactor, vtkRenderWindow* render_window,
                                             std::vector<VtkObserver>& observers, const QLoggingCategory& log,
                                             OnValue on_value) {
  auto slider = vtkSmartPointer<vtkSliderWidget>::New();
  slider->SetRepresentation(representation);
  slider->SetInteractor(interactor);
  slider->SetAnimationModeToAnimate();
  slider->SetPriority(1.0);
  slider->Off();
  vtkWeakPointer<vtkRenderWindow> window = render_window;
  observers.emplace_back(
      slider, vtkCommand::InteractionEvent,
      [on_value, window](vtkObject* caller, unsigned long, void*) {
        auto* widget = vtkSliderWidget::SafeDownCast(caller);
        auto* rep = widget ? vtkSliderRepresentation::SafeDownCast(widget->GetRepresentation()) : nullptr;
        if (!rep) return;
        on_value(rep->GetValue());
        if (window) window->Render();
      },
      log);
  return slider;
}

}  // namespace

vtkSmartPointer<vtkSliderWidget> DepthPainter::_create_position_slider(int plane_idx, const QString& label,
                                                                       double min_val, double max_val, double init_val,
                                                                       const ViewportRect& position,
                                                                       vtkRenderWindow* render_window) {
  return make_slider(make_representation(POSITION_LOOK, label, min_val, max_val, init_val, position),
                     _plane_widget_interactor, render_window, _slice_control_observers, logger(),
                     [this, plane_idx](double value) { set_slice_index(plane_idx, slider_index(value)); });
}

vtkSmartPointer<vtkSliderWidget> DepthPainter::_create_rotation_slider(int plane_idx, const QString& label,
                                                                       double min_val, double max_val, double init_val,
                                                                       const ViewportRect& position,
                                                                       vtkRenderWindow* render_window) {
  return make_slider(make_representation(ROTATION_LOOK, label, min_val, max_val, init_val, position),
                     _plane_widget_interactor, render_window, _slice_control_observers, logger(),
                     [this, plane_idx](double value) { set_slice_rotation(plane_idx, value); });
}

void DepthPainter::create_slice_control_widgets(vtkRenderWindow* render_window) {
  if (!_plane_widget_interactor) {
    qCWarning(logger).noquote() << "No interactor available for slice control widgets";
    return;
  }
  _render_window_for_buttons = render_window;

  for (const SliderWidgets* list : {&_slice_position_sliders, &_slice_rotation_sliders})
    for (const auto& widget : *list)
      if (widget) widget->Off();
  for (const ButtonWidgets* list : {&_position_reset_buttons, &_rotation_reset_buttons})
    for (const auto& widget : *list)
      if (widget) widget->Off();
  _slice_position_sliders.clear();
  _slice_rotation_sliders.clear();
  _position_reset_buttons.clear();
  _rotation_reset_buttons.clear();
  _slice_control_observers.clear();

  const Shape3 shape = scan_grid->shape();
  for (int i = 0; i < slices::PLANE_COUNT; ++i) {
    const std::size_t p = static_cast<std::size_t>(i);
    const std::size_t extent = slices::extent_along(shape, slices::NORMAL_AXIS[p]);
    const std::array<double, 2> range = slices::position_slider_range(extent);
    const int init_val = static_cast<int>(extent / 2);
    _default_slice_positions[p] = init_val;
    _slice_current_positions[p] = init_val;
    const double y = position_row_y(i);
    _slice_position_sliders.push_back(_create_position_slider(i, QString::fromUtf8(POSITION_TITLES[p]), range[0],
                                                              range[1], init_val, {SLIDER_X0, y, SLIDER_X1, y},
                                                              render_window));
    _position_reset_buttons.push_back(_create_reset_button(i, SliceResetKind::POSITION, button_rect(y), render_window));
  }
  for (int i = 0; i < slices::PLANE_COUNT; ++i) {
    const double y = rotation_row_y(i);
    _slice_rotation_sliders.push_back(_create_rotation_slider(i, QString::fromUtf8(ROTATION_TITLES[std::size_t(i)]),
                                                              -180.0, 180.0, 0.0, {SLIDER_X0, y, SLIDER_X1, y},
                                                              render_window));
    _rotation_reset_buttons.push_back(_create_reset_button(i, SliceResetKind::ROTATION, button_rect(y), render_window));
  }
  _slice_controls_shape = shape;

  // One resize observer per painter, removed with the slice widgets and with the painter.
  _slice_resize_observer = VtkObserver(
      _plane_widget_interactor, vtkCommand::ModifiedEvent,
      [this](vtkObject*, unsigned long, void*) { update_button_positions(); }, logger());
  _slice_window_resize_observer = VtkObserver(
      render_window, vtkCommand::WindowResizeEvent,
      [this](vtkObject*, unsigned long, void*) { update_button_positions(); }, logger());
  qCInfo(logger).noquote() << "Created 3 position sliders and 3 rotation sliders";
}

void DepthPainter::_slices_follow_shape() {
  const Shape3 shape = scan_grid->shape();
  for (int i = 0; i < slices::PLANE_COUNT; ++i) {
    const std::size_t p = static_cast<std::size_t>(i);
    const std::size_t extent = slices::extent_along(shape, slices::NORMAL_AXIS[p]);
    _slice_current_positions[p] = slices::clamp_slice_index(_slice_current_positions[p], extent);
  }
  if (!_slice_controls_shape || *_slice_controls_shape == shape) return;

  _slice_controls_shape = shape;
  for (int i = 0; i < slices::PLANE_COUNT; ++i) {
    const std::size_t p = static_cast<std::size_t>(i);
    const std::size_t extent = slices::extent_along(shape, slices::NORMAL_AXIS[p]);
    _default_slice_positions[p] = static_cast<int>(extent / 2);
    if (p >= _slice_position_sliders.size() || !_slice_position_sliders[p]) continue;
    auto* rep = vtkSliderRepresentation::SafeDownCast(_slice_position_sliders[p]->GetRepresentation());
    if (!rep) continue;
    const std::array<double, 2> range = slices::position_slider_range(extent);
    rep->SetMaximumValue(range[1]);
    rep->SetMinimumValue(range[0]);
    rep->SetValue(_slice_current_positions[p]);
  }
}

}  // namespace kestrel
