#pragma once
// Colour maps of a painter: the accepted colour forms turned into a table of rows, and the fill
// of an RGB colour transfer function as a continuous map, a label map or the grey ramp.

#include <variant>
#include <vector>

#include "orrery/core/nd_array.h"

class vtkColorTransferFunction;

namespace kestrel {

using ColorRows = std::vector<std::vector<double>>;
// An array (one-dimensional: one colour; two-dimensional: a table), a table of rows, or one colour.
using ColorInput = std::variant<orrery::NdArray, ColorRows, std::vector<double>>;

inline constexpr const char* COLORMAP_MODE_LABEL = "label";

// A table of equal rows with every value clipped into [0, 1]; a single colour becomes the two-row
// ramp from black to its first three values. Throws std::invalid_argument for a single colour of
// fewer than three values, rows of unequal length, an array of neither one nor two dimensions,
// and a NaN anywhere (it has no colour; infinities clip to 0 or 1).
ColorRows normalize_colors(const ColorInput& colors);

// What each map needs of a table; checked before anything changes. Throw std::invalid_argument.
void check_continuous_table(const ColorRows& rows);  // at least one row, rows of exactly three values
void check_label_table(const ColorRows& rows);       // any number of rows of at least three values

// Rows spread evenly from lo (row 0) to hi (the last row); a single row colours the whole range.
void fill_continuous_colormap(vtkColorTransferFunction* ctf, const ColorRows& rows, double lo, double hi);
// Row i colours display value i up to i + 0.999; the last row continues upwards. No rows: black.
void fill_label_colormap(vtkColorTransferFunction* ctf, const ColorRows& rows);
// Black at lo, white at hi.
void fill_grey_ramp(vtkColorTransferFunction* ctf, double lo, double hi);

}  // namespace kestrel
