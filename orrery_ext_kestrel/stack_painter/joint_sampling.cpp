// Per-sample work of the joint ray caster that can be done once per ray.
//
// With several inputs the mapper maps every sample from the shared bounding box into each port's
// texture through a product of five matrices, evaluated at every step of every ray; on a software
// rasteriser that product costs more than the texture fetches it feeds. The product depends only
// on uniforms, so it is formed once before the ray loop and each step applies the result. The
// matrices are multiplied in the mapper's own order, so the samples land where they did.
#include <string>

#include "stack_painter/stack_painter.h"

namespace kestrel {
namespace {

std::string port_transform(int port) { return "kestrel_texFromBbox" + std::to_string(port); }

}  // namespace

std::string StackPainter::_texture_position_line(int port) {
  const std::string idx = std::to_string(port + 1);
  return "      texPos = (in_cellToPoint[" + idx + "] * in_inverseTextureDatasetMatrix[" + idx +
         "] * in_inverseVolumeMatrix[" + idx +
         "] *\n"
         "        in_volumeMatrix[0] * in_textureDatasetMatrix[0] * vec4(g_dataPos.xyz, 1.0)).xyz;\n";
}

void StackPainter::_apply_ray_constants() {
  if (_port_count < 2) return;
  std::string init = "//VTK::Shading::Init\n";
  for (int port = 0; port < _port_count; ++port) {
    const std::string idx = std::to_string(port + 1);
    init += "  mat4 " + port_transform(port) + " = in_cellToPoint[" + idx + "] * in_inverseTextureDatasetMatrix[" +
            idx + "] * in_inverseVolumeMatrix[" + idx + "] * in_volumeMatrix[0] * in_textureDatasetMatrix[0];\n";
    shader_property_->AddFragmentShaderReplacement(
        _texture_position_line(port), false,
        "      texPos = (" + port_transform(port) + " * vec4(g_dataPos.xyz, 1.0)).xyz;\n", false);
  }
  shader_property_->AddFragmentShaderReplacement("//VTK::Shading::Init", true, init, false);
}

}  // namespace kestrel
