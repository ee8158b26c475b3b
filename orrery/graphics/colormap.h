#pragma once
// A colour map: colour stops (red, green, blue, alpha in 0..1) at positions in 0..1, read
// piecewise linearly between the stops.

#include <QColor>
#include <QMetaType>
#include <QString>
#include <array>
#include <vector>

namespace orrery {

class ColorMap {
 public:
  using Rgba = std::array<double, 4>;

  // A black-to-white ramp named "gray".
  ColorMap();
  // Throws std::invalid_argument when the lists differ in length, are empty, or hold a value
  // that is not finite. Positions are clipped into 0..1 and must not decrease; colour
  // components are clipped into 0..1.
  ColorMap(QString name, std::vector<double> positions, std::vector<Rgba> colors);
  // Stops given as 8-bit colours.
  static ColorMap from_colors(const QString& name, const std::vector<double>& positions,
                              const std::vector<QColor>& colors);

  const QString& name() const { return name_; }
  const std::vector<double>& positions() const { return positions_; }
  const std::vector<Rgba>& stop_colors() const { return colors_; }
  // The colour at t in 0..1 (clipped; NaN reads as 0).
  QColor map(double t) const;

  bool operator==(const ColorMap&) const = default;

 private:
  QString name_;
  std::vector<double> positions_;
  std::vector<Rgba> colors_;
};

}  // namespace orrery

Q_DECLARE_METATYPE(orrery::ColorMap)
