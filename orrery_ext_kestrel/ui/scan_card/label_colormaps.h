#pragma once
// Label colour maps: the default colours of integer labels, the stepped lookup array of a label
// colour list, and the colour map that shows one flat band per label on a colour bar.
// A label colour list holds one (red, green, blue) triple in 0..1 per label; entry i is the
// colour of label value i.

#include <array>
#include <vector>

#include "orrery/graphics/colormap.h"
#include "ui/scan_card/colormap_choice.h"

namespace kestrel {

// Colours of labels 0 to 20.
extern const std::array<LabelColor, 21> DEFAULT_LABEL_PALETTE;

// max(1, num_labels) colours: the palette first, then, for label i, the hue i times the golden
// ratio fraction (modulo 1) at saturation 0.85 and value 0.95, so neighbours stay distinct.
std::vector<LabelColor> default_label_colors(int num_labels);

// `n_entries` rows, entry k the colour of label floor(k * n / n_entries): equal blocks, no
// blending. No colours give black rows, one colour fills every row. Components are clipped into
// 0..1 (NaN reads as 0). Throws std::invalid_argument for a negative `n_entries`.
std::vector<LabelColor> build_label_color_array(const std::vector<LabelColor>& label_colors, int n_entries = 256);

// One flat band of width 1/n per label, label 0 first; the next label's colour starts within
// 1e-6 of a band's end and the last band ends at 1.0. 8-bit stops truncate (0.549 gives 139).
// No colours give an all-black map.
orrery::ColorMap build_discrete_colorbar_colormap(const std::vector<LabelColor>& label_colors);

}  // namespace kestrel
