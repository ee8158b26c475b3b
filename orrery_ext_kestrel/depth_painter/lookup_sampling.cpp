#include "depth_painter/lookup_sampling.h"

#include <cmath>
#include <limits>
#include <vector>

namespace kestrel {
namespace {

// The least maximum texture size OpenGL 4.5 allows; VTK falls back to the maximum, which is this
// on the renderers we meet.
constexpr int kFallbackTableWidth = 16384;
// VTK's own estimate is an int: beyond that it wraps and VTK quietly takes its default table.
constexpr int kWrappedTableWidth = 1024;

// The narrowest gap between neighbouring nodes, which VTK sizes its table by.
double smallest_spacing(vtkPiecewiseFunction* fn) {
  double narrowest = std::numeric_limits<double>::infinity();
  double node[4], previous[4];
  fn->GetNodeValue(0, previous);
  for (int i = 1; i < fn->GetSize(); ++i) {
    fn->GetNodeValue(i, node);
    narrowest = std::fmin(narrowest, node[0] - previous[0]);
    previous[0] = node[0];
  }
  return narrowest;
}

}  // namespace

double lookup_table_spacing(vtkPiecewiseFunction* fn) {
  return fn->GetSize() > 1 ? smallest_spacing(fn) : std::numeric_limits<double>::infinity();
}

void fit_to_lookup_texture(vtkPiecewiseFunction* source, vtkPiecewiseFunction* target,
                           const std::array<double, 2>& range) {
  const double span = range[1] - range[0];
  const bool sampled = std::isfinite(span) && span > 0.0 && source->GetSize() > 1;
  const double spacing = sampled ? smallest_spacing(source) : 0.0;
  const double wanted = spacing > 0.0 ? std::ceil(span / spacing) : 0.0;
  if (!sampled || !(wanted > kFallbackTableWidth)) {
    target->DeepCopy(source);
    return;
  }
  const int width =
      wanted > static_cast<double>(std::numeric_limits<int>::max()) ? kWrappedTableWidth : kFallbackTableWidth;
  std::vector<double> values(width);
  source->GetTable(range[0], range[1], width, values.data());
  std::vector<double> nodes(2 * static_cast<std::size_t>(width));
  for (int i = 0; i < width; ++i) {
    // The same x as VTK's table computes, so each texel lands on a node.
    nodes[2 * i] = range[0] + (double(i) / double(width - 1)) * span;
    nodes[2 * i + 1] = values[i];
  }
  target->FillFromDataPointer(width, nodes.data());
  target->SetClamping(source->GetClamping());
}

}  // namespace kestrel
