/*
 * Implements the JSON-backed volume state record. The constructor rejects any value that is not an
 * object, and each typed read looks its key up and gives nullopt when the key is absent. Writes go
 * through ordered_json's operator[], so an existing member keeps its position and a new one is
 * appended. The free function renumbers an anchor's map of states after a volume leaves.
 */
#include "ui/flight_planner/volume_state_record.h"

#include <stdexcept>
#include <string>

#include "ui/flight_planner/json_numbers.h"

namespace kestrel {
namespace {

using Json = nlohmann::ordered_json;

}  // namespace

VolumeStateRecord::VolumeStateRecord() : _json(Json::object()) {}

VolumeStateRecord::VolumeStateRecord(Json json) : _json(std::move(json)) {
  // The check runs after the move, so a rejected value goes with the exception.
  if (!_json.is_object()) throw std::invalid_argument("a volume state must be a JSON object");
}

bool VolumeStateRecord::has(std::string_view key) const { return _json.contains(key); }

std::optional<bool> VolumeStateRecord::get_bool(std::string_view key) const {
  const auto it = _json.find(key);
  // A member of another type, such as the string "true", reads as nullopt rather than raising an
  // error.
  if (it == _json.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::optional<double> VolumeStateRecord::get_number(std::string_view key) const {
  const auto it = _json.find(key);
  if (it == _json.end() || !it->is_number()) return std::nullopt;
  // get<double> also converts integer members, so 5 reads as 5.0.
  return it->get<double>();
}

std::optional<Vec3> VolumeStateRecord::get_vec3(std::string_view key) const {
  const auto it = _json.find(key);
  if (it == _json.end()) return std::nullopt;
  // Only absence is handled here; a present member goes to json_numbers<3>, whose rules decide how
  // a short or non-numeric value is treated.
  return json_numbers<3>(*it);
}

std::optional<Bounds6> VolumeStateRecord::get_bounds(std::string_view key) const {
  const auto it = _json.find(key);
  if (it == _json.end()) return std::nullopt;
  return json_numbers<6>(*it);
}

// The key becomes a std::string so that operator[] can create the member when it is missing.
void VolumeStateRecord::set_bool(std::string_view key, bool value) { _json[std::string(key)] = value; }
void VolumeStateRecord::set_number(std::string_view key, double value) { _json[std::string(key)] = value; }
void VolumeStateRecord::set_vec3(std::string_view key, const Vec3& value) { _json[std::string(key)] = value; }
void VolumeStateRecord::set_bounds(std::string_view key, const Bounds6& value) { _json[std::string(key)] = value; }

// Example: states {0:A, 2:B, 3:C} with removed_index 2 give {0:A, 2:C}; the removed index matches
// neither branch and is dropped.
VolumeStates volume_states_after_removal(const VolumeStates& states, int removed_index) {
  VolumeStates moved;
  for (const auto& [index, state] : states) {
    // Keys come out in increasing order and both branches keep that order, so each hint at end()
    // is exact.
    if (index < removed_index) moved.emplace_hint(moved.end(), index, state);
    if (index > removed_index) moved.emplace_hint(moved.end(), index - 1, state);
  }
  return moved;
}

}  // namespace kestrel
