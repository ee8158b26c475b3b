#pragma once
// A two-dimensional picture read in place from an array: an element offset and two strides.
// It shares the array's buffer, so taking a plane of a volume copies no pixels. The first index
// runs along the picture's x (columns), the second along its y (rows).

#include <cstddef>

#include "orrery/core/nd_array.h"

namespace orrery {

struct ImagePlane {
  NdArray array;  // shares the buffer; never written
  std::size_t offset = 0;
  std::size_t width = 0;   // extent of the first index
  std::size_t height = 0;  // extent of the second index
  std::size_t x_stride = 0;
  std::size_t y_stride = 0;

  bool empty() const { return width == 0 || height == 0; }

  // A plane of `array`; throws std::out_of_range when any element it names lies outside it.
  static ImagePlane of(const NdArray& array, std::size_t offset, std::size_t width, std::size_t height,
                       std::size_t x_stride, std::size_t y_stride);
  // A two-dimensional array as it stands: its first index along x, its second along y.
  static ImagePlane whole(const NdArray& array);

  // The element at (x, y) as a double; no bounds check.
  double value(std::size_t x, std::size_t y) const { return array.value_at(offset + x * x_stride + y * y_stride); }
};

}  // namespace orrery
