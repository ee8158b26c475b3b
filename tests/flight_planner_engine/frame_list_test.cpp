// The preview's frame list: counts, rounding, holds, loop, easing and the camera of each frame.
#include "ui/flight_planner/frame_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "anchor_fixtures.h"
#include "fake_scene.h"
#include "ui/flight_planner/preset_tables.h"

namespace kestrel {
namespace {

using test::camera_anchor;

TEST(FrameCounts, HalfToEvenRoundingAndTruncatedHolds) {
  const int fps = preview_fps(PREVIEW_INTERVAL_MS);
  ASSERT_EQ(fps, 30);
  EXPECT_EQ(preview_fps(50), 20);
  struct Case {
    double seconds;
    std::int64_t transition, hold;
  };
  const Case cases[] = {
      {2.0, 60, 60}, {1.5, 45, 45}, {0.25, 8, 7}, {0.75, 22, 22}, {0.15, 4, 4},  {0.1, 3, 3},
      {0.05, 3, 1},  {0.03, 3, 0},  {0.0, 3, 0},  {-1.0, 3, 0},   {0.5, 15, 15},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(transition_frame_count(c.seconds, fps), c.transition) << c.seconds;
    EXPECT_EQ(hold_frame_count(c.seconds, fps), c.hold) << c.seconds;
  }
}

TEST(FrameCounts, NonFiniteOrHugeTimingIsRefusedBeforeAnyConversion) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double bad : {inf, -inf, nan, 1e9, 1e300}) {
    EXPECT_THROW(transition_frame_count(bad, 30), std::invalid_argument) << bad;
  }
  for (double bad : {inf, nan, 1e9, 1e300}) EXPECT_THROW(hold_frame_count(bad, 30), std::invalid_argument) << bad;
  EXPECT_THROW(hold_frame_count(-inf, 30), std::invalid_argument);
  EXPECT_EQ(hold_frame_count(-1e300, 30), 0);
  EXPECT_EQ(transition_frame_count(-1e300, 30), 3);
  // the cap counts the whole path: transitions of 30,000 frames each pass it together
  const std::size_t fitting = static_cast<std::size_t>(MAX_PATH_FRAMES / 30000);
  std::vector<AnchorRecord> anchors(fitting + 2, camera_anchor({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, 1000.0));
  EXPECT_THROW(count_path_frames(anchors, false), std::invalid_argument);
  EXPECT_THROW(build_frame_list(anchors, false, PREVIEW_INTERVAL_MS), std::invalid_argument);
  // the loop adds the closing transition, and only then is the cap passed
  anchors.resize(fitting + 1);
  EXPECT_EQ(count_path_frames(anchors, false), static_cast<std::int64_t>(fitting) * 30000 + 1);  // a final hold
  EXPECT_THROW(count_path_frames(anchors, true), std::invalid_argument);
}

// The one count every path command checks: the movie's frames, which the preview's never exceed.
TEST(FrameCounts, OnePathCountCoversThePreviewAndTheMovie) {
  const auto with = [](std::optional<double> duration, std::optional<double> dwell) {
    AnchorRecord a = camera_anchor({0, -10, 0});
    a.erase(AnchorRecord::DURATION);
    a.erase(AnchorRecord::DWELL);
    if (duration) a.set_duration(*duration);
    if (dwell) a.set_dwell(*dwell);
    return a;
  };
  struct Case {
    const char* what;
    std::vector<AnchorRecord> path;
    bool loop;
    std::int64_t frames;
  };
  const Case cases[] = {
      {"one anchor: the final hold of 0.5 s", {with({}, {})}, false, 15},
      {"a final dwell of 0 still holds a frame", {with({}, 0.0)}, false, 1},
      {"default transition then final hold", {with({}, {}), with({}, {})}, false, 60 + 15},
      {"a hold too short for a frame is one", {with(1.0, 0.01), with({}, 2.0)}, false, 30 + 1 + 60},
      {"loop: closing transition, final hold at the first",
       {with(1.0, 1.0), with(2.0, 0.2)},
       true,
       30 + 30 + 60 + 6 + 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(count_path_frames(c.path, c.loop), c.frames);
    EXPECT_LE(static_cast<std::int64_t>(build_frame_list(c.path, c.loop, PREVIEW_INTERVAL_MS).size()), c.frames);
  }
  // a text timing counts as the movie reads it, one it cannot read at its default
  std::vector<AnchorRecord> texts{with({}, {}), with({}, {})};
  texts[0].set(AnchorRecord::DURATION, "1.5");
  texts[1].set(AnchorRecord::DWELL, "soon");
  EXPECT_EQ(count_path_frames(texts, false), 45 + 15);

  // exactly at the cap, and one frame over it: a short hold after the first transition
  std::vector<AnchorRecord> at_cap{with(86399.5, 0.0), with({}, 0.5)};
  EXPECT_EQ(count_path_frames(at_cap, false), MAX_PATH_FRAMES);
  at_cap[0].set_dwell(0.04);
  EXPECT_THROW(count_path_frames(at_cap, false), std::invalid_argument);
  // an anchor's own timing past the cap is refused wherever it stands
  EXPECT_THROW(count_path_frames({with({}, {}), with(1e6, {})}, false), std::invalid_argument);
}

TEST(FrameList, TwoAnchorsAtDefaultTiming) {
  const AnchorRecord a0 = camera_anchor({0, -10, 0});
  const AnchorRecord a1 = camera_anchor({20, 0, 0}, {0, 0, 0});
  const std::vector<PreviewFrame> frames = build_frame_list({a0, a1}, false, PREVIEW_INTERVAL_MS);
  ASSERT_EQ(frames.size(), 60u);
  for (std::size_t k = 0; k < frames.size(); ++k) EXPECT_DOUBLE_EQ(frames[k].te, (k + 1) / 60.0);
  // the first frame is already 1/60 into the transition
  EXPECT_GT(std::abs(frames[0].cam_params.position[0]), 1e-3);
  const CameraParams& last = frames.back().cam_params;
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(last.position[i], (Vec3{20, 0, 0})[i], 1e-9);
    EXPECT_NEAR(last.focal_point[i], 0.0, 1e-12);
    EXPECT_NEAR(last.view_up[i], (Vec3{0, 0, 1})[i], 1e-9);
  }
  // the camera turns about the focal point: the distance grows from 10 to 20 without a dip
  const double mid =
      std::sqrt(std::pow(frames[29].cam_params.position[0], 2) + std::pow(frames[29].cam_params.position[1], 2));
  EXPECT_NEAR(mid, 10 + 10 * 0.5, 1e-9);
}

TEST(FrameList, HoldsLoopAndSingleAnchors) {
  AnchorRecord a0 = camera_anchor({0, -10, 0});
  AnchorRecord a1 = camera_anchor({10, 0, 0});
  a1.volume_states().emplace(0, test::full_record(0.5, 0, 255));
  a0.set_dwell(1.0);
  std::vector<PreviewFrame> frames = build_frame_list({a0, a1}, false, PREVIEW_INTERVAL_MS);
  ASSERT_EQ(frames.size(), 90u);
  for (std::size_t k = 60; k < 90; ++k) {
    EXPECT_EQ(frames[k].te, 1.0);
    EXPECT_EQ(frames[k].cam_params.position, (Vec3{10, 0, 0}));
    EXPECT_EQ(*frames[k].vs0, a1.volume_states());
    EXPECT_EQ(*frames[k].vs1, a1.volume_states());
  }
  a0.set_dwell(0.0);
  a1.set_dwell(1.0);
  EXPECT_EQ(build_frame_list({a0, a1}, false, PREVIEW_INTERVAL_MS).size(), 60u);
  // with the loop closed the last anchor's dwell is held at the first anchor, at the very end
  frames = build_frame_list({a0, a1}, true, PREVIEW_INTERVAL_MS);
  ASSERT_EQ(frames.size(), 150u);
  EXPECT_EQ(frames.back().cam_params.position, (Vec3{0, -10, 0}));
  EXPECT_TRUE(build_frame_list({a0}, false, PREVIEW_INTERVAL_MS).empty());
  EXPECT_TRUE(build_frame_list({}, true, PREVIEW_INTERVAL_MS).empty());
  a0.set_dwell(0.5);
  frames = build_frame_list({a0}, true, PREVIEW_INTERVAL_MS);
  ASSERT_EQ(frames.size(), 75u);
  for (const PreviewFrame& frame : frames) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(frame.cam_params.position[i], (Vec3{0, -10, 0})[i], 1e-9);
  }
}

TEST(FrameList, EasingLensSwitchesAndDefaults) {
  AnchorRecord a0 = camera_anchor({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, 2.0, 1.0, "EaseIn");
  AnchorRecord a1 = camera_anchor({0, -20, 0});
  a0.set_parallel_projection(1);
  a0.set_view_angle(20.0);
  a1.set_view_angle(40.0);
  const std::vector<PreviewFrame> frames = build_frame_list({a0, a1}, false, PREVIEW_INTERVAL_MS);
  ASSERT_EQ(frames.size(), 90u);
  EXPECT_DOUBLE_EQ(frames[0].te, 1.0 / 3600.0);
  EXPECT_DOUBLE_EQ(frames[59].te, 1.0);
  EXPECT_EQ(frames[0].cam_params.parallel_projection, 1);
  EXPECT_EQ(frames[59].cam_params.parallel_projection, 1);
  EXPECT_EQ(frames[60].cam_params.parallel_projection, 0);
  EXPECT_DOUBLE_EQ(frames[59].cam_params.view_angle, 40.0);

  // only the camera vectors are required; the rest has defaults
  AnchorRecord bare0, bare1;
  for (AnchorRecord* a : {&bare0, &bare1}) {
    a->set_position({0, -10, 0});
    a->set_focal_point({0, 0, 0});
    a->set_view_up({0, 0, 1});
  }
  const std::vector<PreviewFrame> plain = build_frame_list({bare0, bare1}, false, PREVIEW_INTERVAL_MS);
  ASSERT_EQ(plain.size(), 60u);
  EXPECT_EQ(plain[0].cam_params.clipping_range, (std::array<double, 2>{0.1, 1000.0}));
  EXPECT_EQ(plain[0].cam_params.view_angle, 30.0);
  EXPECT_EQ(plain[0].cam_params.parallel_scale, 1.0);
  EXPECT_TRUE(plain[0].vs0->empty());
  EXPECT_EQ(build_frame_list({bare0, bare1}, false, 50).size(), 40u);

  // the movie's orientation of an anchor is the frame list's
  EXPECT_EQ(anchor_quat(bare0), _cam_to_quat({0, -10, 0}, {0, 0, 0}, {0, 0, 1}));
  bare1.erase(AnchorRecord::VIEW_UP);
  EXPECT_THROW(anchor_quat(bare1), std::out_of_range);
  EXPECT_THROW(build_frame_list({bare0, bare1}, false, PREVIEW_INTERVAL_MS), std::out_of_range);
  // a camera on its focal point: a tiny distance, finite frames
  const std::vector<PreviewFrame> degenerate =
      build_frame_list({camera_anchor({1, 1, 1}, {1, 1, 1}), camera_anchor({1, 1, 1}, {1, 1, 1})}, false, 33);
  for (double v : degenerate[10].cam_params.position) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace kestrel
