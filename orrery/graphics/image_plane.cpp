/*
 * Builds planes that name array elements by offset + x * x_stride + y * y_stride. Construction
 * checks once that the furthest element lies inside the array, which is what lets value skip
 * bounds checks later. An empty plane is returned without any check.
 */
#include "orrery/graphics/image_plane.h"

#include <stdexcept>
#include <string>

namespace orrery {

ImagePlane ImagePlane::of(const NdArray& array, std::size_t offset, std::size_t width, std::size_t height,
                          std::size_t x_stride, std::size_t y_stride) {
  ImagePlane plane{array, offset, width, height, x_stride, y_stride};
  if (plane.empty()) return plane;
  // The last element, computed without overflow: each term must itself fit below the size.
  const std::size_t size = array.size();
  const auto fits = [size](std::size_t count, std::size_t stride) {
    // count <= (size - 1) / stride implies count * stride <= size - 1, so the products in the
    // check below cannot overflow.
    return count == 0 || stride == 0 || count <= (size - 1) / stride;
  };
  // Example: 12 elements, offset 0, width 3, height 4, x_stride 4, y_stride 1. Here 2 * 4 = 8 <=
  // 11 and 3 * 1 = 3 <= 11 - 8, so the last element is 11 and the plane fits.
  if (offset >= size || !fits(width - 1, x_stride) || !fits(height - 1, y_stride) ||
      (width - 1) * x_stride > size - 1 - offset ||
      (height - 1) * y_stride > size - 1 - offset - (width - 1) * x_stride)
    throw std::out_of_range("A picture of " + std::to_string(width) + " x " + std::to_string(height) + " at element " +
                            std::to_string(offset) + " lies outside an array of " + std::to_string(size) + " elements");
  return plane;
}

ImagePlane ImagePlane::whole(const NdArray& array) {
  if (array.ndim() != 2)
    throw std::invalid_argument("A picture needs a two-dimensional array, not " + shape_text(array.shape()));
  const Shape& shape = array.shape();
  // x steps by shape[1] elements and y by one, so (x, y) reads element x * shape[1] + y.
  return of(array, 0, shape[0], shape[1], shape[1], 1);
}

}  // namespace orrery
