// NOT YET AVAILABLE: the report shared by the stand-in handlers in not_yet_*.cpp; it goes with
// the last of them.
#include <QDropEvent>
#include <QStatusBar>

#include "ui/hub_window/kestrel_extension_widget.h"

namespace kestrel {

namespace {
constexpr int NOT_AVAILABLE_MESSAGE_MS = 3000;
}  // namespace

void KestrelExtensionWidget::_report_not_available(const QString& what, bool user_command) {
  const QString text = what + QStringLiteral(" is not available yet");
  qCInfo(logger).noquote() << text;
  if (user_command && status_bar) status_bar->showMessage(text, NOT_AVAILABLE_MESSAGE_MS);
}

}  // namespace kestrel
