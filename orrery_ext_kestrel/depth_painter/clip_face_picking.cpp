// Every grab of the axis box moves exactly one face: the one where the viewing ray through the
// cursor enters the box, unless VTK already picked a face handle.

#include <vtkRenderer.h>

#include <cmath>
#include <limits>

#include "depth_painter/depth_painter.h"

namespace kestrel {
namespace {

// The range test holds only because the six face states are consecutive values from MoveF0 to
// MoveF5, which _box_entry_face_state also relies on when it adds a face index to MoveF0.
bool is_face_state(int state) { return state >= vtkBoxRepresentation::MoveF0 && state <= vtkBoxRepresentation::MoveF5; }

// Display depth 0 maps to the near clipping plane and depth 1 to the far one. The world point
// comes back homogeneous and is divided by w unless w is zero.
Vec3 world_point_at_depth(vtkRenderer* renderer, double x, double y, double depth) {
  renderer->SetDisplayPoint(x, y, depth);
  renderer->DisplayToWorld();
  const double* w = renderer->GetWorldPoint();
  if (w[3] != 0.0) return {w[0] / w[3], w[1] / w[3], w[2] / w[3]};
  return {w[0], w[1], w[2]};
}

}  // namespace

// Slab test along p0 + t·(p1 − p0). Face 2a is axis a's minimum face and 2a+1 its maximum face,
// and the entry face is the one with the largest entering t. Example: p0 = (−5,0,0), p1 = (5,0,0),
// box [−1,1]³ gives t1 = 0.4 and t2 = 0.6 on x, so the ray enters face 0 and the result is MoveF0.
std::optional<int> DepthPainter::_box_entry_face_state(const Vec3& p0, const Vec3& p1, const Bounds6& bounds) {
  const Vec3 d{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  double t_near = -std::numeric_limits<double>::infinity();
  double t_far = std::numeric_limits<double>::infinity();
  std::optional<int> entry_face;
  for (int a = 0; a < 3; ++a) {
    const double lo = bounds[2 * a];
    const double hi = bounds[2 * a + 1];
    int lo_face = 2 * a;
    // NaN coordinates fail every comparison below and so never pick a face.
    if (!(std::fabs(d[a]) >= 1e-12)) {
      if (!(p0[a] >= lo && p0[a] <= hi)) return std::nullopt;
      continue;
    }
    double t1 = (lo - p0[a]) / d[a];
    double t2 = (hi - p0[a]) / d[a];
    // A ray running toward −axis enters through the maximum face.
    if (t1 > t2) {
      std::swap(t1, t2);
      lo_face = 2 * a + 1;
    }
    if (t1 > t_near) {
      t_near = t1;
      entry_face = lo_face;
    }
    if (t2 < t_far) t_far = t2;
    if (t_near > t_far) return std::nullopt;
  }
  // No face is chosen when every axis is parallel, and a box wholly behind p0 (t_far < 0) is
  // missed. A face is still returned when p0 lies inside the box.
  if (!entry_face || !(t_far >= 0.0)) return std::nullopt;
  return vtkBoxRepresentation::MoveF0 + *entry_face;
}

// The ray runs through the interactor's last event position, from the near plane to the far plane.
std::optional<int> DepthPainter::_box_face_state_under_cursor(vtkBoxRepresentation* rep) const {
  if (!rep || !_plane_widget_interactor) return std::nullopt;
  vtkRenderer* renderer = rep->GetRenderer();
  if (!renderer) return std::nullopt;
  const int* position = _plane_widget_interactor->GetEventPosition();
  const double x = position[0];
  const double y = position[1];
  const Vec3 p0 = world_point_at_depth(renderer, x, y, 0.0);
  const Vec3 p1 = world_point_at_depth(renderer, x, y, 1.0);
  const double* b = rep->GetBounds();
  return _box_entry_face_state(p0, p1, Bounds6{b[0], b[1], b[2], b[3], b[4], b[5]});
}

void DepthPainter::_on_start_interaction(vtkBoxWidget2* widget) {
  auto* rep = widget ? vtkBoxRepresentation::SafeDownCast(widget->GetRepresentation()) : nullptr;
  if (!rep) return;
  // A face VTK picked itself is kept as it is.
  if (is_face_state(rep->GetInteractionState())) return;
  const std::optional<int> face = _box_face_state_under_cursor(rep);
  // Any other state VTK chose is replaced: the entry face, or Outside when the ray misses the box.
  rep->SetInteractionState(face ? *face : static_cast<int>(vtkBoxRepresentation::Outside));
}

}  // namespace kestrel
