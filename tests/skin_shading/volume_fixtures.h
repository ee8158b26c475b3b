#pragma once
// Small synthetic volumes for the isosurface tests and benchmarks: display arrays indexed
// (z, y, x) in C order, turned into VTK images whose spacing and origin are (x, y, z).

#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "orrery/core/nd_array.h"

namespace kestrel::test {

inline vtkSmartPointer<vtkImageData> image_from_array(const orrery::NdArray& array,
                                                      std::array<double, 3> spacing = {1.0, 1.0, 1.0},
                                                      std::array<double, 3> origin = {0.0, 0.0, 0.0}) {
  const int nz = static_cast<int>(array.dim(0)), ny = static_cast<int>(array.dim(1)),
            nx = static_cast<int>(array.dim(2));
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetDimensions(nx, ny, nz);
  image->SetSpacing(spacing.data());
  image->SetOrigin(origin.data());
  const bool is_float = array.dtype() == orrery::DType::Float64;
  image->AllocateScalars(is_float ? VTK_DOUBLE : VTK_UNSIGNED_CHAR, 1);
  // (z, y, x) in C order is VTK's x-fastest point order.
  std::memcpy(image->GetScalarPointer(), array.data(), array.nbytes());
  return image;
}

// 8-bit volume of shape (nz, ny, nx): 255 where inside(x, y, z), else 0.
template <class Inside>
orrery::NdArray mask_volume(std::size_t nz, std::size_t ny, std::size_t nx, Inside&& inside) {
  return orrery::NdArray::generate<std::uint8_t>({nz, ny, nx}, [&](std::span<std::uint8_t> out) {
    std::size_t i = 0;
    for (std::size_t z = 0; z < nz; ++z)
      for (std::size_t y = 0; y < ny; ++y)
        for (std::size_t x = 0; x < nx; ++x) out[i++] = inside(double(x), double(y), double(z)) ? 255 : 0;
  });
}

inline orrery::NdArray sphere_volume(std::size_t n, double radius) {
  const double c = (double(n) - 1.0) / 2.0;
  return mask_volume(n, n, n, [&](double x, double y, double z) {
    return (x - c) * (x - c) + (y - c) * (y - c) + (z - c) * (z - c) <= radius * radius;
  });
}

// Box [lo, hi) on every axis given as (x, y, z).
inline orrery::NdArray block_volume(std::array<std::size_t, 3> shape_xyz, std::array<double, 3> lo,
                                    std::array<double, 3> hi) {
  return mask_volume(shape_xyz[2], shape_xyz[1], shape_xyz[0], [&](double x, double y, double z) {
    return x >= lo[0] && x < hi[0] && y >= lo[1] && y < hi[1] && z >= lo[2] && z < hi[2];
  });
}

}  // namespace kestrel::test
