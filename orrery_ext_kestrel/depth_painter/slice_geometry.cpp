// Slice rectangles, slice indices of plane positions and slider ranges.

#include <vtkNew.h>
#include <vtkTransform.h>

#include <algorithm>
#include <cmath>

#include "depth_painter/slice_support.h"

namespace kestrel::slices {

// Shape is indexed (z, y, x): x reads shape[2], y reads shape[1], and any other axis reads
// shape[0]. For example, shape {40, 256, 512} gives 512 along x.
std::size_t extent_along(const Shape3& shape, int world_axis) {
  switch (world_axis) {
    case 0:
      return shape[2];
    case 1:
      return shape[1];
    default:
      return shape[0];
  }
}

// Returns a whole-volume rectangle through slice_idx along the plane's normal: z for plane 0, x
// for plane 1 and y for any other. The rectangle is given as an origin corner and two adjacent
// corners. Each side spans n * spacing from the origin. For example, shape {40, 256, 512}, unit
// spacing, zero origin and plane 0 at slice 10 give (0,0,10), (512,0,10) and (0,256,10).
PlaneRect slice_rectangle(int plane_idx, int slice_idx, const Shape3& shape, const Triple& spacing,
                          const Triple& origin, double angle_deg, bool rotate) {
  Point3 centre{};
  Point3 half{};
  for (int w = 0; w < 3; ++w) {
    const double n = static_cast<double>(extent_along(shape, w));
    centre[w] = origin[w] + (n / 2.0) * spacing[w];
    half[w] = (n / 2.0) * spacing[w];
  }
  // slice_idx is used unclamped here; callers clamp it first.
  const auto at = [&](int axis) { return origin[axis] + static_cast<double>(slice_idx) * spacing[axis]; };

  PlaneRect rect;
  Point3 rotation_axis{};
  if (plane_idx == 0) {
    const double z = at(2);
    rect = {{centre[0] - half[0], centre[1] - half[1], z},
            {centre[0] + half[0], centre[1] - half[1], z},
            {centre[0] - half[0], centre[1] + half[1], z}};
    centre[2] = z;
    rotation_axis = {0.0, 0.0, 1.0};
  } else if (plane_idx == 1) {
    const double x = at(0);
    rect = {{x, centre[1] - half[1], centre[2] - half[2]},
            {x, centre[1] + half[1], centre[2] - half[2]},
            {x, centre[1] - half[1], centre[2] + half[2]}};
    centre[0] = x;
    rotation_axis = {1.0, 0.0, 0.0};
  } else {
    const double y = at(1);
    rect = {{centre[0] - half[0], y, centre[2] - half[2]},
            {centre[0] + half[0], y, centre[2] - half[2]},
            {centre[0] - half[0], y, centre[2] + half[2]}};
    centre[1] = y;
    rotation_axis = {0.0, 1.0, 0.0};
  }
  if (!rotate) return rect;

  vtkNew<vtkTransform> turn;
  // With post-multiplication the steps apply in written order: centre to origin, turn about the
  // normal, move back.
  turn->PostMultiply();
  turn->Translate(-centre[0], -centre[1], -centre[2]);
  turn->RotateWXYZ(angle_deg, rotation_axis[0], rotation_axis[1], rotation_axis[2]);
  turn->Translate(centre[0], centre[1], centre[2]);
  for (Point3* point : {&rect.origin, &rect.point1, &rect.point2}) {
    const Point3 in = *point;
    turn->TransformPoint(in.data(), point->data());
  }
  return rect;
}

// Negative indices and an empty extent give 0. Other values are capped at extent - 1 and at 2^30
// so they fit an int. For example, 600 with extent 512 gives 511.
int clamp_slice_index(long long index, std::size_t extent) {
  if (extent == 0 || index < 0) return 0;
  const long long last = static_cast<long long>(std::min<std::size_t>(extent - 1, 1u << 30));
  return static_cast<int>(std::min(index, last));
}

// Returns nothing for a bad plane, zero or non-finite spacing, or a non-finite coordinate. For
// example, origin 0, spacing 0.5 and coordinate 3.3 give t = 6.6, which becomes index 7. Ties
// round to even under the default rounding mode.
std::optional<int> slice_index_at(int plane_idx, double coordinate, const Shape3& shape, const Triple& spacing,
                                  const Triple& origin) {
  if (plane_idx < 0 || plane_idx >= PLANE_COUNT) return std::nullopt;
  const int axis = NORMAL_AXIS[static_cast<std::size_t>(plane_idx)];
  const double step = spacing[axis];
  if (!std::isfinite(step) || step == 0.0) return std::nullopt;
  const double t = (coordinate - origin[axis]) / step;
  if (!std::isfinite(t)) return std::nullopt;
  const std::size_t extent = extent_along(shape, axis);
  const double last = extent == 0 ? 0.0 : static_cast<double>(extent - 1);
  // Clamped as a double first, so the conversion is always in range.
  const double index = std::clamp(std::nearbyint(t), 0.0, last);
  return clamp_slice_index(static_cast<long long>(index), extent);
}

std::array<double, 2> position_slider_range(std::size_t extent) {
  // An extent of 0 or 1 still gets a range with a non-zero span.
  if (extent <= 1) return {0.0, 0.5};
  return {0.0, static_cast<double>(extent - 1)};
}

}  // namespace kestrel::slices
