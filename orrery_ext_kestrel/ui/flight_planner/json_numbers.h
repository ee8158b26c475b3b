#pragma once
// Reading fixed-length number vectors out of the JSON the key-frame records keep.

#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>

namespace kestrel {

// The first N elements of a JSON array as doubles; nullopt when the value is no array, is
// shorter than N, or holds something other than a number among them.
template <std::size_t N>
std::optional<std::array<double, N>> json_numbers(const nlohmann::ordered_json& value) {
  if (!value.is_array() || value.size() < N) return std::nullopt;
  std::array<double, N> result{};
  for (std::size_t i = 0; i < N; ++i) {
    if (!value[i].is_number()) return std::nullopt;
    result[i] = value[i].get<double>();
  }
  return result;
}

}  // namespace kestrel
