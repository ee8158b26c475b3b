// The preset motions as camera steps, and turning a camera about an axis.
#include <gtest/gtest.h>
#include <vtkCamera.h>
#include <vtkNew.h>

#include <cmath>
#include <numbers>
#include <numeric>

#include "ui/hub_window/kestrel_extension_widget.h"

namespace {

using kestrel::KestrelExtensionWidget;
using kestrel::MovieOp;
using Vec = std::array<double, 3>;

// Sums the degrees of ops[first] up to but not including ops[first + count].
double sum_of(const std::vector<MovieOp>& ops, std::size_t first, std::size_t count) {
  double sum = 0.0;
  for (std::size_t i = first; i < first + count; ++i) sum += ops[i].degrees;
  return sum;
}

struct Oscillation {
  const char* preset;
  std::size_t total;
  // A preset's ops may hold more than one swing, as with the tour preset: 120 azimuth ops, then
  // 120 elevation ops.
  std::size_t first;  // index of this swing's first op
  std::size_t n;
  const char* kind;
  double amplitude;
};

TEST(MovieOps, OscillatingPresetsSwingOutBothWaysAndReturn) {
  for (const Oscillation& swing :
       {Oscillation{"rock_lr", 180, 0, 180, "az", 40.0}, Oscillation{"rock_ud", 180, 0, 180, "el", 30.0},
        Oscillation{"tour", 240, 0, 120, "az", 35.0}, Oscillation{"tour", 240, 120, 120, "el", 28.0}}) {
    SCOPED_TRACE(std::string(swing.preset) + " from op " + std::to_string(swing.first));
    const auto ops = KestrelExtensionWidget::_build_movie_ops(QString::fromLatin1(swing.preset), nullptr);
    ASSERT_EQ(ops.size(), swing.total);
    for (std::size_t i = swing.first; i < swing.first + swing.n; ++i) EXPECT_EQ(ops[i].kind, swing.kind);
    // The checks below fit steps that are differences of amplitude times sin(2πk/n), so the first
    // step is amplitude times sin(2π/n). For rock_lr that is 40·sin(2°), about 1.396.
    EXPECT_DOUBLE_EQ(ops[swing.first].degrees, swing.amplitude * std::sin(2.0 * std::numbers::pi / swing.n));
    // Running totals reach +amplitude after a quarter of the swing, -amplitude after three
    // quarters (45 and 135 of 180 ops), and return to zero at the end.
    EXPECT_NEAR(sum_of(ops, swing.first, swing.n / 4), swing.amplitude, 1e-9);
    EXPECT_NEAR(sum_of(ops, swing.first, 3 * swing.n / 4), -swing.amplitude, 1e-9);
    EXPECT_NEAR(sum_of(ops, swing.first, swing.n), 0.0, 1e-12);
  }
}

TEST(MovieOps, SpinIsOneDegreeAzimuthPerFrameAndUnknownKeysGiveNothing) {
  const auto spin = KestrelExtensionWidget::_build_movie_ops(QStringLiteral("spin"), nullptr);
  ASSERT_EQ(spin.size(), 360u);
  for (const MovieOp& op : spin) EXPECT_EQ(op, (MovieOp{.kind = QStringLiteral("az"), .degrees = 1.0}));
  // Keys are matched exactly: a capitalised, empty or unknown key yields no ops.
  for (const char* key : {"Spin", "", "zoom"})
    EXPECT_TRUE(KestrelExtensionWidget::_build_movie_ops(QString::fromLatin1(key), nullptr).empty()) << key;
}

TEST(MovieOps, VerticalSpinTurnsAboutTheCameraRightAndComesBackWhole) {
  vtkNew<vtkCamera> camera;
  camera->SetPosition(0, 0, 10);
  camera->SetFocalPoint(0, 0, 0);
  camera->SetViewUp(0, 1, 0);
  const auto ops = KestrelExtensionWidget::_build_movie_ops(QStringLiteral("vspin"), camera);
  ASSERT_EQ(ops.size(), 360u);
  // The axis is the unnormalised cross product of the view direction (0,0,-10) and the view-up
  // (0,1,0), which gives (10,0,0).
  EXPECT_EQ(ops.front(), (MovieOp{.kind = QStringLiteral("axis"), .degrees = 1.0, .axis = {10, 0, 0}}));

  // One degree about +x moves the camera from (0,0,10) to (0, -10·sin1°, 10·cos1°), and the
  // view-up turns with it.
  KestrelExtensionWidget::_rotate_camera_about_axis(camera, ops[0].axis, ops[0].degrees);
  const double one = std::numbers::pi / 180.0;
  const double* position = camera->GetPosition();
  const double* up = camera->GetViewUp();
  EXPECT_NEAR(position[1], -10 * std::sin(one), 1e-12);
  EXPECT_NEAR(position[2], 10 * std::cos(one), 1e-12);
  EXPECT_NEAR(up[1], std::cos(one), 1e-12);
  EXPECT_NEAR(up[2], std::sin(one), 1e-12);
  // The remaining 359 turns bring the camera and view-up back to where they started, with the
  // focal point untouched.
  for (std::size_t i = 1; i < ops.size(); ++i)
    KestrelExtensionWidget::_rotate_camera_about_axis(camera, ops[i].axis, ops[i].degrees);
  EXPECT_NEAR(camera->GetPosition()[2], 10.0, 1e-9);
  EXPECT_NEAR(camera->GetPosition()[1], 0.0, 1e-9);
  EXPECT_NEAR(camera->GetViewUp()[1], 1.0, 1e-9);
  EXPECT_DOUBLE_EQ(camera->GetFocalPoint()[0], 0.0);

  // Looking along the view-up leaves no right vector: the world x axis stands in.
  camera->SetViewUp(0, 0, 1);
  // The view direction (0,0,-10) is parallel to the view-up (0,0,1), so their cross product is
  // zero.
  EXPECT_EQ(KestrelExtensionWidget::_build_movie_ops(QStringLiteral("vspin"), camera).front().axis, (Vec{1, 0, 0}));
}

TEST(MovieOps, RotatingAVectorIgnoresTheAxisLengthAndADegenerateAxis) {
  // The axis is normalised, so a length-2 z axis still turns x to y by exactly 90 degrees.
  const Vec turned = KestrelExtensionWidget::_rotate_vec({1, 0, 0}, {0, 0, 2}, 90);
  EXPECT_NEAR(turned[0], 0.0, 1e-12);
  EXPECT_NEAR(turned[1], 1.0, 1e-12);
  // A zero or NaN axis returns the vector unchanged.
  for (const Vec& axis : {Vec{0, 0, 0}, Vec{NAN, 0, 0}})
    EXPECT_EQ(KestrelExtensionWidget::_rotate_vec({1, 2, 3}, axis, 45), (Vec{1, 2, 3}));
}

}  // namespace
