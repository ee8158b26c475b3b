// Per-sample work of the joint ray caster that can be done once per ray.
//
// With several inputs the mapper maps every sample from the shared bounding box into each port's
// texture through a product of five matrices, evaluated at every step of every ray; on a software
// rasteriser that product costs more than the texture fetches it feeds. The product depends only
// on uniforms, so it is formed once before the ray loop and each step applies the result. The
// matrices are multiplied in the mapper's own order, so the samples land where they did.
//
// With two volumes the ray is also cut into segments by the steps at which each volume can hold
// the sample: a software rasteriser runs a branch that any pixel of its group takes for the whole
// group, so a loop holding both volumes pays for both at every step, even where the ray crosses
// one of them only. Each segment runs a loop that samples only its volumes, and a stretch outside
// both only advances. The steps, the order of the volumes at each step, the exact inside test and
// the ray's ends stay the mapper's, so the picture stays the same (up to the compiler rounding a
// blend differently in the separate loops: a level or two on a few pixels).
#include <string>

#include "stack_painter/stack_painter.h"

namespace kestrel {
namespace {

std::string port_transform(int port) { return "kestrel_texFromBbox" + std::to_string(port); }

std::string port_sampler(int port) { return "kestrel_samplePort" + std::to_string(port); }

std::string hoisted_position_line(int port) {
  return "      texPos = (" + port_transform(port) + " * vec4(g_dataPos.xyz, 1.0)).xyz;\n";
}

std::string transform_assignments(int ports) {
  std::string text;
  for (int port = 0; port < ports; ++port) {
    const std::string idx = std::to_string(port + 1);
    text += "  " + port_transform(port) + " = in_cellToPoint[" + idx + "] * in_inverseTextureDatasetMatrix[" + idx +
            "] * in_inverseVolumeMatrix[" + idx + "] * in_volumeMatrix[0] * in_textureDatasetMatrix[0];\n";
  }
  return text;
}

std::string transform_declarations(int ports) {
  std::string text;
  for (int port = 0; port < ports; ++port) text += "mat4 " + port_transform(port) + ";\n";
  return text;
}

// One step forward with the mapper's own ends of the ray: the box, the opacity and the depth.
const char* const kAdvance =
    "    g_dataPos += g_dirStep;\n"
    "    if (any(greaterThan(max(g_dirStep, vec3(0.0)) * (g_dataPos - in_texMax[0]), vec3(0.0))) ||\n"
    "        any(greaterThan(min(g_dirStep, vec3(0.0)) * (g_dataPos - in_texMin[0]), vec3(0.0))))\n"
    "      g_exit = true;\n"
    "    else if ((g_fragColor.a > g_opacityThreshold) || g_currentT >= g_terminatePointMax)\n"
    "      g_exit = true;\n"
    "    else\n"
    "      ++g_currentT;\n";

// Steps [first, last] sample the given ports; steps before `first` only advance. An empty
// segment moves nothing.
std::string segment(const std::string& first, const std::string& last, const std::string& samples) {
  std::string text = "  kestrel_first = " + first + ";\n  kestrel_last = " + last + ";\n";
  text += "  while (!g_exit && g_currentT < kestrel_first && kestrel_first <= kestrel_last)\n  {\n";
  text += kAdvance;
  text += "  }\n  while (!g_exit && g_currentT <= kestrel_last)\n  {\n    g_skip = false;\n";
  text += samples;
  text += kAdvance;
  text += "  }\n";
  return text;
}

// The port functions and the step ranges, placed before the ray loop's function. The mapper's
// shading block goes into the first function; the split line of port 1 starts the second.
const char* const kStepRange =
    "// The steps at which a port's texture coordinates can lie in [0, 1], one to spare on each side.\n"
    "vec2 kestrel_stepRange(mat4 texFromBbox)\n"
    "{\n"
    "  vec3 start = (texFromBbox * vec4(g_dataPos, 1.0)).xyz;\n"
    "  vec3 step = (texFromBbox * vec4(g_dirStep, 0.0)).xyz;\n"
    "  float first = -1.0e30;\n"
    "  float last = 1.0e30;\n"
    "  for (int axis = 0; axis < 3; ++axis)\n"
    "  {\n"
    "    if (step[axis] != 0.0)\n"
    "    {\n"
    "      float enter = -start[axis] / step[axis];\n"
    "      float leave = (1.0 - start[axis]) / step[axis];\n"
    "      first = max(first, min(enter, leave));\n"
    "      last = min(last, max(enter, leave));\n"
    "    }\n"
    "    else if (!(start[axis] >= 0.0 && start[axis] <= 1.0))\n"
    "    {\n"
    "      first = 1.0e30;\n"
    "      last = -1.0e30;\n"
    "    }\n"
    "  }\n"
    "  if (!(first <= last)) return vec2(1.0e30, -1.0e30);\n"
    "  return vec2(max(floor(first) - 1.0, -1.0e30), min(ceil(last) + 1.0, 1.0e30));\n"
    "}\n\n";

}  // namespace

const char* const StackPainter::RAY_FUNCTION_ANCHOR = "vec4 castRay(const float zStart, const float zEnd)";
const char* const StackPainter::RAY_INIT_ANCHOR = "//VTK::Shading::Init";

std::string StackPainter::_texture_position_line(int port) {
  const std::string idx = std::to_string(port + 1);
  return "      texPos = (in_cellToPoint[" + idx + "] * in_inverseTextureDatasetMatrix[" + idx +
         "] * in_inverseVolumeMatrix[" + idx +
         "] *\n"
         "        in_volumeMatrix[0] * in_textureDatasetMatrix[0] * vec4(g_dataPos.xyz, 1.0)).xyz;\n";
}

void StackPainter::_apply_ray_constants() {
  const int ports = _port_count;
  if (ports < 2) return;
  if (ports > 2) {
    shader_property_->AddFragmentShaderReplacement(RAY_FUNCTION_ANCHOR, true,
                                                   transform_declarations(ports) + RAY_FUNCTION_ANCHOR, false);
    shader_property_->AddFragmentShaderReplacement(
        RAY_INIT_ANCHOR, true, std::string(RAY_INIT_ANCHOR) + "\n" + transform_assignments(ports), false);
    for (int port = 0; port < ports; ++port)
      shader_property_->AddFragmentShaderReplacement(_texture_position_line(port), false, hoisted_position_line(port),
                                                     false);
    return;
  }

  // Two ports: the shading block becomes two functions, called from the segment loops. The
  // mapper's own loop then finds the ray finished and takes no sample.
  std::string functions = transform_declarations(2);
  functions += "float kestrel_first;\nfloat kestrel_last;\n\n";
  functions += kStepRange;
  functions += "void " + port_sampler(0) + "()\n{\n//VTK::Shading::Impl\n}\n\n";
  shader_property_->AddFragmentShaderReplacement(RAY_FUNCTION_ANCHOR, true, functions + RAY_FUNCTION_ANCHOR, false);

  const std::string zero = "    " + port_sampler(0) + "();\n";
  const std::string one = "    " + port_sampler(1) + "();\n";
  std::string init = std::string(RAY_INIT_ANCHOR) + "\n" + transform_assignments(2);
  init += "  vec2 kestrel_range0 = kestrel_stepRange(" + port_transform(0) + ");\n";
  init += "  vec2 kestrel_range1 = kestrel_stepRange(" + port_transform(1) + ");\n";
  // In loop order: volume 0 alone before volume 1, volume 1 alone before 0, both, 0 alone after
  // 1, 1 alone after 0. Every ray meets its segments in this order, whichever volume it enters first.
  init += segment("kestrel_range0.x", "min(kestrel_range0.y, kestrel_range1.x - 1.0)", zero);
  init += segment("kestrel_range1.x", "min(kestrel_range1.y, kestrel_range0.x - 1.0)", one);
  init += segment("max(kestrel_range0.x, kestrel_range1.x)", "min(kestrel_range0.y, kestrel_range1.y)", zero + one);
  init += segment("max(kestrel_range0.x, kestrel_range1.y + 1.0)", "kestrel_range0.y", zero);
  init += segment("max(kestrel_range1.x, kestrel_range0.y + 1.0)", "kestrel_range1.y", one);
  init += "  g_exit = true;\n";
  shader_property_->AddFragmentShaderReplacement(RAY_INIT_ANCHOR, true, init, false);

  shader_property_->AddFragmentShaderReplacement(_texture_position_line(0), false, hoisted_position_line(0), false);
  const std::string split =
      "    }\n}\n\nvoid " + port_sampler(1) + "()\n{\n    if (!g_skip)\n    {\n      vec3 texPos;\n";
  shader_property_->AddFragmentShaderReplacement(_texture_position_line(1), false, split + hoisted_position_line(1),
                                                 false);
}

}  // namespace kestrel
