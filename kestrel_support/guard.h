#pragma once
// No exception may leave a Qt slot, an event handler or a VTK observer. Every such entry runs
// its body through one of these guards, which log the failure in the exception form and carry on.

#include <QString>
#include <utility>

#include "kestrel_support/logging.h"

class QWidget;

namespace kestrel {

// Runs `body`; a failure is logged at error level as `context` with its type and text.
// Returns whether the body completed.
template <class Body>
bool guarded(const QLoggingCategory& category, const QString& context, Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
    return true;
  } catch (...) {
    try {
      log_current_exception(category, context);
    } catch (...) {
    }
    return false;
  }
}

// Runs one step whose failure is of no consequence to the caller (a best-effort release, a
// render that may fail); nothing is logged.
template <class Step>
void ignoring_failure(Step&& step) noexcept {
  try {
    std::forward<Step>(step)();
  } catch (...) {
  }
}

// Shows a critical message box through the dialog seam; never throws.
void show_critical_noexcept(QWidget* parent, const QString& title, const QString& text) noexcept;

// As guarded(), and also shows a critical message box titled `title` whose text is
// `message_prefix` followed by the failure's text.
template <class Body>
bool guarded_with_message(QWidget* parent, const QLoggingCategory& category, const QString& context,
                          const QString& title, const QString& message_prefix, Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
    return true;
  } catch (const std::exception& failure) {
    try {
      log_exception(category, context, failure);
    } catch (...) {
    }
    show_critical_noexcept(parent, title, message_prefix + QString::fromUtf8(failure.what()));
    return false;
  } catch (...) {
    try {
      log_current_exception(category, context);
    } catch (...) {
    }
    show_critical_noexcept(parent, title, message_prefix + QStringLiteral("unknown error"));
    return false;
  }
}

}  // namespace kestrel
