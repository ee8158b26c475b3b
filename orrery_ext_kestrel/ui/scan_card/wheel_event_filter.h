#pragma once
// Swallows mouse-wheel events, so that scrolling through the volume list never changes the
// value of a spin box or combo box that happens to lie under the pointer.

#include <QObject>

namespace kestrel {

class WheelEventFilter : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace kestrel
