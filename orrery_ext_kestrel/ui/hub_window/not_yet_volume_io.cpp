// NOT YET AVAILABLE: volume input and output handlers; each only reports that it does nothing so far.
#include <QDropEvent>
#include <QStatusBar>

#include "ui/hub_window/kestrel_extension_widget.h"

namespace kestrel {

void KestrelExtensionWidget::_on_load_volume() { _report_not_available(QStringLiteral("Load Volume"), true); }

void KestrelExtensionWidget::_on_load_image_sequence() {
  _report_not_available(QStringLiteral("Load Image Sequence"), true);
}

void KestrelExtensionWidget::_on_save_snapshot() { _report_not_available(QStringLiteral("Save Snapshot"), true); }

void KestrelExtensionWidget::dropEvent(QDropEvent* event) {
  _report_not_available(QStringLiteral("Loading dropped volumes"), true);
  event->ignore();
}

}  // namespace kestrel
