// Quick camera rotations and distance, and the six view presets.
#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

#include "planner_fixture.h"
#include "ui/flight_planner/camera_path_file.h"

namespace kestrel::test {
namespace {

void expect_near(const Vec3& actual, const Vec3& expected, double tolerance) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

Vec3 camera_position(vtkCamera* camera) {
  Vec3 p;
  camera->GetPosition(p.data());
  return p;
}

struct QuickCase {
  double x, y, z, distance;
  Vec3 position, view_up;
  double tolerance;
};

// Base: focal point (0, 0, 0), position (0, -10, 0), view-up (0, 0, 1).
const QuickCase kQuickCases[] = {
    {90, 0, 0, 10, {0, 0, -10}, {0, -1, 0}, 1e-9},
    {0, 90, 0, 10, {0, -10, 0}, {1, 0, 0}, 1e-9},
    {0, 0, 90, 10, {10, 0, 0}, {0, 0, 1}, 1e-9},
    // The turn about X comes first: the other order would give (7.071, -6.124, -3.536).
    {30, 0, 45, 10, {6.124, -6.124, -5.000}, {0.354, -0.354, 0.866}, 5e-4},
    {360, -360, 0, 10, {0, -10, 0}, {0, 0, 1}, 1e-9},
    {0, 0, 0, 25, {0, -25, 0}, {0, 0, 1}, 1e-9},
};

TEST(QuickCamera, RotationsTurnTheBasePoseAboutTheWorldAxes) {
  for (const QuickCase& c : kQuickCases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.z << ", d " << c.distance);
    PlannerHarness h;
    h.add_at(0.0);
    FlightPlanner& p = *h.planner;
    const int renders = h.scene.renders;
    // Each value change applies at once from the same base; the last one holds the whole pose.
    p._qdist->setValue(c.distance);
    p._qrot_x->setValue(c.x);
    p._qrot_y->setValue(c.y);
    p._qrot_z->setValue(c.z);
    const AnchorRecord& a = p._anchors[0];
    expect_near(a.position().value(), c.position, c.tolerance);
    expect_near(a.view_up().value(), c.view_up, c.tolerance);
    EXPECT_EQ(a.focal_point(), (Vec3{0, 0, 0}));
    expect_near(camera_position(h.scene.camera), c.position, c.tolerance);
    EXPECT_GT(h.scene.renders, renders);
    EXPECT_TRUE(h.row(0).startsWith("#1  cam(")) << h.row(0).toStdString();
  }
}

TEST(QuickCamera, IgnoredWhileLoadingOrWithoutAnAnchorAndNeverCumulative) {
  PlannerHarness h;
  FlightPlanner& p = *h.planner;
  p._qrot_x->setValue(45);  // nothing loaded yet
  EXPECT_TRUE(p._anchors.empty());
  h.add_at(0.0);
  p._qrot_z->setValue(10);
  p._qrot_z->setValue(90);
  expect_near(p._anchors[0].position().value(), {10, 0, 0}, 1e-9);
  // cos 90 degrees leaves -6e-16 in y, written as printf writes it.
  EXPECT_EQ(p._cam_pos_label->text(), "(10.00, -0.00, 0.00)");

  // A camera on its focal point stays there.
  AnchorRecord on_focus;
  on_focus.set_position({1, 1, 1});
  on_focus.set_focal_point({1, 1, 1});
  on_focus.set_view_up({0, 0, 1});
  p._anchors.push_back(on_focus);
  p._refresh_list();
  p._list->setCurrentRow(1);
  p._qrot_y->setValue(30);
  p._qdist->setValue(5);
  expect_near(p._anchors[1].position().value(), {1, 1, 1}, 1e-9);
}

// An anchor that loads (every frame of its path is finite) but whose view-up, near the limit of
// a double, overflows when turned: the change is refused and the anchor, the read-outs and the
// 3D camera keep their pose.
TEST(QuickCamera, AResultThatIsNotFiniteIsRefused) {
  PlannerHarness h;
  FlightPlanner& p = *h.planner;
  // A file is refused such a view-up; an anchor made in the program can still hold one.
  AnchorRecord huge_up;
  huge_up.set_position({0, -10, 0});
  huge_up.set_focal_point({0, 0, 0});
  huge_up.set_view_up({1.7e308, 1.7e308, 0});
  p._anchors = {huge_up};
  p._refresh_list();
  ASSERT_EQ(p._list->currentRow(), 0);
  const AnchorRecord before = p._anchors[0];
  const Vec3 camera_before = camera_position(h.scene.camera);
  const QString up_label = p._cam_up_label->text();
  const int renders = h.scene.renders;
  p._qrot_z->setValue(45);
  EXPECT_EQ(p._anchors[0], before);
  EXPECT_EQ(camera_position(h.scene.camera), camera_before);
  EXPECT_EQ(p._cam_up_label->text(), up_label);
  EXPECT_EQ(h.scene.renders, renders);
  // A change that stays finite still applies.
  p._qrot_z->setValue(0);
  p._qdist->setValue(20);
  expect_near(p._anchors[0].position().value(), {0, -20, 0}, 1e-9);
}

struct PresetCase {
  const char* button;
  Vec3 position, view_up;
};

// Focal point (10, 20, 30), camera 100 above it.
const PresetCase kPresetCases[] = {
    {"Top", {10, 20, 130}, {0, 1, 0}},  {"Bottom", {10, 20, -70}, {0, 1, 0}}, {"Front", {10, -80, 30}, {0, 0, 1}},
    {"Back", {10, 120, 30}, {0, 0, 1}}, {"Left", {-90, 20, 30}, {0, 0, 1}},   {"Right", {110, 20, 30}, {0, 0, 1}},
};

TEST(ViewPresets, EachButtonPutsTheCameraOnItsAxisAtTheAnchorsDistance) {
  for (const PresetCase& c : kPresetCases) {
    SCOPED_TRACE(c.button);
    PlannerHarness h;
    h.scene.camera->SetFocalPoint(10, 20, 30);
    h.scene.camera->SetPosition(10, 20, 130);
    h.scene.camera->SetViewUp(0, 1, 0);
    h.planner->_add_anchor();
    h.planner->_qrot_x->setValue(15);  // the preset resets the quick controls
    for (QPushButton* button : h.planner->findChildren<QPushButton*>())
      if (button->text() == c.button) button->click();
    const AnchorRecord& a = h.planner->_anchors[0];
    expect_near(a.position().value(), c.position, 1e-9);
    EXPECT_EQ(a.view_up(), c.view_up);
    expect_near(camera_position(h.scene.camera), c.position, 1e-9);
    EXPECT_DOUBLE_EQ(h.planner->_qdist->value(), 100.0);
    EXPECT_DOUBLE_EQ(h.planner->_qrot_x->value(), 0.0);
    ASSERT_TRUE(h.planner->_cam_base.has_value());
    expect_near(h.planner->_cam_base->position, c.position, 1e-9);
    // Pressed twice: the same pose.
    for (QPushButton* button : h.planner->findChildren<QPushButton*>())
      if (button->text() == c.button) button->click();
    expect_near(h.planner->_anchors[0].position().value(), c.position, 1e-9);
  }
}

TEST(ViewPresets, AnchorWithoutACameraUsesUnitDistanceAndKeepsItsMembers) {
  PlannerHarness h;
  FlightPlanner& p = *h.planner;
  p._anchors.push_back(AnchorRecord());
  p._refresh_list();
  p._set_view_preset(0, 1);
  EXPECT_EQ(p._anchors[0].position(), (Vec3{1, 0, 0}));
  EXPECT_EQ(p._anchors[0].view_up(), (Vec3{0, 0, 1}));
  EXPECT_FALSE(p._anchors[0].has(AnchorRecord::FOCAL_POINT));
  EXPECT_EQ(p._cam_base->focal_point, (Vec3{0, 0, 0}));
  EXPECT_EQ(p._cam_up_label->text(), "(0.000, 0.000, 1.000)");

  // No current row: nothing happens.
  p._list->setCurrentRow(-1);
  p._set_view_preset(2, -1);
  EXPECT_EQ(p._anchors[0].position(), (Vec3{1, 0, 0}));
}

}  // namespace
}  // namespace kestrel::test
