#pragma once
// How a widget finds the host's application context: through its top-level window. Header
// only, so the Core-only host library need not link the widget module.

#include <QVariant>
#include <QWidget>

#include "orrery/workspace/app_context.h"

namespace orrery {

// Makes `context` the application context of `window` (null clears it).
inline void set_app_context(QWidget* window, AppContext* context) {
  if (window) window->setProperty(kAppContextProperty, QVariant::fromValue<QObject*>(context));
}

// The application context of the widget's top-level window, or null when it carries none.
inline AppContext* app_context_of(const QWidget* widget) {
  if (!widget) return nullptr;
  const QWidget* top = widget->window();
  if (!top) return nullptr;
  return qobject_cast<AppContext*>(top->property(kAppContextProperty).value<QObject*>());
}

}  // namespace orrery
