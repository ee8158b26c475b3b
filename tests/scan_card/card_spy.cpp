/*
 * Builds a wheel event at the widget's centre, with the delta as vertical angle, and delivers it
 * synchronously through the application.
 */
#include "card_spy.h"

#include <QApplication>
#include <QMetaMethod>
#include <QWheelEvent>

namespace kestrel::test {

void send_wheel(QWidget* widget, int delta) {
  const QPointF local = QPointF(widget->rect().center());
  QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
}

}  // namespace kestrel::test
