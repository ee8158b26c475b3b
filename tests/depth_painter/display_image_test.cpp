// The down-sampled image of the binary and surface modes, the render step and a new display image.
#include <gtest/gtest.h>
#include <vtkBoxRepresentation.h>
#include <vtkImplicitPlaneRepresentation.h>
#include <vtkPointData.h>

#include <cmath>
#include <limits>
#include <set>

#include "painter_fixtures.h"

namespace kestrel {
namespace {

using test::cone_grid;
using test::PainterHarness;

TEST(RenderStep, IsTruncatedAndRaisedToOne) {
  struct Case {
    int start;
    double step;
    int expected;
  };
  // The start step is set first so that every case changes the value. 0 and -3 are raised to 1,
  // 2.7 truncates to 2, 0.5 truncates to 0 and is raised to 1, and 4 stays 4.
  const Case cases[] = {{2, 0.0, 1}, {2, -3.0, 1}, {3, 2.7, 2}, {2, 0.5, 1}, {2, 4.0, 4}};
  for (const Case& c : cases) {
    PainterHarness h;
    h.painter->update_render_step(c.start);
    h.painter->update_render_step(c.step);
    EXPECT_EQ(h.painter->render_step, c.expected) << "step " << c.step;
  }
}

TEST(RenderStep, NonFiniteStepsAreRefusedWithoutChange) {
  PainterHarness h;
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
    EXPECT_THROW(h.painter->update_render_step(bad), std::invalid_argument);
  // NaN and the infinities throw invalid_argument. 1e12 is finite but beyond int, so it throws
  // out_of_range. The step stays at its default of 2 throughout.
  EXPECT_THROW(h.painter->update_render_step(1e12), std::out_of_range);
  EXPECT_EQ(h.painter->render_step, 2);
}

TEST(RenderStep, StepOneDrawsTheDisplayImageItself) {
  PainterHarness h;
  h.painter->update_render_step(1);
  // At step 1 the grid's own image is drawn and no resampled copy is kept.
  EXPECT_EQ(h.painter->_get_binary_surface_vtk_image(), h.grid->get_vtk_image_data());
  EXPECT_EQ(h.painter->_resampled_vtk, nullptr);
  EXPECT_FALSE(h.painter->_resampled_step.has_value());
}

TEST(RenderStep, UnchangedStepRebuildsNothing) {
  PainterHarness h;
  auto* filter = h.painter->_binary_threshold_filter.GetPointer();
  auto* cached = h.painter->_resampled_vtk.GetPointer();
  const auto key = h.painter->_surface_geometry_key;
  const int clip_requests = h.caster->refresh_stats().requests;
  // 2.9 truncates to 2, the current step, so the filter, the cached image, the geometry key and
  // the caster's request count all stay unchanged.
  h.painter->update_render_step(2.9);
  EXPECT_EQ(h.painter->_binary_threshold_filter, filter);
  EXPECT_EQ(h.painter->_resampled_vtk, cached);
  EXPECT_EQ(h.painter->_surface_geometry_key, key);
  EXPECT_EQ(h.caster->refresh_stats().requests, clip_requests);
}

TEST(RenderStep, ChangeResamplesOnceAndKeepsOneImage) {
  PainterHarness h;
  h.painter->update_render_mode("opaque_surface");
  ASSERT_NE(h.painter->_resampled_vtk, nullptr);
  EXPECT_EQ(h.painter->_resampled_step, 2);
  auto* at_two = h.painter->_resampled_vtk.GetPointer();
  // Entering a surface mode resamples at step 2, and asking for the image again returns that
  // cached copy.
  EXPECT_EQ(h.painter->_get_binary_surface_vtk_image(), at_two);  // cached, no new copy

  h.painter->update_render_step(3);
  auto* at_three = h.painter->_resampled_vtk.GetPointer();
  EXPECT_NE(at_three, at_two);
  EXPECT_EQ(h.painter->_resampled_step, 3);
  EXPECT_EQ(h.painter->_surface_geometry_key->render_step, 3);

  h.painter->update_render_step(2);
  // Only one resampled image is cached, so returning to step 2 resamples again instead of reusing
  // the earlier step-2 copy.
  EXPECT_NE(h.painter->_resampled_vtk, at_three);
  EXPECT_EQ(h.painter->_resampled_step, 2);
}

TEST(RenderStep, ResamplingTakesNearestVoxelsAtStepTimesTheSpacing) {
  auto grid =
      std::make_shared<ScanGrid>(test::ball_array(20, 6.0, 200, 10), Triple{0.5, 0.5, 2.0}, Triple{1.0, 2.0, 3.0});
  PainterHarness h(grid);
  auto copy = h.painter->_resample_vtk_image(grid->get_vtk_image_data(), 2);
  int dims[3];
  copy->GetDimensions(dims);
  // 20 voxels at step 2 give 10 per axis. The spacing doubles from (0.5, 0.5, 2) to (1, 1, 4), the
  // origin is unchanged and the scalar type stays unsigned char.
  EXPECT_EQ((std::array{dims[0], dims[1], dims[2]}), (std::array{10, 10, 10}));
  EXPECT_EQ((std::array{copy->GetSpacing()[0], copy->GetSpacing()[1], copy->GetSpacing()[2]}),
            (std::array{1.0, 1.0, 4.0}));
  EXPECT_EQ((std::array{copy->GetOrigin()[0], copy->GetOrigin()[1], copy->GetOrigin()[2]}),
            (std::array{1.0, 2.0, 3.0}));
  EXPECT_EQ(copy->GetScalarType(), VTK_UNSIGNED_CHAR);
  std::set<double> values;
  auto* scalars = copy->GetPointData()->GetScalars();
  for (vtkIdType i = 0; i < scalars->GetNumberOfTuples(); ++i) values.insert(scalars->GetTuple1(i));
  const auto [lo, hi] = grid->data_range();
  // Nearest-voxel sampling keeps only the ball's two values, 10 and 200; interpolation would
  // create values between them.
  EXPECT_EQ(values, (std::set<double>{lo, hi}));  // never an average of the two
}

TEST(DisplayImage, PaddedExtentGrowsTwoVoxelsEachSide) {
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetDimensions(1, 40, 40);
  // A 1×40×40 image has the extent 0..0, 0..39, 0..39, and two voxels added on each side give
  // -2..2, -2..41, -2..41.
  EXPECT_EQ(DepthPainter::_pad_extent_for_vtk_image(image), (std::array{-2, 2, -2, 41, -2, 41}));
  EXPECT_THROW(DepthPainter::_pad_extent_for_vtk_image(nullptr), std::invalid_argument);
}

TEST(DisplayImage, NewImageReachesEveryPipelineAndClearsTheSkipKeys) {
  PainterHarness h;
  DepthPainter& p = *h.painter;
  p.update_render_mode("opaque_surface");
  p._last_threshold = DepthPainter::ThresholdKey{1.0, 2.0, 0.5};
  auto* old_cache = p._resampled_vtk.GetPointer();
  const auto old_version = h.grid->data_version();
  const int clip_requests = h.caster->refresh_stats().requests;

  h.grid->flip_axis(0);
  // flip_axis raises the grid's data version by exactly one.
  ASSERT_EQ(h.grid->data_version(), old_version + 1);
  p.update_scan_grid(h.grid->get_vtk_image_data());

  // A new image clears the threshold skip key, builds a new resampled copy and rebuilds the
  // surface under the new data version.
  EXPECT_FALSE(p._last_threshold.has_value());
  EXPECT_NE(p._resampled_vtk, old_cache);  // rebuilt from the new image
  ASSERT_TRUE(p._surface_geometry_key.has_value());
  EXPECT_EQ(p._surface_geometry_key->data_version, static_cast<std::int64_t>(old_version + 1));
  EXPECT_EQ(h.caster->refresh_stats().requests - clip_requests, 2 + 1);  // set_image, then two refreshes
}

TEST(DisplayImage, ClippingWidgetsFollowTheNewBoundsButTheFreeBoxStays) {
  PainterHarness h;
  DepthPainter& p = *h.painter;
  p._clipping_plane_widget = vtkSmartPointer<vtkImplicitPlaneWidget2>::New();
  p._clipping_plane_widget->CreateDefaultRepresentation();
  p._clipping_plane->SetNormal(0, 0, 1);  // differs from the representation's
  p._axis_clipping_widget = vtkSmartPointer<vtkBoxWidget2>::New();
  p._axis_clipping_widget->CreateDefaultRepresentation();
  // A place factor of 1 makes the re-placed box match the image bounds exactly.
  p._axis_clipping_widget->GetRepresentation()->SetPlaceFactor(1.0);
  p._free_box_crop_bounds = Bounds6{1, 2, 1, 2, 1, 2};

  auto smaller = vtkSmartPointer<vtkImageData>::New();
  smaller->SetDimensions(5, 6, 7);
  smaller->SetSpacing(1, 1, 1);
  smaller->AllocateScalars(VTK_UNSIGNED_CHAR, 1);
  p.update_scan_grid(smaller);

  double* placed = p._axis_clipping_widget->GetRepresentation()->GetBounds();
  // A 5×6×7 image at unit spacing spans 0..4 in x and 0..6 in z, so the box widths are 4 and 6.
  EXPECT_NEAR(placed[1] - placed[0], 4.0, 1e-9);
  EXPECT_NEAR(placed[5] - placed[4], 6.0, 1e-9);
  const double eps = 1.0;  // the grid's smallest spacing
  // The axis planes sit one spacing beyond the new maximum faces, at 4 + 1 in x and 6 + 1 in z.
  EXPECT_EQ(p._axis_clipping_planes[1]->GetOrigin()[0], 4.0 + eps);
  EXPECT_EQ(p._axis_clipping_planes[5]->GetOrigin()[2], 6.0 + eps);
  const double* normal = p._clipping_plane->GetNormal();  // copied from the re-placed widget
  auto* plane_rep = vtkImplicitPlaneRepresentation::SafeDownCast(p._clipping_plane_widget->GetRepresentation());
  EXPECT_EQ((std::array{normal[0], normal[1], normal[2]}),
            (std::array{plane_rep->GetNormal()[0], plane_rep->GetNormal()[1], plane_rep->GetNormal()[2]}));
  EXPECT_NE(normal[2], 1.0);
  // The free box keeps its bounds even though the image shrank.
  EXPECT_EQ(p._free_box_crop_bounds, (Bounds6{1, 2, 1, 2, 1, 2}));
}

TEST(DisplayImage, MissingImageIsRefusedBeforeAnyChange) {
  PainterHarness h;
  h.painter->_last_threshold = DepthPainter::ThresholdKey{1.0, 2.0, 0.5};
  EXPECT_THROW(h.painter->update_scan_grid(nullptr), std::invalid_argument);
  // A null image throws while _last_threshold is still set, which shows the check runs before any
  // state changes.
  EXPECT_TRUE(h.painter->_last_threshold.has_value());
}

}  // namespace
}  // namespace kestrel
