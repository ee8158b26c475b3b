#pragma once
// Per-voxel kernels behind the volume record and its display window. Each reads the source in
// its own element type, converts every element to a 64-bit float and writes a new array.

#include <cmath>
#include <cstdint>
#include <utility>

#include "orrery/core/nd_array.h"

namespace kestrel::detail {

// Truncation toward zero into 0..255; not-a-number gives 0. Never undefined.
inline std::uint8_t saturate_u8(double value) {
  if (!(value > 0.0)) return 0;  // also NaN
  if (value >= 255.0) return 255;
  return static_cast<std::uint8_t>(value);
}

// Values-kept display: rounded half to even, clipped to 0..255.
orrery::NdArray kept_display(const orrery::NdArray& source);

// Construction's rescale: (v - min) / width * 255 in 64-bit floats, clipped, truncated.
// `width` must be finite and positive. `twin`, when given, has room for every voxel and receives
// a copy of the result.
orrery::NdArray rescale_to_u8(const orrery::NdArray& source, double min, double width, std::uint8_t* twin = nullptr);

// The display window's rescale: t = clamp((v - low) / (high - low), 0, 1) as a 32-bit float,
// then t * 255 in 32-bit arithmetic, truncated. All zeros when the window is narrower than 1e-10.
orrery::NdArray window_to_u8(const orrery::NdArray& source, double low, double high);

// The same normalisation as a 32-bit float array (mat2gray's result).
orrery::NdArray window_to_unit(const orrery::NdArray& source, double low, double high);

// Kept clamp: trunc(min(max(v, low), high)) of the 8-bit kept copy.
orrery::NdArray kept_clamp(const orrery::NdArray& kept, double low, double high);

// (min, max) of an 8-bit array as 64-bit floats, max raised to min + 1 when not above it.
std::pair<double, double> u8_value_range(const orrery::NdArray& display);

// The 27.5th and 99.5th percentiles of every 60th plane along the first axis.
std::pair<double, double> percentile_window(const orrery::NdArray& source);

}  // namespace kestrel::detail
