/*
 * Fills the menu from the catalogue's collections, with one action and one gradient icon per map.
 * Clicks and calls to pick by name both go through pick, which looks up the map, runs the optional
 * hook with it, and then emits colormap_triggered.
 */
#include "orrery/graphics/colormap_menu.h"

#include <QAction>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

#include "orrery/graphics/colormap_catalogue.h"

namespace orrery {
namespace {

QIcon gradient_icon(const ColorMap& map) {
  // Each icon is a 48 x 12 horizontal ramp. fromRgbF is given no alpha, so translucent stops draw
  // opaque.
  QPixmap pixmap(48, 12);
  QPainter painter(&pixmap);
  QLinearGradient gradient(0, 0, pixmap.width(), 0);
  for (std::size_t i = 0; i < map.positions().size(); ++i) {
    const auto& c = map.stop_colors()[i];
    gradient.setColorAt(map.positions()[i], QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2])));
  }
  painter.fillRect(pixmap.rect(), gradient);
  return QIcon(pixmap);
}

}  // namespace

ColorMapMenu::ColorMapMenu(bool show_collections, QWidget* parent) : QMenu(parent) {
  for (const auto& collection : colormap_collections()) {
    // With collections off, every entry goes straight into this menu, still in collection order.
    QMenu* target = show_collections ? addMenu(collection.name) : this;
    for (const QString& name : collection.maps) add_entry(target, name);
  }
}

void ColorMapMenu::add_entry(QMenu* menu, const QString& name) {
  const ColorMap map = get_colormap(name);
  QAction* action = menu->addAction(gradient_icon(map), name);
  // The map's name becomes the action's object name, so findChild can locate an entry by map.
  action->setObjectName(name);
  // The name is captured by value, so the slot still has it after add_entry returns.
  connect(action, &QAction::triggered, this, [this, name] { pick(name); });
}

bool ColorMapMenu::pick(const QString& name) {
  if (!has_colormap(name)) return false;
  const ColorMap map = get_colormap(name);
  if (pick_hook_) pick_hook_(map);
  emit colormap_triggered(map);
  return true;
}

}  // namespace orrery
