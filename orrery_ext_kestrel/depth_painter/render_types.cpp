/*
 * Maps the render, blend and light enums to and from their text values through fixed tables
 * indexed by enumerator value, and finds a light preset by mode. to_value returns an empty view
 * for an out-of-range enumerator, and from_value throws std::invalid_argument for unknown text.
 * Matching is exact and case-sensitive.
 */
#include "depth_painter/render_types.h"

#include <string>

namespace kestrel {
namespace {

// Position i in each table is the text of enumerator value i, so the order here must follow the
// enum's numeric order.
constexpr std::array<std::string_view, 15> LIGHT_VALUES{
    "flat",        "phong",      "ct_bone", "ct_soft_tissue", "ct_lung", "ct_abdomen", "mr_t1", "mr_t2",
    "angiography", "ultrasound", "pet",     "scattering",     "retina",  "bone",       "vessel"};
constexpr std::array<std::string_view, 7> BLEND_VALUES{"composite", "mip",    "minip", "average",
                                                       "additive",  "opaque", "alpha"};
constexpr std::array<std::string_view, 7> RENDER_VALUES{"volume", "surface", "opaque_surface", "opaque_mesh",
                                                        "mesh",   "binary",  "slice"};

template <class E, std::size_t N>
std::string_view value_of(E mode, const std::array<std::string_view, N>& values) noexcept {
  const auto index = static_cast<std::size_t>(mode);
  // An enumerator cast to an out-of-range value, such as 20 against 15 light names, gives an empty
  // view instead of reading past the table.
  return index < N ? values[index] : std::string_view{};
}

template <class E, std::size_t N>
E lookup(std::string_view text, const std::array<std::string_view, N>& values, const char* type_name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (values[i] == text) return static_cast<E>(i);
  }
  // For example, "Phong" throws "'Phong' is not a valid LightMode", because only the lowercase
  // "phong" matches.
  throw std::invalid_argument("'" + std::string(text) + "' is not a valid " + type_name);
}

}  // namespace

const LightPreset& light_preset(LightMode mode) noexcept {
  for (const LightPreset& row : LIGHT_PRESETS) {
    if (row.mode == mode) return row;
  }
  // A mode with no row falls back to the table's second row.
  return LIGHT_PRESETS[1];  // PHONG
}

std::string_view to_value(RenderMode mode) noexcept { return value_of(mode, RENDER_VALUES); }
std::string_view to_value(BlendMode mode) noexcept { return value_of(mode, BLEND_VALUES); }
std::string_view to_value(LightMode mode) noexcept { return value_of(mode, LIGHT_VALUES); }

template <>
RenderMode from_value<RenderMode>(std::string_view text) {
  return lookup<RenderMode>(text, RENDER_VALUES, "RenderMode");
}
template <>
BlendMode from_value<BlendMode>(std::string_view text) {
  return lookup<BlendMode>(text, BLEND_VALUES, "BlendMode");
}
template <>
LightMode from_value<LightMode>(std::string_view text) {
  return lookup<LightMode>(text, LIGHT_VALUES, "LightMode");
}

}  // namespace kestrel
