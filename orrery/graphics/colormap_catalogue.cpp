/*
 * Builds the named maps once, on first use, into a store keyed by name. Menus see them in a fixed
 * collection order kept apart from that store. Every name in the collection lists is added to the
 * store, so a menu built from the lists can fetch each of its entries. Lookups hand out copies of
 * the stored maps.
 */
#include "orrery/graphics/colormap_catalogue.h"

#include <cmath>
#include <map>
#include <stdexcept>

namespace orrery {
namespace {

ColorMap equally_spaced(const QString& name, const std::vector<QColor>& colors) {
  std::vector<double> positions;
  // Stops run from 0 to 1 in equal steps: ten colours give 0, 1/9, ..., 1, and two colours give 0
  // and 1.
  for (std::size_t i = 0; i < colors.size(); ++i) positions.push_back(double(i) / double(colors.size() - 1));
  return ColorMap::from_colors(name, positions, colors);
}

ColorMap from_hex(const QString& name, std::initializer_list<const char*> hex) {
  std::vector<QColor> colors;
  // QColor parses each code as a colour name; equally_spaced then converts it to 0..1 components.
  for (const char* code : hex) colors.emplace_back(QString::fromLatin1(code));
  return equally_spaced(name, colors);
}

// The CET linear grey map is defined as equal steps of CIELAB lightness from 0 to 100 at zero
// chroma; its published sRGB values follow from that definition.
ColorMap cet_l1() {
  constexpr int kStops = 33;
  std::vector<double> positions;
  std::vector<ColorMap::Rgba> colors;
  for (int i = 0; i < kStops; ++i) {
    const double t = double(i) / (kStops - 1);
    const double lightness = 100.0 * t;
    // This is the inverse of CIELAB lightness to relative luminance: the cube law above L = 8, the
    // linear segment below it. For example, at t = 0.5, L = 50 and y = (66 / 116)^3 ≈ 0.184.
    const double y = lightness > 8.0 ? std::pow((lightness + 16.0) / 116.0, 3.0) : lightness / 903.2963;
    // The sRGB transfer curve turns luminance into a component: y ≈ 0.184 gives v ≈ 0.466, which
    // map turns into byte 119. Equal r, g and b keep the chroma at zero.
    const double v = y <= 0.0031308 ? 12.92 * y : 1.055 * std::pow(y, 1.0 / 2.4) - 0.055;
    positions.push_back(t);
    colors.push_back({v, v, v, 1.0});
  }
  return ColorMap(QStringLiteral("CET-L1"), positions, colors);
}

const std::map<QString, ColorMap>& catalogue() {
  // The first caller builds this function-local static; the language makes that initialisation
  // thread-safe.
  static const std::map<QString, ColorMap> maps = [] {
    std::map<QString, ColorMap> m;
    // emplace keeps the first map stored under a name, so a later map with the same name would be
    // dropped silently.
    auto add = [&m](ColorMap map) { m.emplace(map.name(), std::move(map)); };
    add(cet_l1());
    // The default constructor gives the gray ramp.
    add(ColorMap());
    // Ten equally spaced samples of the published perceptually uniform maps.
    add(from_hex("viridis", {"#440154", "#482878", "#3e4989", "#31688e", "#26828e", "#1f9e89", "#35b779", "#6ece58",
                             "#b5de2b", "#fde725"}));
    add(from_hex("inferno", {"#000004", "#1b0c41", "#4a0c6b", "#781c6d", "#a52c60", "#cf4446", "#ed6925", "#fb9b06",
                             "#f7d13d", "#fcffa4"}));
    add(from_hex("magma", {"#000004", "#180f3d", "#440f76", "#721f81", "#9e2f7f", "#cd4071", "#f1605d", "#fd9668",
                           "#feca8d", "#fcfdbf"}));
    add(from_hex("plasma", {"#0d0887", "#46039f", "#7201a8", "#9c179e", "#bd3786", "#d8576b", "#ed7953", "#fb9f3a",
                            "#fdca26", "#f0f921"}));
    // Red rises over the first 0.375 of the range, green up to 0.75, and blue over the rest.
    add(ColorMap::from_colors("hot", {0.0, 0.375, 0.75, 1.0},
                              {QColor(0, 0, 0), QColor(255, 0, 0), QColor(255, 255, 0), QColor(255, 255, 255)}));
    add(equally_spaced("red", {QColor(0, 0, 0), QColor(255, 0, 0)}));
    add(equally_spaced("green", {QColor(0, 0, 0), QColor(0, 255, 0)}));
    add(equally_spaced("blue", {QColor(0, 0, 0), QColor(0, 0, 255)}));
    return m;
  }();
  return maps;
}

}  // namespace

const std::vector<ColorMapCollection>& colormap_collections() {
  static const std::vector<ColorMapCollection> collections{
      {QStringLiteral("Perceptually uniform"),
       {QStringLiteral("CET-L1"), QStringLiteral("viridis"), QStringLiteral("inferno"), QStringLiteral("magma"),
        QStringLiteral("plasma")}},
      {QStringLiteral("Simple"),
       {QStringLiteral("gray"), QStringLiteral("hot"), QStringLiteral("red"), QStringLiteral("green"),
        QStringLiteral("blue")}},
  };
  return collections;
}

QStringList colormap_names() {
  QStringList names;
  // Names come in collection order, the same order the menu shows them.
  for (const auto& collection : colormap_collections()) names += collection.maps;
  return names;
}

bool has_colormap(const QString& name) { return catalogue().count(name) > 0; }

ColorMap get_colormap(const QString& name) {
  const auto found = catalogue().find(name);
  if (found == catalogue().end()) {
    throw std::out_of_range("Unknown colour map '" + name.toStdString() + "'");
  }
  // Returns a copy, so callers can keep or change it without touching the catalogue.
  return found->second;
}

}  // namespace orrery
