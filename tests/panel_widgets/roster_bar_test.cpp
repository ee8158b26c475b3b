// The volume-list header: its controls, its six signals and the summary line.
#include "ui/roster_bar/roster_bar.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "support/signal_log.h"

namespace kestrel::test {
namespace {

// The probe lives only in this inner scope, so it records just the signals emitted while the bar
// is constructed; the unique_ptr keeps the bar alive after the probe is gone.
TEST(RosterBarTest, BuiltWithItsTextsSizesAndDefaultsAndSilent) {
  std::unique_ptr<RosterBar> bar;
  {
    ConstructionSignalProbe probe;
    bar = std::make_unique<RosterBar>();
    EXPECT_EQ(probe.emitted(), QStringList{});
  }
  // The widths and heights are packed into QSize pairs of minimum and maximum, so a single fact
  // checks both bounds; a fixed height of 100 means both bounds equal TOOLBAR_CONTROL_HEIGHT.
  const struct {
    const char* what;
    QVariant actual;
    QVariant expected;
  } facts[] = {
      {"title", bar->title(), "Volume Items"},
      {"toolbar height", TOOLBAR_CONTROL_HEIGHT, 100},
      {"fixed height", QVariant::fromValue(QSize(bar->minimumHeight(), bar->maximumHeight())),
       QVariant::fromValue(QSize(100, 100))},
      {"widths", QVariant::fromValue(QSize(bar->minimumWidth(), bar->maximumWidth())),
       QVariant::fromValue(QSize(340, 500))},
      {"horizontal policy", bar->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred},
      {"vertical policy", bar->sizePolicy().verticalPolicy(), QSizePolicy::Fixed},
      {"root margins", QVariant::fromValue(bar->layout()->contentsMargins()), QVariant::fromValue(QMargins())},
      {"root spacing", bar->layout()->spacing(), 4},
      {"placeholder", bar->search_edit->placeholderText(), QString::fromUtf8("Search volumes…")},
      {"clear button", bar->search_edit->isClearButtonEnabled(), true},
      {"summary", bar->summary_label->text(), "0 volumes"},
      {"summary style", bar->summary_label->styleSheet(), "color: #888; font-size: 11px;"},
      {"fold text", bar->fold_toggle_button->text(), "Expand all"},
      {"fold checkable", bar->fold_toggle_button->isCheckable(), true},
      {"fold checked", bar->fold_toggle_button->isChecked(), false},
      {"fold tool tip", bar->fold_toggle_button->toolTip(), "Expand or collapse parameters for all volume items"},
      {"visibility text", bar->visibility_toggle_button->text(), "Show all"},
      {"visibility checkable", bar->visibility_toggle_button->isCheckable(), true},
      {"visibility checked", bar->visibility_toggle_button->isChecked(), false},
      {"visibility tool tip", bar->visibility_toggle_button->toolTip(), "Show or hide every volume in the 3D view"},
      {"sort minimum width", bar->sort_combo->minimumWidth(), 110},
      {"sort current", bar->sort_combo->currentIndex(), 0},
      {"sort count", bar->sort_combo->count(), 4},
      {"sort 0", bar->sort_combo->itemText(0) + "=" + bar->sort_combo->itemData(0).toString(), "Load order=load_order"},
      {"sort 1", bar->sort_combo->itemText(1) + "=" + bar->sort_combo->itemData(1).toString(),
       QString::fromUtf8("Name (A→Z)=name_asc")},
      {"sort 2", bar->sort_combo->itemText(2) + "=" + bar->sort_combo->itemData(2).toString(),
       QString::fromUtf8("Name (Z→A)=name_desc")},
      {"sort 3", bar->sort_combo->itemText(3) + "=" + bar->sort_combo->itemData(3).toString(),
       "Visible first=visible_first"},
      {"sort ids",
       QStringList{RosterBar::SORT_LOAD_ORDER, RosterBar::SORT_NAME_ASC, RosterBar::SORT_NAME_DESC,
                   RosterBar::SORT_VISIBLE_FIRST},
       QStringList{"load_order", "name_asc", "name_desc", "visible_first"}},
  };
  // The fact's name is streamed into the failure message, so a mismatch names the control it
  // belongs to.
  for (const auto& fact : facts) EXPECT_EQ(fact.actual, fact.expected) << fact.what;

  // The title takes no room: only the frame's padding lies above the contents.
  bar->resize(420, TOOLBAR_CONTROL_HEIGHT);
  bar->show();
  // qWait(0) processes the pending events, so the layout has set real geometry before the contents
  // rect and the button positions are read.
  QTest::qWait(0);
  EXPECT_LE(bar->contentsRect().top(), 6);
  EXPECT_LE(bar->visibility_toggle_button->geometry().bottom(), bar->contentsRect().bottom());
}

TEST(RosterBarTest, EachControlEmitsItsSignal) {
  RosterBar bar;
  bar.resize(420, TOOLBAR_CONTROL_HEIGHT);
  bar.show();
  SignalLog log(&bar);

  // keyClicks types one character at a time, so the search signal fires once for "a" and once for
  // "ab".
  QTest::keyClicks(bar.search_edit, "ab");
  // The line edit's clear button is found as its child QToolButton; clicking it empties the text
  // and emits one more time.
  auto* clear_button = bar.search_edit->findChild<QToolButton*>();
  ASSERT_NE(clear_button, nullptr);
  QTest::mouseClick(clear_button, Qt::LeftButton);
  EXPECT_EQ(log.entries(), (QStringList{"search_changed(a)", "search_changed(ab)", "search_changed()"}));
  // The last search call carries an empty QString as its only argument.
  EXPECT_EQ(log.calls("search_changed").back().front(), QString());

  log.clear();
  // Each toggle is checkable: checking it switches the text and emits the expand or show request,
  // and unchecking it switches back and emits the collapse or hide request.
  QTest::mouseClick(bar.fold_toggle_button, Qt::LeftButton);
  EXPECT_EQ(bar.fold_toggle_button->text(), "Collapse all");
  QTest::mouseClick(bar.fold_toggle_button, Qt::LeftButton);
  EXPECT_EQ(bar.fold_toggle_button->text(), "Expand all");
  QTest::mouseClick(bar.visibility_toggle_button, Qt::LeftButton);
  EXPECT_EQ(bar.visibility_toggle_button->text(), "Hide all");
  QTest::mouseClick(bar.visibility_toggle_button, Qt::LeftButton);
  EXPECT_EQ(bar.visibility_toggle_button->text(), "Show all");
  EXPECT_EQ(log.entries(), (QStringList{"expand_all_requested", "collapse_all_requested", "show_all_requested",
                                        "hide_all_requested"}));

  log.clear();
  bar.sort_combo->setFocus();
  // The sort signal carries the item's data id, not its visible text; End selects index 3, whose
  // id is visible_first.
  QTest::keyClick(bar.sort_combo, Qt::Key_End);   // "Visible first"
  bar.sort_combo->setCurrentIndex(2);             // "Name (Z→A)"
  bar.sort_combo->setCurrentIndex(2);             // already current: nothing
  QTest::keyClick(bar.sort_combo, Qt::Key_Home);  // "Load order"
  EXPECT_EQ(log.entries(),
            (QStringList{"sort_requested(visible_first)", "sort_requested(name_desc)", "sort_requested(load_order)"}));
}

// The cases show two forms: when filtered is absent or equal to the total, the line reads "N
// volume(s) · V visible", with the singular only for 1; otherwise it reads "F shown · V/T
// visible". Fractions are dropped: 2.9 gives 2, 1.7 gives the singular 1, and -0.5 gives 0. A
// total of 3000000000 lies beyond 32-bit int and prints in full.
TEST(RosterBarTest, SummaryLine) {
  const std::optional<SummaryCount> none;
  const struct {
    SummaryCount total;
    SummaryCount visible;
    std::optional<SummaryCount> filtered;
    const char* text;
  } cases[] = {
      {1, 0, none, "1 volume · 0 visible"},
      {1, 1, 1, "1 volume · 1 visible"},
      {0, 0, none, "0 volumes · 0 visible"},
      {5, 3, none, "5 volumes · 3 visible"},
      {4, 2, 4, "4 volumes · 2 visible"},
      {4, 2, 0, "0 shown · 2/4 visible"},
      {4, 2, 1, "1 shown · 2/4 visible"},
      {5, 3, 2, "2 shown · 3/5 visible"},
      {2, 1, 3, "3 shown · 1/2 visible"},  // the counts are not checked against one another
      {2.9, 1, none, "2 volumes · 1 visible"},
      {1.7, -0.5, none, "1 volume · 0 visible"},
      {3000000000LL, 7, 3.0, "3 shown · 7/3000000000 visible"},
  };
  RosterBar bar;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    bar.update_summary(c.total, c.visible, c.filtered);
    EXPECT_EQ(bar.summary_label->text(), QString::fromUtf8(c.text));
    // The middle dot is checked by its code point U+00B7, so a lookalike separator character would
    // fail this check.
    EXPECT_TRUE(bar.summary_label->text().contains(QChar(0x00B7)));
  }
  EXPECT_EQ(bar.summary_label->styleSheet(), "color: #888; font-size: 11px;");
}

// Non-finite counts, and the finite but too large 1e300, are rejected with std::invalid_argument,
// whose message starts with the name of the offending argument.
TEST(RosterBarTest, SummaryRefusesCountsThatAreNotNumbers) {
  RosterBar bar;
  // This valid call sets the text that each rejected call below must leave unchanged.
  bar.update_summary(3, 2);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    SummaryCount total;
    SummaryCount visible;
    std::optional<SummaryCount> filtered;
    const char* argument;
  } cases[] = {{nan, 1, std::nullopt, "total"},
               {2, inf, std::nullopt, "visible"},
               {2, 1, -inf, "filtered"},
               {1e300, 1, std::nullopt, "total"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    // If a call does not throw, ADD_FAILURE records it; an exception of any other type is not
    // caught here and escapes the test.
    try {
      bar.update_summary(c.total, c.visible, c.filtered);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& failure) {
      EXPECT_TRUE(QString::fromUtf8(failure.what()).startsWith(c.argument)) << failure.what();
    }
    // This check runs after each case, so every rejected call is shown to leave the summary from
    // the earlier valid call.
    EXPECT_EQ(bar.summary_label->text(), QString::fromUtf8("3 volumes · 2 visible"));
  }
}

}  // namespace
}  // namespace kestrel::test
