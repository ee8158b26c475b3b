/*
 * Implements the small vector helpers and the camera orientation maths: easing curves, conversion
 * from a look-at frame to a quaternion and back to axes, spherical interpolation of quaternions,
 * and orbiting a camera about its focal point. _cam_to_quat builds its matrix with the columns
 * right, up and -forward, and _quat_to_vectors reads the same columns back, negating the third to
 * recover forward. Normalising divides by the norm plus NORM_EPSILON, so a zero vector yields a
 * zero-ish result rather than NaN. No state is shared between calls.
 */
#include "ui/flight_planner/camera_math.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/flight_planner/preset_tables.h"

namespace kestrel {

Vec3 vec_add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 vec_sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 vec_scale(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
Vec3 vec_lerp(const Vec3& a, const Vec3& b, double t) {
  return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}
Vec3 vec_cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double vec_dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double vec_norm(const Vec3& a) { return std::sqrt(vec_dot(a, a)); }

Vec3 vec_rescaled(const Vec3& v) {
  const double largest = std::max({std::abs(v[0]), std::abs(v[1]), std::abs(v[2])});
  // Written as !(largest > 0) so that NaN, which fails every comparison, also returns the vector
  // unchanged.
  if (!(largest > 0.0) || !std::isfinite(largest)) return v;
  // E.g. a largest component of 12 gives exponent 3, and scaling by 2^-3 makes it 1.5; scalbn is
  // exact, so the direction does not change.
  const int exponent = std::ilogb(largest);
  return {std::scalbn(v[0], -exponent), std::scalbn(v[1], -exponent), std::scalbn(v[2], -exponent)};
}

double _apply_easing(double t, std::string_view easing) {
  if (easing == "EaseIn") return t * t;
  if (easing == "EaseOut") return 1.0 - (1.0 - t) * (1.0 - t);
  // Smoothstep: t = 0.25 gives 0.0625 × 2.5 = 0.15625, and t = 0.5 gives 0.5.
  if (easing == "EaseInOut") return t * t * (3.0 - 2.0 * t);
  return t;
}

Vec3 _normalize(const Vec3& v) { return vec_scale(v, 1.0 / (vec_norm(v) + NORM_EPSILON)); }

namespace {

double quat_norm(const Quat& q) { return std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]); }

Quat quat_normalized(const Quat& q) {
  const double scale = 1.0 / (quat_norm(q) + NORM_EPSILON);
  return {q[0] * scale, q[1] * scale, q[2] * scale, q[3] * scale};
}

}  // namespace

Quat _cam_to_quat(const Vec3& pos, const Vec3& fp, const Vec3& up) {
  // Rescaled first: a view-up of length 1e-200 is still a direction, which the 1e-12 term of
  // _normalize would otherwise swamp.
  const Vec3 f = _normalize(vec_rescaled(vec_sub(fp, pos)));
  const Vec3 u = _normalize(vec_rescaled(up));
  // If the view-up lies along the forward direction, the cross product is near zero and r comes
  // out near zero instead of raising an error.
  const Vec3 r = _normalize(vec_cross(f, u));
  // Recomputing up from r and f makes the frame orthogonal even when the given up is not
  // perpendicular to forward.
  const Vec3 u2 = vec_cross(r, f);
  // m[row][column]; the columns are r, u2 and -f.
  double m[3][3];
  for (int i = 0; i < 3; ++i) {
    m[i][0] = r[i];
    m[i][1] = u2[i];
    m[i][2] = -f[i];
  }
  // The branch is chosen by the trace or the largest diagonal so that s stays well away from zero.
  // E.g. a camera looking down -z with up +y gives the identity matrix, trace 3, s = 4 and the
  // quaternion (1, 0, 0, 0).
  const double tr = m[0][0] + m[1][1] + m[2][2];
  if (tr > 0.0) {
    const double s = 2.0 * std::sqrt(tr + 1.0);
    return {s / 4.0, (m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s};
  }
  // When the trace is not positive (a turn near 180°), the largest diagonal decides which
  // component comes from the square root.
  if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
    const double s = 2.0 * std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]);
    return {(m[2][1] - m[1][2]) / s, s / 4.0, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s};
  }
  if (m[1][1] > m[2][2]) {
    const double s = 2.0 * std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]);
    return {(m[0][2] - m[2][0]) / s, (m[0][1] + m[1][0]) / s, s / 4.0, (m[1][2] + m[2][1]) / s};
  }
  const double s = 2.0 * std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]);
  return {(m[1][0] - m[0][1]) / s, (m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, s / 4.0};
}

CameraAxes _quat_to_vectors(const Quat& q_in) {
  const Quat q = quat_normalized(q_in);
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  CameraAxes axes;
  // These are the columns of the rotation matrix of a unit quaternion; forward is the negated
  // third column, matching _cam_to_quat's -f.
  axes.right = _normalize({1.0 - 2.0 * (y * y + z * z), 2.0 * (x * y + w * z), 2.0 * (x * z - w * y)});
  axes.up = _normalize({2.0 * (x * y - w * z), 1.0 - 2.0 * (x * x + z * z), 2.0 * (y * z + w * x)});
  axes.forward =
      vec_scale(_normalize({2.0 * (x * z + w * y), 2.0 * (y * z - w * x), 1.0 - 2.0 * (x * x + y * y)}), -1.0);
  return axes;
}

Quat _slerp(const Quat& q0_in, const Quat& q1_in, double t) {
  const Quat q0 = quat_normalized(q0_in);
  Quat q1 = quat_normalized(q1_in);
  double d = q0[0] * q1[0] + q0[1] * q1[1] + q0[2] * q1[2] + q0[3] * q1[3];
  // q and -q are the same rotation; flipping q1 makes the blend take the shorter arc.
  if (d < 0.0) {
    for (double& c : q1) c = -c;
    d = -d;
  }
  // For nearly equal orientations sin(theta0) is close to zero and would blow up the weights, so a
  // renormalised linear blend is used instead.
  if (d > SLERP_DOT_THRESHOLD) {
    Quat r;
    for (int i = 0; i < 4; ++i) r[i] = q0[i] + t * (q1[i] - q0[i]);
    return quat_normalized(r);
  }
  // d is NaN only for NaN input; clamping keeps acos in its domain otherwise.
  const double theta0 = std::acos(std::clamp(d, -1.0, 1.0));
  const double s0 = std::sin(theta0);
  const double w0 = std::sin((1.0 - t) * theta0) / s0;
  const double w1 = std::sin(t * theta0) / s0;
  Quat r;
  for (int i = 0; i < 4; ++i) r[i] = w0 * q0[i] + w1 * q1[i];
  return r;
}

Vec3 _rotate_about_axis(const Vec3& vec, const Vec3& axis, double deg) {
  const double n = vec_norm(axis);
  // Written as !(n >= …) so that a NaN axis also leaves the vector as it is.
  if (!(n >= MIN_ROTATION_AXIS)) return vec;
  const Vec3 k = vec_scale(axis, 1.0 / n);
  const double theta = deg * std::numbers::pi / 180.0;
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  // Rodrigues' formula: v cosθ + (k×v) sinθ + k(k·v)(1−cosθ). E.g. (1,0,0) about (0,0,1) by 90°
  // becomes (0,1,0).
  return vec_add(vec_add(vec_scale(vec, c), vec_scale(vec_cross(k, vec), s)),
                 vec_scale(k, vec_dot(k, vec) * (1.0 - c)));
}

CameraPose _rotate_camera(const Vec3& pos_in, const Vec3& fp, const Vec3& vu_in, double az, double el) {
  Vec3 pos = pos_in;
  Vec3 vu = vu_in;
  // Azimuth turns the offset from the focal point about the view-up, so the view-up itself stays
  // as it is.
  if (az != 0.0) pos = vec_add(fp, _rotate_about_axis(vec_sub(pos, fp), vu, az));
  if (el != 0.0) {
    // The right axis is taken after the azimuth step, since the position has moved. When forward
    // runs along the view-up it vanishes and elevation is skipped.
    const Vec3 right = vec_cross(vec_sub(fp, pos), vu);
    if (vec_norm(right) > MIN_ROTATION_AXIS) {
      pos = vec_add(fp, _rotate_about_axis(vec_sub(pos, fp), right, el));
      // The view-up turns with the camera about the same axis, so it keeps its relation to the new
      // viewing direction.
      vu = _normalize(_rotate_about_axis(vu, right, el));
    }
  }
  return {pos, fp, vu};
}

}  // namespace kestrel
