#pragma once
// Surface looks: the standard and sheen material presets, the whole-actor appearance and the
// renderer set-up for sheen surfaces. Named arguments are the fields of small argument records,
// filled with designated initialisers; a required one has no default and must be named.

#include <array>

#include "skin_shading/skin_shading_options.h"

class vtkActor;
class vtkProperty;
class vtkRenderWindow;
class vtkRenderer;

namespace kestrel {

// An argument that must be given: it has no default, so leaving it out does not compile.
template <class T>
struct Required {
  Required(T v) : value(v) {}  // NOLINT(google-explicit-constructor): filled as `.name = value`
  T value;
};

// Whether `opacity` counts as transparent: below OPAQUE_SURFACE_CUTOFF (NaN counts as opaque).
bool is_surface_transparent(double opacity);

struct SurfacePropertyArgs {
  Required<double> opacity;
  bool backface_culling = false;
  double ambient = 0.2;
  double diffuse = 0.7;
  double specular = 0.3;
  double specular_power = 30.0;
};

// Keeps the specular highlight at every opacity. Throws std::invalid_argument for a null property.
void apply_standard_surface_property(vtkProperty* prop, const SurfacePropertyArgs& args);
// As the standard preset, but a transparent surface gets no highlight (specular 0, power 1).
void apply_sheen_surface_property(vtkProperty* prop, const SurfacePropertyArgs& args);

struct SurfaceAppearanceArgs {
  std::array<double, 3> color{1.0, 1.0, 1.0};
  bool edge_visibility = false;  // selects the wireframe mesh; the property's own edges stay off
  double opacity = 1.0;
  bool backface_culling = false;
  double ambient = 0.2;
  double diffuse = 0.7;
  double specular = 0.3;
  double specular_power = 30.0;
  bool use_sheen_property = true;
  bool show_mesh = false;
};

// Colour, one material preset, and a lit surface or a wireframe mesh (lit as
// options.mesh_lighting says). Reads only show_mesh and mesh_lighting of `options`.
void apply_surface_appearance(vtkActor* actor, const SkinShadingOptions& options,
                              const SurfaceAppearanceArgs& args = {});

struct SheenRendererArgs {
  Required<bool> any_visible_surfaces;
  Required<bool> any_transparent_surfaces;  // taken, but no setting depends on it
  vtkRenderWindow* render_window = nullptr;
};

// Alpha bit planes and no multisampling on the window (when given), two-sided lighting when
// some surface shows (never switched off here), and depth peeling always off.
void configure_renderer_for_sheen_surfaces(vtkRenderer* renderer, const SheenRendererArgs& args);

}  // namespace kestrel
