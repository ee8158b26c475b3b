// Quick camera controls (rotations about the world axes and the distance, relative to a base
// pose) and the six axis view presets of the selected anchor.
#include <vtkCamera.h>

#include <QDoubleSpinBox>
#include <QLabel>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "ui/flight_planner/camera_math.h"
#include "ui/flight_planner/flight_planner.h"
#include "ui/flight_planner/flight_scene.h"
#include "ui/flight_planner/pose_text.h"
#include "ui/flight_planner/reorder_list.h"

namespace kestrel {

namespace {

using Matrix3 = std::array<Vec3, 3>;  // rows

constexpr double kMinDistance = 0.001;
constexpr double kDegenerateDistance = 1e-8;

// Right-handed rotation by `a` radians about world axis 0, 1 or 2.
Matrix3 _rot(int axis, double a) {
  const double c = std::cos(a);
  const double s = std::sin(a);
  if (axis == 0) return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
  if (axis == 1) return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
  return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

Matrix3 multiply(const Matrix3& a, const Matrix3& b) {
  Matrix3 result{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      result[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
    }
  }
  return result;
}

Vec3 times(const Matrix3& m, const Vec3& v) { return {vec_dot(m[0], v), vec_dot(m[1], v), vec_dot(m[2], v)}; }

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

Vec3 stored_or_origin(const AnchorRecord& anchor, std::string_view key, std::optional<Vec3> value) {
  if (value) return *value;
  if (anchor.has(key)) throw std::invalid_argument("Anchor member '" + std::string(key) + "' needs three numbers");
  return {0.0, 0.0, 0.0};
}

// A base pose near the limits of a double (a view-up of 1e308, say) can turn into infinities
// or NaN; refused before the anchor is written, so the anchor and the 3D camera keep their
// finite pose, as a camera refuses such values.
void require_finite_pose(const Vec3& position, const Vec3& view_up) {
  for (const Vec3* vector : {&position, &view_up}) {
    for (double value : *vector) {
      if (!std::isfinite(value)) throw std::invalid_argument("camera values must be finite numbers");
    }
  }
}

}  // namespace

void FlightPlanner::_show_camera_pose(int idx, const Vec3& position, const Vec3& focal_point, const Vec3& view_up) {
  _cam_pos_label->setText(vector_text(position, 2));
  _cam_up_label->setText(vector_text(view_up, 3));
  _update_list_item(idx);
  FlightScene* scene = _scene();
  if (scene == nullptr) return;
  try {
    if (vtkCamera* camera = scene->flight_camera()) {
      camera->SetPosition(position.data());
      camera->SetFocalPoint(focal_point.data());
      camera->SetViewUp(view_up.data());
      scene->flight_render();
    }
  } catch (...) {
    // The anchor is already edited; a view that cannot follow is left as it is.
  }
}

void FlightPlanner::_apply_quick_cam() {
  if (_detail_loading || !_cam_base) return;
  AnchorRecord* anchor = _current_anchor();
  if (anchor == nullptr) return;
  const int idx = _list->currentRow();
  const Vec3 fp = _cam_base->focal_point;
  const Matrix3 r = multiply(_rot(2, radians(_qrot_z->value())),
                             multiply(_rot(1, radians(_qrot_y->value())), _rot(0, radians(_qrot_x->value()))));
  const double new_dist = std::max(kMinDistance, _qdist->value());
  const Vec3 dir_rot = times(r, vec_sub(_cam_base->position, fp));
  const Vec3 new_offset = vec_scale(dir_rot, new_dist / (vec_norm(dir_rot) + 1e-12));
  const Vec3 new_up = _normalize(times(r, _cam_base->view_up));
  const Vec3 new_pos = vec_add(fp, new_offset);
  require_finite_pose(new_pos, new_up);
  anchor->set_position(new_pos);
  anchor->set_view_up(new_up);
  _show_camera_pose(idx, new_pos, fp, new_up);
}

void FlightPlanner::_set_view_preset(int axis, int sign) {
  AnchorRecord* anchor = _current_anchor();
  if (anchor == nullptr) return;
  if (axis < 0 || axis > 2) throw std::invalid_argument("A view preset needs axis 0, 1 or 2");
  const int idx = _list->currentRow();
  const Vec3 fp = stored_or_origin(*anchor, AnchorRecord::FOCAL_POINT, anchor->focal_point());
  const Vec3 pos = stored_or_origin(*anchor, AnchorRecord::POSITION, anchor->position());
  double d = vec_norm(vec_sub(pos, fp));
  if (!(d >= kDegenerateDistance)) d = 1.0;
  if (!std::isfinite(d)) d = 1e8;
  Vec3 direction{0.0, 0.0, 0.0};
  direction[static_cast<std::size_t>(axis)] = static_cast<double>(sign) * d;
  const Vec3 new_pos = vec_add(fp, direction);
  const Vec3 new_up = axis == 2 ? Vec3{0.0, 1.0, 0.0} : Vec3{0.0, 0.0, 1.0};
  anchor->set_position(new_pos);
  anchor->set_view_up(new_up);
  _cam_base = CameraBase{new_pos, fp, new_up};

  _detail_loading = true;
  struct ClearLoading {
    bool& flag;
    ~ClearLoading() { flag = false; }
  } clear_loading{_detail_loading};
  _qrot_x->setValue(0.0);
  _qrot_y->setValue(0.0);
  _qrot_z->setValue(0.0);
  _qdist->setValue(d);
  _detail_loading = false;

  _show_camera_pose(idx, new_pos, fp, new_up);
}

}  // namespace kestrel
