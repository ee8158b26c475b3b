#pragma once
// A new volume's first isosurface level, from the percentile of its display values.

#include "orrery/core/nd_array.h"

namespace kestrel {

// Value of `data` at fractional rank `rank` (0 = minimum, 1 = maximum).
double rank_data_value(const orrery::NdArray& data, double rank);

// The level above which about `enclosed_fraction` of the values lie.
double initial_surface_level(const orrery::NdArray& data, double enclosed_fraction = 0.01);

}  // namespace kestrel
