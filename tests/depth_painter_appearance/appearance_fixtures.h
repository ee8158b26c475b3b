#pragma once
// A painter over a small synthetic volume, with or without the joint ray caster, and helpers to
// read back what the painter wrote into VTK.

#include <gtest/gtest.h>
#include <vtkColorTransferFunction.h>
#include <vtkMultiVolume.h>
#include <vtkNew.h>
#include <vtkPiecewiseFunction.h>
#include <vtkRenderer.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "depth_painter/depth_painter.h"
#include "orrery/core/logging.h"
#include "orrery/core/nd_array.h"
#include "scan_grid/scan_grid.h"

namespace kestrel::test {

// (nz, ny, nx) = (n, n, n) uint8 values rising along x from `lo` to `hi`.
inline orrery::NdArray ramp_volume(std::size_t n, std::uint8_t lo, std::uint8_t hi) {
  return orrery::NdArray::generate<std::uint8_t>({n, n, n}, [&](std::span<std::uint8_t> out) {
    for (std::size_t i = 0; i < out.size(); ++i) {
      const std::size_t x = i % n;
      out[i] = static_cast<std::uint8_t>(lo + (hi - lo) * x / (n - 1));
    }
  });
}

struct OpacityNode {
  double x;
  double y;
  bool operator==(const OpacityNode&) const = default;
};

inline std::vector<OpacityNode> nodes_of(vtkPiecewiseFunction* fn) {
  std::vector<OpacityNode> nodes;
  for (int i = 0; i < fn->GetSize(); ++i) {
    double v[4];
    fn->GetNodeValue(i, v);
    nodes.push_back({v[0], v[1]});
  }
  return nodes;
}

// (x, r, g, b) of every node of a colour function.
inline std::vector<std::array<double, 4>> nodes_of(vtkColorTransferFunction* fn) {
  std::vector<std::array<double, 4>> nodes;
  for (int i = 0; i < fn->GetSize(); ++i) {
    double v[6];
    fn->GetNodeValue(i, v);
    nodes.push_back({v[0], v[1], v[2], v[3]});
  }
  return nodes;
}

inline std::array<double, 3> color_at(vtkColorTransferFunction* fn, double x) {
  std::array<double, 3> c{};
  fn->GetColor(x, c.data());
  return c;
}

class PainterTest : public ::testing::Test {
 protected:
  explicit PainterTest(std::uint8_t lo = 0, std::uint8_t hi = 255)
      : grid(std::make_shared<ScanGrid>(ramp_volume(8, lo, hi))) {}

  // A painter without the joint ray caster; `joint()` gives one that is registered with it.
  DepthPainter& plain() {
    if (!plain_) plain_ = std::make_unique<DepthPainter>(grid);
    return *plain_;
  }
  DepthPainter& joint() {
    if (!joint_) joint_ = std::make_unique<DepthPainter>(grid, &stack);
    return *joint_;
  }
  vtkMTimeType stack_mtime() { return stack.multi_volume()->GetMTime(); }

  std::shared_ptr<ScanGrid> grid;
  vtkNew<vtkRenderer> renderer;
  StackPainter stack{renderer};

 private:
  std::unique_ptr<DepthPainter> plain_;
  std::unique_ptr<DepthPainter> joint_;
};

}  // namespace kestrel::test
