// Anchors to and from a scene: snapshot, application, live state preview and preview frames.
#include "ui/flight_planner/scene_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "anchor_fixtures.h"
#include "fake_scene.h"
#include "ui/flight_planner/preset_tables.h"

namespace kestrel {
namespace {

using test::FakeScene;
using test::full_record;

// Reads every camera setting into one CameraParams so a whole camera can be compared in one
// equality, both to save a state before changes and to check what a call left behind.
CameraParams camera_params_of(vtkCamera* camera) {
  CameraParams p;
  camera->GetPosition(p.position.data());
  camera->GetFocalPoint(p.focal_point.data());
  camera->GetViewUp(p.view_up.data());
  camera->GetClippingRange(p.clipping_range.data());
  p.view_angle = camera->GetViewAngle();
  p.parallel_scale = camera->GetParallelScale();
  p.parallel_projection = camera->GetParallelProjection();
  return p;
}

// With no window, snapshot_scene still writes all ten camera keys after the three timing keys,
// filled with defaults: position at the origin, up +z, perspective projection, and no volume
// states.
TEST(SnapshotScene, WithoutAWindowTheCameraKeepsItsDefaults) {
  const AnchorRecord anchor = snapshot_scene(nullptr, {.dwell = 1.5, .duration = 4.0, .easing = "EaseOut"});
  std::vector<std::string> keys;
  for (const auto& item : anchor.members().items()) keys.push_back(item.key());
  const std::vector<std::string> expected{
      "dwell",   "duration",       "easing",     "position",       "focal_point",
      "view_up", "clipping_range", "view_angle", "parallel_scale", "parallel_projection"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(anchor.dwell(), 1.5);
  EXPECT_EQ(anchor.duration(), 4.0);
  EXPECT_EQ(anchor.easing(), "EaseOut");
  EXPECT_EQ(anchor.position(), (Vec3{0, 0, 0}));
  EXPECT_EQ(anchor.view_up(), (Vec3{0, 0, 1}));
  EXPECT_EQ(anchor.parallel_projection(), 0);
  EXPECT_TRUE(anchor.volume_states().empty());
}

// Painter 3 fails its capture and is simply left out instead of failing the snapshot, so only
// painters 0 and 5 come back, keyed by their index.
TEST(SnapshotScene, CameraAndEveryPainterThatCanBeRead) {
  FakeScene scene;
  scene.camera->SetPosition(1, 2, 30);
  scene.camera->SetFocalPoint(1, 2, 3);
  scene.camera->SetViewUp(0, 1, 0);
  scene.camera->SetClippingRange(2, 200);
  scene.camera->ParallelProjectionOn();
  scene.camera->SetParallelScale(7);
  scene.painters[0].opacity = 0.25;
  scene.painters[3].fail_capture = true;
  scene.painters[5].low = 9;
  const AnchorRecord anchor = snapshot_scene(&scene, {});
  EXPECT_EQ(anchor.position(), (Vec3{1, 2, 30}));
  EXPECT_EQ(anchor.clipping_range(), (std::array<double, 2>{2, 200}));
  EXPECT_EQ(anchor.parallel_projection(), 1);
  EXPECT_EQ(anchor.parallel_scale(), 7.0);
  ASSERT_EQ(anchor.volume_states().size(), 2u);
  EXPECT_EQ(anchor.volume_states().at(0).get_number(VolumeStateRecord::OPACITY), 0.25);
  EXPECT_EQ(anchor.volume_states().at(5).get_number(VolumeStateRecord::THRESHOLD_LOW), 9.0);
}

// Round trip: snapshot, then disturb the camera and painter 0, including an axis clip the snapshot
// had off; applying the anchor must restore every camera field, restore the clip kinds as captured
// and render exactly once.
TEST(ApplyAnchorToView, ASnapshotPutsBackTheSceneExactly) {
  FakeScene scene;
  scene.camera->SetPosition(4, -6, 8);
  scene.camera->SetFocalPoint(1, 1, 1);
  scene.camera->SetViewUp(0.3, 0.1, 0.9);
  scene.camera->SetClippingRange(0.5, 50);
  scene.camera->SetViewAngle(25);
  scene.painters[0].opacity = 0.7;
  scene.painters[0].plane_on = true;
  const CameraParams before = camera_params_of(scene.camera);
  const AnchorRecord anchor = snapshot_scene(&scene, {});

  scene.camera->SetPosition(100, 0, 0);
  scene.camera->SetViewAngle(60);
  scene.camera->ParallelProjectionOn();
  scene.painters[0].opacity = 0.1;
  scene.painters[0].plane_on = false;
  scene.painters[0].axis_on = true;
  apply_anchor_to_view(&scene, anchor);

  EXPECT_EQ(camera_params_of(scene.camera), before);
  EXPECT_EQ(scene.painters[0].opacity, 0.7);
  EXPECT_TRUE(scene.painters[0].plane_on);
  EXPECT_FALSE(scene.painters[0].axis_on);
  EXPECT_EQ(scene.renders, 1);
}

// An anchor with only a focal point and projection settings: the missing position and view up come
// back as (0, 0, 1) and (0, 1, 0), and the state for volume 9, which has no painter, is ignored
// without error.
TEST(ApplyAnchorToView, DefaultsMissingPaintersAndMissingCamera) {
  FakeScene scene;
  AnchorRecord anchor;
  anchor.set_focal_point({0, 0, 0});
  anchor.set_parallel_projection(1);
  anchor.set_parallel_scale(3);
  anchor.volume_states().emplace(0, full_record(0.4, 1, 2));
  anchor.volume_states().emplace(9, full_record(0.4, 1, 2));  // no painter
  // Touching painters[0] creates a default painter so volume 0 has a target.
  scene.painters[0];
  apply_anchor_to_view(&scene, anchor);
  const CameraParams now = camera_params_of(scene.camera);
  EXPECT_EQ(now.position, (Vec3{0, 0, 1}));
  EXPECT_EQ(now.view_up, (Vec3{0, 1, 0}));
  EXPECT_EQ(now.parallel_projection, 1);
  EXPECT_EQ(now.parallel_scale, 3.0);
  EXPECT_EQ(scene.painters[0].opacity, 0.4);
  EXPECT_EQ(scene.renders, 1);

  // Without a camera, the volume states are still applied and a render still happens, bringing
  // renders to 2.
  scene.has_camera = false;
  anchor.volume_states().at(0).set_number(VolumeStateRecord::OPACITY, 0.9);
  apply_anchor_to_view(&scene, anchor);
  EXPECT_EQ(scene.painters[0].opacity, 0.9);
  EXPECT_EQ(scene.renders, 2);
  apply_anchor_to_view(nullptr, anchor);  // no window: nothing
}

// Only volume 1 has a painter, so volume 2's state is dropped; the batch costs one render in all,
// and a null scene returns with no effect.
TEST(PreviewVolStates, SkipsVolumesWithoutAPainterAndRendersOnce) {
  FakeScene scene;
  scene.painters[1];
  VolumeStates states;
  states.emplace(1, full_record(0.3, 4, 5));
  states.emplace(2, full_record(0.3, 4, 5));
  preview_vol_states(&scene, states);
  EXPECT_EQ(scene.painters[1].opacity, 0.3);
  EXPECT_EQ(scene.renders, 1);
  preview_vol_states(nullptr, states);
}

// At te 0.5, painter 0 blends from opacity 0.0 and low 0 to 1.0 and 10, giving 0.5 and 5; painter
// 3 throws when its state is set, yet painters 0 and 1 are still updated and the single render
// still follows.
TEST(ApplyPreviewFrame, StartOnlyEndOnlyFailingAndMissingVolumes) {
  FakeScene scene;
  for (int i : {0, 1, 2, 3}) scene.painters[i].opacity = 1.0;
  scene.painters[3].fail_render_state = true;
  auto vs0 = std::make_shared<VolumeStates>();
  auto vs1 = std::make_shared<VolumeStates>();
  vs0->emplace(0, full_record(0.0, 0, 0));
  vs1->emplace(0, full_record(1.0, 10, 10));
  vs0->emplace(1, full_record(0.2, 0, 0));  // start only: held at its start
  vs1->emplace(2, full_record(0.0, 0, 0));  // end only: untouched
  vs0->emplace(3, full_record(0.0, 0, 0));  // fails: the others still follow
  vs0->emplace(7, full_record(0.0, 0, 0));  // no painter
  PreviewFrame frame;
  frame.cam_params.position = {5, 5, 5};
  frame.vs0 = vs0;
  frame.vs1 = vs1;
  frame.te = 0.5;
  apply_preview_frame(&scene, frame);
  EXPECT_EQ(scene.painters[0].opacity, 0.5);
  EXPECT_EQ(scene.painters[0].low, 5.0);
  EXPECT_EQ(scene.painters[1].opacity, 0.2);
  EXPECT_EQ(scene.painters[2].opacity, 1.0);
  EXPECT_EQ(camera_params_of(scene.camera).position, (Vec3{5, 5, 5}));
  EXPECT_EQ(scene.renders, 1);

  // a camera that cannot take the frame's values: volumes and the render still follow
  frame.cam_params.position = {std::numeric_limits<double>::quiet_NaN(), 0, 0};
  frame.te = 1.0;
  apply_preview_frame(&scene, frame);
  EXPECT_EQ(camera_params_of(scene.camera).position, (Vec3{5, 5, 5}));
  EXPECT_EQ(scene.painters[0].opacity, 1.0);
  EXPECT_EQ(scene.renders, 2);

  // empty start states change no volume
  const VolumeStates none;
  // The end states alone never move a painter, so painter 0 keeps the 1.0 from the previous frame.
  apply_volume_states_between(scene, none, *vs1, 0.0);
  EXPECT_EQ(scene.painters[0].opacity, 1.0);
}

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

// Each call shows frames[index] and advances index; the call after the last frame reports finished
// without rendering, so the camera stays at the last frame's position (0, -20, 0).
TEST(PreviewStep, ShowsEveryFrameThenFinishesKeepingTheLast) {
  FakeScene scene;
  scene.painters[0];
  const std::vector<PreviewFrame> frames = build_frame_list(
      {test::camera_anchor({0, -10, 0}), test::camera_anchor({0, -20, 0})}, false, PREVIEW_INTERVAL_MS);
  ASSERT_EQ(frames.size(), 60u);
  std::size_t index = 0;
  // Sixty calls give sixty renders: one render for each frame shown.
  for (int tick = 0; tick < 60; ++tick) ASSERT_EQ(preview_step(&scene, frames, index), PreviewTick::shown);
  EXPECT_EQ(index, 60u);
  EXPECT_EQ(scene.renders, 60);
  EXPECT_EQ(preview_step(&scene, frames, index), PreviewTick::finished);
  EXPECT_EQ(scene.renders, 60);
  double position[3];
  scene.camera->GetPosition(position);
  EXPECT_NEAR(position[1], -20.0, 1e-9);

  // An empty frame list or a missing scene finishes at once and leaves the index where it was.
  std::size_t start = 0;
  EXPECT_EQ(preview_step(&scene, {}, start), PreviewTick::finished);
  EXPECT_EQ(preview_step(nullptr, frames, start), PreviewTick::finished);
  EXPECT_EQ(start, 0u);
}

}  // namespace
}  // namespace kestrel
