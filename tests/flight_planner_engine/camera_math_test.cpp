// Camera maths: easing, pose quaternions and back, spherical interpolation and orbits.
#include "ui/flight_planner/camera_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kestrel {
namespace {

constexpr double TOL = 1e-12;
const double H = std::sqrt(0.5);

void expect_close(const Vec3& actual, const Vec3& expected, double tol = TOL) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tol) << "component " << i;
}
// Normalising adds 1e-12 to each norm, so unit results are short by about that much.
void expect_close(const Quat& actual, const Quat& expected, double tol = 3 * TOL) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], tol) << "component " << i;
}

TEST(Easing, EveryCurveAtItsReferencePoints) {
  struct Case {
    const char* easing;
    double t;
    double expected;
  };
  const Case cases[] = {
      {"EaseIn", 0.0, 0.0},    {"EaseIn", 0.5, 0.25},   {"EaseIn", 1.0, 1.0},    {"EaseIn", 1.5, 2.25},
      {"EaseOut", 0.0, 0.0},   {"EaseOut", 0.5, 0.75},  {"EaseOut", 1.0, 1.0},   {"EaseOut", 0.25, 7.0 / 16},
      {"EaseInOut", 0.0, 0.0}, {"EaseInOut", 0.5, 0.5}, {"EaseInOut", 1.0, 1.0}, {"EaseInOut", 0.25, 5.0 / 32},
      {"Linear", 0.0, 0.0},    {"Linear", 0.5, 0.5},    {"Linear", 1.0, 1.0},    {"easein", 0.5, 0.5},
      {"", 0.25, 0.25},        {"EaseIn ", 0.5, 0.5},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(_apply_easing(c.t, c.easing), c.expected) << c.easing << " at " << c.t;
  }
}

TEST(Normalize, UnitLengthAndZeroStaysZero) {
  expect_close(_normalize({3, 4, 0}), {0.6, 0.8, 0.0});
  expect_close(_normalize({0, 0, 0}), {0, 0, 0});
  expect_close(_normalize({1e-12, 0, 0}), {0.5, 0, 0});
}

TEST(CamToQuat, PosesAcrossEveryBranch) {
  struct Case {
    Vec3 pos, fp, up;
    Quat expected;
  };
  const Case cases[] = {
      // trace > 0
      {{0, 0, 10}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0, 0}},
      {{0, -10, 0}, {0, 0, 0}, {0, 0, 1}, {H, H, 0, 0}},
      // trace exactly 0 with an all-zero diagonal: the last branch
      {{10, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0.5, 0.5, 0.5, 0.5}},
      // trace near -1: a half turn about y (camera behind, looking along +z)
      {{0, 0, -10}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1, 0}},
      // a half turn about x (M00 largest)
      {{0, 0, -10}, {0, 0, 0}, {0, -1, 0}, {0, 1, 0, 0}},
      // camera on its focal point: the zero matrix
      {{1, 2, 3}, {1, 2, 3}, {0, 1, 0}, {0, 0, 0, 0.5}},
      // view-up along the view direction: only -f survives
      {{0, 0, 10}, {0, 0, 0}, {0, 0, 1}, {H, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "pos " << c.pos[0] << "," << c.pos[1] << "," << c.pos[2]);
    const Quat q = _cam_to_quat(c.pos, c.fp, c.up);
    // q and -q are the same rotation; the table gives the branch's own sign
    expect_close(q, c.expected);
  }
}

TEST(QuatToVectors, AxesOfReferenceQuaternions) {
  struct Case {
    Quat q;
    CameraAxes expected;
  };
  const Case cases[] = {
      {{1, 0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}},
      {{2, 0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}},
      {{0, 0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}},
      {{0.5, 0.5, 0.5, 0.5}, {{0, 1, 0}, {0, 0, 1}, {-1, 0, 0}}},
      {{0, 0, 0, 0.5}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}},
  };
  for (const Case& c : cases) {
    const CameraAxes axes = _quat_to_vectors(c.q);
    expect_close(axes.right, c.expected.right, 1e-11);
    expect_close(axes.up, c.expected.up, 1e-11);
    expect_close(axes.forward, c.expected.forward, 1e-11);
  }
}

TEST(QuatToVectors, UndoesCamToQuatForGeneralPoses) {
  struct Case {
    Vec3 pos, fp, up;
  };
  const Case cases[] = {
      {{3, -7, 2}, {0.5, 1, -1}, {0.2, 0.1, 1}},
      {{0, 0, -10}, {0, 0, 0}, {0, 1, 0}},  // trace near -1
      {{-4, 5, 6}, {1, 1, 1}, {1, 1, 0}},
  };
  for (const Case& c : cases) {
    const CameraAxes axes = _quat_to_vectors(_cam_to_quat(c.pos, c.fp, c.up));
    const Vec3 f = _normalize(vec_sub(c.fp, c.pos));
    const Vec3 r = _normalize(vec_cross(f, _normalize(c.up)));
    expect_close(axes.forward, f, 1e-9);
    expect_close(axes.up, vec_cross(r, f), 1e-9);
    expect_close(axes.right, r, 1e-9);
  }
}

TEST(Slerp, EndpointsHalfwayAndShortestPath) {
  const Quat identity{1, 0, 0, 0};
  const Quat quarter_y{H, 0, H, 0};
  const double c = std::cos(std::numbers::pi / 8), s = std::sin(std::numbers::pi / 8);
  expect_close(_slerp(identity, quarter_y, 0.0), identity);
  expect_close(_slerp(identity, quarter_y, 1.0), quarter_y);
  expect_close(_slerp(identity, quarter_y, 0.5), {c, 0, s, 0});
  // the far representation of the same end takes the short way and arrives negated back
  expect_close(_slerp(identity, {-H, -H, 0, 0}, 1.0), {H, H, 0, 0});
  expect_close(_slerp(identity, {-H, 0, -H, 0}, 0.5), {c, 0, s, 0});
  // q and -q: the linear branch, q normalised for every t
  const Quat q{2, 0, 0, 0};
  for (double t : {0.0, 0.3, 1.0}) expect_close(_slerp(q, {-2, 0, 0, 0}, t), identity);
  // un-normalised inputs are normalised on entry
  expect_close(_slerp({0.5, 0, 0, 0}, {H * 3, 0, H * 3, 0}, 0.5), {c, 0, s, 0});
}

TEST(Slerp, ZeroOrDegenerateQuaternionsGiveFiniteResults) {
  for (const Quat& q0 : {Quat{0, 0, 0, 0}, Quat{0, 0, 0, 0.5}, Quat{H, 0, 0, 0}}) {
    for (double t : {0.0, 0.5, 1.0}) {
      const Quat r = _slerp(q0, {0, 0, 0, 0}, t);
      for (double v : r) EXPECT_TRUE(std::isfinite(v));
    }
  }
  // the parallel-view pose normalises to identity
  expect_close(_slerp({H, 0, 0, 0}, {H, 0, 0, 0}, 0.5), {1, 0, 0, 0}, 1e-11);
}

TEST(Slerp, MatchesTheTextbookFormulaAcrossTheSphericalBranch) {
  // The movie's form: s0 = cos(theta) - dot * sin(theta) / sin(theta0), s1 = sin(theta) / sin(theta0).
  const Quat q0{0.9, 0.1, -0.3, 0.2};
  const Quat q1{-0.2, 0.7, 0.4, -0.5};
  auto normalized = [](Quat q) {
    const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (double& v : q) v /= n;
    return q;
  };
  for (double t : {0.0, 0.1, 0.5, 0.77, 1.0}) {
    Quat a = normalized(q0), b = normalized(q1);
    double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    if (dot < 0) {
      for (double& v : b) v = -v;
      dot = -dot;
    }
    const double theta0 = std::acos(dot), theta = theta0 * t;
    const double s0 = std::cos(theta) - dot * std::sin(theta) / std::sin(theta0);
    const double s1 = std::sin(theta) / std::sin(theta0);
    Quat expected;
    for (int i = 0; i < 4; ++i) expected[i] = s0 * a[i] + s1 * b[i];
    expect_close(_slerp(q0, q1, t), expected, 1e-12);
  }
}

TEST(RotateAboutAxis, RightHandedAndDegenerateAxis) {
  expect_close(_rotate_about_axis({1, 0, 0}, {0, 0, 1}, 90), {0, 1, 0});
  expect_close(_rotate_about_axis({1, 0, 0}, {0, 0, 2}, 90), {0, 1, 0});
  expect_close(_rotate_about_axis({1, 0, 0}, {0, 0, 0}, 90), {1, 0, 0});
  expect_close(_rotate_about_axis({1, 0, 0}, {0, 0, 1e-10}, 90), {1, 0, 0});
}

TEST(RotateCamera, AzimuthElevationAndDegenerateCases) {
  const double r3 = std::sqrt(3.0);
  struct Case {
    Vec3 pos, vu;
    double az, el;
    Vec3 expected_pos, expected_vu;
  };
  const Case cases[] = {
      {{0, -10, 0}, {0, 0, 1}, 90, 0, {10, 0, 0}, {0, 0, 1}},
      {{0, -10, 0}, {0, 0, 1}, 0, 30, {0, -5 * r3, -5}, {0, -0.5, r3 / 2}},
      {{0, -10, 0}, {0, 0, 1}, 90, 30, {5 * r3, 0, -5}, {0.5, 0, r3 / 2}},
      {{0, -10, 0}, {0, 0, 2}, 0, 0, {0, -10, 0}, {0, 0, 2}},  // unchanged, view-up not normalised
      {{0, 0, 10}, {0, 0, 1}, 0, 30, {0, 0, 10}, {0, 0, 1}},   // right vector zero: no elevation
  };
  for (const Case& c : cases) {
    const CameraPose pose = _rotate_camera(c.pos, {0, 0, 0}, c.vu, c.az, c.el);
    expect_close(pose.position, c.expected_pos, 1e-9);
    expect_close(pose.view_up, c.expected_vu, 1e-9);
    expect_close(pose.focal_point, {0, 0, 0});
  }
}

}  // namespace
}  // namespace kestrel
