#pragma once
// A plot area: items placed in data coordinates and shown through a view range that fits the
// area's rectangle, optionally with one scale for both directions (locked aspect) and with y
// growing downwards (inverted, as image rows do). While the automatic range is on, the view
// follows its contents as they change and as the area is resized.

#include <QGraphicsWidget>
#include <QRectF>

namespace orrery {

class PlotArea : public QGraphicsWidget {
  Q_OBJECT

 public:
  explicit PlotArea(QGraphicsItem* parent = nullptr);
  ~PlotArea() override;

  // The area takes `item` as a child of its view; image items report their size changes.
  void add_item(QGraphicsItem* item);

  void set_aspect_locked(bool locked);
  bool is_aspect_locked() const { return aspect_locked_; }
  void invert_y(bool inverted);
  bool is_y_inverted() const { return y_inverted_; }
  // Axes by key, "left" or "bottom"; throws std::invalid_argument for any other key.
  void show_axis(const QString& key, bool visible);
  void hide_axis(const QString& key) { show_axis(key, false); }
  bool is_axis_visible(const QString& key) const;

  // Fits the view to the contents and keeps following them.
  void auto_range();
  bool is_auto_range() const { return auto_range_; }
  // Shows `range` (data coordinates) and stops following the contents.
  void set_view_range(const QRectF& range);
  QRectF view_range() const { return range_; }
  // Where the view's data coordinates land in the area's own coordinates.
  QTransform view_transform() const;
  QGraphicsItem* view() const { return view_; }

  void setGeometry(const QRectF& rect) override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  QRectF contents_bounds() const;
  QRectF data_rect() const;
  void apply_view();
  void contents_changed();

  QGraphicsItem* view_ = nullptr;
  QRectF range_{0.0, 0.0, 1.0, 1.0};
  bool aspect_locked_ = false;
  bool y_inverted_ = false;
  bool auto_range_ = true;
  bool left_axis_ = true;
  bool bottom_axis_ = true;
};

}  // namespace orrery
