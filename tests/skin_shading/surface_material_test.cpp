/*
 * Checks the opacity cutoff for transparency, the standard and sheen vtkProperty presets, how
 * apply_surface_appearance chooses representation, lighting, colour and preset, and what
 * configure_renderer_for_sheen_surfaces changes on a renderer and its window. Each test builds
 * fresh VTK objects and renders nothing. Properties are read back through their getters to compare
 * each field with the arguments given.
 */
#include "skin_shading/surface_material.h"

#include <gtest/gtest.h>
#include <vtkActor.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <cmath>

namespace {

using kestrel::SkinShadingOptions;

TEST(IsSurfaceTransparent, CutoffIsStrictAndNotANumberCountsAsOpaque) {
  struct Case {
    double opacity;
    bool transparent;
  } cases[] = {{0.999, false}, {1.0, false},      {1, false},   {0.998, true},
               {0.0, true},    {0.9989999, true}, {NAN, false}, {-1.0, true}};
  // Below 0.999 counts as transparent, so 0.999 itself is opaque while 0.9989999 is not. NaN
  // counts as opaque because it fails the comparison, and negative opacity counts as transparent.
  for (const Case& c : cases) EXPECT_EQ(kestrel::is_surface_transparent(c.opacity), c.transparent) << c.opacity;
}

struct Material {
  double specular;
  double specular_power;
};

// Reads back only the two fields that differ between the standard and sheen presets.
Material read_material(vtkProperty* prop) { return {prop->GetSpecular(), prop->GetSpecularPower()}; }

// The sheen preset sets specular 0 and power 1 only when the opacity is transparent. Opaque sheen
// surfaces and all standard ones keep the given 0.3 and 30. Both presets always write opacity,
// culling, ambient and diffuse.
TEST(SurfacePresets, SheenDropsTheHighlightOfTransparentSurfacesOnly) {
  struct Case {
    bool sheen;
    double opacity;
    Material expected;
  } cases[] = {
      {true, 0.5, {0.0, 1.0}},    {true, 0.998, {0.0, 1.0}}, {true, 1.0, {0.3, 30.0}},
      {true, 0.999, {0.3, 30.0}}, {false, 0.5, {0.3, 30.0}}, {false, 1.0, {0.3, 30.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sheen ? "sheen" : "standard") + " at " + std::to_string(c.opacity));
    auto prop = vtkSmartPointer<vtkProperty>::New();
    // Switched on first so the test can see the preset clear front-face culling.
    prop->FrontfaceCullingOn();
    // Fields left out take the SurfacePropertyArgs defaults, which the checks below show as
    // ambient 0.2, diffuse 0.7 and no culling.
    const kestrel::SurfacePropertyArgs args{.opacity = c.opacity, .specular = 0.3, .specular_power = 30.0};
    if (c.sheen)
      kestrel::apply_sheen_surface_property(prop, args);
    else
      kestrel::apply_standard_surface_property(prop, args);
    EXPECT_EQ(prop->GetOpacity(), c.opacity);
    EXPECT_EQ(prop->GetSpecular(), c.expected.specular);
    EXPECT_EQ(prop->GetSpecularPower(), c.expected.specular_power);
    EXPECT_FALSE(prop->GetFrontfaceCulling());
    EXPECT_FALSE(prop->GetBackfaceCulling());
    EXPECT_EQ(prop->GetAmbient(), 0.2);
    EXPECT_EQ(prop->GetDiffuse(), 0.7);
  }
}

TEST(SurfacePresets, NamedArgumentsReachTheProperty) {
  auto prop = vtkSmartPointer<vtkProperty>::New();
  // Every field is set away from its default so that each one can be seen reaching the property
  // unchanged.
  kestrel::apply_standard_surface_property(prop, {.opacity = 0.4,
                                                  .backface_culling = true,
                                                  .ambient = 0.1,
                                                  .diffuse = 0.5,
                                                  .specular = 0.9,
                                                  .specular_power = 12.0});
  EXPECT_EQ(prop->GetOpacity(), 0.4);
  EXPECT_TRUE(prop->GetBackfaceCulling());
  EXPECT_EQ(prop->GetAmbient(), 0.1);
  EXPECT_EQ(prop->GetDiffuse(), 0.5);
  EXPECT_EQ(prop->GetSpecular(), 0.9);
  EXPECT_EQ(prop->GetSpecularPower(), 12.0);
  // A null property is rejected with invalid_argument instead of being dereferenced.
  EXPECT_THROW(kestrel::apply_sheen_surface_property(nullptr, {.opacity = 1.0}), std::invalid_argument);
}

// Wireframe is chosen when the show_mesh argument, options.show_mesh or edge_visibility is set.
// Only a wireframe honours mesh_lighting, so a surface stays lit even when mesh lighting is off.
// Edge visibility always ends up off, and the colour is copied as given.
TEST(SurfaceAppearance, MeshOrSurfaceLookAndItsLighting) {
  struct Case {
    const char* what;
    bool show_mesh, options_mesh, edge_visibility, mesh_lighting;
    int representation;
    bool lit;
  } cases[] = {
      {"plain surface", false, false, false, true, VTK_SURFACE, true},
      {"surface ignores mesh lighting", false, false, false, false, VTK_SURFACE, true},
      {"edge visibility selects the mesh", false, false, true, true, VTK_WIREFRAME, true},
      {"options.show_mesh", false, true, false, true, VTK_WIREFRAME, true},
      {"show_mesh argument", true, false, false, true, VTK_WIREFRAME, true},
      {"unlit mesh", true, false, false, false, VTK_WIREFRAME, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto actor = vtkSmartPointer<vtkActor>::New();
    // Edges on and lighting off beforehand, so each case shows that both are overwritten.
    actor->GetProperty()->EdgeVisibilityOn();
    actor->GetProperty()->LightingOff();
    const SkinShadingOptions options{.show_mesh = c.options_mesh, .mesh_lighting = c.mesh_lighting};
    kestrel::apply_surface_appearance(
        actor, options, {.color = {0.2, 0.4, 0.6}, .edge_visibility = c.edge_visibility, .show_mesh = c.show_mesh});
    vtkProperty* prop = actor->GetProperty();
    EXPECT_EQ(prop->GetRepresentation(), c.representation);
    EXPECT_EQ(bool(prop->GetLighting()), c.lit);
    EXPECT_FALSE(prop->GetEdgeVisibility());
    double rgb[3];
    prop->GetColor(rgb);
    EXPECT_DOUBLE_EQ(rgb[0], 0.2);
    EXPECT_DOUBLE_EQ(rgb[1], 0.4);
    EXPECT_DOUBLE_EQ(rgb[2], 0.6);
  }
}

TEST(SurfaceAppearance, ChoosesThePresetAndPassesTheMaterialOn) {
  auto actor = vtkSmartPointer<vtkActor>::New();
  // With use_sheen_property false the standard preset keeps specular 0.3 at opacity 0.5. By
  // default the sheen preset drops the highlight to specular 0 and power 1.
  kestrel::apply_surface_appearance(actor, SkinShadingOptions{}, {.opacity = 0.5, .use_sheen_property = false});
  EXPECT_EQ(read_material(actor->GetProperty()).specular, 0.3);
  kestrel::apply_surface_appearance(actor, SkinShadingOptions{}, {.opacity = 0.5});  // sheen by default
  EXPECT_EQ(read_material(actor->GetProperty()).specular, 0.0);
  EXPECT_EQ(read_material(actor->GetProperty()).specular_power, 1.0);
  EXPECT_EQ(actor->GetProperty()->GetOpacity(), 0.5);

  // Opacity defaults to 1.0, which is opaque, so the sheen preset passes the given material
  // through untouched.
  kestrel::apply_surface_appearance(
      actor, SkinShadingOptions{},
      {.backface_culling = true, .ambient = 0.15, .diffuse = 0.6, .specular = 0.45, .specular_power = 22.0});
  vtkProperty* prop = actor->GetProperty();
  EXPECT_EQ(prop->GetOpacity(), 1.0);
  EXPECT_TRUE(prop->GetBackfaceCulling());
  EXPECT_EQ(prop->GetAmbient(), 0.15);
  EXPECT_EQ(prop->GetDiffuse(), 0.6);
  EXPECT_EQ(prop->GetSpecular(), 0.45);
  EXPECT_EQ(prop->GetSpecularPower(), 22.0);
  double rgb[3];
  prop->GetColor(rgb);
  EXPECT_EQ(rgb[0], 1.0);  // white by default
  // A null actor is rejected with invalid_argument.
  EXPECT_THROW(kestrel::apply_surface_appearance(nullptr, SkinShadingOptions{}), std::invalid_argument);
}

// Without a window, only depth peeling is switched off, and two-sided lighting is left alone when
// no surface is visible. With a window and visible surfaces, the window gets alpha bit planes and
// no multisampling, and two-sided lighting is turned on.
TEST(SheenRendererSettings, MatchTheSheenSetUp) {
  auto renderer = vtkSmartPointer<vtkRenderer>::New();
  auto window = vtkSmartPointer<vtkRenderWindow>::New();
  window->SetAlphaBitPlanes(0);
  window->SetMultiSamples(8);
  renderer->TwoSidedLightingOff();
  // Two-sided lighting off and depth peeling on beforehand, so the test can tell which of them
  // each call writes.
  renderer->SetUseDepthPeeling(true);

  // Without a window only the renderer changes.
  kestrel::configure_renderer_for_sheen_surfaces(renderer,
                                                 {.any_visible_surfaces = false, .any_transparent_surfaces = true});
  EXPECT_EQ(window->GetAlphaBitPlanes(), 0);
  EXPECT_EQ(window->GetMultiSamples(), 8);
  EXPECT_FALSE(renderer->GetTwoSidedLighting());
  EXPECT_FALSE(renderer->GetUseDepthPeeling());

  kestrel::configure_renderer_for_sheen_surfaces(
      renderer, {.any_visible_surfaces = true, .any_transparent_surfaces = false, .render_window = window});
  // Alpha bit planes on and multisampling off are written to the window handed in the arguments.
  EXPECT_EQ(window->GetAlphaBitPlanes(), 1);
  EXPECT_EQ(window->GetMultiSamples(), 0);
  EXPECT_TRUE(renderer->GetTwoSidedLighting());

  // Never switched off here, and the transparency flag changes nothing.
  renderer->SetUseDepthPeeling(true);
  // No visible surfaces leaves two-sided lighting as it was, yet depth peeling is still switched
  // off.
  kestrel::configure_renderer_for_sheen_surfaces(
      renderer, {.any_visible_surfaces = false, .any_transparent_surfaces = true, .render_window = window});
  EXPECT_TRUE(renderer->GetTwoSidedLighting());
  EXPECT_FALSE(renderer->GetUseDepthPeeling());
  // A null renderer is rejected with invalid_argument.
  EXPECT_THROW(kestrel::configure_renderer_for_sheen_surfaces(
                   nullptr, {.any_visible_surfaces = true, .any_transparent_surfaces = true}),
               std::invalid_argument);
}

}  // namespace
