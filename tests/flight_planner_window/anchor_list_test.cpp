// The anchor list: row texts, rebuilds, drag reorder, selection, the editing commands, groups,
// the context menu and the delete keys.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <memory>

#include "planner_fixture.h"
#include "support/fixtures.h"

namespace kestrel::test {
namespace {

// Only the position is set, so every other member is absent and the row label falls back to its
// defaults.
AnchorRecord anchor_at(double x, double y, double z) {
  AnchorRecord a;
  a.set_position({x, y, z});
  return a;
}

TEST(AnchorRows, LabelFollowsTheRowFormat) {
  AnchorRecord a = anchor_at(12.34, -0.04, 7);
  a.set_duration(1.5);
  a.set_dwell(0);
  a.volume_states()[0] = VolumeStateRecord();
  a.volume_states()[4] = VolumeStateRecord();
  a.set_group("spin#1");
  a.set_group_preset("spin");
  // Trace: index 2 becomes "#3"; positions are shown to one decimal, so 12.34 becomes 12.3, -0.04
  // becomes -0.0 and 7 becomes 7.0; the two state entries give vols=2; the preset "spin" adds the
  // [spin] tag, and the group name "spin#1" is not shown.
  EXPECT_EQ(FlightPlanner::_anchor_label(2, a), "#3  cam(12.3, -0.0, 7.0)  dur=1.5s  dwell=0.0s  vols=2  [spin]");

  // Missing members take the row's defaults; an empty preset adds no tag.
  AnchorRecord bare;
  // An absent duration shows as 2.0s and an absent dwell shows as 0.0s.
  EXPECT_EQ(FlightPlanner::_anchor_label(0, bare), "#1  cam(0.0, 0.0, 0.0)  dur=2.0s  dwell=0.0s  vols=0");
  bare.set_group_preset("");
  EXPECT_EQ(FlightPlanner::_anchor_label(9, bare), "#10  cam(0.0, 0.0, 0.0)  dur=2.0s  dwell=0.0s  vols=0");

  // A member that is present but cannot be shown is refused, not shown as a default.
  AnchorRecord short_position;
  short_position.set(AnchorRecord::POSITION, nlohmann::ordered_json::array({1.0, 2.0}));
  // A position with two elements instead of three makes the label throw std::invalid_argument.
  EXPECT_THROW(FlightPlanner::_anchor_label(0, short_position), std::invalid_argument);
  AnchorRecord text_duration;
  text_duration.set(AnchorRecord::DURATION, "long");
  EXPECT_THROW(FlightPlanner::_anchor_label(0, text_duration), std::invalid_argument);
}

TEST(AnchorRows, AddingAnchorsFillsRowsAndSelectsTheNewOne) {
  PlannerHarness h;
  // Two painters, at 0 and 3, give each new anchor two volume states, so both rows read vols=2.
  h.scene.painters[0] = {};
  h.scene.painters[3] = {};
  h.planner->_duration_sp->setValue(4.0);
  h.add_at(1.0);
  h.add_at(2.25);
  ASSERT_EQ(h.planner->_list->count(), 2);
  // add_at places the camera at (x, -10, 0) and the duration comes from the spin box (4.0). The x
  // value 2.25 shows as 2.2 in the row, which has one decimal, and as 2.25 in the camera label,
  // which has two.
  EXPECT_EQ(h.row(0), "#1  cam(1.0, -10.0, 0.0)  dur=4.0s  dwell=0.0s  vols=2");
  EXPECT_EQ(h.row(1), "#2  cam(2.2, -10.0, 0.0)  dur=4.0s  dwell=0.0s  vols=2");
  EXPECT_EQ(h.planner->_list->currentRow(), 1);
  EXPECT_TRUE(h.planner->_detail_tabs->isEnabled());
  EXPECT_EQ(h.planner->_cam_pos_label->text(), "(2.25, -10.00, 0.00)");
}

TEST(AnchorRows, RebuildKeepsTheCurrentRowOrFallsBackToTheLast) {
  PlannerHarness h;
  for (double x : {1.0, 2.0, 3.0}) h.add_at(x);
  h.planner->_list->setCurrentRow(0);
  int selections = 0;
  // This counts currentRowChanged emissions. The rebuild must restore row 0 and emit exactly once.
  QObject::connect(h.planner->_list, &QListWidget::currentRowChanged, [&](int) { ++selections; });
  h.planner->_refresh_list();
  EXPECT_EQ(h.planner->_list->currentRow(), 0);
  EXPECT_EQ(selections, 1);

  h.planner->_list->setCurrentRow(2);
  // Row 2 is current when the last anchor is dropped, so the rebuild falls back to the new last
  // row, 1.
  h.planner->_anchors.pop_back();
  h.planner->_refresh_list();
  EXPECT_EQ(h.planner->_list->currentRow(), 1);

  // Rebuilding with nothing left leaves no current row and selects nothing.
  selections = 0;
  h.planner->_anchors.clear();
  h.planner->_refresh_list();
  EXPECT_EQ(h.planner->_list->currentRow(), -1);
  EXPECT_EQ(selections, 0);
}

TEST(AnchorRows, FailedRebuildLeavesTheRowsAndSignalsAsTheyWere) {
  PlannerHarness h;
  h.add_at(1.0);
  h.add_at(2.0);
  AnchorRecord bad;
  bad.set(AnchorRecord::DWELL, "soon");
  h.planner->_anchors.push_back(bad);
  // The third anchor's text dwell makes the rebuild throw. The two earlier rows stay, and the
  // list's signals are not left blocked.
  EXPECT_THROW(h.planner->_refresh_list(), std::invalid_argument);
  EXPECT_EQ(h.planner->_list->count(), 2);
  EXPECT_FALSE(h.planner->_list->signalsBlocked());
}

TEST(AnchorRows, UpdateListItemRewritesOnlyValidRows) {
  PlannerHarness h;
  h.add_at(1.0);
  h.planner->_anchors[0].set_duration(9.0);
  // Indices 1 and -1 lie outside the list and are ignored, so row 0 keeps dur=2.0 until index 0 is
  // rewritten.
  h.planner->_update_list_item(1);
  h.planner->_update_list_item(-1);
  EXPECT_EQ(h.row(0), "#1  cam(1.0, -10.0, 0.0)  dur=2.0s  dwell=0.0s  vols=0");
  h.planner->_update_list_item(0);
  EXPECT_EQ(h.row(0), "#1  cam(1.0, -10.0, 0.0)  dur=9.0s  dwell=0.0s  vols=0");
}

// Moves row `from` to before row `to` the way the list's internal move does, then drops.
void drag_row(PlannerHarness& h, int from, int to) {
  QListWidget* list = h.planner->_list;
  QListWidgetItem* item = list->takeItem(from);
  // takeItem shifts the later rows up by one, so a target after the source is lowered by one. For
  // example, a move from 0 to 3 inserts at 2.
  list->insertItem(to > from ? to - 1 : to, item);
  h.planner->_on_list_reordered();
}

TEST(AnchorRows, DragReorderRebuildsTheOrderAndKeepsGroups) {
  PlannerHarness h;
  for (double x : {1.0, 2.0, 3.0, 4.0}) h.add_at(x);
  // The spin preset adds five anchors, rows 4 to 8, taking the count from 4 to 9.
  h.planner->_insert_preset_movie("spin");
  ASSERT_EQ(h.planner->_anchors.size(), 9u);

  // First row dropped between the third and the fourth: order 2, 3, 1, 4.
  drag_row(h, 0, 3);
  const std::vector<double> xs = h.xs();
  EXPECT_EQ(std::vector<double>(xs.begin(), xs.begin() + 4), (std::vector<double>{2.0, 3.0, 1.0, 4.0}));
  for (int i = 0; i < h.planner->_list->count(); ++i) {
    // Every row is renumbered from its new position.
    EXPECT_TRUE(h.row(i).startsWith("#" + QString::number(i + 1) + "  ")) << h.row(i).toStdString();
  }

  // A group member dragged to the top is still found with its group.
  drag_row(h, 6, 0);
  h.planner->_list->setCurrentRow(0);
  EXPECT_EQ(h.planner->_group_rows(0), (std::vector<int>{0, 5, 6, 7, 8}));
  h.planner->_select_group();
  EXPECT_EQ(h.selected_rows(), (std::vector<int>{0, 5, 6, 7, 8}));
}

TEST(AnchorRows, UnreadableOrRepeatedRowNumbersChangeNothing) {
  PlannerHarness h;
  for (double x : {1.0, 2.0, 3.0}) h.add_at(x);
  // A row text without a readable "#n" number makes the reorder change nothing, and the odd text
  // stays on the row.
  h.planner->_list->item(1)->setText("moved");
  h.planner->_on_list_reordered();
  EXPECT_EQ(h.xs(), (std::vector<double>{1.0, 2.0, 3.0}));
  EXPECT_EQ(h.row(1), "moved");

  // The same number twice would lose an anchor.
  h.planner->_list->item(1)->setText("#1  copy");
  h.planner->_on_list_reordered();
  EXPECT_EQ(h.xs(), (std::vector<double>{1.0, 2.0, 3.0}));
}

TEST(AnchorRows, SelectionLoadsAndAppliesTheAnchorAndNoRowDisablesTheDetail) {
  PlannerHarness h;
  h.add_at(1.0);
  h.add_at(2.0);
  h.scene.camera->SetPosition(50, 50, 50);
  // Selecting row 0 applies that anchor's camera to the scene, replacing the (50, 50, 50) set just
  // above.
  h.planner->_list->setCurrentRow(0);
  double position[3];
  h.scene.camera->GetPosition(position);
  EXPECT_DOUBLE_EQ(position[0], 1.0);
  EXPECT_EQ(h.planner->_cam_pos_label->text(), "(1.00, -10.00, 0.00)");
  EXPECT_TRUE(h.planner->_detail_tabs->isEnabled());

  // With no current row, the detail tabs are disabled and the volume scroll area is hidden.
  h.planner->_list->setCurrentRow(-1);
  EXPECT_FALSE(h.planner->_detail_tabs->isEnabled());
  EXPECT_TRUE(h.planner->_vol_scroll->isHidden());
}

TEST(AnchorCommands, RemoveSelectedRemovesHighestFirstAndKeepsTheRowIndex) {
  PlannerHarness h;
  for (double x : {1.0, 2.0, 3.0, 4.0, 5.0}) h.add_at(x);
  h.planner->_list->setCurrentRow(1);
  h.planner->_list->item(3)->setSelected(true);
  // setCurrentRow(1) also selects row 1, so rows 1 and 3 (x = 2 and x = 4) go and 1, 3, 5 remain.
  // The current row stays at index 1.
  h.planner->_remove_selected();
  EXPECT_EQ(h.xs(), (std::vector<double>{1.0, 3.0, 5.0}));
  EXPECT_EQ(h.planner->_list->currentRow(), 1);

  // Nothing selected: the current row goes.
  h.planner->_list->clearSelection();
  // NoUpdate makes row 2 current without selecting it, so the selection is empty and the current
  // row is the one removed; the current row then falls to the last row, 1.
  h.planner->_list->setCurrentRow(2, QItemSelectionModel::NoUpdate);
  h.planner->_remove_selected();
  EXPECT_EQ(h.xs(), (std::vector<double>{1.0, 3.0}));
  EXPECT_EQ(h.planner->_list->currentRow(), 1);

  h.planner->_remove_all();
  EXPECT_TRUE(h.planner->_anchors.empty());
  EXPECT_FALSE(h.planner->_detail_tabs->isEnabled());
  // With no anchors there is no current row, so the call removes nothing and the list stays empty.
  h.planner->_remove_selected();  // nothing current: nothing happens
  EXPECT_EQ(h.planner->_list->count(), 0);
}

TEST(AnchorCommands, DuplicateMovesAndTheirBoundaries) {
  PlannerHarness h;
  h.add_at(1.0);
  h.add_at(2.0);
  h.planner->_list->setCurrentRow(0);
  // The copy is inserted right after the current row and becomes the current row.
  h.planner->_duplicate_selected();
  EXPECT_EQ(h.xs(), (std::vector<double>{1.0, 1.0, 2.0}));
  EXPECT_EQ(h.planner->_list->currentRow(), 1);
  // The copy is independent.
  h.planner->_anchors[1].set_dwell(3.0);
  EXPECT_FALSE(h.planner->_anchors[0].dwell() == 3.0);

  h.planner->_list->setCurrentRow(2);
  // Move Up swaps the current anchor with the one before it, and the current row follows it.
  h.planner->_move_up();
  EXPECT_EQ(h.xs(), (std::vector<double>{1.0, 2.0, 1.0}));
  EXPECT_EQ(h.planner->_list->currentRow(), 1);
  h.planner->_move_down();
  EXPECT_EQ(h.xs(), (std::vector<double>{1.0, 1.0, 2.0}));
  EXPECT_EQ(h.planner->_list->currentRow(), 2);
  // These calls at the last row and the first row must leave the order unchanged.
  h.planner->_move_down();  // last row: nothing
  h.planner->_list->setCurrentRow(0);
  h.planner->_move_up();  // first row: nothing
  EXPECT_EQ(h.xs(), (std::vector<double>{1.0, 1.0, 2.0}));
}

TEST(AnchorCommands, PresetGroupsAreAppendedSelectedAndRemovedTogether) {
  PlannerHarness h;
  for (double x : {1.0, 2.0, 3.0}) h.add_at(x);
  // The tour preset appends nine anchors (3 to 12). The first new row becomes current, and the
  // whole group is selected.
  h.planner->_insert_preset_movie("tour");
  EXPECT_EQ(h.planner->_anchors.size(), 12u);
  EXPECT_EQ(h.planner->_list->currentRow(), 3);
  EXPECT_EQ(h.selected_rows(), (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_TRUE(h.row(11).endsWith("  [tour]"));

  h.planner->_insert_preset_movie("spin");
  h.planner->_insert_preset_movie("spin");
  // The number after "#" comes from one counter shared by all presets. Tour took 1, so the two
  // spins get 2 and 3, at rows 12 to 16 and 17 to 21.
  EXPECT_EQ(h.planner->_anchors[12].group(), "spin#2");
  EXPECT_EQ(h.planner->_anchors[17].group(), "spin#3");
  // Row 18 lies inside the second spin group, so selecting the group marks rows 17 to 21.
  h.planner->_list->setCurrentRow(18);
  h.planner->_select_group();
  EXPECT_EQ(h.selected_rows(), (std::vector<int>{17, 18, 19, 20, 21}));

  h.planner->_list->setCurrentRow(5);
  // Row 5 is in the tour group (rows 3 to 11), so nine of the 22 anchors go, leaving 13.
  h.planner->_remove_group();
  EXPECT_EQ(h.planner->_anchors.size(), 13u);
  // An anchor without a group is removed alone.
  h.planner->_list->setCurrentRow(0);
  h.planner->_remove_group();
  EXPECT_EQ(h.planner->_anchors.size(), 12u);
}

TEST(AnchorCommands, PresetWithoutAUsableCameraShowsTheMessageAndAddsNothing) {
  PlannerHarness h;
  ScopedScriptedDialogs dialogs;
  h.scene.has_camera = false;
  // Without a usable camera the preset fails and shows the message.
  h.planner->_insert_preset_movie("spin");
  h.scene.has_camera = true;
  // Even with the camera back, "zoom" adds nothing and brings a second message. Neither failure
  // uses up a group number, so the counter stays 0.
  h.planner->_insert_preset_movie("zoom");
  EXPECT_TRUE(h.planner->_anchors.empty());
  EXPECT_EQ(h.planner->_group_counter, 0);
  ASSERT_EQ(dialogs->asked.size(), 2u);
  EXPECT_EQ(dialogs->asked[0].title, "Insert Preset Movie");
  EXPECT_EQ(dialogs->asked[0].text,
            "Could not build the preset. Make sure a volume is loaded and the 3D camera is positioned, then try "
            "again.");
}

// This holds the texts of the enabled non-separator entries, together with the built menu, which
// the caller must delete.
struct MenuState {
  QStringList enabled;
  QMenu* menu;
};
MenuState menu_state(FlightPlanner& p) {
  QMenu* menu = p._build_ctx_menu();
  QStringList enabled;
  for (QAction* action : menu->actions())
    if (!action->isSeparator() && action->isEnabled()) enabled << action->text();
  return {enabled, menu};
}

TEST(AnchorCommands, ContextMenuEntriesFollowTheCurrentRow) {
  PlannerHarness h;
  {
    auto [enabled, menu] = menu_state(*h.planner);
    // The built menu is handed to a unique_ptr so it is deleted when each block ends.
    std::unique_ptr<QMenu> owner(menu);
    QStringList all;
    for (QAction* action : menu->actions()) all << (action->isSeparator() ? QString("-") : action->text());
    EXPECT_EQ(all, QStringList({"Add Anchor", "-", "Remove Selected", "Duplicate", "Select Whole Group",
                                "Remove Whole Group", "-", "Move Up", "Move Down"}));
    // With no anchors, only Add Anchor is enabled.
    EXPECT_EQ(enabled, QStringList({"Add Anchor"}));
  }
  h.add_at(1.0);
  h.planner->_insert_preset_movie("spin");
  h.planner->_list->setCurrentRow(0);
  {
    auto [enabled, menu] = menu_state(*h.planner);
    std::unique_ptr<QMenu> owner(menu);
    // Row 0 is the ungrouped first row, so the group entries and Move Up are disabled.
    EXPECT_EQ(enabled, QStringList({"Add Anchor", "Remove Selected", "Duplicate", "Move Down"}));
  }
  h.planner->_list->setCurrentRow(5);
  {
    auto [enabled, menu] = menu_state(*h.planner);
    std::unique_ptr<QMenu> owner(menu);
    // Row 5 is the last spin member and the last row, so the group entries are enabled and Move
    // Down is not.
    EXPECT_EQ(enabled, QStringList({"Add Anchor", "Remove Selected", "Duplicate", "Select Whole Group",
                                    "Remove Whole Group", "Move Up"}));
    // The entries run their commands.
    for (QAction* action : menu->actions())
      if (action->text() == "Remove Whole Group") action->trigger();
  }
  // Removing the whole spin group leaves only the ungrouped anchor at x = 1.
  EXPECT_EQ(h.xs().size(), 1u);
  {
    auto [enabled, menu] = menu_state(*h.planner);
    std::unique_ptr<QMenu> owner(menu);
    for (QAction* action : menu->actions())
      if (action->text() == "Duplicate") action->trigger();
  }
  EXPECT_EQ(h.xs(), (std::vector<double>{1.0, 1.0}));
}

TEST(AnchorCommands, DeleteAndBackspaceRemoveWithoutReachingTheList) {
  PlannerHarness h;
  for (double x : {1.0, 2.0, 3.0, 4.0}) h.add_at(x);
  h.planner->_list->setCurrentRow(1);
  // Delete removes the current row 1 (x = 2).
  QTest::keyClick(h.planner->_list, Qt::Key_Delete);
  EXPECT_EQ(h.xs(), (std::vector<double>{1.0, 3.0, 4.0}));
  // Backspace also removes an anchor, even with Shift held.
  QTest::keyClick(h.planner->_list, Qt::Key_Backspace, Qt::ShiftModifier);
  EXPECT_EQ(h.xs().size(), 2u);
  h.planner->_list->selectAll();
  // With every row selected, Delete empties the anchors and disables the detail panel.
  QTest::keyClick(h.planner->_list, Qt::Key_Delete);
  EXPECT_TRUE(h.planner->_anchors.empty());
  EXPECT_FALSE(h.planner->_detail_tabs->isEnabled());
  // Other keys still move the current row.
  h.add_at(1.0);
  h.add_at(2.0);
  // After the two adds the current row is 1, and Up moves it to 0, so navigation keys still reach
  // the list.
  QTest::keyClick(h.planner->_list, Qt::Key_Up);
  EXPECT_EQ(h.planner->_list->currentRow(), 0);
}

TEST(AnchorCommands, DropsFromOtherWidgetsAreRefused) {
  PlannerHarness h;
  h.add_at(1.0);
  QMimeData data;
  data.setText("#1  elsewhere");
  // A copy drop carrying text shaped like a row is still refused: the list and the anchors stay
  // unchanged.
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(h.planner->_list->viewport(), &drop);
  EXPECT_EQ(h.planner->_list->count(), 1);
  EXPECT_EQ(h.xs(), (std::vector<double>{1.0}));
}

}  // namespace
}  // namespace kestrel::test
