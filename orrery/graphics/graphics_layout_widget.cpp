/*
 * Keeps one graphics widget in the scene as the holder of a grid layout. Each resize, show or
 * added item sets that widget and the scene rectangle to the viewport's size, so the layout's
 * cells fill exactly the visible area. Size hints are taken from the layout rather than the scene.
 */
#include "orrery/graphics/graphics_layout_widget.h"

#include <QGraphicsGridLayout>
#include <QGraphicsScene>
#include <QGraphicsWidget>
#include <QResizeEvent>

namespace orrery {

GraphicsLayoutWidget::GraphicsLayoutWidget(QWidget* parent) : QGraphicsView(parent) {
  // The view is the scene's parent; the scene then owns the central widget added below.
  setScene(new QGraphicsScene(this));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setBackgroundBrush(Qt::NoBrush);
  setStyleSheet(QStringLiteral("background: transparent;"));
  // Top-left alignment, together with a scene rectangle equal to the viewport, maps scene
  // coordinates one to one onto viewport pixels.
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  central_ = new QGraphicsWidget;
  layout_ = new QGraphicsGridLayout;
  central_->setLayout(layout_);
  scene()->addItem(central_);
}

void GraphicsLayoutWidget::add_item(QGraphicsWidget* item, int row, int column) {
  layout_->addItem(item, row, column);
  // The view's hint comes from the layout, so parent layouts are told it may have changed.
  updateGeometry();
  fit_items();
}

QSize GraphicsLayoutWidget::sizeHint() const {
  const int frame = 2 * frameWidth();
  // At least 1 x 1, so an empty layout still asks for some area.
  return layout_->effectiveSizeHint(Qt::PreferredSize).toSize().expandedTo(QSize(1, 1)) + QSize(frame, frame);
}

QSize GraphicsLayoutWidget::minimumSizeHint() const {
  const int frame = 2 * frameWidth();
  return layout_->effectiveSizeHint(Qt::MinimumSize).toSize() + QSize(frame, frame);
}

void GraphicsLayoutWidget::fit_items() {
  const QRectF area(QPointF(0, 0), QSizeF(viewport()->size()));
  scene()->setSceneRect(area);
  // Giving the central widget the viewport's geometry is what makes the grid's cells span the
  // view.
  central_->setGeometry(area);
  // Settled now rather than at the next layout pass, so a view laid out while hidden and shown
  // later paints its items at the final size.
  layout_->activate();
}

void GraphicsLayoutWidget::resizeEvent(QResizeEvent* event) {
  QGraphicsView::resizeEvent(event);
  fit_items();
}

void GraphicsLayoutWidget::showEvent(QShowEvent* event) {
  QGraphicsView::showEvent(event);
  fit_items();
}

}  // namespace orrery
