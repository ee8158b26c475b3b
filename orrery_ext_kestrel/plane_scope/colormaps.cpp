// Colour maps by name, by colour table, or ready made.

#include <QColor>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "orrery/graphics/colormap_sources.h"
#include "orrery/graphics/image_item.h"
#include "plane_scope/plane_scope.h"
#include "plane_scope/plane_scope_logging.h"

namespace kestrel {

namespace {

// A component in 0..1 to 8 bits by dropping the fraction; outside values are clipped and NaN
// reads as 0.
int to_byte(double component) {
  // Example: 0.5 scales to 127.5 and truncates to 127; 1.0 gives 255.
  const double scaled = component * 255.0;
  // Written as a negated comparison so that NaN, for which every comparison is false, falls into
  // the 0 case along with zero and negatives.
  if (!(scaled > 0.0)) return 0;
  if (scaled >= 255.0) return 255;
  return static_cast<int>(scaled);
}

orrery::ColorMap from_table(const orrery::NdArray& table) {
  const orrery::Shape& shape = table.shape();
  // The shape is checked before any element is read, so a one-dimensional or empty table throws
  // with its shape in the message.
  if (table.ndim() != 2 || shape[0] == 0 || (shape[1] != 3 && shape[1] != 4))
    throw std::invalid_argument("A colour table needs rows of 3 or 4 components, not the shape " +
                                orrery::shape_text(shape));
  const std::size_t rows = shape[0], columns = shape[1];
  std::vector<double> positions;
  std::vector<QColor> colors;
  for (std::size_t row = 0; row < rows; ++row) {
    // Rows are spread evenly over 0..1; for example, three rows sit at 0, 0.5 and 1. A single row
    // sits at 0, which avoids dividing by zero.
    positions.push_back(rows == 1 ? 0.0 : static_cast<double>(row) / static_cast<double>(rows - 1));
    // Elements are read by flat row-major index, row times the column count plus the column.
    const auto component = [&](std::size_t column) { return to_byte(table.value_at(row * columns + column)); };
    colors.emplace_back(component(0), component(1), component(2), columns == 4 ? component(3) : 255);
  }
  return orrery::ColorMap::from_colors(QStringLiteral("table"), positions, colors);
}

orrery::ColorMap named(const std::optional<QString>& name) {
  const QString text = name.value_or(QString());
  try {
    // The matplotlib source is tried first, then colorcet, then the default lookup. Only the last
    // lookup can throw to the caller; a missing name searches for an empty string.
    return orrery::lookup_colormap(text, QStringLiteral("matplotlib"));
  } catch (const std::exception&) {
  }
  try {
    return orrery::lookup_colormap(text, QStringLiteral("colorcet"));
  } catch (const std::exception&) {
  }
  return orrery::lookup_colormap(text);
}

}  // namespace

void PlaneScope::set_colormap(const std::optional<QString>& colormap_name, const ColormapArgument& colormap) {
  try {
    _apply_colormap(colormap_name, colormap);
  } catch (const std::exception& failure) {
    // Any std::exception from building or finding the map is logged here. Since each path throws
    // before calling image_item, the previous map stays on the image.
    qCWarning(lc_plane_scope).noquote() << QStringLiteral("Could not set colormap ") +
                                               colormap_name.value_or(QStringLiteral("None")) + QStringLiteral(": ") +
                                               QString::fromUtf8(failure.what());
  }
}

void PlaneScope::_apply_colormap(const std::optional<QString>& colormap_name, const ColormapArgument& colormap) {
  // A given name always wins over the colormap argument. The table or ready map is used only when
  // no name is given; otherwise the name is looked up.
  if (!colormap_name) {
    if (const auto* table = std::get_if<orrery::NdArray>(&colormap)) {
      image_item->set_colormap(from_table(*table));
      return;
    }
    if (const auto* ready = std::get_if<orrery::ColorMap>(&colormap)) {
      image_item->set_colormap(*ready);
      return;
    }
  }
  image_item->set_colormap(named(colormap_name));
}

}  // namespace kestrel
