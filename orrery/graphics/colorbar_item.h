#pragma once
// A bar that paints a colour map over a value range, with an optional value scale below it and
// a colour-map menu opened by a click on the bar.

#include <QGraphicsWidget>
#include <QPointer>
#include <utility>

#include "orrery/graphics/colormap.h"

namespace orrery {

class ColorMapMenu;

struct ColorBarOptions {
  std::pair<double, double> values{0.0, 1.0};
  std::pair<double, double> limits{0.0, 1.0};
  double rounding = 1.0;
  Qt::Orientation orientation = Qt::Horizontal;
  bool interactive = false;
  ColorMap colormap;
  ColorMapMenu* colormap_menu = nullptr;  // not owned
};

class ColorBarItem : public QGraphicsWidget {
  Q_OBJECT

 public:
  explicit ColorBarItem(const ColorBarOptions& options, QGraphicsItem* parent = nullptr);

  const ColorMap& colormap() const { return colormap_; }
  void set_colormap(const ColorMap& colormap);
  ColorMapMenu* colormap_menu() const { return menu_; }
  std::pair<double, double> values() const { return values_; }
  std::pair<double, double> limits() const { return limits_; }
  Qt::Orientation orientation() const { return orientation_; }
  bool is_interactive() const { return interactive_; }
  // Clipped into the limits and rounded to the rounding step; non-finite values are ignored.
  void set_values(double low, double high);

  // The value scale under a horizontal bar (beside a vertical one).
  void set_axis_visible(bool visible);
  bool is_axis_visible() const { return axis_visible_; }

  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 signals:
  void colormap_set();

 protected:
  QSizeF sizeHint(Qt::SizeHint which, const QSizeF& constraint = QSizeF()) const override;
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

 private:
  double snap(double value) const;

  ColorMap colormap_;
  QPointer<ColorMapMenu> menu_;
  std::pair<double, double> values_;
  std::pair<double, double> limits_;
  double rounding_;
  Qt::Orientation orientation_;
  bool interactive_;
  bool axis_visible_ = true;
};

}  // namespace orrery
