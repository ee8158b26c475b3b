/*
 * Draws a colour bar as a gradient with optional low and high value labels beside it. The shown
 * value range is kept ordered and snapped to the limits and rounding step. Presses open a colormap
 * menu, and the menu's pick hook feeds set_colormap.
 */
#include "orrery/graphics/colorbar_item.h"

#include <QFontMetricsF>
#include <QGraphicsSceneMouseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "orrery/graphics/colormap_menu.h"

namespace orrery {
namespace {

// Pixels reserved beside the bar for the value labels while the axis is shown.
constexpr double kAxisExtent = 14.0;

}  // namespace

ColorBarItem::ColorBarItem(const ColorBarOptions& options, QGraphicsItem* parent)
    : QGraphicsWidget(parent),
      colormap_(options.colormap),
      menu_(options.colormap_menu),
      values_(options.values),
      limits_(options.limits),
      rounding_(std::isfinite(options.rounding) && options.rounding > 0 ? options.rounding : 0.0),
      orientation_(options.orientation),
      interactive_(options.interactive) {
  // The negated test also catches NaN limits: reversed or NaN limits reset to [0, 1].
  if (!(limits_.first <= limits_.second)) limits_ = {0.0, 1.0};
  // Routes the starting values through set_values so they are ordered and snapped; a non-finite
  // pair keeps the values as copied.
  set_values(options.values.first, options.values.second);
  if (menu_) {
    // The hook may run after this item is destroyed; the QPointer then reads null and the pick is
    // dropped.
    QPointer<ColorBarItem> self(this);
    menu_->set_pick_hook([self](const ColorMap& map) {
      if (self) self->set_colormap(map);
    });
  }
}

void ColorBarItem::set_colormap(const ColorMap& colormap) {
  colormap_ = colormap;
  update();
  emit colormap_set();
}

// Clamps again after rounding because rounding can step past a limit: limits [0, 1], step 0.6,
// value 1 gives 1.667, rounded to 2, so 1.2, clamped back to 1.
double ColorBarItem::snap(double value) const {
  value = std::clamp(value, limits_.first, limits_.second);
  if (rounding_ > 0) value = std::nearbyint(value / rounding_) * rounding_;
  return std::clamp(value, limits_.first, limits_.second);
}

void ColorBarItem::set_values(double low, double high) {
  // Non-finite input is ignored and the previous values stay.
  if (!std::isfinite(low) || !std::isfinite(high)) return;
  values_ = {snap(std::min(low, high)), snap(std::max(low, high))};
  update();
}

void ColorBarItem::set_axis_visible(bool visible) {
  if (axis_visible_ == visible) return;
  axis_visible_ = visible;
  // The preferred size depends on whether the axis strip is reserved.
  updateGeometry();
  update();
}

QSizeF ColorBarItem::sizeHint(Qt::SizeHint which, const QSizeF& constraint) const {
  if (which == Qt::MinimumSize) return {12.0, 8.0};
  if (which == Qt::PreferredSize) {
    const double axis = axis_visible_ ? kAxisExtent : 0.0;
    return orientation_ == Qt::Horizontal ? QSizeF(120.0, 14.0 + axis) : QSizeF(14.0 + axis, 120.0);
  }
  return QGraphicsWidget::sizeHint(which, constraint);
}

void ColorBarItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  const QRectF area = rect();
  const double axis = axis_visible_ ? kAxisExtent : 0.0;
  const bool horizontal = orientation_ == Qt::Horizontal;
  // Leaves a 1-pixel margin and reserves the label strip below a horizontal bar or to the right of
  // a vertical one.
  QRectF bar = horizontal ? area.adjusted(1, 1, -1, -1 - axis) : area.adjusted(1, 1, -1 - axis, -1);
  if (bar.width() <= 0 || bar.height() <= 0) return;

  QLinearGradient gradient =
      horizontal ? QLinearGradient(bar.topLeft(), bar.topRight()) : QLinearGradient(bar.bottomLeft(), bar.topLeft());
  for (std::size_t i = 0; i < colormap_.positions().size(); ++i) {
    const auto& c = colormap_.stop_colors()[i];
    // The stop colour components are passed as fractions: red, green, blue, alpha.
    gradient.setColorAt(colormap_.positions()[i], QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), float(c[3])));
  }
  painter->fillRect(bar, gradient);
  painter->setPen(QColor(110, 110, 110));
  painter->drawRect(bar);

  if (!axis_visible_) return;
  painter->setPen(QColor(160, 160, 160));
  const QString low = QString::number(values_.first, 'g', 4);
  const QString high = QString::number(values_.second, 'g', 4);
  if (horizontal) {
    const QRectF labels(bar.left(), bar.bottom() + 1, bar.width(), axis - 1);
    painter->drawText(labels, Qt::AlignLeft | Qt::AlignVCenter, low);
    painter->drawText(labels, Qt::AlignRight | Qt::AlignVCenter, high);
  } else {
    // The low label goes at the bottom and the high label at the top, matching the gradient's
    // direction.
    const QRectF labels(bar.right() + 2, bar.top(), axis - 2, bar.height());
    painter->drawText(labels, Qt::AlignLeft | Qt::AlignBottom, low);
    painter->drawText(labels, Qt::AlignLeft | Qt::AlignTop, high);
  }
}

void ColorBarItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  // Left and right presses both open the menu at the cursor; other presses, or a bar without a
  // menu, go to the base class.
  if (menu_ && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)) {
    event->accept();
    menu_->popup(event->screenPos());
    return;
  }
  QGraphicsWidget::mousePressEvent(event);
}

}  // namespace orrery
