#pragma once
// A graphics view whose scene holds one grid layout of graphics items filling the view.

#include <QGraphicsView>

class QGraphicsGridLayout;
class QGraphicsWidget;

namespace orrery {

class GraphicsLayoutWidget : public QGraphicsView {
  Q_OBJECT

 public:
  explicit GraphicsLayoutWidget(QWidget* parent = nullptr);

  QGraphicsGridLayout* central_layout() const { return layout_; }
  // The layout takes the item; the scene owns it from then on.
  void add_item(QGraphicsWidget* item, int row = 0, int column = 0);

  // From the items' own sizes, not from the scene's current extent.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Lays the items out over exactly the visible area, now.
  void fit_items();

  QGraphicsWidget* central_ = nullptr;
  QGraphicsGridLayout* layout_ = nullptr;
};

}  // namespace orrery
