// Loading one volume file chosen in a dialog, and removing the last volume.
#include <QStatusBar>

#include "kestrel_support/dialogs.h"
#include "kestrel_support/guard.h"
#include "scan_registry/scan_registry.h"
#include "ui/hub_window/image_frames.h"
#include "ui/hub_window/io_failures.h"
#include "ui/hub_window/kestrel_extension_widget.h"

namespace kestrel {

// Returns a callback that forwards each progress report to _update_progress_bar; the lambda
// captures this, so it must not be called after the widget is destroyed.
ProgressCallback KestrelExtensionWidget::_progress_callback() {
  return [this](int progress, const QString& message) { _update_progress_bar(progress, message); };
}

// The dialog gets its own try block. If the dialog throws, the failure is logged and the handler
// ends before any progress bar is shown.
void KestrelExtensionWidget::_on_load_volume() {
  QString file_path;
  try {
    file_path = dialogs().open_file_name(this, QStringLiteral("Load Volume"), QString(),
                                         QString::fromLatin1(LOAD_VOLUME_FILTER));
  } catch (...) {
    log_current_exception(logger, QStringLiteral("The Load Volume dialog failed"));
    return;
  }
  // An empty path from the dialog ends the handler without loading anything.
  if (file_path.isEmpty()) return;

  try {
    _show_progress_bar(QStringLiteral("Loading ") + volume_io::base_name(file_path) + QStringLiteral("..."));
    std::shared_ptr<ScanGrid> volume = ScanGrid::load_from_file(file_path, _progress_callback());
    // The registry is only reached after load_from_file has returned a volume. If either step
    // throws, the catch below takes the bar down, so it is never left at 100 %.
    _update_progress_bar(100, QStringLiteral("Adding volume to manager..."));
    scan_registry->add_volume(volume);
    _hide_progress_bar();
    status_bar->showMessage(QStringLiteral("Loaded ") + volume->name(), IO_MESSAGE_MS);
  } catch (...) {
    const QString text = volume_io::current_failure_text();
    // Every reporting step is guarded as well, so nothing thrown while hiding the bar, logging or
    // showing the message box escapes this slot.
    try {
      _hide_progress_bar();
      // The load's last progress text has no time-out: left up, it would say the load still runs.
      status_bar->clearMessage();
      qCCritical(logger).noquote() << QStringLiteral("Failed to load volume: ") + text;
      show_critical(this, QStringLiteral("Error"), QStringLiteral("Failed to load volume:\n") + text);
      status_bar->showMessage(QStringLiteral("Failed to load volume"), IO_MESSAGE_MS);
    } catch (...) {
    }
  }
}

void KestrelExtensionWidget::_on_unload_volume() {
  // Removes the highest index, e.g. a count of 3 removes index 2; with no volumes registered
  // nothing happens.
  const int count = scan_registry->get_volume_count();
  if (count > 0) scan_registry->remove_volume(count - 1);
}

}  // namespace kestrel
