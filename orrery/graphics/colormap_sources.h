#pragma once
// Named colour maps by source: "matplotlib" and "colorcet" offer the catalogue's maps published
// under those collections' names; no source means the whole catalogue.

#include <QString>
#include <optional>

#include "orrery/graphics/colormap.h"

namespace orrery {

// Throws std::invalid_argument for an unknown source and std::out_of_range for a name the
// source does not offer.
ColorMap lookup_colormap(const QString& name, const std::optional<QString>& source = std::nullopt);

}  // namespace orrery
