/*
 * Defines each preset's key-frame table and the lookup by key, which scans the tables in table
 * order.
 */
#include "ui/flight_planner/preset_tables.h"

namespace kestrel {
namespace {

constexpr std::array<PresetKeyframe, 5> SPIN{{{0, 0}, {90, 0}, {180, 0}, {270, 0}, {360, 0}}};
constexpr std::array<PresetKeyframe, 5> ROCK_LR{{{0, 0}, {35, 0}, {0, 0}, {-35, 0}, {0, 0}}};
constexpr std::array<PresetKeyframe, 5> ROCK_UD{{{0, 0}, {0, 28}, {0, 0}, {0, -28}, {0, 0}}};
constexpr std::array<PresetKeyframe, 9> TOUR{
    {{0, 0}, {35, 0}, {0, 0}, {-35, 0}, {0, 0}, {0, 28}, {0, 0}, {0, -28}, {0, 0}}};
constexpr std::array<PresetKeyframe, 5> VSPIN{{{0, 0}, {0, 90}, {0, 180}, {0, 270}, {0, 360}}};

}  // namespace

// Each span points into a namespace-scope constexpr array, so every span stays valid for the whole
// program.
const std::array<MoviePresetKeyframes, 5> MOVIE_PRESET_KEYFRAMES{{
    {"spin", SPIN},
    {"rock_lr", ROCK_LR},
    {"rock_ud", ROCK_UD},
    {"tour", TOUR},
    {"vspin", VSPIN},
}};

std::optional<std::span<const PresetKeyframe>> preset_keyframes(std::string_view key) {
  for (const MoviePresetKeyframes& entry : MOVIE_PRESET_KEYFRAMES) {
    // The first matching key wins; "tour", for example, yields its 9 frames.
    if (entry.key == key) return entry.keyframes;
  }
  return std::nullopt;
}

}  // namespace kestrel
