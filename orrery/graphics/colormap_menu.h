#pragma once
// A menu of the catalogue's named colour maps, flat or grouped in one sub-menu per collection.

#include <QMenu>
#include <functional>

#include "orrery/graphics/colormap.h"

namespace orrery {

class ColorMapMenu : public QMenu {
  Q_OBJECT

 public:
  explicit ColorMapMenu(bool show_collections = true, QWidget* parent = nullptr);

  // Called with the picked map before colormap_triggered is sent; the colour bar that owns the
  // menu uses it so that listeners already find the bar showing the pick.
  void set_pick_hook(std::function<void(const ColorMap&)> hook) { pick_hook_ = std::move(hook); }
  // Picks a map by name as a click on its entry would; false for a name the menu lacks.
  bool pick(const QString& name);

 signals:
  void colormap_triggered(const orrery::ColorMap& colormap);

 private:
  void add_entry(QMenu* menu, const QString& name);

  std::function<void(const ColorMap&)> pick_hook_;
};

}  // namespace orrery
