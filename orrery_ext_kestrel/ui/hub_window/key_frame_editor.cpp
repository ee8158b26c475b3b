// Opening the key-frame editor: each command opens one more editor window, owned by this one.
#include "ui/flight_planner/flight_planner.h"
#include "ui/hub_window/kestrel_extension_widget.h"

namespace kestrel {

void KestrelExtensionWidget::_on_create_camera_path() {
  try {
    auto* editor = new FlightPlanner(this);
    _flight_planner = editor;
    _flight_planner->show();
  } catch (const std::exception& failure) {
    qCCritical(logger).noquote() << QStringLiteral("Failed to open flight planner: ") +
                                        QString::fromUtf8(failure.what());
  } catch (...) {
    qCCritical(logger).noquote() << QStringLiteral("Failed to open flight planner: unknown error");
  }
}

}  // namespace kestrel
