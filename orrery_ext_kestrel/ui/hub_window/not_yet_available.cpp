// Handlers whose subsystems (scene routing, volume input and output, movie export) are not
// built yet. NOT YET AVAILABLE: each one only reports that it does nothing so far; they are
// replaced as those subsystems arrive.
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

// The registry's listener is real: it routes each event to the scene operations below.
void KestrelExtensionWidget::_on_scan_registry_event(const QString& event_type, std::optional<int> data) {
  if (event_type == QStringLiteral("volume_added") && data) {
    _add_volume_to_scene(*data);
  } else if (event_type == QStringLiteral("volume_removed") && data) {
    _remove_volume_from_scene(*data);
  }
}

void KestrelExtensionWidget::_add_volume_to_scene(int volume_index) {
  _report_not_available(QStringLiteral("Adding volume %1 to the scene").arg(volume_index), false);
}

void KestrelExtensionWidget::_remove_volume_from_scene(int volume_index) {
  _report_not_available(QStringLiteral("Removing volume %1 from the scene").arg(volume_index), false);
}

void KestrelExtensionWidget::_flush_pending_state_updates() {
  _report_not_available(QStringLiteral("Applying coalesced state updates"), false);
}

void KestrelExtensionWidget::_sync_volume_render_order(const std::vector<int>&) {
  _report_not_available(QStringLiteral("Rendering order"), false);
}

void KestrelExtensionWidget::_on_volume_order_changed(int old_index, int new_index) {
  _report_not_available(QStringLiteral("Reordering (%1 -> %2)").arg(old_index).arg(new_index), true);
}

void KestrelExtensionWidget::_on_volume_list_search(const QString& query) {
  _volume_search_query = query;
  _report_not_available(QStringLiteral("Volume list search"), false);
}

void KestrelExtensionWidget::_on_volume_list_expand_all() { _report_not_available(QStringLiteral("Expand all"), true); }

void KestrelExtensionWidget::_on_volume_list_collapse_all() {
  _report_not_available(QStringLiteral("Collapse all"), true);
}

void KestrelExtensionWidget::_on_volume_list_sort(const QString& sort_id) {
  _report_not_available(QStringLiteral("Sorting by ") + sort_id, true);
}

void KestrelExtensionWidget::_on_volume_list_show_all() { _report_not_available(QStringLiteral("Show all"), true); }

void KestrelExtensionWidget::_on_volume_list_hide_all() { _report_not_available(QStringLiteral("Hide all"), true); }

void KestrelExtensionWidget::_on_load_volume() { _report_not_available(QStringLiteral("Load Volume"), true); }

void KestrelExtensionWidget::_on_load_image_sequence() {
  _report_not_available(QStringLiteral("Load Image Sequence"), true);
}

void KestrelExtensionWidget::_on_save_snapshot() { _report_not_available(QStringLiteral("Save Snapshot"), true); }

void KestrelExtensionWidget::_on_export_movie(const QString& preset) {
  _report_not_available(QStringLiteral("Movie export (") + preset + QStringLiteral(")"), true);
}

void KestrelExtensionWidget::_on_create_camera_path() {
  _report_not_available(QStringLiteral("The flight planner"), true);
}

void KestrelExtensionWidget::dropEvent(QDropEvent* event) {
  _report_not_available(QStringLiteral("Loading dropped volumes"), true);
  event->ignore();
}

}  // namespace kestrel
