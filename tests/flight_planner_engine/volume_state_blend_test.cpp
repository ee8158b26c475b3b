// Volume state capture and blending, on a recording painter and on a real one.
#include "ui/flight_planner/volume_state_blend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fake_scene.h"
#include "tests/depth_painter/painter_fixtures.h"

namespace kestrel {
namespace {

using R = VolumeStateRecord;
using test::FakePainter;
using test::FakePainterState;
using test::full_record;

// Keys come out in a fixed order: the eleven painter settings, then all five interp flags, which
// capture always sets true, so a freshly captured record blends every kind by default.
TEST(CaptureVolumeState, AllSixteenMembersInOrderWithEveryBlendFlagOn) {
  FakePainterState state;
  state.visible = false, state.opacity = 0.4, state.low = 10, state.high = 200;
  state.plane_on = true, state.plane = {{1, 2, 3}, {0, 1, 0}};
  const R record = _capture_volume_state(FakePainter(state));
  std::vector<std::string> keys;
  for (const auto& item : record.json().items()) keys.push_back(item.key());
  const std::vector<std::string> expected{"visible",
                                          "opacity",
                                          "threshold_low",
                                          "threshold_high",
                                          "clip_plane_enabled",
                                          "clip_plane_origin",
                                          "clip_plane_normal",
                                          "axis_clip_enabled",
                                          "axis_clip_bounds",
                                          "free_box_clip_enabled",
                                          "free_box_crop_bounds",
                                          "interp_opacity",
                                          "interp_threshold",
                                          "interp_clip_plane",
                                          "interp_axis_clip",
                                          "interp_free_box_clip"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(record.get_bool(R::VISIBLE), false);
  EXPECT_EQ(record.get_number(R::OPACITY), 0.4);
  EXPECT_EQ(record.get_vec3(R::CLIP_PLANE_ORIGIN), (Vec3{1, 2, 3}));
  for (auto key :
       {R::INTERP_OPACITY, R::INTERP_THRESHOLD, R::INTERP_CLIP_PLANE, R::INTERP_AXIS_CLIP, R::INTERP_FREE_BOX_CLIP}) {
    EXPECT_EQ(record.get_bool(key), true) << key;
  }
}

// The axis clip box comes from the widget while it has bounds; without them it falls back to the
// image bounds, and when the image cannot be read, to the unit box 0..1 on every axis.
TEST(CaptureVolumeState, BoxBoundsFallBackFromWidgetToImageToUnitBox) {
  FakePainterState state;
  state.axis_widget_bounds = Bounds6{1, 2, 3, 4, 5, 6};
  EXPECT_EQ(_capture_volume_state(FakePainter(state)).get_bounds(R::AXIS_CLIP_BOUNDS), (Bounds6{1, 2, 3, 4, 5, 6}));
  state.axis_widget_bounds.reset();
  EXPECT_EQ(_capture_volume_state(FakePainter(state)).get_bounds(R::AXIS_CLIP_BOUNDS), state.image);
  state.image_readable = false;
  EXPECT_EQ(_capture_volume_state(FakePainter(state)).get_bounds(R::AXIS_CLIP_BOUNDS), (Bounds6{0, 1, 0, 1, 0, 1}));
  // a free box never used: off, six zeros
  const R record = _capture_volume_state(FakePainter(state));
  EXPECT_EQ(record.get_bool(R::FREE_BOX_CLIP_ENABLED), false);
  EXPECT_EQ(record.get_bounds(R::FREE_BOX_CROP_BOUNDS), (Bounds6{0, 0, 0, 0, 0, 0}));
}

// Each case sets the interp_opacity flag on start a and end b, the interp_threshold flag on a, the
// blend point t, then the expected opacity, low and high. Only a's flags choose: when a flag is
// on, the value is a + t(b - a), so at t 0.5 low is 10 + 0.5 * 40 = 30 and at 0.999 it is 49.96;
// when a flag is off, a's value holds until t reaches 1.0, whatever b's flag says.
TEST(ApplyVolumeState, NumbersBlendOrSwitchByTheStartRecordsFlags) {
  struct Case {
    bool interp_opacity_a, interp_opacity_b, interp_threshold_a;
    double t;
    double opacity, low, high;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {true, true, true, 0.0, 0.2, 10, 100},         {true, true, true, 0.5, 0.5, 30, 150},
      {true, true, true, 1.0, 0.8, 50, 200},         {false, true, true, 0.5, 0.2, 30, 150},
      {false, true, true, 0.999, 0.2, 49.96, 199.9}, {false, true, true, 1.0, 0.8, 50, 200},
      {true, false, false, 0.5, 0.5, 10, 100},       {true, false, false, 1.0, 0.8, 50, 200},
      {false, false, false, nan, 0.8, 50, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "t " << c.t << " interp_opacity " << c.interp_opacity_a);
    R a = full_record(0.2, 10, 100), b = full_record(0.8, 50, 200);
    a.set_bool(R::INTERP_OPACITY, c.interp_opacity_a);
    b.set_bool(R::INTERP_OPACITY, c.interp_opacity_b);
    a.set_bool(R::INTERP_THRESHOLD, c.interp_threshold_a);
    FakePainterState state;
    FakePainter painter(state);
    // The FakePainter writes into state, so the checks below read whatever the apply call set.
    _apply_volume_state_at(painter, a, b, c.t);
    EXPECT_NEAR(state.opacity, c.opacity, 1e-12);
    EXPECT_NEAR(state.low, c.low, 1e-12);
    EXPECT_NEAR(state.high, c.high, 1e-12);
  }
}

// Visibility has no blend flag: it is a's value while t < 1 and b's from t 1.0, so at 0.999 the
// volume is still shown.
TEST(ApplyVolumeState, VisibilityIsTheStartsBelowOneAndTheEndsFromOne) {
  R a = full_record(1, 0, 255), b = full_record(1, 0, 255);
  b.set_bool(R::VISIBLE, false);
  for (const auto& [t, expected] : std::vector<std::pair<double, bool>>{{0.0, true}, {0.999, true}, {1.0, false}}) {
    FakePainterState state;
    FakePainter painter(state);
    _apply_volume_state_at(painter, a, b, t);
    EXPECT_EQ(state.visible, expected) << t;
  }
  // absent: visible
  FakePainterState state;
  state.visible = false;
  FakePainter painter(state);
  R without = R(nlohmann::ordered_json{{"opacity", 1.0}, {"threshold_low", 0.0}, {"threshold_high", 255.0}});
  _apply_volume_state_at(painter, without, without, 0.0);
  EXPECT_TRUE(state.visible);
}

// With interp on, the origin blends linearly to (2t, 4t, 6t) and the normal blends and is then
// scaled to unit length: halfway between (1, 0, 0) and (0, 1, 0) is (0.5, 0.5, 0), which becomes
// (√0.5, √0.5, 0). Because a enables the plane, it stays on even at t 1.0, where b has it off.
TEST(ApplyVolumeState, PlaneBlendsToAUnitNormalAndStaysOnWhenOnlyTheStartHasIt) {
  R a = full_record(1, 0, 255), b = full_record(1, 0, 255);
  a.set_bool(R::CLIP_PLANE_ENABLED, true);
  a.set_vec3(R::CLIP_PLANE_ORIGIN, {0, 0, 0});
  a.set_vec3(R::CLIP_PLANE_NORMAL, {1, 0, 0});
  b.set_vec3(R::CLIP_PLANE_ORIGIN, {2, 4, 6});
  b.set_vec3(R::CLIP_PLANE_NORMAL, {0, 1, 0});
  for (double t : {0.5, 1.0}) {
    FakePainterState state;
    FakePainter painter(state);
    _apply_volume_state_at(painter, a, b, t);
    EXPECT_TRUE(state.plane_on) << t;
    const Vec3 expected_origin{2 * t, 4 * t, 6 * t};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(state.plane.origin[i], expected_origin[i], 1e-12);
  }
  FakePainterState state;
  FakePainter painter(state);
  _apply_volume_state_at(painter, a, b, 0.5);
  EXPECT_NEAR(state.plane.normal[0], std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(state.plane.normal[1], std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(state.plane.normal[2], 0.0, 1e-12);
  // switched: the normal as stored, not normalised
  a.set_bool(R::INTERP_CLIP_PLANE, false);
  a.set_vec3(R::CLIP_PLANE_NORMAL, {3, 0, 0});
  _apply_volume_state_at(painter, a, b, 0.5);
  EXPECT_EQ(state.plane.normal, (Vec3{3, 0, 0}));
}

// With interp on, each axis bound goes halfway, so 0..10 and 2..8 meet at 1..9; a alone enabling
// the axis box keeps it on, and b alone enabling the free box turns it on with a crop of six
// zeros.
TEST(ApplyVolumeState, BoxesBlendOrSwitchAndAFreeBoxWithoutBoundsCropsNothing) {
  R a = full_record(1, 0, 255), b = full_record(1, 0, 255);
  a.set_bool(R::AXIS_CLIP_ENABLED, true);
  a.set_bounds(R::AXIS_CLIP_BOUNDS, {0, 10, 0, 10, 0, 10});
  b.set_bounds(R::AXIS_CLIP_BOUNDS, {2, 8, 2, 8, 2, 8});
  b.set_bool(R::FREE_BOX_CLIP_ENABLED, true);
  FakePainterState state;
  FakePainter painter(state);
  _apply_volume_state_at(painter, a, b, 0.5);
  EXPECT_TRUE(state.axis_on);
  EXPECT_EQ(state.axis_planes, (Bounds6{1, 9, 1, 9, 1, 9}));
  EXPECT_TRUE(state.free_box_on);
  EXPECT_EQ(state.crop, (Bounds6{0, 0, 0, 0, 0, 0}));
  // With a's interp_axis_clip off, the box is a's bounds at t 0.5 and b's at t 1.0.
  a.set_bool(R::INTERP_AXIS_CLIP, false);
  _apply_volume_state_at(painter, a, b, 0.5);
  EXPECT_EQ(state.axis_planes, (Bounds6{0, 10, 0, 10, 0, 10}));
  _apply_volume_state_at(painter, a, b, 1.0);
  EXPECT_EQ(state.axis_planes, (Bounds6{2, 8, 2, 8, 2, 8}));
  // a switched free box: a's bounds below t = 1.0, b's from 1.0 on
  a.set_bool(R::INTERP_FREE_BOX_CLIP, false);
  a.set_bounds(R::FREE_BOX_CROP_BOUNDS, {1, 2, 1, 2, 1, 2});
  b.set_bounds(R::FREE_BOX_CROP_BOUNDS, {5, 6, 5, 6, 5, 6});
  _apply_volume_state_at(painter, a, b, 0.9);
  EXPECT_EQ(state.crop, (Bounds6{1, 2, 1, 2, 1, 2}));
  _apply_volume_state_at(painter, a, b, 1.0);
  EXPECT_EQ(state.crop, (Bounds6{5, 6, 5, 6, 5, 6}));
}

// Applying a state used to switch clipping only ever on: after a clipped anchor, every later
// unclipped one still showed the clip while the cards said off.
TEST(ApplyVolumeState, AKindNeitherRecordEnablesIsSwitchedOffAndRefreshedOnlyWhenItWasOn) {
  // Each case starts the painter with some clip kinds on and applies a record with every kind off;
  // all three end off, and refreshes count one per kind that had been on, so three when all were
  // on and none when all were already off.
  const R off = full_record(1, 0, 255);
  struct Case {
    bool plane, axis, free_box;
    int refreshes;
  };
  const Case cases[] = {{true, true, true, 3},
                        {true, false, false, 1},
                        {false, true, false, 1},
                        {false, false, true, 1},
                        {false, false, false, 0}};
  for (const Case& c : cases) {
    FakePainterState state;
    state.plane_on = c.plane, state.axis_on = c.axis, state.free_box_on = c.free_box;
    state.crop = Bounds6{1, 2, 1, 2, 1, 2};
    FakePainter painter(state);
    _apply_volume_state_at(painter, off, off, 0.0);
    EXPECT_FALSE(state.plane_on);
    EXPECT_FALSE(state.axis_on);
    EXPECT_FALSE(state.free_box_on);
    EXPECT_EQ(state.refreshes, c.refreshes);
  }
}

// Steps run in order and earlier ones stay applied: a missing opacity throws out_of_range after
// visibility has already been set false.
TEST(ApplyVolumeState, MissingOrMalformedMembersThrowAfterTheStepsBefore) {
  R a = full_record(1, 0, 255);
  R no_opacity(nlohmann::ordered_json{{"visible", false}, {"threshold_low", 0.0}, {"threshold_high", 1.0}});
  FakePainterState state;
  FakePainter painter(state);
  EXPECT_THROW(_apply_volume_state_at(painter, no_opacity, no_opacity, 0.0), std::out_of_range);
  EXPECT_FALSE(state.visible);  // applied before the failure
  auto json = a.json();
  json["clip_plane_enabled"] = true;
  // A clip origin needs three numbers; two is malformed rather than missing, so invalid_argument,
  // while removing the key gives out_of_range.
  json["clip_plane_origin"] = {1, 2};
  EXPECT_THROW(_apply_volume_state_at(painter, R(json), R(json), 0.0), std::invalid_argument);
  json.erase("clip_plane_origin");
  EXPECT_THROW(_apply_volume_state_at(painter, R(json), R(json), 0.0), std::out_of_range);
  json = a.json();
  // A text opacity is malformed and throws invalid_argument.
  json["opacity"] = "high";
  EXPECT_THROW(_apply_volume_state_at(painter, R(json), R(json), 0.0), std::invalid_argument);
}

// Against a real DepthPainter: capture, change visibility, thresholds, the plane origin and the
// axis clip, apply the capture at t 0, capture again, and expect a record equal to the first.
TEST(ApplyVolumeState, ARealPainterComesBackAsCaptured) {
  test::PainterHarness harness;
  DepthPainter& painter = *harness.painter;
  painter.update_render_state({.low = 20.0, .high = 180.0, .opacity = 0.6});
  painter._clipping_plane->SetOrigin(3, 4, 5);
  painter._clipping_plane->SetNormal(0, 0, 1);
  painter._clipping_plane_enabled = true;
  painter._refresh_clipping();
  const R captured = _capture_volume_state(painter);
  EXPECT_EQ(captured.get_bounds(R::AXIS_CLIP_BOUNDS), (Bounds6{0, 19, 0, 19, 0, 19}));

  painter.set_visible(false);
  painter.update_render_state({.low = 1.0, .high = 2.0, .opacity = 0.1});
  painter._clipping_plane->SetOrigin(0, 0, 0);
  // Turning the axis clip on before the apply makes the apply switch it off, which the keep-plane
  // count checks.
  painter._axis_clipping_enabled = true;
  painter._refresh_clipping();
  _apply_volume_state_at(painter, captured, captured, 0.0);

  const R again = _capture_volume_state(painter);
  EXPECT_EQ(again, captured);
  EXPECT_EQ(painter._clip_keep_planes().size(), 1u);  // the axis box switched off again
}

}  // namespace
}  // namespace kestrel
