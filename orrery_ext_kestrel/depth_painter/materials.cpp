// Material values: one coefficient or flag at a time, or the whole appearance re-applied with
// the light and blend modes of the current render mode.

#include <vtkMapper.h>
#include <vtkProperty.h>

#include <stdexcept>

#include "depth_painter/depth_painter.h"
#include "depth_painter/lighting.h"
#include "kestrel_support/logging.h"

namespace kestrel {

namespace {

// Writes one coefficient into whatever the current mode draws with.
template <class VolumeSetter, class SurfaceSetter>
void set_coefficient(DepthPainter& painter, double value, VolumeSetter volume_setter, SurfaceSetter surface_setter) {
  // The setter is chosen by the current mode. In slice mode nothing is written and only the
  // caller's record changes.
  if (painter.render_mode == RenderMode::VOLUME) {
    (painter._volume_property.Get()->*volume_setter)(value);
    painter._volume_property->Modified();
  } else if (painter._is_surface_family_mode()) {
    (painter._surface_actor->GetProperty()->*surface_setter)(value);
    painter._surface_actor->Modified();
  } else if (painter.render_mode == RenderMode::BINARY) {
    (painter._binary_actor->GetProperty()->*volume_setter)(value);
    painter._binary_actor->Modified();
  }
}

using VolumeSetter = void (vtkVolumeProperty::*)(double);
using SurfaceSetter = void (vtkProperty::*)(double);

}  // namespace

// A NaN or infinite coefficient is refused like a value that is no number: it would stay in the
// record and reach the shaders of every mode.
void DepthPainter::update_ambient(double ambient) {
  // require_finite throws before the record or any property changes, so a rejected value leaves
  // both as they were.
  appearance.ambient = require_finite(ambient, "Ambient");
  set_coefficient(*this, ambient, static_cast<VolumeSetter>(&vtkVolumeProperty::SetAmbient),
                  static_cast<SurfaceSetter>(&vtkProperty::SetAmbient));
}

void DepthPainter::update_diffuse(double diffuse) {
  appearance.diffuse = require_finite(diffuse, "Diffuse");
  set_coefficient(*this, diffuse, static_cast<VolumeSetter>(&vtkVolumeProperty::SetDiffuse),
                  static_cast<SurfaceSetter>(&vtkProperty::SetDiffuse));
}

void DepthPainter::update_specular(double specular) {
  appearance.specular = require_finite(specular, "Specular");
  set_coefficient(*this, specular, static_cast<VolumeSetter>(&vtkVolumeProperty::SetSpecular),
                  static_cast<SurfaceSetter>(&vtkProperty::SetSpecular));
}

void DepthPainter::update_specular_power(double specular_power) {
  appearance.specular_power = require_finite(specular_power, "Specular power");
  set_coefficient(*this, specular_power, static_cast<VolumeSetter>(&vtkVolumeProperty::SetSpecularPower),
                  static_cast<SurfaceSetter>(&vtkProperty::SetSpecularPower));
}

void DepthPainter::update_backface_culling(bool backface_culling) {
  appearance.backface_culling = backface_culling;
  _update_surface_appearance();
}

void DepthPainter::update_edge_visibility(bool edge_visibility) {
  appearance.edge_visibility = edge_visibility;
  // Edge visibility is kept in two places, appearance and the surface options' show_mesh, before
  // the surface is re-applied.
  _surface_options = _surface_options.with(&SkinShadingOptions::show_mesh, edge_visibility);
  _update_surface_appearance();
}

void DepthPainter::update_scalar_visibility(bool scalar_visibility) {
  appearance.scalar_visibility = scalar_visibility;
  // The mapper may be missing before the surface pipeline has run; in that case only the actor is
  // marked.
  if (vtkMapper* mapper = _surface_actor->GetMapper()) mapper->SetScalarVisibility(scalar_visibility);
  _surface_actor->Modified();
}

// The update runs in two phases: first every numeric field is validated, then fields are assigned
// and the current mode's path is re-applied. Failures in either phase are logged and never thrown
// to the caller.
void DepthPainter::update_render_appearance(const RenderAppearanceUpdate& update) {
  try {
    // One bad field rejects the whole update; for example, ambient 0.2 together with a NaN diffuse
    // changes nothing.
    if (update.ambient) require_finite(*update.ambient, "Ambient");
    if (update.diffuse) require_finite(*update.diffuse, "Diffuse");
    if (update.specular) require_finite(*update.specular, "Specular");
    if (update.specular_power) require_finite(*update.specular_power, "Specular power");
  } catch (...) {
    try {
      // Logging is wrapped so that a failure inside the logger cannot escape either.
      log_current_exception(logger(), QStringLiteral("Failed to update render appearance"));
    } catch (...) {
    }
    return;
  }
  // Fields left unset keep their current values.
  if (update.ambient) appearance.ambient = *update.ambient;
  if (update.diffuse) appearance.diffuse = *update.diffuse;
  if (update.specular) appearance.specular = *update.specular;
  if (update.specular_power) appearance.specular_power = *update.specular_power;
  if (update.backface_culling) appearance.backface_culling = *update.backface_culling;
  if (update.edge_visibility) appearance.edge_visibility = *update.edge_visibility;
  if (update.scalar_visibility) appearance.scalar_visibility = *update.scalar_visibility;

  // The record is already updated at this point, so an exception below leaves appearance changed
  // even if the properties were only partly re-applied.
  try {
    if (render_mode == RenderMode::VOLUME) {
      apply_volume_appearance(appearance);
      apply_volume_lighting(light_mode);
      apply_volume_blend_mode(blend_mode);
      if (_volume_actor) _volume_actor->Modified();
      if (_mv) _mv->touch();
    } else if (_is_surface_family_mode()) {
      apply_surface_appearance(_surface_actor, appearance);
      apply_surface_lighting(_surface_actor, light_mode);
      apply_surface_blend_mode(_surface_actor, blend_mode);
      // This re-applies the surface options, such as culling and mesh display, on top of the
      // coefficients.
      _update_surface_appearance();
      _surface_actor->Modified();
    } else if (render_mode == RenderMode::BINARY) {
      apply_binary_appearance(appearance);
      apply_binary_lighting(light_mode);
      apply_binary_blend_mode(blend_mode);
      _binary_actor->Modified();
    }
  } catch (...) {
    try {
      log_current_exception(logger(), QStringLiteral("Failed to update render appearance"));
    } catch (...) {
    }
  }
}

}  // namespace kestrel
