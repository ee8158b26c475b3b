/*
 * Turns the accepted colour forms into a table of equal-length rows with every component clamped
 * into [0, 1], and writes such tables into an RGB colour transfer function. normalize_colors
 * dispatches on the variant: arrays go through from_array, tables through clip_rows, and a single
 * colour through ramp_to. Each fill function runs its table check before RemoveAllPoints, so a
 * rejected table leaves the function's existing points untouched. Each fill ends with Modified so
 * that consumers of the function pick up the new points.
 */
#include "depth_painter/colormap.h"

#include <vtkColorTransferFunction.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace kestrel {

namespace {

double clip_component(double value) {
  // A NaN would survive clipping and reach the slice lookup table's 8-bit conversion.
  if (std::isnan(value)) throw std::invalid_argument("Colour values must be numbers, got NaN");
  // Infinities clamp to an end, for example +inf gives 1.0; 1.7 also gives 1.0.
  return std::clamp(value, 0.0, 1.0);
}

ColorRows ramp_to(const std::vector<double>& colour) {
  if (colour.size() < 3)
    throw std::invalid_argument("A single colour needs three values (red, green, blue), got " +
                                std::to_string(colour.size()));
  // Only the first three values are used, and black is row 0: {0.5, 2, 0.1, 9} gives {0, 0, 0} and
  // {0.5, 1, 0.1}.
  return {{0.0, 0.0, 0.0}, {clip_component(colour[0]), clip_component(colour[1]), clip_component(colour[2])}};
}

ColorRows clip_rows(ColorRows rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Every row is measured against row 0, so row 0 passes trivially; an empty table skips the
    // loop and comes back empty. Length is not checked here, which is left to the check functions.
    if (rows[i].size() != rows.front().size())
      throw std::invalid_argument("Colour table rows differ in length: row " + std::to_string(i) + " has " +
                                  std::to_string(rows[i].size()) + " values, row 0 has " +
                                  std::to_string(rows.front().size()));
    for (double& v : rows[i]) v = clip_component(v);
  }
  return rows;
}

ColorRows from_array(const orrery::NdArray& array) {
  // A one-dimensional array is a single colour, not a table of one row.
  if (array.ndim() == 1) return ramp_to(array.to_doubles());
  if (array.ndim() != 2)
    throw std::invalid_argument("Colours must be one colour or a table of rows, got an array of shape " +
                                orrery::shape_text(array.shape()));
  const std::vector<double> flat = array.to_doubles();
  const std::size_t columns = array.dim(1);
  ColorRows rows(array.dim(0));
  // Row i takes flat values i*columns up to (i+1)*columns: a 3x4 array gives row 1 from values
  // 4..7.
  for (std::size_t i = 0; i < rows.size(); ++i)
    rows[i].assign(flat.begin() + static_cast<std::ptrdiff_t>(i * columns),
                   flat.begin() + static_cast<std::ptrdiff_t>((i + 1) * columns));
  return clip_rows(std::move(rows));
}

void add_point(vtkColorTransferFunction* ctf, double x, const std::vector<double>& row) {
  // The row must hold at least three values; any further values are ignored.
  ctf->AddRGBPoint(x, row[0], row[1], row[2]);
}

}  // namespace

ColorRows normalize_colors(const ColorInput& colors) {
  if (const auto* array = std::get_if<orrery::NdArray>(&colors)) return from_array(*array);
  if (const auto* rows = std::get_if<ColorRows>(&colors)) return clip_rows(*rows);
  return ramp_to(std::get<std::vector<double>>(colors));
}

void check_continuous_table(const ColorRows& rows) {
  if (rows.empty()) throw std::invalid_argument("A continuous colour map needs at least one colour");
  if (rows.front().size() != 3)
    throw std::invalid_argument("A continuous colour map needs rows of three values (red, green, blue), got " +
                                std::to_string(rows.front().size()));
}

void check_label_table(const ColorRows& rows) {
  for (const auto& row : rows)
    if (row.size() < 3)
      throw std::invalid_argument("A label colour map needs rows of at least three values (red, green, blue), got " +
                                  std::to_string(row.size()));
}

void fill_continuous_colormap(vtkColorTransferFunction* ctf, const ColorRows& rows, double lo, double hi) {
  check_continuous_table(rows);
  ctf->RemoveAllPoints();
  const std::size_t n = rows.size();
  // A single row would divide by n - 1 = 0, so it is pinned at both ends instead and colours the
  // whole range flat.
  if (n == 1) {
    add_point(ctf, lo, rows[0]);
    add_point(ctf, hi, rows[0]);
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      // With n = 3, lo = 0 and hi = 10, t is 0, 0.5 and 1, placing rows at 0, 5 and 10.
      const double t = static_cast<double>(i) / static_cast<double>(n - 1);
      add_point(ctf, lo + t * (hi - lo), rows[i]);
    }
  }
  ctf->Modified();
}

void fill_label_colormap(vtkColorTransferFunction* ctf, const ColorRows& rows) {
  check_label_table(rows);
  ctf->RemoveAllPoints();
  if (rows.empty()) {
    // A single black point keeps the function from being left with no points.
    ctf->AddRGBPoint(0.0, 0.0, 0.0, 0.0);
    ctf->Modified();
    return;
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double x = static_cast<double>(i);
    add_point(ctf, x, rows[i]);
    // Row i is flat from i to i + 0.999; only the thin gap up to i + 1 blends into the next row.
    add_point(ctf, x + 0.999, rows[i]);
  }
  // Values past the last band keep the last colour up to 100 above its index: with one row, this
  // point is at 100.
  add_point(ctf, static_cast<double>(rows.size() - 1) + 100.0, rows.back());
  ctf->Modified();
}

void fill_grey_ramp(vtkColorTransferFunction* ctf, double lo, double hi) {
  ctf->RemoveAllPoints();
  ctf->AddRGBPoint(lo, 0.0, 0.0, 0.0);
  ctf->AddRGBPoint(hi, 1.0, 1.0, 1.0);
  ctf->Modified();
}

}  // namespace kestrel
