// The in-view sliders and reset buttons: their ranges, what dragging and clicking do, the button
// texture, placement from window fractions, and switching all twelve together.
#include <gtest/gtest.h>
#include <vtkBalloonRepresentation.h>
#include <vtkSliderRepresentation2D.h>

#include <cmath>

#include "depth_painter/slice_support.h"
#include "orrery/core/logging.h"
#include "slice_fixtures.h"

namespace kestrel {
namespace {

using test::ramp_grid;
using test::SliceHarness;

// With this grid each position slider runs from 0 to its slice count minus one (99, 299, 199).
// Each starts at half the count: 100 / 2 = 50, 300 / 2 = 150, 200 / 2 = 100.
TEST(SliceSliders, RangesAndStartValuesFollowTheShape) {
  SliceHarness h(ramp_grid(100, 200, 300));
  const double max_val[3] = {99, 299, 199};
  const double start[3] = {50, 150, 100};
  const char* titles[3] = {"Axial (Z)", "Sagittal (X)", "Coronal (Y)"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(h.position_rep(i)->GetMinimumValue(), 0.0);
    EXPECT_DOUBLE_EQ(h.position_rep(i)->GetMaximumValue(), max_val[i]);
    EXPECT_DOUBLE_EQ(h.position_rep(i)->GetValue(), start[i]);
    EXPECT_STREQ(h.position_rep(i)->GetTitleText(), titles[i]);
    // Rotation sliders span -180 to 180 degrees and start at 0.
    EXPECT_DOUBLE_EQ(h.rotation_rep(i)->GetMinimumValue(), -180.0);
    EXPECT_DOUBLE_EQ(h.rotation_rep(i)->GetMaximumValue(), 180.0);
    EXPECT_DOUBLE_EQ(h.rotation_rep(i)->GetValue(), 0.0);
  }
  EXPECT_EQ(h.painter->_default_slice_positions, (std::array<int, 3>{50, 150, 100}));
  EXPECT_EQ(h.painter->_slice_current_positions, (std::array<int, 3>{50, 150, 100}));
  EXPECT_EQ(h.painter->_render_window_for_buttons, h.window.GetPointer());
  // The column from top to bottom: rotations, then positions, axial first.
  auto* top = vtkSliderRepresentation2D::SafeDownCast(h.rotation_rep(0));
  auto* bottom = vtkSliderRepresentation2D::SafeDownCast(h.position_rep(2));
  // The six sliders share one column at 1/15 spacing. The bottom one sits at 0.05 and the top one
  // five steps up, at 0.05 + 5/15 ≈ 0.383.
  EXPECT_NEAR(top->GetPoint1Coordinate()->GetValue()[1], 0.05 + 5.0 / 15.0, 1e-12);
  EXPECT_NEAR(bottom->GetPoint1Coordinate()->GetValue()[1], 0.05, 1e-12);
}

TEST(SliceSliders, DraggingMovesAndTurnsThePlane) {
  SliceHarness h(ramp_grid(100, 200, 300));
  // 41.7 becomes slice 41 and moves the axial plane's centre to z 41; rotation values are stored
  // unrounded.
  h.drag_slider(h.painter->_slice_position_sliders[0], 41.7);
  EXPECT_EQ(h.painter->_slice_current_positions[0], 41);  // truncated, not rounded
  EXPECT_NEAR(h.plane(0)->GetCenter()[2], 41.0, 1e-9);
  h.drag_slider(h.painter->_slice_rotation_sliders[1], -12.34);
  EXPECT_DOUBLE_EQ(h.painter->_slice_rotation_angles[1], -12.34);
}

TEST(SliceSliders, AOneSliceAxisKeepsItsSliderAtZero) {
  // With one slice on the axial axis the slider maximum is still above 0. Every value from -1 to 7
  // lands on slice 0, with the plane at z 0.
  SliceHarness h(ramp_grid(1, 20, 30));
  vtkSliderRepresentation* rep = h.position_rep(0);
  EXPECT_DOUBLE_EQ(rep->GetMinimumValue(), 0.0);
  EXPECT_GT(rep->GetMaximumValue(), 0.0);
  for (double value : {-1.0, 0.0, 0.3, 0.5, 7.0}) {
    h.drag_slider(h.painter->_slice_position_sliders[0], value);
    EXPECT_GE(rep->GetValue(), 0.0) << value;
    EXPECT_EQ(h.painter->_slice_current_positions[0], 0) << value;
    EXPECT_NEAR(h.plane(0)->GetCenter()[2], 0.0, 1e-9) << value;
  }
  EXPECT_DOUBLE_EQ(rep->GetMinimumValue(), 0.0);
}

TEST(ResetButtons, ClickingPutsTheSliderAndThePlaneBack) {
  SliceHarness h(ramp_grid(100, 256, 256));
  h.drag_slider(h.painter->_slice_position_sliders[0], 80);
  h.drag_slider(h.painter->_slice_rotation_sliders[2], 45);
  orrery::ScopedLogCapture capture;
  // A click is simulated by setting state 1 and then firing StateChangedEvent, the event the reset
  // handlers react to.
  const auto click = [](vtkButtonWidget* button) {
    vtkButtonRepresentation::SafeDownCast(button->GetRepresentation())->SetState(1);
    button->InvokeEvent(vtkCommand::StateChangedEvent);
  };

  click(h.painter->_position_reset_buttons[0]);
  // 50 is the start value for 100 axial slices, and the reset is logged exactly once.
  EXPECT_DOUBLE_EQ(h.position_rep(0)->GetValue(), 50.0);
  EXPECT_EQ(h.painter->_slice_current_positions[0], 50);
  EXPECT_NEAR(h.plane(0)->GetCenter()[2], 50.0, 1e-9);
  EXPECT_EQ(capture.count_containing("Reset position slider 0 to 50"), 1);

  click(h.painter->_rotation_reset_buttons[2]);
  EXPECT_DOUBLE_EQ(h.rotation_rep(2)->GetValue(), 0.0);
  EXPECT_DOUBLE_EQ(h.painter->_slice_rotation_angles[2], 0.0);
  EXPECT_EQ(capture.count_containing("Reset rotation slider 2 to 0.0"), 1);
  // After the reset every rotation button is back at state 0.
  for (const auto& button : h.painter->_rotation_reset_buttons)
    EXPECT_EQ(vtkButtonRepresentation::SafeDownCast(button->GetRepresentation())->GetState(), 0);

  // A state change that finds the button at rest resets nothing.
  h.drag_slider(h.painter->_slice_position_sliders[0], 80);
  // Firing the event with the button at state 0 must not reset slider 0, so it stays at 80.
  h.painter->_position_reset_buttons[0]->InvokeEvent(vtkCommand::StateChangedEvent);
  EXPECT_EQ(h.painter->_slice_current_positions[0], 80);
}

TEST(ResetButtons, TextureIsTheRingAndArrowOnTheStateColour) {
  using Rgb = std::array<int, 3>;
  const auto pixel = [](vtkImageData* image, int x, int y) {
    auto* p = static_cast<unsigned char*>(image->GetScalarPointer(x, y, 0));
    return Rgb{p[0], p[1], p[2]};
  };
  // Colour channels are scaled by 255 and truncated. 0.2, 0.4 and 0.8 give 51, 102 and 204, and
  // 0.1 gives 25 from 25.5.
  vtkSmartPointer<vtkImageData> resting = DepthPainter::_create_button_image({0.2, 0.4, 0.8});
  vtkSmartPointer<vtkImageData> pressed = DepthPainter::_create_button_image({0.1, 0.6, 1.0});
  int dims[3];
  resting->GetDimensions(dims);
  EXPECT_EQ(dims[0], 320);
  EXPECT_EQ(dims[1], 260);
  EXPECT_EQ(resting->GetNumberOfScalarComponents(), 3);
  EXPECT_EQ(pixel(resting, 0, 0), (Rgb{51, 102, 204}));
  EXPECT_EQ(pixel(pressed, 0, 0), (Rgb{25, 153, 255}));

  const Rgb icon{250, 250, 250};
  // Neighbouring pairs on row 69, such as 209 and 208 or 231 and 232, pin the icon's edges to the
  // exact pixel. 5594 counts every icon-coloured pixel.
  for (auto [x, y] : {std::pair{74, 130}, {160, 216}, {220, 69}, {209, 69}, {231, 69}, {159, 44}})
    EXPECT_EQ(pixel(resting, x, y), icon) << x << "," << y;
  for (auto [x, y] : {std::pair{208, 69}, {232, 69}, {246, 130}, {160, 130}, {160, 44}})
    EXPECT_EQ(pixel(resting, x, y), (Rgb{51, 102, 204})) << x << "," << y;
  int icon_pixels = 0;
  for (int y = 0; y < 260; ++y)
    for (int x = 0; x < 320; ++x) icon_pixels += pixel(resting, x, y) == icon ? 1 : 0;
  EXPECT_EQ(icon_pixels, 5594);
}

TEST(ResetButtons, PixelBoundsFollowTheWindowSize) {
  const double y = 0.18333333333333335;
  const std::array<double, 4> rect{0.985, y - 0.02, 1.015, y + 0.02};
  // Fractions are scaled by the window size: 0.985 of 1000 is 985, and 0.985 of 800 is 788.
  EXPECT_EQ(slices::button_pixel_bounds(rect, 1000, 800), (std::array<double, 6>{985, 1014, 130, 162, 0, 0}));
  EXPECT_EQ(slices::button_pixel_bounds(rect, 800, 600), (std::array<double, 6>{788, 811, 98, 122, 0, 0}));
  // The picture keeps its 320 x 260 shape, centred in the place it is given.
  EXPECT_EQ(slices::button_picture_bounds({970, 1000, 130, 162, 0, 0}, 320, 260),
            (std::array<double, 6>{970, 1000, 134, 158, 0, 0}));
  // The picture keeps its 320:260 shape. A 30 x 32 place is width-limited: 30 × 260 / 320 ≈ 24
  // rows, centred at 134 to 158. A 64 x 26 place is height-limited: 26 × 320 / 260 = 32 columns,
  // centred at 16 to 48. A zero-width place comes back unchanged.
  EXPECT_EQ(slices::button_picture_bounds({0, 64, 0, 26, 0, 0}, 320, 260), (std::array<double, 6>{16, 48, 0, 26, 0, 0}));
  EXPECT_EQ(slices::button_picture_bounds({5, 5, 0, 26, 0, 0}, 320, 260), (std::array<double, 6>{5, 5, 0, 26, 0, 0}));

  SliceHarness h(ramp_grid(8, 8, 8));
  auto* rep =
      slices::SliceButtonRepresentation::SafeDownCast(h.painter->_position_reset_buttons[0]->GetRepresentation());
  ASSERT_TRUE(rep && rep->normalized_position);
  // The stored rectangle is shifted left to end at 1.0 and keeps its 0.03 width, so 0.985 to 1.015
  // becomes 0.97 to 1.0.
  EXPECT_EQ(*rep->normalized_position, (std::array<double, 4>{0.97, y - 0.02, 1.0, y + 0.02}))
      << "inside the view, where VTK draws it";
  // A resize of the window places every button again at once, before any mouse move.
  EXPECT_EQ(rep->GetBalloon()->GetImageSize()[0], 30);
  h.window->SetSize(800, 600);
  // 24 is 0.03 of the new 800-pixel width. It changes right after SetSize, with no mouse event in
  // between.
  EXPECT_EQ(rep->GetBalloon()->GetImageSize()[0], 24);
}

TEST(SliceControls, AllTwelveSwitchTogether) {
  SliceHarness h(ramp_grid(8, 8, 8));
  // Twelve means three each of position sliders, rotation sliders, position reset buttons and
  // rotation reset buttons. A control counts only when it is enabled and its representation is
  // visible.
  const auto count_on = [&] {
    int on = 0;
    for (auto* list : {&h.painter->_slice_position_sliders, &h.painter->_slice_rotation_sliders})
      for (const auto& w : *list) on += w->GetEnabled() && w->GetRepresentation()->GetVisibility() ? 1 : 0;
    for (auto* list : {&h.painter->_position_reset_buttons, &h.painter->_rotation_reset_buttons})
      for (const auto& w : *list) on += w->GetEnabled() && w->GetRepresentation()->GetVisibility() ? 1 : 0;
    return on;
  };
  EXPECT_EQ(count_on(), 0);  // built switched off
  h.painter->update_render_mode("slice");
  EXPECT_EQ(count_on(), 12);
  h.painter->set_visible(false);
  EXPECT_EQ(count_on(), 0);
  h.painter->set_visible(true);
  EXPECT_EQ(count_on(), 12);
  h.painter->update_render_mode("volume");
  EXPECT_EQ(count_on(), 0);

  auto [positions, rotations] = h.painter->get_slice_control_widgets();
  // The returned pair refers to the painter's own vectors, as the equal addresses show, not to
  // copies.
  EXPECT_EQ(&positions, &h.painter->_slice_position_sliders);
  EXPECT_EQ(&rotations, &h.painter->_slice_rotation_sliders);
}

TEST(SliceControls, BuildingAgainReplacesTheControlsAndKeepsOneResizeObserver) {
  SliceHarness h(ramp_grid(8, 8, 8));
  // Rebuilding frees the old widgets, as the emptied weak pointer shows, and replaces the resize
  // observer instead of adding a second one. Dispose then removes the remaining observer.
  vtkWeakPointer<vtkSliderWidget> old_slider = h.painter->_slice_position_sliders[0].GetPointer();
  vtkSmartPointer<vtkCommand> first = h.painter->_slice_resize_observer.command();
  h.painter->create_slice_control_widgets(h.window);
  vtkSmartPointer<vtkCommand> second = h.painter->_slice_resize_observer.command();
  EXPECT_EQ(old_slider, nullptr);
  EXPECT_EQ(h.painter->_slice_position_sliders.size(), 3u);
  EXPECT_EQ(h.painter->_rotation_reset_buttons.size(), 3u);
  EXPECT_FALSE(h.interactor->HasObserver(vtkCommand::ModifiedEvent, first));
  EXPECT_TRUE(h.interactor->HasObserver(vtkCommand::ModifiedEvent, second));
  h.painter->dispose();
  EXPECT_FALSE(h.interactor->HasObserver(vtkCommand::ModifiedEvent, second));
}

}  // namespace
}  // namespace kestrel
