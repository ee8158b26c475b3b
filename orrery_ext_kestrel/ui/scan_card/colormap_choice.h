#pragma once
// The colour-map record a card reports: "continuous" or "label", and the colours as rows of
// red, green and blue in 0..1 (at least one row).

#include <QMetaType>
#include <QString>
#include <array>
#include <vector>

namespace kestrel {

using LabelColor = std::array<double, 3>;

struct ColormapChoice {
  QString mode = QStringLiteral("continuous");
  std::vector<LabelColor> colors;

  bool operator==(const ColormapChoice&) const = default;
};

}  // namespace kestrel

Q_DECLARE_METATYPE(kestrel::ColormapChoice)
