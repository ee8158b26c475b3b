#pragma once
// The named continuous colour maps that menus offer, grouped in collections.

#include <QString>
#include <QStringList>
#include <vector>

#include "orrery/graphics/colormap.h"

namespace orrery {

struct ColorMapCollection {
  QString name;
  QStringList maps;
};

// Collections in menu order; every name appears once.
const std::vector<ColorMapCollection>& colormap_collections();
QStringList colormap_names();
bool has_colormap(const QString& name);
// Throws std::out_of_range "Unknown colour map '<name>'".
ColorMap get_colormap(const QString& name);

}  // namespace orrery
