/*
 * Applies material presets to a vtkProperty and sets up actors and renderers for surfaces.
 * apply_surface_appearance sets the colour and builds a SurfacePropertyArgs from its own
 * arguments. It hands that record to the sheen or the standard preset, and both presets share the
 * opacity, culling, ambient and diffuse settings. It then picks a surface or a wireframe
 * representation. Each function that takes a VTK object throws std::invalid_argument for a null
 * one before touching it.
 */
#include "skin_shading/surface_material.h"

#include <vtkActor.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <stdexcept>
#include <string>

namespace kestrel {

namespace {

void apply_common_material(vtkProperty* prop, const SurfacePropertyArgs& args) {
  prop->SetOpacity(args.opacity.value);
  prop->SetBackfaceCulling(args.backface_culling);
  // Front-face culling is always cleared, so a property reused after a culled look shows its front
  // faces again.
  prop->SetFrontfaceCulling(false);
  prop->SetAmbient(args.ambient);
  prop->SetDiffuse(args.diffuse);
}

template <class T>
void require(T* object, const char* what) {
  if (!object) throw std::invalid_argument(std::string(what) + " is required");
}

}  // namespace

bool is_surface_transparent(double opacity) { return opacity < OPAQUE_SURFACE_CUTOFF; }

void apply_standard_surface_property(vtkProperty* prop, const SurfacePropertyArgs& args) {
  require(prop, "a property");
  apply_common_material(prop, args);
  prop->SetSpecular(args.specular);
  prop->SetSpecularPower(args.specular_power);
}

void apply_sheen_surface_property(vtkProperty* prop, const SurfacePropertyArgs& args) {
  require(prop, "a property");
  apply_common_material(prop, args);
  // For example, opacity 0.5 is below 0.999, so the highlight is turned off, while 0.999 itself
  // keeps it; NaN compares false here, so it keeps the highlight too.
  if (is_surface_transparent(args.opacity.value)) {
    prop->SetSpecular(0.0);
    prop->SetSpecularPower(1.0);
  } else {
    prop->SetSpecular(args.specular);
    prop->SetSpecularPower(args.specular_power);
  }
}

void apply_surface_appearance(vtkActor* actor, const SkinShadingOptions& options, const SurfaceAppearanceArgs& args) {
  require(actor, "an actor");
  vtkProperty* prop = actor->GetProperty();
  prop->SetColor(args.color[0], args.color[1], args.color[2]);
  const SurfacePropertyArgs material{.opacity = args.opacity,
                                     .backface_culling = args.backface_culling,
                                     .ambient = args.ambient,
                                     .diffuse = args.diffuse,
                                     .specular = args.specular,
                                     .specular_power = args.specular_power};
  if (args.use_sheen_property)
    apply_sheen_surface_property(prop, material);
  else
    apply_standard_surface_property(prop, material);

  const bool mesh = args.show_mesh || options.show_mesh || args.edge_visibility;
  if (mesh) {
    prop->SetRepresentationToWireframe();
    prop->SetEdgeVisibility(false);
    prop->SetLighting(options.mesh_lighting);
  } else {
    prop->SetRepresentationToSurface();
    prop->SetEdgeVisibility(false);
    // A solid surface is always lit whatever mesh_lighting says; only the wireframe branch reads
    // that option.
    prop->LightingOn();
  }
}

void configure_renderer_for_sheen_surfaces(vtkRenderer* renderer, const SheenRendererArgs& args) {
  require(renderer, "a renderer");
  if (vtkRenderWindow* window = args.render_window) {
    window->SetAlphaBitPlanes(1);
    window->SetMultiSamples(0);
  }
  // Two-sided lighting is only ever switched on here, so it stays on after every surface is
  // hidden.
  if (args.any_visible_surfaces.value) renderer->TwoSidedLightingOn();
  renderer->SetUseDepthPeeling(false);
}

}  // namespace kestrel
