// NOT YET AVAILABLE: saving a volume to the workspace; the card's save button is wired to this
// stand-in until the real handler replaces it (delete this file then).
#include "ui/hub_window/kestrel_extension_widget.h"

namespace kestrel {

void KestrelExtensionWidget::_on_volume_save_to_workspace_requested(int volume_index) {
  _report_not_available(QStringLiteral("Saving volume %1 to the workspace").arg(volume_index), true);
}

}  // namespace kestrel
