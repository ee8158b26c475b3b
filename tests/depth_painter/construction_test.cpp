// A new painter: its modes, records, VTK objects and registration.
#include <gtest/gtest.h>
#include <vtkPlane.h>

#include <set>
#include <utility>

#include "painter_fixtures.h"

namespace kestrel {
namespace {

using test::cone_grid;
using test::PainterHarness;

TEST(PainterConstruction, StartsInVolumeModeWithItsOwnDefaults) {
  PainterHarness h;
  DepthPainter& p = *h.painter;
  EXPECT_EQ(p.render_mode, RenderMode::VOLUME);
  EXPECT_EQ(p.light_mode, LightMode::PHONG);
  EXPECT_EQ(p.blend_mode, BlendMode::COMPOSITE);
  EXPECT_EQ(p.render_step, 2);
  EXPECT_TRUE(p._visible);
  EXPECT_TRUE(p.is_visible());
  EXPECT_FALSE(p._surface_actor->GetVisibility());
  EXPECT_FALSE(p._binary_actor->GetVisibility());
  // The appearance record keeps its own default even though the light mode is PHONG.
  EXPECT_EQ(p.appearance.specular_power, 30.0);  // the record default, not PHONG's 16
  EXPECT_EQ(p.scan_grid, h.grid);

  // Construction registers the volume with the caster under _mv_key, and the caster draws it with
  // the painter's own property.
  EXPECT_TRUE(h.caster->has_volume(p._mv_key));
  ASSERT_NE(p._volume_actor, nullptr);
  EXPECT_TRUE(h.volume_active());

  // Slice and clipping widgets come later; only their fields exist.
  EXPECT_TRUE(p._slice_plane_widgets.empty());
  EXPECT_EQ(p._plane_widget_interactor, nullptr);
  EXPECT_EQ(p._slice_lut, nullptr);
  EXPECT_EQ(p._clipping_plane_widget, nullptr);
  // The clipping widget is flagged visible from the start, while all three clipping kinds are off
  // and no free box is set.
  EXPECT_TRUE(p._clipping_plane_visible);
  EXPECT_FALSE(p._clipping_plane_enabled || p._axis_clipping_enabled || p._free_box_clipping_enabled);
  EXPECT_FALSE(p._free_box_crop_bounds.has_value());
}

TEST(PainterConstruction, ThresholdsStartAtTheInitialSurfaceLevel) {
  PainterHarness h;
  const auto [lo, hi] = h.grid->data_range();
  const double level = h.grid->get_initial_surface_level();
  // The iso level and the lower threshold start at the grid's initial surface level, the upper
  // threshold at the data maximum, and opacity at 1.
  EXPECT_EQ(h.painter->render_state.iso, level);
  EXPECT_EQ(h.painter->render_state.lower, level);
  EXPECT_EQ(h.painter->render_state.upper, hi);
  EXPECT_EQ(h.painter->render_state.opacity, 1.0);
  EXPECT_LT(lo, hi);
}

TEST(PainterConstruction, ColourFunctionSpansTheDataRange) {
  // A range away from 0..255, so a ramp fixed to the display scale cannot pass.
  PainterHarness h(std::make_shared<ScanGrid>(test::ball_array(20, 6.0, 180, 40)));
  vtkColorTransferFunction* tf = h.painter->color_tf;
  const auto [lo, hi] = h.grid->data_range();
  // The ball's values 40 and 180 give the data range exactly, so the two colour nodes must sit at
  // those values, black at 40 and white at 180.
  ASSERT_EQ(std::pair(lo, hi), std::pair(40.0, 180.0));
  ASSERT_EQ(tf->GetSize(), 2);
  double node[6];
  tf->GetNodeValue(0, node);
  EXPECT_EQ(node[0], lo);
  EXPECT_EQ((std::array{node[1], node[2], node[3]}), (std::array{0.0, 0.0, 0.0}));
  tf->GetNodeValue(1, node);
  EXPECT_EQ(node[0], hi);
  EXPECT_EQ((std::array{node[1], node[2], node[3]}), (std::array{1.0, 1.0, 1.0}));
  EXPECT_EQ(h.painter->color_surface, (std::array{1.0, 1.0, 1.0}));
}

TEST(PainterConstruction, WithoutJointCasterOtherModesStillWork) {
  PainterHarness h(cone_grid(), /*with_caster=*/false);
  DepthPainter& p = *h.painter;
  // Without a caster there is no volume actor, yet a nonzero key is still issued, and surface
  // extraction and the binary chain still work.
  EXPECT_EQ(p._volume_actor, nullptr);
  EXPECT_NE(p._mv_key, 0u);
  p.render_state.iso = 100.0;
  p._rebuild_surface_geometry();
  EXPECT_GT(p._surface_polydata->GetNumberOfPoints(), 0);
  EXPECT_NE(p._binary_threshold_filter, nullptr);
  EXPECT_EQ(p._binary_actor->GetMapper(), p._binary_mapper.GetPointer());
}

TEST(PainterConstruction, EveryPainterHasItsOwnKeyAndObjects) {
  auto grid = cone_grid();
  PainterHarness a(grid), b(grid);
  EXPECT_NE(a.painter->_mv_key, b.painter->_mv_key);
  EXPECT_NE(a.painter->_volume_property, b.painter->_volume_property);

  std::set<vtkPlane*> planes;
  for (const auto& plane : a.painter->_axis_clipping_planes) planes.insert(plane.GetPointer());
  // All six axis planes are distinct objects, so moving plane 0 leaves plane 1 where it was.
  EXPECT_EQ(planes.size(), 6u);
  EXPECT_FALSE(planes.count(nullptr));
  a.painter->_axis_clipping_planes[0]->SetOrigin(5, 5, 5);
  EXPECT_NE(a.painter->_axis_clipping_planes[1]->GetOrigin()[0], 5.0);
}

// A null grid throws from the constructor.
TEST(PainterConstruction, RefusesAMissingGrid) { EXPECT_THROW(DepthPainter(nullptr), std::invalid_argument); }

TEST(PainterConstruction, NoSurfaceIsExtractedUntilASurfaceModeIsDrawn) {
  PainterHarness h;
  DepthPainter& p = *h.painter;
  EXPECT_EQ(p._surface_actor->GetMapper(), p._surface_mapper.GetPointer());
  // Volume-mode changes that feed the surface leave it alone.
  p.update_render_step(3);
  p.update_render_state({.low = 90.0, .iso = 90.0});
  p.update_render_mode("binary");
  // Changing the render step, the state or the mode to binary leaves the geometry key empty and
  // the polydata at zero points.
  EXPECT_FALSE(p._surface_geometry_key.has_value());
  EXPECT_EQ(p._surface_polydata->GetNumberOfPoints(), 0);

  p.update_render_mode("opaque_surface");
  ASSERT_TRUE(p._surface_geometry_key.has_value());
  // Entering opaque_surface extracts at once, with "direct" extraction at the step of 3 set
  // earlier.
  EXPECT_EQ(p._surface_geometry_key->extraction, "direct");
  EXPECT_EQ(p._surface_geometry_key->render_step, 3);
  EXPECT_GT(p._surface_polydata->GetNumberOfPoints(), 0);
}

TEST(PainterConstruction, TheMaskChainRunsOnlyWhenTheMaskIsDrawn) {
  PainterHarness h;
  DepthPainter& p = *h.painter;
  p.update_render_mode("binary");
  p.update_render_state({.low = 90.0});
  // A state change alone leaves the threshold output empty; updating the mapper's input algorithm,
  // as a render would, fills it.
  EXPECT_EQ(p._binary_threshold_filter->GetOutput()->GetNumberOfPoints(), 0);
  p._binary_mapper->GetInputAlgorithm()->Update();  // what drawing the mask does
  EXPECT_GT(p._binary_threshold_filter->GetOutput()->GetNumberOfPoints(), 0);
}

}  // namespace
}  // namespace kestrel
