#pragma once
// Small builders shared by the volume-record tests.

#include <cstdint>
#include <vector>

#include "orrery/core/nd_array.h"

namespace kestrel::test {

// A (1, 1, n) volume holding `values`.
template <class T>
orrery::NdArray row_volume(std::vector<T> values) {
  const std::size_t n = values.size();
  return orrery::NdArray::from_vector<T>({1, 1, n}, std::move(values));
}

// A volume whose voxel (z, y, x) holds fill(z, y, x).
template <class T, class Fill>
orrery::NdArray volume_of(std::size_t nz, std::size_t ny, std::size_t nx, Fill fill) {
  return orrery::NdArray::generate<T>({nz, ny, nx}, [&](std::span<T> out) {
    std::size_t i = 0;
    for (std::size_t z = 0; z < nz; ++z)
      for (std::size_t y = 0; y < ny; ++y)
        for (std::size_t x = 0; x < nx; ++x) out[i++] = static_cast<T>(fill(z, y, x));
  });
}

inline std::vector<std::uint8_t> bytes_of(const orrery::NdArray& array) {
  auto values = array.view<std::uint8_t>();
  return {values.begin(), values.end()};
}

}  // namespace kestrel::test
