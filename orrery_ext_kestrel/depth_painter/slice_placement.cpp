// Slice placement and in-plane rotation: each plane is set from its slice index and angle by its
// three corner points, not by the plane widget's own index.

#include <cmath>

#include "depth_painter/depth_painter.h"
#include "depth_painter/slice_support.h"

namespace kestrel {

namespace {

// Below this (degrees) a move places the plane unturned.
constexpr double MIN_VISIBLE_ANGLE = 0.01;

}  // namespace

void DepthPainter::_place_slice_plane(int plane_idx, int slice_idx, double angle, bool always_rotate) {
  const auto& widget = _slice_plane_widgets[static_cast<std::size_t>(plane_idx)];
  if (!widget) return;
  const Shape3 shape = scan_grid->shape();
  const Triple spacing = scan_grid->spacing();
  const Triple origin = scan_grid->origin();
  // A non-finite angle would turn every corner into NaN; the plane then stays unturned.
  const bool rotate = std::isfinite(angle) && (always_rotate || std::fabs(angle) > MIN_VISIBLE_ANGLE);
  const slices::PlaneRect rect = slices::slice_rectangle(plane_idx, slice_idx, shape, spacing, origin, angle, rotate);
  widget->SetOrigin(rect.origin[0], rect.origin[1], rect.origin[2]);
  widget->SetPoint1(rect.point1[0], rect.point1[1], rect.point1[2]);
  widget->SetPoint2(rect.point2[0], rect.point2[1], rect.point2[2]);
  widget->UpdatePlacement();
}

void DepthPainter::set_slice_index(int plane_idx, int slice_idx) {
  if (plane_idx < 0 || plane_idx >= static_cast<int>(_slice_plane_widgets.size()) || plane_idx >= slices::PLANE_COUNT)
    return;
  const std::size_t p = static_cast<std::size_t>(plane_idx);
  // A plane beyond the volume shows nothing and, once stored, would be where the next rotation
  // or new image puts it back.
  const int axis = slices::NORMAL_AXIS[p];
  slice_idx = slices::clamp_slice_index(slice_idx, slices::extent_along(scan_grid->shape(), axis));
  if (p < _slice_current_positions.size()) _slice_current_positions[p] = slice_idx;
  const double angle = p < _slice_rotation_angles.size() ? _slice_rotation_angles[p] : 0.0;
  _place_slice_plane(plane_idx, slice_idx, angle, false);
}

void DepthPainter::set_slice_rotation(int plane_idx, double angle) {
  if (plane_idx < 0 || plane_idx >= static_cast<int>(_slice_plane_widgets.size()) || plane_idx >= slices::PLANE_COUNT)
    return;
  const std::size_t p = static_cast<std::size_t>(plane_idx);
  if (p < _slice_rotation_angles.size()) _slice_rotation_angles[p] = angle;
  const int index = p < _slice_current_positions.size() ? _slice_current_positions[p] : 0;
  _place_slice_plane(plane_idx, index, angle, true);
}

int DepthPainter::get_slice_index(int plane_idx) const { return _slice_index_of_plane(plane_idx); }

}  // namespace kestrel
