#pragma once
// Constants of the key-frame editor and the preset-movie tables shared by the whole system.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kestrel {

// Preview timer interval; the frame list is built for round(1000 / interval) frames a second.
inline constexpr int PREVIEW_INTERVAL_MS = 33;
// A camera path of more frames than a day of movie at 30 frames a second is refused, so that a
// file's numbers alone cannot make the preview hold gigabytes or a movie record for days. The
// timing controls make at most 19,800 frames per anchor (a 600 s transition and a 60 s hold):
// a path of well over a hundred such anchors still plays.
inline constexpr std::int64_t MAX_PATH_FRAMES = std::int64_t{24} * 60 * 60 * 30;

// Tolerances of the camera maths.
inline constexpr double NORM_EPSILON = 1e-12;
inline constexpr double MIN_ROTATION_AXIS = 1e-9;
inline constexpr double SLERP_DOT_THRESHOLD = 0.9995;

// Timing given to every anchor of a preset group.
inline constexpr double PRESET_ANCHOR_DWELL = 0.0;
inline constexpr double PRESET_ANCHOR_DURATION = 1.5;

struct MoviePresetChoice {
  std::string_view key;
  std::string_view label;  // UTF-8
};

// Entries of the "Insert Preset Movie" menu, in menu order.
inline constexpr std::array<MoviePresetChoice, 5> MOVIE_PRESET_CHOICES{{
    {"spin", "Spin (360\u00b0 horizontal)"},
    {"rock_lr", "Rock Left\u2013Right"},
    {"rock_ud", "Tilt Up\u2013Down"},
    {"tour", "Up\u2013Down\u2013Left\u2013Right Tour"},
    {"vspin", "Vertical Spin (360\u00b0)"},
}};

// One key frame of a preset: whole degrees from the base camera (not from the previous frame).
struct PresetKeyframe {
  int azimuth = 0;
  int elevation = 0;
  bool operator==(const PresetKeyframe&) const = default;
};

struct MoviePresetKeyframes {
  std::string_view key;
  std::span<const PresetKeyframe> keyframes;
};

// The key frames of every preset, keys in the order spin, rock_lr, rock_ud, tour, vspin.
extern const std::array<MoviePresetKeyframes, 5> MOVIE_PRESET_KEYFRAMES;

// The key frames of one preset; nullopt for a key that is not in the table.
std::optional<std::span<const PresetKeyframe>> preset_keyframes(std::string_view key);

}  // namespace kestrel
