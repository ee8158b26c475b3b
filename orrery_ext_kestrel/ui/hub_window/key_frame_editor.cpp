// Opening the key-frame editor: each command opens one more editor window, owned by this one.
// The editors' anchors keep volume states by volume index, so they follow every removal.
#include "kestrel_support/guard.h"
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

void KestrelExtensionWidget::_reindex_editor_anchors(int removed_index) {
  for (FlightPlanner* editor : findChildren<FlightPlanner*>(Qt::FindDirectChildrenOnly)) {
    guarded(logger, QStringLiteral("Re-indexing the anchors of a key-frame editor failed"),
            [&] { editor->_on_volume_removed(removed_index); });
  }
}

}  // namespace kestrel
