// The render-state update in every mode, and the surface styling and transparency queries.
#include <gtest/gtest.h>
#include <vtkImagePlaneWidget.h>
#include <vtkProperty.h>

#include <limits>
#include <string>

#include "appearance_fixtures.h"

namespace kestrel {
namespace {

using test::nodes_of;
using Nodes = std::vector<test::OpacityNode>;

// Fixture for update_render_state across VOLUME, SURFACE, OPAQUE_MESH, BINARY and SLICE modes, and
// for its handling of non-finite input.
class RenderStateUpdate : public test::PainterTest {};

TEST_F(RenderStateUpdate, VolumeModeRebuildsTheStepAndAlwaysTouches) {
  DepthPainter& painter = joint();
  // In VOLUME mode, low and high set the thresholds and leave iso untouched.
  painter.update_render_state({.low = 40, .high = 200});
  const double iso = painter.render_state.iso;
  EXPECT_EQ(painter.render_state.lower, 40);
  EXPECT_EQ(painter.render_state.iso, iso);

  painter.update_render_state({.opacity = 0.3});
  // Thresholds 40..200 are kept: opacity is 0 up to 40, rises within 1e-8 to 0.3, and holds to
  // 200.
  EXPECT_EQ(nodes_of(painter._volume_opacity), (Nodes{{40 - 1e-8, 0}, {40, 0}, {40 + 1e-8, 0.3}, {200, 0.3}}));

  // Nothing changed: the step stays, but the joint ray caster is still marked.
  const vtkMTimeType opacity_before = painter._volume_opacity->GetMTime();
  const vtkMTimeType stack_before = stack_mtime();
  // With no fields, the step's time is unchanged, yet the joint caster's time rises.
  painter.update_render_state();
  EXPECT_EQ(painter._volume_opacity->GetMTime(), opacity_before);
  EXPECT_GT(stack_mtime(), stack_before);
}

// In both surface modes, low sets iso too unless iso is given; iso alone leaves lower as it was.
// The geometry key's level follows iso.
TEST_F(RenderStateUpdate, SurfaceModesTakeLowAsTheLevelUnlessIsoIsGiven) {
  struct Case {
    DepthPainter::RenderStateUpdate update;
    double lower;
    double iso;
  };
  for (RenderMode mode : {RenderMode::SURFACE, RenderMode::OPAQUE_MESH}) {
    DepthPainter painter(grid);
    painter.render_mode = mode;
    painter.render_state.lower = 5;
    painter.render_state.iso = 7;
    // The cases run in order: {low 40} gives (40, 40), {40, 60} gives (40, 60), and {iso 90} keeps
    // lower 40 from before and gives (40, 90).
    for (const Case& c : {Case{{.low = 40}, 40, 40}, Case{{.low = 40, .iso = 60}, 40, 60}, Case{{.iso = 90}, 40, 90}}) {
      painter.update_render_state(c.update);
      EXPECT_EQ(painter.render_state.lower, c.lower);
      EXPECT_EQ(painter.render_state.iso, c.iso);
      ASSERT_TRUE(painter._surface_geometry_key);
      EXPECT_EQ(painter._surface_geometry_key->level, c.iso);
    }
    painter.update_render_state({.opacity = 0.5});
    EXPECT_DOUBLE_EQ(painter._surface_actor->GetProperty()->GetOpacity(), 0.5);
  }
}

TEST_F(RenderStateUpdate, BinaryModeAppliesTheMaskThreshold) {
  DepthPainter& painter = plain();
  painter.render_mode = RenderMode::BINARY;
  painter.update_render_state({.low = 70, .high = 120, .opacity = 0.6});
  // The binary key records (low, high, opacity) exactly, and the last binary opacity node sits at
  // 255, the data maximum, with 0.6.
  EXPECT_EQ(painter._last_binary_opacity_key, (DepthPainter::ThresholdKey{70, 120, 0.6}));
  EXPECT_EQ(nodes_of(painter._binary_opacity).back(), (test::OpacityNode{255, 0.6}));
}

TEST_F(RenderStateUpdate, SliceModeSetsWindowAndLevelOnEveryPlane) {
  DepthPainter& painter = plain();
  painter.render_mode = RenderMode::SLICE;
  // The null middle entry tests that planes without a widget are skipped.
  painter._slice_plane_widgets = {vtkSmartPointer<vtkImagePlaneWidget>::New(), nullptr,
                                  vtkSmartPointer<vtkImagePlaneWidget>::New()};
  const Nodes volume_before = nodes_of(painter._volume_opacity);
  painter.update_render_state({.low = 10, .high = 200, .opacity = 0.2});
  for (const auto& widget : painter._slice_plane_widgets) {
    if (!widget) continue;
    // Window = high − low = 190 and level = (low + high) / 2 = 105.
    EXPECT_DOUBLE_EQ(widget->GetWindow(), 190);
    EXPECT_DOUBLE_EQ(widget->GetLevel(), 105);
  }
  EXPECT_EQ(painter.render_state.opacity, 0.2);
  // SLICE mode records the opacity but leaves the volume step untouched.
  EXPECT_EQ(nodes_of(painter._volume_opacity), volume_before);

  // Finite ends whose window overflows are refused rather than handed to the planes.
  orrery::ScopedLogCapture capture;
  // 1e308 − (−1e308) overflows to infinity, so the update is logged and the planes keep their
  // window of 190.
  painter.update_render_state({.low = -1e308, .high = 1e308});
  EXPECT_EQ(capture.count_containing("Failed to update render state"), 1);
  EXPECT_DOUBLE_EQ(painter._slice_plane_widgets[0]->GetWindow(), 190);
}

// Unlike the coefficient setters, which throw, a non-finite field here gives one critical log line
// in the painter's category and leaves the stored state equal to before.
TEST_F(RenderStateUpdate, NonFiniteValuesAreLoggedAndNotRecorded) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  DepthPainter& painter = plain();
  painter.update_render_state({.low = 20, .high = 220, .iso = 90, .opacity = 0.8});
  const RenderState before = painter.render_state;
  for (const DepthPainter::RenderStateUpdate& update :
       {DepthPainter::RenderStateUpdate{.low = nan}, {.high = inf}, {.low = 30, .iso = -inf}, {.opacity = nan}}) {
    orrery::ScopedLogCapture capture;
    painter.update_render_state(update);  // must not throw
    ASSERT_EQ(capture.records(QtCriticalMsg, "orrery_ext_kestrel.depth_painter").size(), 1u);
    EXPECT_EQ(capture.count_containing("Failed to update render state"), 1);
    EXPECT_EQ(painter.render_state, before);
  }
}

class SurfaceLook : public test::PainterTest {};

// The sheen is visible only in OPAQUE_SURFACE or OPAQUE_MESH while the painter is visible; it
// counts as transparent below 0.999, so 0.999 is opaque and 0.9989 is transparent.
TEST_F(SurfaceLook, SheenQueriesFollowModeVisibilityAndStoredOpacity) {
  struct Case {
    RenderMode mode;
    bool visible;
    double opacity;
    bool sheen_visible;
    bool sheen_transparent;
  };
  const std::vector<Case> cases{
      {RenderMode::OPAQUE_SURFACE, true, 0.999, true, false}, {RenderMode::OPAQUE_SURFACE, true, 0.9989, true, true},
      {RenderMode::OPAQUE_MESH, true, 0.3, true, true},       {RenderMode::OPAQUE_SURFACE, false, 0.3, false, false},
      {RenderMode::SURFACE, true, 0.3, false, false},         {RenderMode::MESH, true, 0.3, false, false},
      {RenderMode::VOLUME, true, 0.3, false, false},
  };
  DepthPainter& painter = plain();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(to_value(c.mode)) + " " + std::to_string(c.opacity));
    painter.render_mode = c.mode;
    painter._visible = c.visible;
    painter.render_state.opacity = c.opacity;
    EXPECT_EQ(painter.is_sheen_surface_visible(), c.sheen_visible);
    EXPECT_EQ(painter.is_sheen_surface_transparent(), c.sheen_transparent);
  }
}

// The starting light mode is phong; a transparent sheen at 0.998 loses its highlight (specular 0,
// power 1), and applying ct_bone afterwards keeps power 1 instead of 30.
TEST_F(SurfaceLook, TransparentSheenLosesItsHighlightOpaqueAndStandardKeepIt) {
  struct Case {
    RenderMode mode;
    double opacity;
    double specular;
    double power;
  };
  // Light mode phong: specular 0.3, power 16.
  const std::vector<Case> cases{{RenderMode::OPAQUE_SURFACE, 0.999, 0.3, 16},
                                {RenderMode::OPAQUE_SURFACE, 0.998, 0.0, 1},
                                {RenderMode::SURFACE, 0.3, 0.3, 16}};
  DepthPainter& painter = plain();
  vtkProperty* prop = painter._surface_actor->GetProperty();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(to_value(c.mode)) + " " + std::to_string(c.opacity));
    painter.render_mode = c.mode;
    painter.render_state.opacity = c.opacity;
    painter._update_surface_appearance();
    EXPECT_DOUBLE_EQ(prop->GetSpecular(), c.specular);
    EXPECT_DOUBLE_EQ(prop->GetSpecularPower(), c.power);
    EXPECT_DOUBLE_EQ(prop->GetOpacity(), c.opacity);
    painter.apply_surface_lighting(painter._surface_actor, "ct_bone");
    EXPECT_DOUBLE_EQ(prop->GetSpecularPower(), c.power == 1 ? 1 : 30);
  }
}

// SURFACE mode draws filled with Phong interpolation; edge_visibility switches to wireframe
// without setting the edge flag; MESH with FLAT light uses flat interpolation and the preset's
// ambient.
TEST_F(SurfaceLook, ColourMeshAndInterpolationFollowTheState) {
  DepthPainter& painter = plain();
  vtkProperty* prop = painter._surface_actor->GetProperty();
  painter.render_mode = RenderMode::SURFACE;
  painter.color_surface = {0.1, 0.2, 0.3};
  painter._update_surface_appearance();
  EXPECT_EQ(prop->GetRepresentation(), VTK_SURFACE);
  EXPECT_DOUBLE_EQ(prop->GetColor()[2], 0.3);
  EXPECT_EQ(prop->GetInterpolation(), VTK_PHONG);

  painter.appearance.edge_visibility = true;
  painter._update_surface_appearance();
  EXPECT_EQ(prop->GetRepresentation(), VTK_WIREFRAME);
  EXPECT_FALSE(prop->GetEdgeVisibility());

  painter.appearance.edge_visibility = false;
  painter.render_mode = RenderMode::MESH;
  painter.light_mode = LightMode::FLAT;
  painter._update_surface_appearance();
  EXPECT_EQ(prop->GetRepresentation(), VTK_WIREFRAME);
  EXPECT_EQ(prop->GetInterpolation(), VTK_FLAT);
  EXPECT_DOUBLE_EQ(prop->GetAmbient(), 1.0);  // the preset's, not the record's 0.2
}

// Applied from OPAQUE_MESH at 0.4, "opaque" forces a filled surface at opacity 1, while the
// queries still read the stored 0.4.
TEST_F(SurfaceLook, BlendModesOpaqueAndAlphaDrawAFilledSurface) {
  DepthPainter& painter = plain();
  vtkProperty* prop = painter._surface_actor->GetProperty();
  painter.render_mode = RenderMode::OPAQUE_MESH;
  painter.update_render_state({.opacity = 0.4});
  ASSERT_EQ(prop->GetRepresentation(), VTK_WIREFRAME);

  painter.apply_surface_blend_mode(painter._surface_actor, "opaque");
  EXPECT_DOUBLE_EQ(prop->GetOpacity(), 1.0);
  EXPECT_EQ(prop->GetRepresentation(), VTK_SURFACE);
  EXPECT_TRUE(painter.is_sheen_surface_transparent());  // follows the stored opacity

  painter._update_surface_appearance();
  painter.appearance.backface_culling = true;
  // ALPHA also draws filled, keeps the stored opacity and applies backface culling from the
  // record.
  painter.apply_surface_blend_mode(painter._surface_actor, BlendMode::ALPHA);
  EXPECT_EQ(prop->GetRepresentation(), VTK_SURFACE);
  EXPECT_TRUE(prop->GetBackfaceCulling());
  EXPECT_DOUBLE_EQ(prop->GetOpacity(), 0.4);

  orrery::ScopedLogCapture capture;
  const vtkMTimeType before = prop->GetMTime();
  painter._update_surface_appearance();
  const int representation = prop->GetRepresentation();
  // A wrongly cased name is logged, and the representation and opacity from the refresh just
  // before stay as they were.
  painter.apply_surface_blend_mode(painter._surface_actor, "Opaque");
  EXPECT_EQ(capture.count_containing("apply_surface_blend_mode: invalid mode 'Opaque'"), 1);
  EXPECT_EQ(prop->GetRepresentation(), representation);
  EXPECT_DOUBLE_EQ(prop->GetOpacity(), 0.4);
  EXPECT_GT(prop->GetMTime(), before);

  // apply_surface_lighting throws on a wrongly cased name and on a null actor, whereas
  // apply_surface_blend_mode only logs.
  EXPECT_THROW(painter.apply_surface_lighting(painter._surface_actor, "Flat"), std::invalid_argument);
  EXPECT_THROW(painter.apply_surface_lighting(nullptr, "flat"), std::invalid_argument);
}

// update_surface_opacity sets the actor to 0.5, which in OPAQUE_SURFACE drops specular to 0, but
// the stored opacity stays 1.0, and the next update_render_state applies 1.0 again.
TEST_F(SurfaceLook, SurfaceOpacityIsAppliedButNotStored) {
  DepthPainter& painter = plain();
  painter.render_mode = RenderMode::OPAQUE_SURFACE;
  painter.update_surface_opacity(0.5);
  vtkProperty* prop = painter._surface_actor->GetProperty();
  EXPECT_DOUBLE_EQ(prop->GetOpacity(), 0.5);
  EXPECT_DOUBLE_EQ(prop->GetSpecular(), 0.0);
  EXPECT_EQ(painter.render_state.opacity, 1.0);
  painter.update_render_state();
  EXPECT_DOUBLE_EQ(prop->GetOpacity(), 1.0);

  // NaN throws before the actor's opacity changes.
  EXPECT_THROW(painter.update_surface_opacity(std::numeric_limits<double>::quiet_NaN()), std::invalid_argument);
  EXPECT_DOUBLE_EQ(prop->GetOpacity(), 1.0);
}

// The given record sets the material and edge flag, the opacity comes from the stored state (0.6),
// scalar colouring goes to the mapper, and the representation is left as it was.
TEST_F(SurfaceLook, AppearanceRecordSetsMaterialEdgesAndScalarColouring) {
  DepthPainter& painter = plain();
  painter.render_mode = RenderMode::SURFACE;
  painter.render_state.opacity = 0.6;
  vtkProperty* prop = painter._surface_actor->GetProperty();
  const int representation = prop->GetRepresentation();
  painter.apply_surface_appearance(
      painter._surface_actor,
      RenderAppearance{.ambient = 0.1, .specular = 0.9, .edge_visibility = true, .scalar_visibility = true});
  EXPECT_DOUBLE_EQ(prop->GetAmbient(), 0.1);
  EXPECT_DOUBLE_EQ(prop->GetSpecular(), 0.9);
  EXPECT_DOUBLE_EQ(prop->GetOpacity(), 0.6);
  EXPECT_TRUE(prop->GetEdgeVisibility());
  EXPECT_TRUE(painter._surface_mapper->GetScalarVisibility());
  EXPECT_EQ(prop->GetRepresentation(), representation);
}

}  // namespace
}  // namespace kestrel
