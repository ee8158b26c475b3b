#pragma once
// Small volumes and a painter harness for the painter's tests.

#include <vtkNew.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "depth_painter/depth_painter.h"
#include "orrery/core/nd_array.h"
#include "scan_grid/scan_grid.h"
#include "stack_painter/stack_painter.h"

namespace kestrel::test {

// 8-bit (z, y, x) volume of n^3 voxels: `inside` within `radius` of the centre, `outside` elsewhere.
inline orrery::NdArray ball_array(std::size_t n, double radius, std::uint8_t inside = 200, std::uint8_t outside = 0) {
  return orrery::NdArray::generate<std::uint8_t>({n, n, n}, [&](std::span<std::uint8_t> out) {
    const double c = (double(n) - 1.0) / 2.0;
    std::size_t i = 0;
    for (std::size_t z = 0; z < n; ++z)
      for (std::size_t y = 0; y < n; ++y)
        for (std::size_t x = 0; x < n; ++x) {
          const double d2 = (x - c) * (x - c) + (y - c) * (y - c) + (z - c) * (z - c);
          out[i++] = d2 <= radius * radius ? inside : outside;
        }
  });
}

// 8-bit (z, y, x) volume of n^3 voxels falling from 255 at the centre by `slope` per voxel.
inline orrery::NdArray cone_array(std::size_t n, double slope = 20.0) {
  return orrery::NdArray::generate<std::uint8_t>({n, n, n}, [&](std::span<std::uint8_t> out) {
    const double c = (double(n) - 1.0) / 2.0;
    std::size_t i = 0;
    for (std::size_t z = 0; z < n; ++z)
      for (std::size_t y = 0; y < n; ++y)
        for (std::size_t x = 0; x < n; ++x) {
          const double d = std::sqrt((x - c) * (x - c) + (y - c) * (y - c) + (z - c) * (z - c));
          out[i++] = static_cast<std::uint8_t>(std::max(0.0, 255.0 - slope * d));
        }
  });
}

inline std::shared_ptr<ScanGrid> cone_grid(std::size_t n = 20, Triple spacing = {1.0, 1.0, 1.0}) {
  return std::make_shared<ScanGrid>(cone_array(n), spacing);
}

inline std::shared_ptr<ScanGrid> ball_grid(std::size_t n = 20, double radius = 6.0, Triple spacing = {1.0, 1.0, 1.0}) {
  return std::make_shared<ScanGrid>(ball_array(n, radius), spacing);
}

// A renderer, the joint ray caster over it and one painter on a small ball.
struct PainterHarness {
  explicit PainterHarness(std::shared_ptr<ScanGrid> grid = cone_grid(), bool with_caster = true)
      : grid(std::move(grid)) {
    if (with_caster) caster = std::make_unique<StackPainter>(renderer);
    painter = std::make_unique<DepthPainter>(this->grid, caster.get());
  }
  ~PainterHarness() { painter.reset(); }

  // Whether the caster currently draws the painter's entry with its own property.
  bool volume_active() const {
    vtkVolume* volume = painter->_volume_actor;
    return volume && volume->GetProperty() == painter->_volume_property.GetPointer();
  }

  vtkNew<vtkRenderer> renderer;
  std::shared_ptr<ScanGrid> grid;
  std::unique_ptr<StackPainter> caster;
  std::unique_ptr<DepthPainter> painter;
};

}  // namespace kestrel::test
