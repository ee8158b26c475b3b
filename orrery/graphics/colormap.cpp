/*
 * Validates colour stops once, at construction, and clips them into 0..1. After that, map can read
 * any t with a binary search over the positions and a linear blend of the two neighbouring stops,
 * rounded to 8-bit colour.
 */
#include "orrery/graphics/colormap.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace orrery {
namespace {

double clip01(double value) { return std::clamp(value, 0.0, 1.0); }

// Clips before scaling, so a blend that strays outside 0..1 still yields a byte in 0..255.
int to_byte(double value) { return static_cast<int>(std::nearbyint(clip01(value) * 255.0)); }

}  // namespace

ColorMap::ColorMap() : ColorMap(QStringLiteral("gray"), {0.0, 1.0}, {Rgba{0, 0, 0, 1}, Rgba{1, 1, 1, 1}}) {}

ColorMap::ColorMap(QString name, std::vector<double> positions, std::vector<Rgba> colors)
    : name_(std::move(name)), positions_(std::move(positions)), colors_(std::move(colors)) {
  if (positions_.empty() || positions_.size() != colors_.size()) {
    throw std::invalid_argument("A colour map needs as many positions as colours, at least one");
  }
  for (std::size_t i = 0; i < positions_.size(); ++i) {
    if (!std::isfinite(positions_[i])) throw std::invalid_argument("Colour-map positions must be finite");
    // Clipping comes before the order check, so {0.8, 2.0, 1.5} becomes {0.8, 1, 1} and passes,
    // while {0.5, 0.2} throws.
    positions_[i] = clip01(positions_[i]);
    if (i > 0 && positions_[i] < positions_[i - 1]) {
      throw std::invalid_argument("Colour-map positions must not decrease");
    }
    for (double& component : colors_[i]) {
      if (!std::isfinite(component)) throw std::invalid_argument("Colour-map colours must be finite");
      component = clip01(component);
    }
  }
}

ColorMap ColorMap::from_colors(const QString& name, const std::vector<double>& positions,
                               const std::vector<QColor>& colors) {
  std::vector<Rgba> rows;
  rows.reserve(colors.size());
  for (const QColor& color : colors) rows.push_back({color.redF(), color.greenF(), color.blueF(), color.alphaF()});
  return ColorMap(name, positions, std::move(rows));
}

QColor ColorMap::map(double t) const {
  t = std::isnan(t) ? 0.0 : clip01(t);
  // upper_bound finds the first stop strictly above t. With repeated positions this picks the
  // later stop, so a repeated position makes a hard step in colour.
  const auto upper = std::upper_bound(positions_.begin(), positions_.end(), t);
  std::size_t hi = static_cast<std::size_t>(upper - positions_.begin());
  Rgba rgba;
  // hi == 0 only when the first stop lies above t; no stop above t means t is at or past the last
  // stop, which is where t = 1 always lands.
  if (hi == 0) {
    rgba = colors_.front();
  } else if (hi == positions_.size()) {
    rgba = colors_.back();
  } else {
    const std::size_t lo = hi - 1;
    const double span = positions_[hi] - positions_[lo];
    // With the stops 0, 0.375, 0.75, 1 and t = 0.5: lo = 1 and f = 0.125 / 0.375 = 1/3. Blending
    // from red to yellow, green is therefore 1/3, which gives a byte of 85.
    const double f = span > 0 ? (t - positions_[lo]) / span : 0.0;
    for (std::size_t c = 0; c < 4; ++c) rgba[c] = colors_[lo][c] + f * (colors_[hi][c] - colors_[lo][c]);
  }
  return QColor(to_byte(rgba[0]), to_byte(rgba[1]), to_byte(rgba[2]), to_byte(rgba[3]));
}

}  // namespace orrery
