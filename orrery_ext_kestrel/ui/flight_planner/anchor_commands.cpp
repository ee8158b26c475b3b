// The anchor list's editing commands: add, remove, duplicate, move, remove all, preset groups,
// the group commands and the context menu.
#include <QListWidgetItem>
#include <QMenu>
#include <algorithm>
#include <functional>
#include <set>

#include "kestrel_support/dialogs.h"
#include "kestrel_support/guard.h"
#include "ui/flight_planner/flight_planner.h"
#include "ui/flight_planner/reorder_list.h"

namespace kestrel {

AnchorRecord* FlightPlanner::_current_anchor() {
  // List rows map directly to _anchors indices. The returned pointer points into the vector, so
  // any insert or erase invalidates it.
  const int row = _list->currentRow();
  if (row < 0 || static_cast<std::size_t>(row) >= _anchors.size()) return nullptr;
  return &_anchors[static_cast<std::size_t>(row)];
}

void FlightPlanner::_add_anchor() {
  _anchors.push_back(_snapshot_scene());
  _refresh_list();
  // The new snapshot becomes the current row.
  _list->setCurrentRow(static_cast<int>(_anchors.size()) - 1);
}

bool FlightPlanner::_remove_rows(std::vector<int> rows) {
  // Sorting descending means erasing a higher row never shifts a lower one still to erase. Sorting
  // first lets unique drop duplicates. Example: rows 1,3,1 become 3,1.
  std::sort(rows.begin(), rows.end(), std::greater<>());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  bool removed = false;
  for (const int row : rows) {
    if (row >= 0 && static_cast<std::size_t>(row) < _anchors.size()) {
      _anchors.erase(_anchors.begin() + row);
      removed = true;
    }
  }
  // When every row is out of range, the list is not refreshed and false is returned.
  if (!removed) return false;
  _refresh_list();
  if (_anchors.empty()) _set_detail_enabled(false);
  return true;
}

void FlightPlanner::_remove_selected() {
  std::vector<int> rows;
  for (QListWidgetItem* item : _list->selectedItems()) rows.push_back(_list->row(item));
  // With no selection, the current row alone is removed.
  if (rows.empty() && _list->currentRow() >= 0) rows.push_back(_list->currentRow());
  _remove_rows(std::move(rows));
}

void FlightPlanner::_duplicate_selected() {
  const int i = _list->currentRow();
  if (i < 0 || static_cast<std::size_t>(i) >= _anchors.size()) return;
  // The copy is taken before the insert, because inserting may reallocate and invalidate a
  // reference into _anchors.
  const AnchorRecord copy = _anchors[static_cast<std::size_t>(i)];
  // The duplicate lands right after its source and becomes current.
  _anchors.insert(_anchors.begin() + i + 1, copy);
  _refresh_list();
  _list->setCurrentRow(i + 1);
}

void FlightPlanner::_move_up() {
  const int i = _list->currentRow();
  // Row 0 cannot move up, so i must be at least 1.
  if (i <= 0 || static_cast<std::size_t>(i) >= _anchors.size()) return;
  std::swap(_anchors[static_cast<std::size_t>(i) - 1], _anchors[static_cast<std::size_t>(i)]);
  _refresh_list();
  _list->setCurrentRow(i - 1);
}

void FlightPlanner::_move_down() {
  const int i = _list->currentRow();
  // i + 1 must name a row, which rules out the last row.
  if (i < 0 || static_cast<std::size_t>(i) + 1 >= _anchors.size()) return;
  std::swap(_anchors[static_cast<std::size_t>(i)], _anchors[static_cast<std::size_t>(i) + 1]);
  _refresh_list();
  _list->setCurrentRow(i + 1);
}

void FlightPlanner::_remove_all() {
  _anchors.clear();
  _refresh_list();
  _set_detail_enabled(false);
}

void FlightPlanner::_insert_preset_movie(const QString& preset) {
  std::vector<AnchorRecord> group = _make_preset_anchors(preset);
  // An empty group means no preset was built, so the user is told and nothing changes.
  if (group.empty()) {
    show_information(this, QStringLiteral("Insert Preset Movie"),
                     QStringLiteral("Could not build the preset. Make sure a volume is loaded and the 3D camera is "
                                    "positioned, then try again."));
    return;
  }
  const int start = static_cast<int>(_anchors.size());
  for (AnchorRecord& anchor : group) _anchors.push_back(std::move(anchor));
  _refresh_list();
  std::vector<int> rows;
  // Every appended anchor is selected, from the old end of the list onward.
  for (int row = start; row < static_cast<int>(_anchors.size()); ++row) rows.push_back(row);
  _select_rows(rows);
}

std::vector<int> FlightPlanner::_group_rows(int idx) const {
  if (idx < 0 || static_cast<std::size_t>(idx) >= _anchors.size()) return {};
  const std::optional<std::string> group = _anchors[static_cast<std::size_t>(idx)].group();
  // A row with no group or an empty group stands alone. An out-of-range row gives no rows, so
  // group commands on it do nothing.
  if (!group || group->empty()) return {idx};
  std::vector<int> rows;
  for (std::size_t i = 0; i < _anchors.size(); ++i) {
    // The result includes idx itself and every anchor with the same group name, in list order.
    if (_anchors[i].group() == group) rows.push_back(static_cast<int>(i));
  }
  return rows;
}

void FlightPlanner::_select_rows(const std::vector<int>& rows) {
  std::vector<int> kept;
  for (const int row : rows) {
    if (row >= 0 && row < _list->count()) kept.push_back(row);
  }
  if (kept.empty()) {
    _list->clearSelection();
    return;
  }
  // The lowest kept row becomes current before the rows are marked selected.
  _list->setCurrentRow(*std::min_element(kept.begin(), kept.end()));
  for (const int row : kept) _list->item(row)->setSelected(true);
}

void FlightPlanner::_select_group() { _select_rows(_group_rows(_list->currentRow())); }

void FlightPlanner::_remove_group() { _remove_rows(_group_rows(_list->currentRow())); }

QMenu* FlightPlanner::_build_ctx_menu() {
  const int i = _list->currentRow();
  const int count = static_cast<int>(_anchors.size());
  bool in_group = false;
  if (i >= 0 && i < count) {
    const auto group = _anchors[static_cast<std::size_t>(i)].group();
    in_group = group && !group->empty();
  }
  auto* menu = new QMenu(this);
  // Each action's enabled state mirrors the guard inside its command. Each trigger runs through
  // guarded, labelled with the action's text. Example: with 3 anchors and i = 2, Move Down is off,
  // because 2 < 2 fails.
  auto add = [this, menu](const QString& text, void (FlightPlanner::*command)(), bool enabled) {
    QAction* action = menu->addAction(text);
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this,
            [this, command, text] { guarded(lc_flight_planner_window(), text, [&] { (this->*command)(); }); });
  };
  add(QStringLiteral("Add Anchor"), &FlightPlanner::_add_anchor, true);
  menu->addSeparator();
  add(QStringLiteral("Remove Selected"), &FlightPlanner::_remove_selected, i >= 0);
  add(QStringLiteral("Duplicate"), &FlightPlanner::_duplicate_selected, i >= 0);
  add(QStringLiteral("Select Whole Group"), &FlightPlanner::_select_group, in_group);
  add(QStringLiteral("Remove Whole Group"), &FlightPlanner::_remove_group, in_group);
  menu->addSeparator();
  add(QStringLiteral("Move Up"), &FlightPlanner::_move_up, i > 0);
  add(QStringLiteral("Move Down"), &FlightPlanner::_move_down, i >= 0 && i < count - 1);
  return menu;
}

void FlightPlanner::_show_ctx_menu(const QPoint& pos) {
  // A fresh menu is built on each request, so its enabled states follow the current row. exec
  // blocks until the menu closes, and deleteLater disposes of it afterwards.
  QMenu* menu = _build_ctx_menu();
  menu->exec(_list->mapToGlobal(pos));
  menu->deleteLater();
}

}  // namespace kestrel
