/*
 * Supplies the colour data for label maps: default_label_colors takes the fixed palette first and
 * then golden-ratio hues. Both builders pass every colour through clipped, so out-of-range or NaN
 * components never reach a lookup row or a colour bar stop.
 */
#include "ui/scan_card/label_colormaps.h"

#include <QColor>
#include <QString>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kestrel {

namespace {

constexpr double GOLDEN_RATIO_FRACTION = 0.61803398875;

// NaN is tested first because std::clamp returns a NaN unchanged.
double clip_unit(double component) { return std::isnan(component) ? 0.0 : std::clamp(component, 0.0, 1.0); }

LabelColor clipped(const LabelColor& color) { return {clip_unit(color[0]), clip_unit(color[1]), clip_unit(color[2])}; }

}  // namespace

const std::array<LabelColor, 21> DEFAULT_LABEL_PALETTE{{
    {0.0, 0.0, 0.0},       {1.0, 0.0, 0.0},     {0.0, 0.0, 1.0},       {1.0, 1.0, 0.0},       {0.0, 1.0, 0.0},
    {1.0, 0.0, 1.0},       {0.0, 1.0, 1.0},     {1.0, 0.549, 0.0},     {0.58, 0.0, 0.827},    {0.5, 1.0, 0.0},
    {1.0, 0.412, 0.706},   {0.0, 0.502, 0.502}, {0.647, 0.165, 0.165}, {0.529, 0.808, 0.922}, {0.502, 0.502, 0.0},
    {0.737, 0.561, 0.561}, {0.0, 0.0, 0.502},   {0.502, 0.0, 0.502},   {1.0, 0.843, 0.0},     {0.0, 0.502, 0.0},
    {0.0, 0.502, 1.0},
}};

std::vector<LabelColor> default_label_colors(int num_labels) {
  // A count of zero or less still yields one colour, label 0's palette entry.
  const int count = std::max(1, num_labels);
  std::vector<LabelColor> colors;
  colors.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    if (i < static_cast<int>(DEFAULT_LABEL_PALETTE.size())) {
      colors.push_back(DEFAULT_LABEL_PALETTE[static_cast<std::size_t>(i)]);
      continue;
    }
    // For label 21, 21 x 0.61803398875 = 12.9787..., so the hue is 0.9787; for label 22 the
    // product is 13.5967..., so the hue is 0.5967.
    const double hue = std::fmod(i * GOLDEN_RATIO_FRACTION, 1.0);
    const QColor color = QColor::fromHsvF(static_cast<float>(hue), 0.85f, 0.95f);
    colors.push_back({color.redF(), color.greenF(), color.blueF()});
  }
  return colors;
}

std::vector<LabelColor> build_label_color_array(const std::vector<LabelColor>& label_colors, int n_entries) {
  if (n_entries < 0) throw std::invalid_argument("n_entries must not be negative, got " + std::to_string(n_entries));
  const auto entries = static_cast<std::size_t>(n_entries);
  const std::size_t n = label_colors.size();
  if (n == 0) return std::vector<LabelColor>(entries, LabelColor{0.0, 0.0, 0.0});
  std::vector<LabelColor> rows;
  rows.reserve(entries);
  // With n = 3 and 256 entries, rows 0 to 85 take label 0, rows 86 to 170 label 1, and rows 171 to
  // 255 label 2. Zero entries skip the loop, so the division never sees a zero divisor.
  for (std::size_t k = 0; k < entries; ++k) {
    // k * n / entries, floored; the same for every entry of one label's block.
    const std::size_t label = std::min(k * n / entries, n - 1);
    rows.push_back(clipped(label_colors[label]));
  }
  return rows;
}

orrery::ColorMap build_discrete_colorbar_colormap(const std::vector<LabelColor>& label_colors) {
  const QString name = QStringLiteral("labels");
  if (label_colors.empty()) return orrery::ColorMap::from_colors(name, {0.0, 1.0}, {QColor(0, 0, 0), QColor(0, 0, 0)});
  const auto to_byte = [](double component) { return static_cast<int>(std::trunc(component * 255.0)); };
  const std::size_t n = label_colors.size();
  std::vector<double> positions;
  std::vector<QColor> colors;
  for (std::size_t i = 0; i < n; ++i) {
    const LabelColor c = clipped(label_colors[i]);
    const QColor stop(to_byte(c[0]), to_byte(c[1]), to_byte(c[2]), 255);
    const double lo = static_cast<double>(i) / static_cast<double>(n);
    const double hi = static_cast<double>(i + 1) / static_cast<double>(n);
    positions.push_back(lo);
    colors.push_back(stop);
    // For n = 4, label 0 spans 0 to 0.249999 and label 1 starts at 0.25. Taking the max with lo
    // keeps the positions non-decreasing.
    positions.push_back(i + 1 == n ? hi : std::max(lo, hi - 1e-6));
    colors.push_back(stop);
  }
  return orrery::ColorMap::from_colors(name, positions, colors);
}

}  // namespace kestrel
