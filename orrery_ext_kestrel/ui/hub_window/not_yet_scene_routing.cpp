// NOT YET AVAILABLE: scene routing handlers; each only reports that it does nothing so far.
#include <QDropEvent>
#include <QStatusBar>

#include "ui/hub_window/kestrel_extension_widget.h"

namespace kestrel {

// The registry's listener is real: it routes each event to the scene operations below.
void KestrelExtensionWidget::_on_scan_registry_event(const QString& event_type, std::optional<int> data) {
  // Both routed events need a payload, so an added or removed event without data is ignored, as is
  // any other event type.
  if (event_type == QStringLiteral("volume_added") && data) {
    _add_volume_to_scene(*data);
  } else if (event_type == QStringLiteral("volume_removed") && data) {
    _remove_volume_from_scene(*data);
  }
}

// Passing false keeps these scene notices out of the status bar because they follow registry
// events rather than a user command; they still reach the log.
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

// A drag of a card does show the notice, e.g. moving from 2 to 0 reads "Reordering (2 -> 0) is not
// available yet".
void KestrelExtensionWidget::_on_volume_order_changed(int old_index, int new_index) {
  _report_not_available(QStringLiteral("Reordering (%1 -> %2)").arg(old_index).arg(new_index), true);
}

// The query is kept in _volume_search_query although no filtering runs; this is the one handler
// here that changes state.
void KestrelExtensionWidget::_on_volume_list_search(const QString& query) {
  _volume_search_query = query;
  _report_not_available(QStringLiteral("Volume list search"), false);
}

void KestrelExtensionWidget::_on_volume_list_expand_all() { _report_not_available(QStringLiteral("Expand all"), true); }

void KestrelExtensionWidget::_on_volume_list_collapse_all() {
  _report_not_available(QStringLiteral("Collapse all"), true);
}

// The sort id is joined to the text as it is.
void KestrelExtensionWidget::_on_volume_list_sort(const QString& sort_id) {
  _report_not_available(QStringLiteral("Sorting by ") + sort_id, true);
}

void KestrelExtensionWidget::_on_volume_list_show_all() { _report_not_available(QStringLiteral("Show all"), true); }

void KestrelExtensionWidget::_on_volume_list_hide_all() { _report_not_available(QStringLiteral("Hide all"), true); }

}  // namespace kestrel
