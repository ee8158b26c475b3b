// Preset movie anchors: table contents, orbits from one base camera, group texts.
#include "ui/flight_planner/preset_anchors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "anchor_fixtures.h"
#include "ui/flight_planner/camera_math.h"
#include "ui/flight_planner/preset_tables.h"

namespace kestrel {
namespace {

using test::camera_anchor;
using test::expect_near;

// Checks that both preset tables hold the same five keys at the same indices, so the choice at
// index i and the keyframes at index i describe one preset; lookup is by exact key,
// case-sensitive, so "Spin" and the empty key find nothing.
TEST(PresetTables, ChoicesAndKeyframesInTableOrder) {
  const std::vector<std::string_view> keys{"spin", "rock_lr", "rock_ud", "tour", "vspin"};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(MOVIE_PRESET_CHOICES[i].key, keys[i]);
    EXPECT_EQ(MOVIE_PRESET_KEYFRAMES[i].key, keys[i]);
  }
  EXPECT_EQ(MOVIE_PRESET_CHOICES[1].label, "Rock Left\xE2\x80\x93Right");
  EXPECT_EQ(MOVIE_PRESET_CHOICES[4].label, "Vertical Spin (360\xC2\xB0)");
  using K = PresetKeyframe;
  // The tour swings the first component out to 35 and back on each side, then the second component
  // to 28 and back on each side, passing through {0, 0} between every swing: nine keyframes that
  // start and end at the base view.
  const std::vector<K> tour{{0, 0}, {35, 0}, {0, 0}, {-35, 0}, {0, 0}, {0, 28}, {0, 0}, {0, -28}, {0, 0}};
  const auto found = preset_keyframes("tour");
  ASSERT_TRUE(found);
  EXPECT_EQ(std::vector<K>(found->begin(), found->end()), tour);
  EXPECT_FALSE(preset_keyframes("Spin"));
  EXPECT_FALSE(preset_keyframes(""));
}

// Stands in for the scene snapshot callback: every call bumps taken and returns a copy of base, so
// a test can count how many snapshots a preset build asked for.
struct Snapshots {
  AnchorRecord base;
  int taken = 0;
  AnchorRecord operator()() {
    ++taken;
    return base;
  }
};

TEST(PresetAnchors, EachGroupOrbitsTheOneBaseCamera) {
  // The base camera sits 10 units from the focal point along -y with up +z, duration 4, dwell 2
  // and EaseInOut; the checks below expect each preset to replace the duration and dwell but keep
  // the easing.
  Snapshots snapshots{camera_anchor({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, 4.0, 2.0, "EaseInOut")};
  snapshots.base.volume_states().emplace(0, VolumeStateRecord(nlohmann::ordered_json{{"opacity", 0.5}}));
  int counter = 0;
  // Expected orbit points: turning (0, -10, 0) by 35 degrees about z gives (10 sin35, -10 cos35,
  // 0), and turning it by 28 degrees about x gives y = -10 cos28 with z = -10 sin28 or +10 sin28.
  const double c35 = std::cos(35 * std::numbers::pi / 180), s35 = std::sin(35 * std::numbers::pi / 180);
  const double c28 = std::cos(28 * std::numbers::pi / 180), s28 = std::sin(28 * std::numbers::pi / 180);
  struct Case {
    const char* preset;
    std::vector<Vec3> positions;
  };
  const Case cases[] = {
      {"spin", {{0, -10, 0}, {10, 0, 0}, {0, 10, 0}, {-10, 0, 0}, {0, -10, 0}}},
      {"rock_lr", {{0, -10, 0}, {10 * s35, -10 * c35, 0}, {0, -10, 0}, {-10 * s35, -10 * c35, 0}, {0, -10, 0}}},
      {"rock_ud", {{0, -10, 0}, {0, -10 * c28, -10 * s28}, {0, -10, 0}, {0, -10 * c28, 10 * s28}, {0, -10, 0}}},
      {"vspin", {{0, -10, 0}, {0, 0, -10}, {0, 10, 0}, {0, 0, 10}, {0, -10, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset);
    const int before = counter;
    // std::ref hands over the Snapshots object itself, so the taken count adds up across calls
    // instead of landing in a copy.
    const std::vector<AnchorRecord> anchors = make_preset_anchors(c.preset, std::ref(snapshots), counter);
    // Each successful build advances the counter by exactly one, and the advanced value is the
    // group suffix checked below.
    EXPECT_EQ(counter, before + 1);
    ASSERT_EQ(anchors.size(), c.positions.size());
    for (std::size_t i = 0; i < anchors.size(); ++i) {
      expect_near(*anchors[i].position(), c.positions[i]);
      EXPECT_EQ(anchors[i].focal_point(), (Vec3{0, 0, 0}));
      EXPECT_EQ(anchors[i].dwell(), 0.0);
      EXPECT_EQ(anchors[i].duration(), 1.5);
      EXPECT_EQ(anchors[i].easing(), "EaseInOut");
      // The group name is the key, '#', then the counter after the increment, so the first case
      // turns counter 0 into 1 and names its group "spin#1".
      EXPECT_EQ(anchors[i].group(), std::string(c.preset) + "#" + std::to_string(counter));
      EXPECT_EQ(anchors[i].group_preset(), c.preset);
      EXPECT_EQ(anchors[i].volume_states(), snapshots.base.volume_states());
    }
  }
  // One snapshot per build: four presets, four calls.
  EXPECT_EQ(snapshots.taken, 4);
  // vspin turns the view-up with the camera: reversed at 180
  const auto vspin = make_preset_anchors("vspin", std::ref(snapshots), counter);
  expect_near(*vspin[2].view_up(), {0, 0, -1});
  // tour: nine anchors in one group, and the group members follow the snapshot's order
  const auto tour = make_preset_anchors("tour", std::ref(snapshots), counter);
  ASSERT_EQ(tour.size(), 9u);
  // The loop left the counter at 4 and vspin moved it to 5, so the tour group gets 6.
  EXPECT_EQ(*tour[8].group(), "tour#6");
  std::vector<std::string> keys;
  // Member order is the snapshot's keys, followed by group and group_preset; the volume states set
  // on the base are not among these keys.
  for (const auto& item : tour[0].members().items()) keys.push_back(item.key());
  const std::vector<std::string> expected_keys{
      "dwell",   "duration",       "easing",     "position",       "focal_point",
      "view_up", "clipping_range", "view_angle", "parallel_scale", "parallel_projection",
      "group",   "group_preset"};
  EXPECT_EQ(keys, expected_keys);
}

// A base camera on its focal point gives no orbit direction, so spin builds nothing even though
// its snapshot is taken; an unknown or empty key returns before any snapshot, and a failed build
// leaves the counter unchanged.
TEST(PresetAnchors, UnknownKeyOrCameraOnItsFocalPointBuildsNothing) {
  Snapshots snapshots{camera_anchor({1, 2, 3}, {1, 2, 3})};
  int counter = 7;
  EXPECT_TRUE(make_preset_anchors("spin", std::ref(snapshots), counter).empty());
  EXPECT_EQ(snapshots.taken, 1);
  EXPECT_TRUE(make_preset_anchors("orbit", std::ref(snapshots), counter).empty());
  EXPECT_TRUE(make_preset_anchors("", std::ref(snapshots), counter).empty());
  EXPECT_EQ(snapshots.taken, 1);  // no snapshot for a key not in the table
  EXPECT_EQ(counter, 7);
  // exactly 1e-6 away passes
  snapshots.base.set_position({1 + 1e-6, 2, 3});
  snapshots.base.set_focal_point({1, 2, 3});
  const double gap = vec_norm(vec_sub(*snapshots.base.position(), *snapshots.base.focal_point()));
  // Instead of assuming which side of 1e-6 the computed distance falls after rounding, the check
  // ties an empty result to that same gap < 1e-6 comparison.
  EXPECT_EQ(make_preset_anchors("spin", std::ref(snapshots), counter).empty(), gap < 1e-6);
}

}  // namespace
}  // namespace kestrel
