// How the surface modes look: colour, material, opacity, mesh drawing, lighting preset and the
// surface blend modes, and whether this painter shows a transparent sheen surface.

#include <vtkMapper.h>
#include <vtkProperty.h>

#include <stdexcept>

#include "depth_painter/depth_painter.h"
#include "depth_painter/lighting.h"

namespace kestrel {

namespace {

// The actor-based methods below go through this, so a null actor throws std::invalid_argument
// before any property is read or changed.
vtkProperty* property_of(vtkActor* actor) {
  if (!actor) throw std::invalid_argument("A surface actor is required");
  return actor->GetProperty();
}

}  // namespace

// Rebuilds the whole surface look from the painter's state: colour, stored appearance fields and
// the current render-state opacity go in as one argument set. The lighting preset for the
// painter's light mode is then applied on top.
void DepthPainter::_update_surface_appearance() {
  kestrel::apply_surface_appearance(_surface_actor, _surface_options,
                                    {.color = color_surface,
                                     .edge_visibility = appearance.edge_visibility,
                                     .opacity = render_state.opacity,
                                     .backface_culling = appearance.backface_culling,
                                     .ambient = appearance.ambient,
                                     .diffuse = appearance.diffuse,
                                     .specular = appearance.specular,
                                     .specular_power = appearance.specular_power,
                                     .use_sheen_property = _uses_sheen_surface(),
                                     .show_mesh = _surface_show_mesh()});
  apply_surface_lighting(_surface_actor, light_mode);
}

// A NaN or infinity throws before the property changes. The value is applied but not written to
// render_state.opacity, and the rest of the material comes from the stored appearance.
void DepthPainter::_apply_surface_opacity(double opacity) {
  require_finite(opacity, "The surface opacity");
  vtkProperty* prop = property_of(_surface_actor);
  const SurfacePropertyArgs args{.opacity = opacity,
                                 .backface_culling = appearance.backface_culling,
                                 .ambient = appearance.ambient,
                                 .diffuse = appearance.diffuse,
                                 .specular = appearance.specular,
                                 .specular_power = appearance.specular_power};
  // Both kinds of surface take the same arguments but are filled by different helpers, chosen by
  // _uses_sheen_surface() at the time of the call.
  if (_uses_sheen_surface())
    apply_sheen_surface_property(prop, args);
  else
    apply_standard_surface_property(prop, args);
  // Mapper and actor are both marked modified so the next render picks the change up.
  _surface_mapper->Modified();
  _surface_actor->Modified();
}

void DepthPainter::update_surface_opacity(double alpha) { _apply_surface_opacity(alpha); }

bool DepthPainter::is_sheen_surface_visible() const { return _visible && _uses_sheen_surface(); }

// True only when the painter is visible, shows the sheen surface, and the render-state opacity
// counts as transparent.
bool DepthPainter::is_sheen_surface_transparent() const {
  return is_sheen_surface_visible() && is_surface_transparent(render_state.opacity);
}

// The extra flag passed to apply_light_preset is true only for a sheen surface at a transparent
// opacity.
void DepthPainter::apply_surface_lighting(vtkActor* actor, const LightModeArg& mode) {
  vtkProperty* prop = property_of(actor);
  const LightPreset& preset = light_preset(mode.resolve());
  apply_light_preset(prop, preset, _uses_sheen_surface() && is_surface_transparent(render_state.opacity));
  prop->Modified();
}

// OPAQUE forces full opacity and solid drawing, and ALPHA keeps the opacity but reapplies the
// stored culling. An unresolvable mode is logged and leaves member empty, so neither branch
// matches and only Modified() runs. The other modes also change nothing here.
void DepthPainter::apply_surface_blend_mode(vtkActor* actor, const BlendModeArg& mode) {
  vtkProperty* prop = property_of(actor);
  std::optional<BlendMode> member;
  try {
    member = mode.resolve();
  } catch (const std::exception&) {
    qCDebug(logger).noquote()
        << QStringLiteral("apply_surface_blend_mode: invalid mode '%1'").arg(QString::fromStdString(mode.text()));
  }
  if (member == BlendMode::OPAQUE) {
    prop->SetOpacity(1.0);
    prop->SetRepresentationToSurface();
  } else if (member == BlendMode::ALPHA) {
    prop->SetRepresentationToSurface();
    prop->SetBackfaceCulling(appearance.backface_culling);
  }
  prop->Modified();
}

// Unlike _update_surface_appearance, this takes the material from the given values but the opacity
// from render_state. It also sets edge visibility and the mapper's scalar colouring.
void DepthPainter::apply_surface_appearance(vtkActor* actor, const RenderAppearance& appearance_values) {
  vtkProperty* prop = property_of(actor);
  const SurfacePropertyArgs args{.opacity = render_state.opacity,
                                 .backface_culling = appearance_values.backface_culling,
                                 .ambient = appearance_values.ambient,
                                 .diffuse = appearance_values.diffuse,
                                 .specular = appearance_values.specular,
                                 .specular_power = appearance_values.specular_power};
  if (_uses_sheen_surface())
    apply_sheen_surface_property(prop, args);
  else
    apply_standard_surface_property(prop, args);
  prop->SetEdgeVisibility(appearance_values.edge_visibility);
  // An actor without a mapper skips scalar visibility instead of failing.
  if (vtkMapper* mapper = actor->GetMapper()) mapper->SetScalarVisibility(appearance_values.scalar_visibility);
  prop->Modified();
  actor->Modified();
}

}  // namespace kestrel
