/*
 * Routes VTK's output-window messages into the echo_relay logging category, each prefixed "[vtk]
 * ". DisplayText picks the level itself by searching the lowered text, while the error, warning,
 * generic-warning and debug entry points each log at a fixed level. install_echo_relay_bridge puts
 * one EchoRelayOutputWindow in place as VTK's global window under a lock, and leaves an existing
 * one alone.
 */
#include "echo_relay/echo_relay.h"

#include <vtkLogger.h>
#include <vtkObjectFactory.h>
#include <vtkSmartPointer.h>

#include <QString>
#include <mutex>

#include "echo_relay/echo_relay_output_window.h"
#include "kestrel_support/logging.h"

KESTREL_LOGGING_CATEGORY(lc_echo_relay, "echo_relay")

namespace kestrel {

vtkStandardNewMacro(EchoRelayOutputWindow);

namespace {

// A null message becomes an empty string, and trimming drops surrounding whitespace such as a
// trailing newline.
QString cleaned(const char* msg) { return msg ? QString::fromUtf8(msg).trimmed() : QString(); }

QString record_text(const QString& text) { return QStringLiteral("[vtk] ") + text; }

}  // namespace

void EchoRelayOutputWindow::DisplayText(const char* msg) {
  const QString text = cleaned(msg);
  if (text.isEmpty()) return;
  const QString lowered = text.toLower();
  // This is a substring test on "err" made before the one on "warn", so a text holding both is
  // logged as critical, and so is "Interrupted", which contains "err".
  if (lowered.contains(QLatin1String("err"))) {
    qCCritical(lc_echo_relay).noquote().nospace() << record_text(text);
  } else if (lowered.contains(QLatin1String("warn"))) {
    qCWarning(lc_echo_relay).noquote().nospace() << record_text(text);
  } else {
    qCInfo(lc_echo_relay).noquote().nospace() << record_text(text);
  }
}

// Unlike DisplayText, this and the entry points below do not drop empty text; a null message still
// logs the bare prefix.
void EchoRelayOutputWindow::DisplayErrorText(const char* msg) {
  qCCritical(lc_echo_relay).noquote().nospace() << record_text(cleaned(msg));
}

void EchoRelayOutputWindow::DisplayWarningText(const char* msg) {
  qCWarning(lc_echo_relay).noquote().nospace() << record_text(cleaned(msg));
}

void EchoRelayOutputWindow::DisplayGenericWarningText(const char* msg) {
  qCWarning(lc_echo_relay).noquote().nospace() << record_text(cleaned(msg));
}

void EchoRelayOutputWindow::DisplayDebugText(const char* msg) {
  qCDebug(lc_echo_relay).noquote().nospace() << record_text(cleaned(msg));
}

void install_echo_relay_bridge() {
  // Two modules install at load time; a lock keeps a concurrent pair from installing twice.
  static std::mutex install_mutex;
  std::lock_guard lock(install_mutex);
  vtkOutputWindow* current = vtkOutputWindow::GetInstance();
  // The test is on the installed window's type, so a second call, from either module, returns here
  // with nothing changed.
  if (dynamic_cast<EchoRelayOutputWindow*>(current)) return;
  auto bridge = vtkSmartPointer<EchoRelayOutputWindow>::New();
  vtkOutputWindow::SetInstance(bridge);
  // VTK's macros also log through vtkLogger, whose stderr sink would print every message again.
  vtkLogger::SetStderrVerbosity(vtkLogger::VERBOSITY_OFF);
  qCDebug(lc_echo_relay).noquote().nospace() << QStringLiteral("Installed VTK\u2192logging bridge");
}

}  // namespace kestrel
