/*
 * Builds a preset's anchors. It looks up the preset's key frames, takes one snapshot as the base,
 * and copies that snapshot once per key frame. Each copy gets the pose _rotate_camera returns for
 * the base pose and that frame's angles, plus the shared preset timing and group tag.
 */
#include "ui/flight_planner/preset_anchors.h"

#include <string>

#include "ui/flight_planner/camera_math.h"
#include "ui/flight_planner/preset_tables.h"

namespace kestrel {

std::vector<AnchorRecord> make_preset_anchors(std::string_view preset, const std::function<AnchorRecord()>& snapshot,
                                              int& group_counter) {
  const auto keyframes = preset_keyframes(preset);
  // The lookup comes before the snapshot, so an unknown or empty preset takes no snapshot and
  // leaves the counter alone.
  if (!keyframes || keyframes->empty()) return {};

  const AnchorRecord base = snapshot();
  const Vec3 position = base.position().value_or(Vec3{0.0, 0.0, 0.0});
  const Vec3 focal_point = base.focal_point().value_or(Vec3{0.0, 0.0, 0.0});
  const Vec3 view_up = base.view_up().value_or(Vec3{0.0, 0.0, 1.0});
  // The negated comparison also rejects a NaN distance; a position equal to the focal point gives
  // 0 < 1e-6 and so no anchors.
  if (!(vec_norm(vec_sub(position, focal_point)) >= 1e-6)) return {};

  ++group_counter;
  // Example: with the counter at 2, "spin" becomes 3 and every anchor gets the group "spin#3".
  const std::string group = std::string(preset) + "#" + std::to_string(group_counter);
  std::vector<AnchorRecord> anchors;
  anchors.reserve(keyframes->size());
  for (const PresetKeyframe& keyframe : *keyframes) {
    // Every member the snapshot carries is kept; only pose, timing and group are overwritten.
    AnchorRecord anchor = base;
    const CameraPose pose = _rotate_camera(position, focal_point, view_up, keyframe.azimuth, keyframe.elevation);
    anchor.set_position(pose.position);
    anchor.set_focal_point(pose.focal_point);
    anchor.set_view_up(pose.view_up);
    anchor.set_dwell(PRESET_ANCHOR_DWELL);
    anchor.set_duration(PRESET_ANCHOR_DURATION);
    anchor.set_group(group);
    anchor.set_group_preset(preset);
    anchors.push_back(std::move(anchor));
  }
  return anchors;
}

}  // namespace kestrel
