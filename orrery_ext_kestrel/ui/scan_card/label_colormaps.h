#pragma once
// Label colour maps: the default colours of integer labels and the stepped colour map that shows
// them on a colour bar.
// STAND-IN: only what the card needs; the full label colour-map editor replaces this file.

#include <array>
#include <vector>

#include "orrery/graphics/colormap.h"
#include "ui/scan_card/colormap_choice.h"

namespace kestrel {

inline constexpr int MAX_LABELS = 255;

// Colours of labels 0 to 20.
extern const std::array<LabelColor, 21> DEFAULT_LABEL_PALETTE;

// max(1, num_labels) colours: the palette first, then golden-ratio hues (saturation 0.85,
// value 0.95).
std::vector<LabelColor> default_label_colors(int num_labels);

// One sharp-edged, equal band per label, label 0 at the start; components clipped into 0..1
// (NaN reads as 0). No colours give an all-black map.
orrery::ColorMap build_discrete_colorbar_colormap(const std::vector<LabelColor>& label_colors);

}  // namespace kestrel
