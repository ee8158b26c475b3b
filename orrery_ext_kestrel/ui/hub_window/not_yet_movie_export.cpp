// NOT YET AVAILABLE: movie export handlers; each only reports that it does nothing so far.
#include <QDropEvent>
#include <QStatusBar>

#include "ui/hub_window/kestrel_extension_widget.h"

namespace kestrel {

void KestrelExtensionWidget::_on_create_camera_path() {
  _report_not_available(QStringLiteral("The flight planner"), true);
}

}  // namespace kestrel
