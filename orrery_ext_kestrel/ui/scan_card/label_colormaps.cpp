#include "ui/scan_card/label_colormaps.h"

#include <QColor>
#include <QString>
#include <algorithm>
#include <cmath>

namespace kestrel {

const std::array<LabelColor, 21> DEFAULT_LABEL_PALETTE{{
    {0, 0, 0},
    {1, 0, 0},
    {0, 0, 1},
    {1, 1, 0},
    {0, 1, 0},
    {1, 0, 1},
    {0, 1, 1},
    {1, 0.549, 0},
    {0.58, 0, 0.827},
    {0.5, 1, 0},
    {1, 0.412, 0.706},
    {0, 0.502, 0.502},
    {0.647, 0.165, 0.165},
    {0.529, 0.808, 0.922},
    {0.502, 0.502, 0},
    {0.737, 0.561, 0.561},
    {0, 0, 0.502},
    {0.502, 0, 0.502},
    {1, 0.843, 0},
    {0, 0.502, 0},
    {0, 0.502, 1},
}};

std::vector<LabelColor> default_label_colors(int num_labels) {
  const int count = std::max(1, num_labels);
  std::vector<LabelColor> colors;
  colors.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    if (i < static_cast<int>(DEFAULT_LABEL_PALETTE.size())) {
      colors.push_back(DEFAULT_LABEL_PALETTE[static_cast<std::size_t>(i)]);
      continue;
    }
    const double hue = std::fmod(i * 0.61803398875, 1.0);
    const QColor color = QColor::fromHsvF(float(hue), 0.85f, 0.95f);
    colors.push_back({color.redF(), color.greenF(), color.blueF()});
  }
  return colors;
}

orrery::ColorMap build_discrete_colorbar_colormap(const std::vector<LabelColor>& label_colors) {
  const QString name = QStringLiteral("labels");
  if (label_colors.empty()) {
    return orrery::ColorMap::from_colors(name, {0.0, 1.0}, {QColor(0, 0, 0), QColor(0, 0, 0)});
  }
  const auto to_byte = [](double component) {
    const double clipped = std::isnan(component) ? 0.0 : std::clamp(component, 0.0, 1.0);
    return static_cast<int>(std::nearbyint(clipped * 255.0));
  };
  const std::size_t n = label_colors.size();
  std::vector<double> positions;
  std::vector<QColor> colors;
  for (std::size_t i = 0; i < n; ++i) {
    const QColor color(to_byte(label_colors[i][0]), to_byte(label_colors[i][1]), to_byte(label_colors[i][2]), 255);
    positions.push_back(double(i) / double(n));
    positions.push_back(i + 1 == n ? 1.0 : double(i + 1) / double(n) - 0.000001);
    colors.push_back(color);
    colors.push_back(color);
  }
  return orrery::ColorMap::from_colors(name, positions, colors);
}

}  // namespace kestrel
