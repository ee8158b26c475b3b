// A new display image (display range, flip, swap) keeps the planes where they stand and their
// window; a new shape brings the slider ranges and centres along.
#include <gtest/gtest.h>

#include "slice_fixtures.h"

namespace kestrel {
namespace {

using test::ramp_grid;
using test::SliceHarness;

void expect_planes_at(const SliceHarness& h, std::array<int, 3> indices) {
  EXPECT_EQ(h.painter->_slice_current_positions, indices);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(h.painter->get_slice_index(i), indices[std::size_t(i)]) << "plane " << i;
}

TEST(SliceNewImage, IndicesAnglesAndWindowSurviveARangeChangeAndAFlip) {
  // Values up to 300, so the display array is rescaled and follows the display range.
  auto grid = std::make_shared<ScanGrid>(orrery::NdArray::generate<float>({60, 100, 100}, [](std::span<float> out) {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(i % 301);
  }));
  SliceHarness h(grid);
  h.painter->update_render_mode("slice");
  h.painter->set_slice_index(0, 40);
  h.painter->set_slice_index(1, 80);
  h.painter->set_slice_index(2, 80);
  h.painter->set_slice_rotation(2, 30.0);
  h.painter->update_render_state({.low = 150.0, .high = 255.0});

  for (const char* change : {"range", "flip"}) {
    SCOPED_TRACE(change);
    if (std::string(change) == "range")
      grid->set_display_range(10.0, 250.0);
    else
      grid->flip_axis(0);
    h.painter->update_scan_grid(grid->get_vtk_image_data());
    expect_planes_at(h, {40, 80, 80});
    EXPECT_DOUBLE_EQ(h.painter->_slice_rotation_angles[2], 30.0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_DOUBLE_EQ(h.plane(i)->GetWindow(), 105.0);
      EXPECT_DOUBLE_EQ(h.plane(i)->GetLevel(), 202.5);
    }
    EXPECT_DOUBLE_EQ(h.painter->_slice_lut->GetRange()[0], 150.0);
    EXPECT_DOUBLE_EQ(h.painter->_slice_lut->GetRange()[1], 255.0);
    EXPECT_DOUBLE_EQ(h.position_rep(0)->GetMaximumValue(), 59.0);  // the shape did not change
  }
}

TEST(SliceNewImage, AnAxisSwapBringsSliderRangesCentresAndPlanesAlong) {
  auto grid = ramp_grid(10, 20, 40);
  SliceHarness h(grid);
  h.painter->set_slice_index(0, 8);   // z of 10
  h.painter->set_slice_index(1, 35);  // x of 40
  h.painter->set_slice_index(2, 15);  // y of 20

  grid->transpose_axes(0, 2);  // now (nz, ny, nx) = (40, 20, 10)
  h.painter->update_scan_grid(grid->get_vtk_image_data());

  EXPECT_DOUBLE_EQ(h.position_rep(0)->GetMaximumValue(), 39.0);
  EXPECT_DOUBLE_EQ(h.position_rep(1)->GetMaximumValue(), 9.0);
  EXPECT_DOUBLE_EQ(h.position_rep(2)->GetMaximumValue(), 19.0);
  EXPECT_EQ(h.painter->_default_slice_positions, (std::array<int, 3>{20, 5, 10}));
  expect_planes_at(h, {8, 9, 15});  // the sagittal plane clamped into the new extent
  EXPECT_DOUBLE_EQ(h.position_rep(1)->GetValue(), 9.0);

  // The reset button goes to the new centre.
  vtkButtonRepresentation::SafeDownCast(h.painter->_position_reset_buttons[0]->GetRepresentation())->SetState(1);
  h.painter->_position_reset_buttons[0]->InvokeEvent(vtkCommand::StateChangedEvent);
  EXPECT_EQ(h.painter->_slice_current_positions[0], 20);
}

TEST(SliceNewImage, ALabelMapStaysUnwindowedOnANewImage) {
  auto grid = std::make_shared<ScanGrid>(test::ramp_array(6, 6, 6, 3));
  SliceHarness h(grid);
  h.painter->update_colormap(DepthPainter::ColormapChoice{
      .mode = QStringLiteral("label"), .colors = DepthPainter::ColorTable{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}});
  h.painter->update_render_mode("slice");
  grid->flip_axis(1);
  h.painter->update_scan_grid(grid->get_vtk_image_data());
  double rgb[3];
  h.painter->_slice_lut->GetColor(2.0, rgb);
  EXPECT_NEAR(rgb[2], 1.0, 1e-6);
  h.painter->_slice_lut->GetColor(1.0, rgb);
  EXPECT_NEAR(rgb[0], 1.0, 1e-6);
}

}  // namespace
}  // namespace kestrel
