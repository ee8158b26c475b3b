#include "orrery/graphics/graphics_layout_widget.h"

#include <QGraphicsGridLayout>
#include <QGraphicsScene>
#include <QGraphicsWidget>
#include <QResizeEvent>

namespace orrery {

GraphicsLayoutWidget::GraphicsLayoutWidget(QWidget* parent) : QGraphicsView(parent) {
  setScene(new QGraphicsScene(this));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setBackgroundBrush(Qt::NoBrush);
  setStyleSheet(QStringLiteral("background: transparent;"));
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  central_ = new QGraphicsWidget;
  layout_ = new QGraphicsGridLayout;
  central_->setLayout(layout_);
  scene()->addItem(central_);
}

void GraphicsLayoutWidget::add_item(QGraphicsWidget* item, int row, int column) { layout_->addItem(item, row, column); }

void GraphicsLayoutWidget::resizeEvent(QResizeEvent* event) {
  QGraphicsView::resizeEvent(event);
  const QRectF area(QPointF(0, 0), QSizeF(viewport()->size()));
  scene()->setSceneRect(area);
  central_->setGeometry(area);
}

}  // namespace orrery
