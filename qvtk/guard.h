#pragma once
// Internal: the widget's log category and the guard that keeps failures out of Qt and VTK.

#include <QLoggingCategory>
#include <QString>
#include <exception>

Q_DECLARE_LOGGING_CATEGORY(lc_qvtk)

namespace qvtk {

// Runs `body`; a failure is logged at error level and goes no further (Qt slots, event handlers
// and VTK observers must not unwind).
template <class Body>
void guarded(const char* context, Body&& body) noexcept {
  try {
    body();
  } catch (const std::exception& failure) {
    qCCritical(lc_qvtk).noquote() << QString::fromUtf8(context) + QStringLiteral(" failed: ") +
                                         QString::fromUtf8(failure.what());
  } catch (...) {
    qCCritical(lc_qvtk).noquote() << QString::fromUtf8(context) + QStringLiteral(" failed");
  }
}

}  // namespace qvtk
