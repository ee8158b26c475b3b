#pragma once
// One key frame of a camera path: a camera pose, the timing of the transition that starts at
// it, and the state of every volume by index.
//
// The members other than the volume states are JSON in the order the anchor received them (a
// file's unknown members survive and are saved again); the volume states are held typed, by
// integer volume index, and always come last in a file. Typed accessors give nullopt for a
// member that is absent or of another type; callers supply their own defaults.

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "stack_painter/clip_types.h"
#include "ui/flight_planner/volume_state_record.h"

namespace kestrel {

class AnchorRecord {
 public:
  // Member names, in the order a snapshot writes them.
  static constexpr std::string_view DWELL = "dwell";
  static constexpr std::string_view DURATION = "duration";
  static constexpr std::string_view EASING = "easing";
  static constexpr std::string_view POSITION = "position";
  static constexpr std::string_view FOCAL_POINT = "focal_point";
  static constexpr std::string_view VIEW_UP = "view_up";
  static constexpr std::string_view CLIPPING_RANGE = "clipping_range";
  static constexpr std::string_view VIEW_ANGLE = "view_angle";
  static constexpr std::string_view PARALLEL_SCALE = "parallel_scale";
  static constexpr std::string_view PARALLEL_PROJECTION = "parallel_projection";
  static constexpr std::string_view GROUP = "group";
  static constexpr std::string_view GROUP_PRESET = "group_preset";
  static constexpr std::string_view VOLUME_STATES = "volume_states";

  AnchorRecord();
  // Takes the members of a JSON object; a "volume_states" member is not allowed here (it is
  // typed: use set_volume_states). Throws std::invalid_argument otherwise.
  explicit AnchorRecord(nlohmann::ordered_json members);

  // Every member but the volume states, in order.
  const nlohmann::ordered_json& members() const { return _members; }
  bool has(std::string_view key) const;

  // Timing.
  std::optional<double> dwell() const;
  std::optional<double> duration() const;
  std::optional<std::string> easing() const;
  void set_dwell(double seconds);
  void set_duration(double seconds);
  void set_easing(std::string_view easing);

  // Camera. Vectors need at least three (two for the clipping range) numbers; further elements
  // are ignored.
  std::optional<Vec3> position() const;
  std::optional<Vec3> focal_point() const;
  std::optional<Vec3> view_up() const;
  std::optional<std::array<double, 2>> clipping_range() const;
  std::optional<double> view_angle() const;
  std::optional<double> parallel_scale() const;
  // Truncated toward zero; nullopt also for a number that is not finite or out of int range.
  std::optional<int> parallel_projection() const;
  void set_position(const Vec3& value);
  void set_focal_point(const Vec3& value);
  void set_view_up(const Vec3& value);
  void set_clipping_range(const std::array<double, 2>& value);
  void set_view_angle(double degrees);
  void set_parallel_scale(double scale);
  void set_parallel_projection(int parallel);

  // Preset groups.
  std::optional<std::string> group() const;
  std::optional<std::string> group_preset() const;
  void set_group(std::string_view group);
  void set_group_preset(std::string_view preset);

  // Per-volume states by volume index.
  const VolumeStates& volume_states() const { return _volume_states; }
  VolumeStates& volume_states() { return _volume_states; }
  void set_volume_states(VolumeStates states) { _volume_states = std::move(states); }

  // Generic reads and writes for members without a typed accessor. Writing "volume_states"
  // this way throws std::invalid_argument.
  const nlohmann::ordered_json* find(std::string_view key) const;
  void set(std::string_view key, nlohmann::ordered_json value);
  void erase(std::string_view key);

  bool operator==(const AnchorRecord& other) const = default;

 private:
  std::optional<Vec3> _vec3(std::string_view key) const;
  std::optional<double> _number(std::string_view key) const;
  std::optional<std::string> _text(std::string_view key) const;

  nlohmann::ordered_json _members;
  VolumeStates _volume_states;
};

}  // namespace kestrel
