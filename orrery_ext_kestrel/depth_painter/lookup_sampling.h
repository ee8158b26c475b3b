#pragma once
// The opacity function VTK's ray caster is handed. The threshold step is 1e-8 wide; VTK sizes its
// lookup texture from the function's smallest node spacing, which asks for far more texels than
// any texture holds, and VTK then complains on every rebuild and takes a table of its own choosing.

#include <vtkPiecewiseFunction.h>

#include <array>

namespace kestrel {

// The narrowest gap between neighbouring nodes (infinite below two nodes).
double lookup_table_spacing(vtkPiecewiseFunction* fn);

// Writes into `target` what VTK should see of `source` over the image's scalar `range`: an exact
// copy when its node spacing fits a lookup texture, otherwise `source` sampled at exactly the
// points of the table VTK would have fallen back to, so the picture stays the same.
void fit_to_lookup_texture(vtkPiecewiseFunction* source, vtkPiecewiseFunction* target,
                           const std::array<double, 2>& range);

}  // namespace kestrel
