/*
 * Swallows every wheel event on watched objects and passes all other events through.
 */
#include "ui/scan_card/wheel_event_filter.h"

#include <QEvent>

namespace kestrel {

bool WheelEventFilter::eventFilter(QObject*, QEvent* event) { return event->type() == QEvent::Wheel; }

}  // namespace kestrel
