/*
 * Places contents under one rectangle item whose transform maps a data range onto the area left
 * after the axis margins. Every setting, resize and range change recomputes that transform through
 * apply_view. While auto-ranging, image items report size changes through a bounds listener, so
 * the range refits to the contents. paint draws only the axis lines and one end label per axis.
 */
#include "orrery/graphics/plot_area.h"

#include <QGraphicsRectItem>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "orrery/graphics/image_item.h"

namespace orrery {

namespace {
constexpr double AXIS_MARGIN = 24.0;  // room for an axis and its end labels
}

PlotArea::PlotArea(QGraphicsItem* parent) : QGraphicsWidget(parent) {
  // Contents transformed beyond the area are clipped to it instead of drawing over neighbouring
  // items.
  setFlag(QGraphicsItem::ItemClipsChildrenToShape);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // An empty rectangle item holds the contents; its transform is the view.
  auto* holder = new QGraphicsRectItem(this);
  holder->setPen(Qt::NoPen);
  view_ = holder;
}

PlotArea::~PlotArea() {
  // Image items may outlive the area when taken out of it; they must not call back into it.
  for (QGraphicsItem* item : view_->childItems())
    if (auto* image = dynamic_cast<ImageItem*>(item)) image->set_bounds_listener({});
}

void PlotArea::add_item(QGraphicsItem* item) {
  item->setParentItem(view_);
  // The listener captures this; the destructor clears it for images still under the view.
  if (auto* image = dynamic_cast<ImageItem*>(item)) image->set_bounds_listener([this] { contents_changed(); });
  contents_changed();
}

void PlotArea::set_aspect_locked(bool locked) {
  aspect_locked_ = locked;
  apply_view();
}

void PlotArea::invert_y(bool inverted) {
  y_inverted_ = inverted;
  apply_view();
}

void PlotArea::show_axis(const QString& key, bool visible) {
  if (key == QLatin1String("left"))
    left_axis_ = visible;
  else if (key == QLatin1String("bottom"))
    bottom_axis_ = visible;
  else
    throw std::invalid_argument("Unknown axis '" + key.toStdString() + "'");
  apply_view();
}

bool PlotArea::is_axis_visible(const QString& key) const {
  if (key == QLatin1String("left")) return left_axis_;
  if (key == QLatin1String("bottom")) return bottom_axis_;
  throw std::invalid_argument("Unknown axis '" + key.toStdString() + "'");
}

QRectF PlotArea::contents_bounds() const { return view_->childrenBoundingRect(); }

void PlotArea::auto_range() {
  auto_range_ = true;
  const QRectF bounds = contents_bounds();
  // Empty contents fall back to a unit range, so the transform keeps a finite scale.
  range_ = bounds.isEmpty() ? QRectF(0.0, 0.0, 1.0, 1.0) : bounds;
  apply_view();
}

void PlotArea::set_view_range(const QRectF& range) {
  // Ranges of zero or negative size, or with non-finite extent, are ignored and leave auto-ranging
  // as it was.
  if (!range.isValid() || !std::isfinite(range.width()) || !std::isfinite(range.height())) return;
  // An explicit range turns auto-ranging off, so content changes no longer refit until auto_range
  // is called again.
  auto_range_ = false;
  range_ = range;
  apply_view();
}

void PlotArea::contents_changed() {
  if (auto_range_) auto_range();
}

QRectF PlotArea::data_rect() const {
  QRectF area(QPointF(0.0, 0.0), size());
  // Margins are in item pixels and come off the left and bottom edges only.
  if (left_axis_) area.setLeft(area.left() + AXIS_MARGIN);
  if (bottom_axis_) area.setBottom(area.bottom() - AXIS_MARGIN);
  return area;
}

QTransform PlotArea::view_transform() const {
  const QRectF area = data_rect();
  // A degenerate area or range gives the identity rather than a zero or infinite scale.
  if (area.width() <= 0.0 || area.height() <= 0.0 || range_.width() <= 0.0 || range_.height() <= 0.0)
    return QTransform();
  double sx = area.width() / range_.width();
  double sy = area.height() / range_.height();
  // A locked aspect uses the smaller scale on both axes, so the whole range fits. Example: area
  // 200 x 100, range 10 x 10: sx = 20 and sy = 10 both become 10, and dx adds (200 - 100) / 2 = 50
  // to centre the range.
  if (aspect_locked_) sx = sy = std::min(sx, sy);
  // Centre the range in the area; y runs down when inverted, up otherwise.
  const double dx = area.left() + (area.width() - range_.width() * sx) / 2.0 - range_.left() * sx;
  if (y_inverted_) {
    const double dy = area.top() + (area.height() - range_.height() * sy) / 2.0 - range_.top() * sy;
    return QTransform(sx, 0, 0, sy, dx, dy);
  }
  // When not inverted, y is flipped: the range's smallest y maps to the area's bottom, less half
  // the unused height. Example: area from (24, 0) of 200 x 100, range (0, 0, 10, 5): scale 20, dy
  // = 100, so y = 5 lands at 0.
  const double dy = area.bottom() - (area.height() - range_.height() * sy) / 2.0 + range_.top() * sy;
  return QTransform(sx, 0, 0, -sy, dx, dy);
}

void PlotArea::apply_view() {
  if (!view_) return;  // during construction
  view_->setTransform(view_transform());
  update();
}

void PlotArea::setGeometry(const QRectF& rect) {
  // A new size changes data_rect, so the transform is recomputed after every geometry change.
  QGraphicsWidget::setGeometry(rect);
  apply_view();
}

void PlotArea::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  if (!left_axis_ && !bottom_axis_) return;
  const QRectF area = data_rect();
  painter->setPen(QColor(150, 150, 150));
  const QTransform to_area = view_transform();
  // Mapping the area back through the inverse transform gives the data rectangle on show; its top
  // and left are its smallest y and x.
  const QRectF shown = to_area.inverted().mapRect(area);
  if (left_axis_) {
    painter->drawLine(area.topLeft(), area.bottomLeft());
    // The label uses three significant digits and sits in the left margin, right-aligned against
    // the axis.
    painter->drawText(QRectF(0, area.top(), AXIS_MARGIN - 2, 14), Qt::AlignRight, QString::number(shown.top(), 'g', 3));
  }
  if (bottom_axis_) {
    painter->drawLine(area.bottomLeft(), area.bottomRight());
    // The bottom label sits just under the axis line, starting at its left end.
    painter->drawText(QRectF(area.left(), area.bottom() + 2, 60, 14), Qt::AlignLeft,
                      QString::number(shown.left(), 'g', 3));
  }
}

}  // namespace orrery
