/*
 * Narrows a colour-map lookup to one source's fixed list of names, then fetches the map from the
 * catalogue.
 */
#include "orrery/graphics/colormap_sources.h"

#include <QStringList>
#include <stdexcept>

#include "orrery/graphics/colormap_catalogue.h"

namespace orrery {

namespace {

QStringList names_of(const QString& source) {
  if (source == QLatin1String("matplotlib"))
    return {QStringLiteral("gray"),  QStringLiteral("viridis"), QStringLiteral("inferno"),
            QStringLiteral("magma"), QStringLiteral("plasma"),  QStringLiteral("hot")};
  if (source == QLatin1String("colorcet")) return {QStringLiteral("CET-L1")};
  // Any other source throws, even when the name exists in the catalogue.
  throw std::invalid_argument("Unknown colour-map source '" + source.toStdString() + "'");
}

}  // namespace

ColorMap lookup_colormap(const QString& name, const std::optional<QString>& source) {
  // An unknown source throws invalid_argument before the name is checked. With no source, an
  // unknown name reaches get_colormap, which throws out_of_range.
  if (source && !names_of(*source).contains(name))
    throw std::out_of_range("Colour map '" + name.toStdString() + "' not found in source '" + source->toStdString() +
                            "'");
  return get_colormap(name);
}

}  // namespace orrery
