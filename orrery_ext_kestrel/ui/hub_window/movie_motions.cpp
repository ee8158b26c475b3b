// The preset camera motions of the movie menu, as per-frame camera steps.
#include <vtkCamera.h>

#include <cmath>
#include <numbers>

#include "ui/hub_window/kestrel_extension_widget.h"

namespace kestrel {

namespace {

using Vec = std::array<double, 3>;

Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length(const Vec& v) { return std::sqrt(dot(v, v)); }

// Copies the first three values a VTK getter returns.
Vec read(const double* values) { return {values[0], values[1], values[2]}; }

}  // namespace

// Turns a preset name into one step per frame; an unknown name gives an empty list. The camera is
// read only for "vspin".
std::vector<MovieOp> KestrelExtensionWidget::_build_movie_ops(const QString& preset, vtkCamera* camera) {
  std::vector<MovieOp> ops;
  // One swing out to +amplitude, back through the start to -amplitude and home, as increments.
  const auto oscillate = [&ops](const QString& kind, double amplitude, int n) {
    double previous = 0.0;
    for (int i = 0; i < n; ++i) {
      // t runs from 1/n up to 1, so the last angle is sin(2π) ≈ 0 and the steps sum back to the
      // start. For n = 4 and amplitude 40, the angles are 40, 0, -40, 0 and the steps are 40, -40,
      // -40, 40.
      const double t = static_cast<double>(i + 1) / n;
      const double angle = amplitude * std::sin((2.0 * std::numbers::pi) * t);
      ops.push_back({.kind = kind, .degrees = angle - previous});
      previous = angle;
    }
  };
  constexpr int FULL_TURN_STEPS = 360;
  if (preset == QStringLiteral("spin")) {
    // 360 steps of one degree each make one full azimuth turn.
    ops.assign(FULL_TURN_STEPS, MovieOp{.kind = QStringLiteral("az"), .degrees = 360.0 / FULL_TURN_STEPS});
  } else if (preset == QStringLiteral("rock_lr")) {
    oscillate(QStringLiteral("az"), 40.0, 180);
  } else if (preset == QStringLiteral("rock_ud")) {
    oscillate(QStringLiteral("el"), 30.0, 180);
  } else if (preset == QStringLiteral("tour")) {
    // 240 steps: a full azimuth rock, then a full elevation rock, each ending where it began.
    oscillate(QStringLiteral("az"), 35.0, 120);
    oscillate(QStringLiteral("el"), 28.0, 120);
  } else if (preset == QStringLiteral("vspin")) {
    if (!camera) throw std::invalid_argument("a vertical spin needs a camera");
    const Vec position = read(camera->GetPosition());
    const Vec focal = read(camera->GetFocalPoint());
    const Vec up = read(camera->GetViewUp());
    // The axis (focal - position) × up is perpendicular to both the view direction and view-up.
    // Turning about it swings the camera over the top of the scene.
    Vec right = cross({focal[0] - position[0], focal[1] - position[1], focal[2] - position[2]}, up);
    // If the view direction is parallel to view-up, or zero, the cross product vanishes and the x
    // axis is used instead.
    if (length(right) < 1e-9) right = {1.0, 0.0, 0.0};
    ops.assign(FULL_TURN_STEPS,
               MovieOp{.kind = QStringLiteral("axis"), .degrees = 360.0 / FULL_TURN_STEPS, .axis = right});
  }
  return ops;
}

// Applies Rodrigues' rotation formula about the normalised axis. Rotating (1,0,0) by 90° about
// (0,0,2) gives k = (0,0,1), k×v = (0,1,0), cos = 0 and sin = 1, so the result is (0,1,0).
std::array<double, 3> KestrelExtensionWidget::_rotate_vec(const std::array<double, 3>& v,
                                                          const std::array<double, 3>& axis, double deg) {
  const double n = length(axis);
  // A near-zero axis leaves v unchanged. NaN lengths fail n >= 1e-9 too, because the test is
  // negated.
  if (!(n >= 1e-9)) return v;
  const Vec k{axis[0] / n, axis[1] / n, axis[2] / n};
  const double theta = deg * std::numbers::pi / 180.0;
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  const Vec kxv = cross(k, v);
  const double kv = dot(k, v);
  Vec out{};
  for (int i = 0; i < 3; ++i) out[i] = v[i] * c + kxv[i] * s + k[i] * kv * (1.0 - c);
  return out;
}

void KestrelExtensionWidget::_rotate_camera_about_axis(vtkCamera* camera, const std::array<double, 3>& axis,
                                                       double deg) {
  const Vec focal = read(camera->GetFocalPoint());
  const Vec position = read(camera->GetPosition());
  const Vec up = read(camera->GetViewUp());
  // The position is turned as an offset from the focal point, which stays fixed. View-up is turned
  // by the same angle so the picture does not roll against the orbit.
  const Vec offset = _rotate_vec({position[0] - focal[0], position[1] - focal[1], position[2] - focal[2]}, axis, deg);
  const Vec turned_up = _rotate_vec(up, axis, deg);
  camera->SetPosition(focal[0] + offset[0], focal[1] + offset[1], focal[2] + offset[2]);
  camera->SetViewUp(turned_up[0], turned_up[1], turned_up[2]);
}

}  // namespace kestrel
