// The surface modes' classification, the geometry cache and the surface pipeline.
#include <gtest/gtest.h>

#include <cmath>

#include "orrery/core/logging.h"
#include "painter_fixtures.h"

namespace kestrel {
namespace {

using test::PainterHarness;

// The surface family is the four surface and mesh modes. Only the opaque ones use sheen. Surface
// and mesh extract the envelope; every other mode, including those outside the family, reports
// direct extraction.
TEST(SurfaceModes, ClassificationPerRenderMode) {
  struct Row {
    RenderMode mode;
    bool family, sheen;
    SurfaceExtractionMode extraction;
    bool mesh;
  };
  const Row rows[] = {
      {RenderMode::SURFACE, true, false, SurfaceExtractionMode::ENVELOPE, false},
      {RenderMode::MESH, true, false, SurfaceExtractionMode::ENVELOPE, true},
      {RenderMode::OPAQUE_SURFACE, true, true, SurfaceExtractionMode::DIRECT, false},
      {RenderMode::OPAQUE_MESH, true, true, SurfaceExtractionMode::DIRECT, true},
      {RenderMode::VOLUME, false, false, SurfaceExtractionMode::DIRECT, false},
      {RenderMode::BINARY, false, false, SurfaceExtractionMode::DIRECT, false},
      {RenderMode::SLICE, false, false, SurfaceExtractionMode::DIRECT, false},
  };
  PainterHarness h;
  for (const Row& row : rows) {
    h.painter->render_mode = row.mode;
    EXPECT_EQ(h.painter->_is_surface_family_mode(), row.family) << to_value(row.mode);
    EXPECT_EQ(h.painter->_uses_sheen_surface(), row.sheen) << to_value(row.mode);
    EXPECT_EQ(h.painter->_surface_extraction_mode(), row.extraction) << to_value(row.mode);
    EXPECT_EQ(h.painter->_surface_show_mesh(), row.mesh) << to_value(row.mode);
  }
}

// The fixture starts in opaque_surface, so a geometry key already exists. extracts compares the
// surface data's MTime before and after a call.
class SurfaceCache : public ::testing::Test {
 protected:
  // Whether the last call extracted: an extraction rewrites the surface data.
  template <class Call>
  bool extracts(Call&& call) {
    const vtkMTimeType before = p()._surface_polydata->GetMTime();
    call();
    return p()._surface_polydata->GetMTime() != before;
  }
  void SetUp() override { p().update_render_mode("opaque_surface"); }
  DepthPainter& p() { return *h.painter; }
  PainterHarness h;
};

TEST_F(SurfaceCache, UnforcedRebuildExtractsOnlyWhenTheKeyChanges) {
  const double level = p().render_state.iso;
  EXPECT_FALSE(extracts([&] { p()._rebuild_surface_geometry(); }));
  // A shift of 2e-5 changes the fifth decimal, so it forms a new key, and the stored level is the
  // rounded value.
  p().render_state.iso = level + 4e-7;  // same after rounding to 6 decimals
  EXPECT_FALSE(extracts([&] { p()._rebuild_surface_geometry(); }));
  p().render_state.iso = level - 2e-5;
  EXPECT_TRUE(extracts([&] { p()._rebuild_surface_geometry(); }));
  EXPECT_EQ(p()._surface_geometry_key->level, round_to_decimal_places(level - 2e-5, 6));

  // show_mesh is not part of the geometry key, but flip_normals is.
  p()._surface_options = p()._surface_options.with(&SkinShadingOptions::show_mesh, true);
  EXPECT_FALSE(extracts([&] { p()._rebuild_surface_geometry(); }));
  p()._surface_options = p()._surface_options.with(&SkinShadingOptions::flip_normals, true);
  EXPECT_TRUE(extracts([&] { p()._rebuild_surface_geometry(); }));
}

// A forced rebuild extracts even though the key is unchanged, and it stores that same key.
TEST_F(SurfaceCache, ForcedRebuildExtractsWithTheSameKey) {
  const auto key = p()._surface_geometry_key;
  EXPECT_TRUE(extracts([&] { p()._rebuild_surface_geometry(true); }));
  EXPECT_EQ(p()._surface_geometry_key, key);
}

// NaN and infinity each log exactly one critical record in the depth_painter category naming the
// level. Neither throws, and the last surface and key are kept.
TEST_F(SurfaceCache, FailedExtractionLogsAndKeepsTheLastSurface) {
  p().render_state.iso = 100.0;
  p()._rebuild_surface_geometry();
  const vtkIdType points = p()._surface_polydata->GetNumberOfPoints();
  ASSERT_GT(points, 0);
  const auto key = p()._surface_geometry_key;
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    orrery::ScopedLogCapture capture;
    p().render_state.iso = bad;
    EXPECT_NO_THROW(p()._rebuild_surface_geometry());
    EXPECT_EQ(capture.records(QtCriticalMsg, "orrery_ext_kestrel.depth_painter").size(), 1u);
    EXPECT_EQ(capture.count_containing(QStringLiteral("Failed to extract isosurface at level ") +
                                       (std::isnan(bad) ? "nan" : "inf")),
              1);
    EXPECT_EQ(p()._surface_polydata->GetNumberOfPoints(), points);
    EXPECT_EQ(p()._surface_geometry_key, key);
  }
  // Failed keys are never stored, so the same request tries again.
  orrery::ScopedLogCapture capture;
  // iso is still infinity from the loop's last case, and no key was stored for it, so this call
  // tries again and logs again.
  p()._rebuild_surface_geometry();
  EXPECT_EQ(capture.count_containing("Failed to extract isosurface"), 1);
}

// The pipeline extracts without checking the key. It turns scalar colouring off even though
// appearance asks for it. It attaches the mapper to the actor and leaves VTK's global
// coincident-topology resolution off.
TEST_F(SurfaceCache, PipelineAlwaysExtractsAndTurnsScalarColouringOff) {
  p().appearance.scalar_visibility = true;
  p()._surface_mapper->ScalarVisibilityOn();
  EXPECT_TRUE(extracts([&] { p().surface_render_pipeline(); }));
  EXPECT_FALSE(p()._surface_mapper->GetScalarVisibility());
  EXPECT_EQ(p()._surface_actor->GetMapper(), p()._surface_mapper.GetPointer());
  EXPECT_EQ(vtkMapper::GetResolveCoincidentTopology(), VTK_RESOLVE_OFF);
}

}  // namespace
}  // namespace kestrel
