#pragma once
// One volume's animatable state inside an anchor: visibility, opacity, thresholds, three kinds
// of clipping and, per feature, whether it is blended or switched between anchors.
//
// The record keeps its members as JSON in the order they were written, so a record read from a
// file keeps members this system does not know and writes them back unchanged. Typed accessors
// give nullopt for a member that is absent or does not hold the expected type.

#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "stack_painter/clip_types.h"

namespace kestrel {

class VolumeStateRecord {
 public:
  // Member names, in the order a capture writes them.
  static constexpr std::string_view VISIBLE = "visible";
  static constexpr std::string_view OPACITY = "opacity";
  static constexpr std::string_view THRESHOLD_LOW = "threshold_low";
  static constexpr std::string_view THRESHOLD_HIGH = "threshold_high";
  static constexpr std::string_view CLIP_PLANE_ENABLED = "clip_plane_enabled";
  static constexpr std::string_view CLIP_PLANE_ORIGIN = "clip_plane_origin";
  static constexpr std::string_view CLIP_PLANE_NORMAL = "clip_plane_normal";
  static constexpr std::string_view AXIS_CLIP_ENABLED = "axis_clip_enabled";
  static constexpr std::string_view AXIS_CLIP_BOUNDS = "axis_clip_bounds";
  static constexpr std::string_view FREE_BOX_CLIP_ENABLED = "free_box_clip_enabled";
  static constexpr std::string_view FREE_BOX_CROP_BOUNDS = "free_box_crop_bounds";
  static constexpr std::string_view INTERP_OPACITY = "interp_opacity";
  static constexpr std::string_view INTERP_THRESHOLD = "interp_threshold";
  static constexpr std::string_view INTERP_CLIP_PLANE = "interp_clip_plane";
  static constexpr std::string_view INTERP_AXIS_CLIP = "interp_axis_clip";
  static constexpr std::string_view INTERP_FREE_BOX_CLIP = "interp_free_box_clip";

  // An empty record (no members).
  VolumeStateRecord();
  // Takes a JSON object as it stands; throws std::invalid_argument for any other JSON value.
  explicit VolumeStateRecord(nlohmann::ordered_json json);

  const nlohmann::ordered_json& json() const { return _json; }
  bool empty() const { return _json.empty(); }
  bool has(std::string_view key) const;

  // Typed reads: nullopt when the member is absent or of another type. Numbers are read as
  // doubles (integers included); truth values only as booleans. Vectors need at least the
  // number of elements asked for, all numbers; further elements are ignored.
  std::optional<bool> get_bool(std::string_view key) const;
  std::optional<double> get_number(std::string_view key) const;
  std::optional<Vec3> get_vec3(std::string_view key) const;
  std::optional<Bounds6> get_bounds(std::string_view key) const;

  // Writes keep a member's place when it exists and append it otherwise.
  void set_bool(std::string_view key, bool value);
  void set_number(std::string_view key, double value);
  void set_vec3(std::string_view key, const Vec3& value);
  void set_bounds(std::string_view key, const Bounds6& value);

  bool operator==(const VolumeStateRecord& other) const { return _json == other._json; }

 private:
  nlohmann::ordered_json _json;
};

// The states of an anchor, by volume index.
using VolumeStates = std::map<int, VolumeStateRecord>;

// The states once the volume at `removed_index` has left the scene: its own state dropped and
// the states of the volumes after it one index lower, as the volumes' indices move.
VolumeStates volume_states_after_removal(const VolumeStates& states, int removed_index);

}  // namespace kestrel
