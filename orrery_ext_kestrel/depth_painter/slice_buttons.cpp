// The in-view reset buttons beside the slice sliders, their placement from fractions of the
// window, and the switch that shows or hides all twelve slice controls together.

#include <vtkCommand.h>
#include <vtkObjectFactory.h>
#include <vtkSliderRepresentation.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "depth_painter/depth_painter.h"
#include "depth_painter/slice_support.h"

namespace kestrel {

namespace slices {

// Gives SliceButtonRepresentation the standard New() factory that _create_reset_button calls
// through vtkSmartPointer.
vtkStandardNewMacro(SliceButtonRepresentation);

// Takes a rectangle given as {x0, y0, x1, y1} fractions of the window and returns it in pixels, in
// VTK bounds order {xmin, xmax, ymin, ymax, 0, 0}, truncated, with any non-finite product as 0.
// For example, a 1000-wide window turns x fractions 0.97 and 1.0 into 970 and 1000.
std::array<double, 6> button_pixel_bounds(const std::array<double, 4>& rect, int width, int height) {
  const auto scaled = [](double fraction, int size) {
    const double value = std::trunc(fraction * size);
    return std::isfinite(value) ? value : 0.0;
  };
  return {scaled(rect[0], width), scaled(rect[2], width), scaled(rect[1], height), scaled(rect[3], height), 0.0, 0.0};
}

// Shrinks the bounds to the largest box of the picture's aspect ratio, floored to whole pixels and
// centred. For example, bounds {970, 1000, 21, 49} and a 320x260 picture give a scale of
// min(30/320, 28/260) = 0.09375, a 30x24 box and {970, 1000, 23, 47, 0, 0}.
std::array<double, 6> button_picture_bounds(const std::array<double, 6>& bounds, int picture_width,
                                            int picture_height) {
  const double width = bounds[1] - bounds[0];
  const double height = bounds[3] - bounds[2];
  // The negated test also catches NaN sizes. Empty, inverted or non-finite bounds, or a
  // non-positive picture size, come back unchanged.
  if (!(width > 0.0 && height > 0.0) || picture_width <= 0 || picture_height <= 0) return bounds;
  const double scale = std::min(width / picture_width, height / picture_height);
  const double drawn_width = std::floor(picture_width * scale);
  const double drawn_height = std::floor(picture_height * scale);
  const double x0 = bounds[0] + std::floor((width - drawn_width) / 2.0);
  const double y0 = bounds[2] + std::floor((height - drawn_height) / 2.0);
  return {x0, x0 + drawn_width, y0, y0 + drawn_height, 0.0, 0.0};
}

}  // namespace slices

namespace {

// The texture's size, which place_button also uses as the picture aspect ratio when it fits the
// button.
constexpr int TEXTURE_WIDTH = 320;
constexpr int TEXTURE_HEIGHT = 260;
constexpr unsigned char ICON_VALUE = 250;
// Textures for state 0 (resting) and state 1 (pressed).
constexpr std::array<double, 3> RESTING_COLOR{0.2, 0.4, 0.8};
constexpr std::array<double, 3> PRESSED_COLOR{0.1, 0.6, 1.0};

// Skips representations without stored fractions. Buttons are placed at creation and re-placed
// from the same fractions on every resize.
void place_button(slices::SliceButtonRepresentation* rep, vtkRenderWindow* window) {
  if (!rep || !window || !rep->normalized_position) return;
  const int* size = window->GetSize();
  // Placed where the picture is drawn, so the place that takes clicks is the one the user sees.
  std::array<double, 6> bounds = slices::button_picture_bounds(
      slices::button_pixel_bounds(*rep->normalized_position, size[0], size[1]), TEXTURE_WIDTH, TEXTURE_HEIGHT);
  rep->PlaceWidget(bounds.data());
}

// Toggles both the widget's activation and its enabled flag, and also sets the representation's
// visibility, so hiding also removes what the widget draws.
template <class Widget>
void switch_widget(Widget* widget, bool enabled) {
  if (!widget) return;
  if (enabled) {
    widget->On();
    widget->EnabledOn();
  } else {
    widget->Off();
    widget->EnabledOff();
  }
  if (auto* rep = widget->GetRepresentation()) rep->SetVisibility(enabled ? 1 : 0);
}

}  // namespace

// Fills a 320x260 three-channel byte image, row by row at 3 bytes per pixel, with the colour, then
// draws the reset icon over it. The set lambda drops any point outside the texture.
vtkSmartPointer<vtkImageData> DepthPainter::_create_button_image(const std::array<double, 3>& color) {
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetDimensions(TEXTURE_WIDTH, TEXTURE_HEIGHT, 1);
  image->AllocateScalars(VTK_UNSIGNED_CHAR, 3);
  auto* pixels = static_cast<unsigned char*>(image->GetScalarPointer());
  const auto set = [pixels](int x, int y, const std::array<unsigned char, 3>& rgb) {
    if (x < 0 || x >= TEXTURE_WIDTH || y < 0 || y >= TEXTURE_HEIGHT) return;
    unsigned char* p = pixels + 3 * (static_cast<std::size_t>(y) * TEXTURE_WIDTH + static_cast<std::size_t>(x));
    p[0] = rgb[0];
    p[1] = rgb[1];
    p[2] = rgb[2];
  };

  std::array<unsigned char, 3> background{};
  for (std::size_t c = 0; c < 3; ++c) {
    // Each channel is clamped to [0, 1], with non-finite as 0, then truncated. For example, 0.4
    // gives 102 and 0.8 gives 204.
    const double fraction = std::isfinite(color[c]) ? std::clamp(color[c], 0.0, 1.0) : 0.0;
    background[c] = static_cast<unsigned char>(std::trunc(fraction * 255.0));
  }
  for (int y = 0; y < TEXTURE_HEIGHT; ++y)
    for (int x = 0; x < TEXTURE_WIDTH; ++x) set(x, y, background);

  const std::array<unsigned char, 3> icon{ICON_VALUE, ICON_VALUE, ICON_VALUE};
  constexpr int cx = TEXTURE_WIDTH / 2;
  constexpr int cy = TEXTURE_HEIGHT / 2;
  // The radius is 260 / 3 = 86 around (160, 130), so the ring covers radii 76 through 96.
  constexpr int radius = std::min(TEXTURE_WIDTH, TEXTURE_HEIGHT) / 3;
  constexpr int thickness = 10;
  constexpr double degree = std::numbers::pi / 180.0;
  // A ring open on the right, sampled point by point.
  for (int a = 45; a < 315; ++a) {
    const double rad = a * degree;
    for (int r = radius - thickness; r <= radius + thickness; ++r)
      set(static_cast<int>(std::trunc(cx + r * std::cos(rad))), static_cast<int>(std::trunc(cy + r * std::sin(rad))),
          icon);
  }
  // The arrow head at the ring's lower-right end.
  const int ax = static_cast<int>(std::trunc(cx + radius * std::cos(315 * degree)));
  // At 315 degrees this is (220, 69). The head is a diamond of points with |i| + |j| < 12.
  const int ay = static_cast<int>(std::trunc(cy + radius * std::sin(315 * degree)));
  constexpr int head = 12;
  for (int i = -head; i <= head; ++i)
    for (int j = -head; j <= head; ++j)
      if (std::abs(i) + std::abs(j) < head) set(ax + i, ay + j, icon);
  return image;
}

// Each button gets its own resting and pressed images and keeps its window fractions so it can be
// re-placed later. The StateChangedEvent observer lives in _slice_control_observers, so
// create_slice_control_widgets drops it with the widgets. The button starts off until
// enable_slice_control_widgets turns it on.
vtkSmartPointer<vtkButtonWidget> DepthPainter::_create_reset_button(int slider_idx, SliceResetKind button_type,
                                                                    const ViewportRect& position,
                                                                    vtkRenderWindow* render_window) {
  vtkSmartPointer<vtkImageData> resting = _create_button_image(RESTING_COLOR);
  vtkSmartPointer<vtkImageData> pressed = _create_button_image(PRESSED_COLOR);
  auto rep = vtkSmartPointer<slices::SliceButtonRepresentation>::New();
  rep->SetNumberOfStates(2);
  rep->SetButtonTexture(0, resting);
  rep->SetButtonTexture(1, pressed);
  rep->normalized_position = position;
  // The rectangle is the button's size; VTK would otherwise shrink it to half about its centre.
  rep->SetPlaceFactor(1.0);
  place_button(rep, render_window);

  auto button = vtkSmartPointer<vtkButtonWidget>::New();
  button->SetInteractor(_plane_widget_interactor);
  button->SetRepresentation(rep);
  // Same priority as the slice sliders.
  button->SetPriority(1.0);
  // Held weakly, so the observer never keeps the window alive, and reset_callback sees null once
  // the window is gone.
  vtkWeakPointer<vtkRenderWindow> window = render_window;
  _slice_control_observers.emplace_back(
      button, vtkCommand::StateChangedEvent,
      [this, slider_idx, button_type, window](vtkObject* caller, unsigned long, void*) {
        reset_callback(vtkButtonWidget::SafeDownCast(caller), slider_idx, button_type, window);
      },
      logger());
  button->Off();
  return button;
}

// Acts only when a click has moved the button to state 1. It then resets one slider to its default
// and sets the button back to state 0, so each such click does one reset. An out-of-range index
// still renders and still returns the button to resting.
void DepthPainter::reset_callback(vtkButtonWidget* button, int slider_idx, SliceResetKind button_type,
                                  vtkRenderWindow* render_window) {
  auto* rep = button ? vtkButtonRepresentation::SafeDownCast(button->GetRepresentation()) : nullptr;
  if (!rep || rep->GetState() != 1) return;
  if (slider_idx >= 0 && slider_idx < slices::PLANE_COUNT) {
    const std::size_t i = static_cast<std::size_t>(slider_idx);
    const auto slider_rep = [i](const SliderWidgets& sliders) -> vtkSliderRepresentation* {
      if (i >= sliders.size() || !sliders[i]) return nullptr;
      return vtkSliderRepresentation::SafeDownCast(sliders[i]->GetRepresentation());
    };
    if (button_type == SliceResetKind::POSITION) {
      const int value = _default_slice_positions[i];
      // The slider shows the value first, then set_slice_index clamps it and places the plane.
      if (auto* slider = slider_rep(_slice_position_sliders)) slider->SetValue(value);
      set_slice_index(slider_idx, value);
      qCInfo(logger).noquote() << QStringLiteral("Reset position slider %1 to %2").arg(slider_idx).arg(value);
    } else {
      if (auto* slider = slider_rep(_slice_rotation_sliders)) slider->SetValue(0.0);
      set_slice_rotation(slider_idx, 0.0);
      qCInfo(logger).noquote() << QStringLiteral("Reset rotation slider %1 to 0.0").arg(slider_idx);
    }
  }
  if (render_window) render_window->Render();
  // Any state change back to 0 that reaches this callback is ignored by the state check above.
  rep->SetState(0);
}

// Called by the interactor and window-resize observers. It does nothing until
// create_slice_control_widgets has stored a window.
void DepthPainter::update_button_positions() {
  vtkRenderWindow* window = _render_window_for_buttons;
  if (!window) return;
  for (const ButtonWidgets* list : {&_position_reset_buttons, &_rotation_reset_buttons}) {
    for (const auto& button : *list) {
      if (!button) continue;
      place_button(slices::SliceButtonRepresentation::SafeDownCast(button->GetRepresentation()), window);
    }
  }
}

void DepthPainter::enable_slice_control_widgets(bool enabled) {
  // Null entries are skipped inside switch_widget.
  for (const auto& widget : _slice_position_sliders) switch_widget(widget.GetPointer(), enabled);
  for (const auto& widget : _slice_rotation_sliders) switch_widget(widget.GetPointer(), enabled);
  for (const auto& widget : _position_reset_buttons) switch_widget(widget.GetPointer(), enabled);
  for (const auto& widget : _rotation_reset_buttons) switch_widget(widget.GetPointer(), enabled);
}

}  // namespace kestrel
