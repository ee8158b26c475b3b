/*
 * Holds one camera-path key frame as an ordered JSON object of loose members, plus a separately
 * typed map of per-volume states. The "volume_states" key is kept out of the JSON, so the states
 * can change only through set_volume_states. Each typed getter goes through find and then tests
 * the JSON type, giving nullopt on absence or mismatch instead of throwing. Each typed setter
 * funnels into set: an existing member keeps its place in the ordered object and a new one is
 * appended.
 */
#include "ui/flight_planner/anchor_record.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "ui/flight_planner/json_numbers.h"

namespace kestrel {
namespace {

using Json = nlohmann::ordered_json;

}  // namespace

AnchorRecord::AnchorRecord() : _members(Json::object()) {}

AnchorRecord::AnchorRecord(Json members) : _members(std::move(members)) {
  if (!_members.is_object()) throw std::invalid_argument("an anchor must be a JSON object");
  // Keeping the key out of _members means the JSON never holds a second copy of the states that
  // could disagree with _volume_states.
  if (_members.contains(VOLUME_STATES)) {
    throw std::invalid_argument("an anchor's volume states are set through set_volume_states");
  }
}

// The volume states always count as present, even when the map is empty; find still gives null for
// that key because it searches only _members.
bool AnchorRecord::has(std::string_view key) const { return key == VOLUME_STATES || _members.contains(key); }

const Json* AnchorRecord::find(std::string_view key) const {
  const auto it = _members.find(key);
  // The pointer aims into _members, so a later set or erase may leave it dangling.
  return it == _members.end() ? nullptr : &*it;
}

void AnchorRecord::set(std::string_view key, Json value) {
  if (key == VOLUME_STATES) throw std::invalid_argument("an anchor's volume states are set through set_volume_states");
  // operator[] on the ordered object overwrites an existing key where it stands and appends a new
  // one at the end.
  _members[std::string(key)] = std::move(value);
}

void AnchorRecord::erase(std::string_view key) {
  // For the volume states, erasing empties the typed map; has still reports the key afterwards.
  if (key == VOLUME_STATES) {
    _volume_states.clear();
    return;
  }
  _members.erase(std::string(key));
}

std::optional<double> AnchorRecord::_number(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  // An integer member converts here, e.g. 3 reads as 3.0; a boolean is not a number and gives
  // nullopt.
  return value->get<double>();
}

std::optional<std::string> AnchorRecord::_text(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<Vec3> AnchorRecord::_vec3(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr) return std::nullopt;
  return json_numbers<3>(*value);
}

std::optional<double> AnchorRecord::dwell() const { return _number(DWELL); }
std::optional<double> AnchorRecord::duration() const { return _number(DURATION); }
std::optional<std::string> AnchorRecord::easing() const { return _text(EASING); }
void AnchorRecord::set_dwell(double seconds) { set(DWELL, seconds); }
void AnchorRecord::set_duration(double seconds) { set(DURATION, seconds); }
void AnchorRecord::set_easing(std::string_view easing) { set(EASING, std::string(easing)); }

std::optional<Vec3> AnchorRecord::position() const { return _vec3(POSITION); }
std::optional<Vec3> AnchorRecord::focal_point() const { return _vec3(FOCAL_POINT); }
std::optional<Vec3> AnchorRecord::view_up() const { return _vec3(VIEW_UP); }

std::optional<std::array<double, 2>> AnchorRecord::clipping_range() const {
  const Json* value = find(CLIPPING_RANGE);
  if (value == nullptr) return std::nullopt;
  return json_numbers<2>(*value);
}

std::optional<double> AnchorRecord::view_angle() const { return _number(VIEW_ANGLE); }
std::optional<double> AnchorRecord::parallel_scale() const { return _number(PARALLEL_SCALE); }

std::optional<int> AnchorRecord::parallel_projection() const {
  const Json* value = find(PARALLEL_PROJECTION);
  if (value == nullptr) return std::nullopt;
  // A boolean is accepted as well: true reads as 1 and false as 0.
  if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
  if (value->is_number_integer()) {
    const auto whole = value->get<std::int64_t>();
    // -5 comes back as -5, while 3000000000 lies above int's maximum of 2147483647 and gives
    // nullopt instead of wrapping.
    if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(whole);
  }
  if (value->is_number_unsigned()) {
    const auto whole = value->get<std::uint64_t>();
    if (whole > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
    return static_cast<int>(whole);
  }
  if (!value->is_number()) return std::nullopt;
  // Truncation goes toward zero: 2.9 gives 2 and -2.9 gives -2; NaN and infinities fail the
  // finiteness test below.
  const double truncated = std::trunc(value->get<double>());
  if (!std::isfinite(truncated) || truncated < std::numeric_limits<int>::min() ||
      truncated > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(truncated);
}

void AnchorRecord::set_position(const Vec3& value) { set(POSITION, value); }
void AnchorRecord::set_focal_point(const Vec3& value) { set(FOCAL_POINT, value); }
void AnchorRecord::set_view_up(const Vec3& value) { set(VIEW_UP, value); }
void AnchorRecord::set_clipping_range(const std::array<double, 2>& value) { set(CLIPPING_RANGE, value); }
void AnchorRecord::set_view_angle(double degrees) { set(VIEW_ANGLE, degrees); }
void AnchorRecord::set_parallel_scale(double scale) { set(PARALLEL_SCALE, scale); }
// Stored as an integer, so reading it back takes the integer branch of parallel_projection.
void AnchorRecord::set_parallel_projection(int parallel) { set(PARALLEL_PROJECTION, parallel); }

std::optional<std::string> AnchorRecord::group() const { return _text(GROUP); }
std::optional<std::string> AnchorRecord::group_preset() const { return _text(GROUP_PRESET); }
void AnchorRecord::set_group(std::string_view group) { set(GROUP, std::string(group)); }
void AnchorRecord::set_group_preset(std::string_view preset) { set(GROUP_PRESET, std::string(preset)); }

}  // namespace kestrel
