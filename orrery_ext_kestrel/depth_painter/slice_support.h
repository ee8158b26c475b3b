#pragma once
// Pieces of slice mode that need no painter: the plane rectangle of a slice index and angle, the
// slice index of a plane position, slider ranges, and letting go of a VTK widget.

#include <vtkTexturedButtonRepresentation2D.h>

#include <array>
#include <cstddef>
#include <optional>

#include "scan_grid/scan_grid.h"

namespace kestrel::slices {

inline constexpr int PLANE_COUNT = 3;
// World axis along each plane's normal: axial z, sagittal x, coronal y.
inline constexpr std::array<int, PLANE_COUNT> NORMAL_AXIS{2, 0, 1};

using Point3 = std::array<double, 3>;

struct PlaneRect {
  Point3 origin{};
  Point3 point1{};
  Point3 point2{};
  bool operator==(const PlaneRect&) const = default;
};

// Voxel count along a world axis (0 x, 1 y, 2 z) of a scan of shape (nz, ny, nx).
std::size_t extent_along(const Shape3& shape, int world_axis);

// The rectangle of plane `plane_idx` at slice `slice_idx`: it covers origin to origin + n * spacing
// on both in-plane axes and sits at the voxel position of the index along the normal. Turned by
// `angle_deg` about its centre within its own plane when `rotate` is true.
PlaneRect slice_rectangle(int plane_idx, int slice_idx, const Shape3& shape, const Triple& spacing,
                          const Triple& origin, double angle_deg, bool rotate);

// The nearest slice index to a world coordinate along the plane's normal, clamped into
// 0 .. n - 1; none when the coordinate or the spacing gives no number.
std::optional<int> slice_index_at(int plane_idx, double coordinate, const Shape3& shape, const Triple& spacing,
                                  const Triple& origin);

// Clamps an index into 0 .. extent - 1 (0 for an empty extent).
int clamp_slice_index(long long index, std::size_t extent);

// A position slider's range for an extent. One slice has no valid 0..0 range in VTK (it moves
// the minimum to -1), so it gets 0..0.5, every point of which reads and places slice 0.
std::array<double, 2> position_slider_range(std::size_t extent);

// A reset button's pixel rectangle [x_min, x_max, y_min, y_max, 0, 0] from its rectangle in
// fractions (x0, y0, x1, y1) of a window of `width` x `height` pixels, each end truncated.
std::array<double, 6> button_pixel_bounds(const std::array<double, 4>& rect, int width, int height);

// Where a button picture of `picture_width` x `picture_height` pixels is drawn within pixel
// `bounds`: the largest whole-pixel rectangle of the picture's shape, centred in them. VTK draws
// a button's picture at that shape from the lower-left corner of its place, so a button placed
// on this rectangle is drawn exactly on it, and takes clicks exactly there.
std::array<double, 6> button_picture_bounds(const std::array<double, 6>& bounds, int picture_width,
                                            int picture_height);

// A reset button's look, keeping the rectangle (fractions of the window) it is placed from, so it
// can be placed again when the window changes size.
class SliceButtonRepresentation : public vtkTexturedButtonRepresentation2D {
 public:
  static SliceButtonRepresentation* New();
  vtkTypeMacro(SliceButtonRepresentation, vtkTexturedButtonRepresentation2D)

      std::optional<std::array<double, 4>> normalized_position;

 protected:
  SliceButtonRepresentation() = default;
  ~SliceButtonRepresentation() override = default;

 private:
  SliceButtonRepresentation(const SliceButtonRepresentation&) = delete;
  SliceButtonRepresentation& operator=(const SliceButtonRepresentation&) = delete;
};

}  // namespace kestrel::slices
