// The editor window as built: title, layout, controls and their first state; the spin-box
// factory; the preset menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "planner_fixture.h"
#include "support/signal_log.h"
#include "ui/flight_planner/spin_box_factory.h"

namespace kestrel::test {
namespace {

QStringList button_texts(const QWidget& window) {
  QStringList texts;
  // The texts are sorted so the comparison ignores layout order.
  for (auto* button : window.findChildren<QPushButton*>()) texts << button->text();
  texts.sort();
  return texts;
}

TEST(FlightPlannerConstruction, IsATopLevelEditorWithNothingSelected) {
  PlannerHarness h;
  FlightPlanner& p = *h.planner;
  EXPECT_TRUE(p.isWindow());
  // The scene is the parent, yet isWindow holds, so the planner is a top-level window owned by the
  // scene.
  EXPECT_EQ(p.parent(), &h.scene);
  EXPECT_EQ(p.windowTitle(), "Advanced Movie Editor");
  EXPECT_EQ(p.minimumSize(), QSize(760, 520));
  EXPECT_TRUE(p._anchors.empty());
  EXPECT_EQ(p._list->count(), 0);
  EXPECT_EQ(p._list->currentRow(), -1);
  // The preview timer repeats every 33 ms but is not running after construction.
  EXPECT_FALSE(p._preview_timer->isActive());
  EXPECT_FALSE(p._preview_timer->isSingleShot());
  EXPECT_EQ(p._preview_interval_ms, 33);
  EXPECT_FALSE(p._cam_base.has_value());
  EXPECT_EQ(p._list->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(p._list->dragDropMode(), QAbstractItemView::InternalMove);
  EXPECT_EQ(p._list->contextMenuPolicy(), Qt::CustomContextMenu);

  // Detail tabs disabled; the Volumes page shows the placeholder, not the scroll area.
  EXPECT_FALSE(p._detail_tabs->isEnabled());
  EXPECT_EQ(p._detail_tabs->currentIndex(), 0);
  EXPECT_EQ(p._detail_tabs->tabText(0), "Camera");
  EXPECT_EQ(p._detail_tabs->tabText(1), "Volumes");
  EXPECT_FALSE(p._no_anchor_label->isHidden());
  EXPECT_TRUE(p._vol_scroll->isHidden());
  EXPECT_EQ(p._no_anchor_label->text(), "No anchor selected.\nAdd or select an anchor to view volume parameters.");

  // These are all nineteen push buttons. The list is sorted so it can be compared with the sorted
  // button texts.
  QStringList expected_buttons({"Add Anchor", "Remove", "Duplicate", "Up", "Down", "Remove All",
                                "Re-capture Camera from 3D View", "Top", "Bottom", "Front", "Back", "Left", "Right",
                                "Re-capture All Volumes from Current State", "Preview", "Stop Preview",
                                "Generate Video", "Save Path", "Load Path"});
  expected_buttons.sort();
  EXPECT_EQ(button_texts(p), expected_buttons);
}

TEST(FlightPlannerConstruction, DetailControlsStartAtThePartValues) {
  PlannerHarness h;
  FlightPlanner& p = *h.planner;
  struct Spin {
    QDoubleSpinBox* box;
    double lo, hi, step;
    int decimals, width;
    double value;
  };
  // The columns are minimum, maximum, step, decimals, minimum width and start value. _qdist starts
  // at its minimum because its range lies above zero; _duration_sp starts at 2.0 rather than its
  // minimum 0.1.
  const Spin spins[] = {
      {p._dwell_sp, 0.0, 60.0, 0.1, 2, 80, 0.0},   {p._duration_sp, 0.1, 600.0, 0.5, 2, 80, 2.0},
      {p._qrot_x, -360.0, 360.0, 1.0, 1, 60, 0.0}, {p._qrot_y, -360.0, 360.0, 1.0, 1, 60, 0.0},
      {p._qrot_z, -360.0, 360.0, 1.0, 1, 60, 0.0}, {p._qdist, 0.001, 1e8, 1.0, 3, 80, 0.001},
  };
  for (const Spin& s : spins) {
    // The tooltip names the spin box whose check fails.
    SCOPED_TRACE(s.box->toolTip().toStdString());
    EXPECT_DOUBLE_EQ(s.box->minimum(), s.lo);
    EXPECT_DOUBLE_EQ(s.box->maximum(), s.hi);
    EXPECT_DOUBLE_EQ(s.box->singleStep(), s.step);
    EXPECT_EQ(s.box->decimals(), s.decimals);
    EXPECT_EQ(s.box->minimumWidth(), s.width);
    EXPECT_DOUBLE_EQ(s.box->value(), s.value);
  }
  QStringList easings;
  for (int i = 0; i < p._easing_cb->count(); ++i) easings << p._easing_cb->itemText(i);
  EXPECT_EQ(easings, QStringList({"Linear", "EaseIn", "EaseOut", "EaseInOut"}));
  EXPECT_EQ(p._easing_cb->currentText(), "Linear");
  EXPECT_EQ(p._loop_cb->text(), "Loop (connect last anchor back to first)");
  EXPECT_FALSE(p._loop_cb->isChecked());
  EXPECT_EQ(p._cam_pos_label->text(), "-");
  EXPECT_EQ(p._cam_up_label->text(), "-");
  EXPECT_EQ(p._duration_sp->toolTip(), "Transition time from this anchor to the next anchor (seconds)");
  // The editors' column ends in its stretch.
  ASSERT_EQ(p._vol_container_layout->count(), 1);
  EXPECT_NE(p._vol_container_layout->itemAt(0)->spacerItem(), nullptr);
}

TEST(FlightPlannerConstruction, SpinBoxFactoryKeepsItsRangeAndStartsInIt) {
  // With no arguments the range is ±1e6 with two decimals and width 80. There is no parent, so the
  // caller owns the box.
  std::unique_ptr<QDoubleSpinBox> plain(_make_dspin());
  EXPECT_DOUBLE_EQ(plain->minimum(), -1000000.0);
  EXPECT_DOUBLE_EQ(plain->maximum(), 1000000.0);
  EXPECT_EQ(plain->decimals(), 2);
  EXPECT_EQ(plain->minimumWidth(), 80);
  EXPECT_DOUBLE_EQ(plain->value(), 0.0);
  EXPECT_EQ(plain->parent(), nullptr);

  std::unique_ptr<QDoubleSpinBox> above(_make_dspin(0.1, 600.0, 0.5, 2));
  // A start value of 0 lies below the minimum 0.1, so the box starts at 0.1.
  EXPECT_DOUBLE_EQ(above->value(), 0.1);
  // Three decimals are set after the range, and the minimum 0.001 survives.
  std::unique_ptr<QDoubleSpinBox> fine(_make_dspin(0.001, 1e8, 1.0, 3, 80));
  EXPECT_DOUBLE_EQ(fine->minimum(), 0.001);
  // The value is clamped into the range, so it starts at the minimum.
  EXPECT_DOUBLE_EQ(fine->value(), 0.001);
}

TEST(FlightPlannerConstruction, PresetMenuOffersTheFivePresetsInOrder) {
  PlannerHarness h;
  QToolButton* button = h.planner->_preset_btn;
  EXPECT_EQ(button->text(), QString::fromUtf8("\u2795 Insert Preset Movie"));
  EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);
  EXPECT_EQ(button->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
  QStringList labels;
  for (QAction* action : button->menu()->actions()) labels << action->text();
  EXPECT_EQ(labels, QStringList({QString::fromUtf8("Spin (360\u00b0 horizontal)"),
                                 QString::fromUtf8("Rock Left\u2013Right"), QString::fromUtf8("Tilt Up\u2013Down"),
                                 QString::fromUtf8("Up\u2013Down\u2013Left\u2013Right Tour"),
                                 QString::fromUtf8("Vertical Spin (360\u00b0)")}));
  // "Tilt Up–Down" inserts the rock_ud group (five anchors, tagged by key, not label).
  button->menu()->actions().at(2)->trigger();
  ASSERT_EQ(h.planner->_anchors.size(), 5u);
  // The anchor is tagged with the preset key, and as the first preset it takes group number 1.
  EXPECT_EQ(h.planner->_anchors[0].group_preset(), "rock_ud");
  EXPECT_EQ(h.planner->_anchors[0].group(), "rock_ud#1");
}

TEST(FlightPlannerConstruction, DetailEnableSwitchIsReversible) {
  PlannerHarness h;
  FlightPlanner& p = *h.planner;
  // Enabling shows the volume scroll area and hides the placeholder label.
  p._set_detail_enabled(true);
  EXPECT_TRUE(p._detail_tabs->isEnabled());
  EXPECT_TRUE(p._no_anchor_label->isHidden());
  EXPECT_FALSE(p._vol_scroll->isHidden());
  p._set_detail_enabled(false);
  // Disabling twice leaves the same state as disabling once.
  p._set_detail_enabled(false);
  EXPECT_FALSE(p._detail_tabs->isEnabled());
  EXPECT_FALSE(p._no_anchor_label->isHidden());
  EXPECT_TRUE(p._vol_scroll->isHidden());
}

TEST(FlightPlannerConstruction, LoopToggleAndBuildingTouchNoAnchor) {
  PlannerHarness h;
  h.add_at(1.0);
  const auto before = h.planner->_anchors;
  h.planner->_loop_cb->setChecked(true);
  // Toggling the loop checkbox leaves every anchor equal to its earlier copy.
  EXPECT_EQ(h.planner->_anchors, before);
}

}  // namespace
}  // namespace kestrel::test
