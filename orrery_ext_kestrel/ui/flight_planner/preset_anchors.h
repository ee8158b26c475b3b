#pragma once
// Preset camera motions as a group of anchors orbiting one base camera.

#include <functional>
#include <string_view>
#include <vector>

#include "ui/flight_planner/anchor_record.h"

namespace kestrel {

// The anchors of a preset: one per key frame, each a copy of one base snapshot with the orbited
// camera, dwell 0.0, duration 1.5, "group" = preset + "#" + the new counter and "group_preset".
// Empty (no snapshot taken, counter unchanged) for an unknown key or a camera within 1e-6 of
// its focal point. `group_counter` grows by one only when anchors are returned.
std::vector<AnchorRecord> make_preset_anchors(std::string_view preset, const std::function<AnchorRecord()>& snapshot,
                                              int& group_counter);

}  // namespace kestrel
