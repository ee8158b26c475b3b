#pragma once
// The thresholds a newly added volume starts with, from its data range and its initial surface
// level: whole numbers (ties to even), the level clamped into the range and kept above its
// lower end.

#include <utility>

namespace kestrel {

struct StartingThresholds {
  int iso = 0;   // the card's slider, the painter's lower threshold and isosurface level
  int high = 0;  // the painter's upper threshold
  bool operator==(const StartingThresholds&) const = default;
};

// Throws std::out_of_range when a value is not finite or does not fit an int.
StartingThresholds starting_thresholds(std::pair<double, double> data_range, double surface_level);

}  // namespace kestrel
