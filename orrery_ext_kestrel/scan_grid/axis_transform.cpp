// Axis flips and swaps: every stored copy of the values and the per-axis spacing stay in agreement.

#include <stdexcept>
#include <string>

#include "scan_grid/scan_grid.h"

namespace kestrel {

namespace {

// Valid axes are 0 to 2; anything else is refused before any array is copied.
bool is_axis(int axis) { return axis >= 0 && axis <= 2; }

}  // namespace

// Reverses one array axis in the display array, the source values and the kept raw copy when there
// is one. Spacing is left as it is, since a flip changes no voxel size.
void ScanGrid::flip_axis(int axis) {
  if (!is_axis(axis)) throw std::invalid_argument("axis must be 0, 1, or 2; got " + std::to_string(axis));
  const auto a = static_cast<std::size_t>(axis);
  // Build every new array before installing any, so a failure leaves the record as it was.
  auto raw = orrery::nd::flip(raw_scan_grid_, a);
  auto original = orrery::nd::flip(_original_data, a);
  std::optional<orrery::NdArray> kept;
  if (_original_raw_data) kept = orrery::nd::flip(*_original_raw_data, a);
  raw_scan_grid_ = std::move(raw);
  _original_data = std::move(original);
  _original_raw_data = std::move(kept);
  _invalidate_vtk_cache();
}

void ScanGrid::transpose_axes(int axis_a, int axis_b) {
  if (!is_axis(axis_a) || !is_axis(axis_b))
    throw std::invalid_argument("axes must be 0, 1, or 2; got " + std::to_string(axis_a) + ", " +
                                std::to_string(axis_b));
  // Swapping an axis with itself changes nothing, so it returns before three arrays are copied.
  if (axis_a == axis_b) return;
  const auto a = static_cast<std::size_t>(axis_a);
  const auto b = static_cast<std::size_t>(axis_b);
  auto raw = orrery::nd::swap_axes(raw_scan_grid_, a, b);
  auto original = orrery::nd::swap_axes(_original_data, a, b);
  std::optional<orrery::NdArray> kept;
  if (_original_raw_data) kept = orrery::nd::swap_axes(*_original_raw_data, a, b);
  raw_scan_grid_ = std::move(raw);
  _original_data = std::move(original);
  _original_raw_data = std::move(kept);
  // spacing_ is indexed in reverse axis order, with array axis a at spacing_[2 - a]. For example,
  // transpose_axes(0, 1) swaps spacing_[2] and spacing_[1], and transpose_axes(0, 2) swaps
  // spacing_[2] and spacing_[0].
  std::swap(spacing_[2 - a], spacing_[2 - b]);
  _invalidate_vtk_cache();
}

// Names match case-sensitively. The x, y and z flips act on array axes 0, 1 and 2, and the xy, xz
// and yz transposes swap axes 0 and 1, 0 and 2, and 1 and 2. Any other name throws.
void ScanGrid::apply_axis_transform(const QString& op) {
  if (op == QLatin1String("flip_x")) return flip_axis(0);
  if (op == QLatin1String("flip_y")) return flip_axis(1);
  if (op == QLatin1String("flip_z")) return flip_axis(2);
  if (op == QLatin1String("transpose_xy")) return transpose_axes(0, 1);
  if (op == QLatin1String("transpose_xz")) return transpose_axes(0, 2);
  if (op == QLatin1String("transpose_yz")) return transpose_axes(1, 2);
  throw std::invalid_argument("Unknown axis transform '" + op.toStdString() + "'");
}

}  // namespace kestrel
