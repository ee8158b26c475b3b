// The painter's light mode and blend mode, handed to the path of the current render mode.

#include <stdexcept>

#include "depth_painter/depth_painter.h"

namespace kestrel {

// The preset's four coefficients overwrite any single-coefficient edits in appearance. Only the
// current mode's path is written, and slice mode changes only the record; update_render_mode calls
// this again so that a newly chosen path picks it up.
void DepthPainter::update_light_mode(const LightModeArg& mode) {
  const LightMode member = mode.resolve();
  light_mode = member;
  const LightPreset& preset = light_preset(member);
  appearance.ambient = preset.ambient;
  appearance.diffuse = preset.diffuse;
  appearance.specular = preset.specular;
  appearance.specular_power = preset.specular_power;

  if (render_mode == RenderMode::VOLUME) {
    apply_volume_lighting(member);
    _volume_property->Modified();
  } else if (_is_surface_family_mode()) {
    apply_surface_lighting(_surface_actor, member);
    _surface_actor->Modified();
  } else if (render_mode == RenderMode::BINARY) {
    apply_binary_lighting(member);
    _binary_actor->Modified();
  }
}

std::array<double, 4> DepthPainter::get_light_preset(std::string_view mode) {
  LightMode member = LightMode::PHONG;
  try {
    // Unknown text falls back to PHONG instead of throwing, so "foo" returns the phong preset's
    // four values.
    member = from_value<LightMode>(mode);
  } catch (const std::invalid_argument&) {
  }
  const LightPreset& preset = light_preset(member);
  return {preset.ambient, preset.diffuse, preset.specular, static_cast<double>(preset.specular_power)};
}

std::array<double, 4> DepthPainter::get_light_preset(const char* mode) {
  // Null is checked first because building a string_view from a C string reads it to its
  // terminator.
  if (!mode) throw std::invalid_argument("get_light_preset: mode must be a text, got a null pointer");
  return get_light_preset(std::string_view(mode));
}

void DepthPainter::update_blend_mode(const BlendModeArg& mode) {
  const BlendMode member = mode.resolve();
  blend_mode = member;
  if (render_mode == RenderMode::VOLUME) {
    apply_volume_blend_mode(member);
  } else if (_is_surface_family_mode()) {
    apply_surface_blend_mode(_surface_actor, member);
    _surface_actor->Modified();
  } else if (render_mode == RenderMode::BINARY) {
    apply_binary_blend_mode(member);
    // Blend mode is a mapper setting in binary mode, so the mapper is the one marked modified.
    _binary_mapper->Modified();
  }
}

}  // namespace kestrel
