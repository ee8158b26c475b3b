// The display-range row: the 300 ms debounce, auto-adjust and reset, and the range set-up the
// window drives. The debounce is timed on Qt's timer clock (seen_after): an edit that must come
// before the debounce runs out is made in a timer that falls due before it, so a busy machine
// that runs the event loop late cannot reorder them.
#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "card_spy.h"
#include "support/waiting.h"
#include "ui/scan_card/scan_card.h"

namespace kestrel::test {
namespace {

// Fixture: each test gets a fresh card with volume index 6 and a spy whose entries() record the
// card's signals as "name(args)" strings, which is the format every expectation below compares
// against.
class DisplayRangeTest : public ::testing::Test {
 protected:
  ScanCard card{6, "vol"};
  CardSpy spy{&card};
};

TEST_F(DisplayRangeTest, RowStartsAsBuilt) {
  // Both bound boxes are built alike: limits of plus or minus 10000, step 1, one decimal, and
  // keyboard tracking on, so each typed digit changes the value and restarts the debounce instead
  // of waiting for Enter.
  for (QDoubleSpinBox* box : {card.display_min_spinbox, card.display_max_spinbox}) {
    EXPECT_DOUBLE_EQ(box->minimum(), -10000.0);
    EXPECT_DOUBLE_EQ(box->maximum(), 10000.0);
    EXPECT_DOUBLE_EQ(box->singleStep(), 1.0);
    EXPECT_EQ(box->decimals(), 1);
    EXPECT_TRUE(box->keyboardTracking());
  }
  // The row starts at 0..255, shown with one decimal.
  EXPECT_EQ(card.display_min_spinbox->text(), "0.0");
  EXPECT_EQ(card.display_max_spinbox->text(), "255.0");
  EXPECT_EQ(card.auto_adjust_button->text(), QString::fromUtf8("\u26A1"));
  EXPECT_EQ(card.auto_adjust_button->toolTip(), "Automatically calculate optimal display range");
  EXPECT_EQ(card.reset_range_button->text(), QString::fromUtf8("\u21BA"));
  EXPECT_EQ(card.reset_range_button->toolTip(), "Reset display range to the volume's full data range");
  for (QPushButton* b : {card.auto_adjust_button, card.reset_range_button}) {
    // Equal minimum and maximum sizes pin both buttons at 22 by 22.
    EXPECT_EQ(b->minimumSize(), QSize(22, 22));
    EXPECT_EQ(b->maximumSize(), QSize(22, 22));
  }
}

// Worked timing: keys land at 0, 150 and 300 ms, and the debounce restarts on each, so the report
// falls due at 600 ms. The check at 450 ms must be empty, and running 250 ms more reaches 700 ms.
// The typed "1", "12", "120" leaves the range at 0..120.
TEST_F(DisplayRangeTest, TypingIsDebouncedToOneReportAfterTheLastKeystroke) {
  card.show();
  card.display_max_spinbox->setFocus();
  // Selecting all makes the first keystroke replace "255.0" rather than append to it.
  card.display_max_spinbox->selectAll();
  // Bounds: keystrokes 150 ms apart send nothing; the report comes by 400 ms after the last.
  QTest::keyClicks(card.display_max_spinbox, "1");
  for (const char* digit : {"2", "0"}) {
    // The lambda reads the spy before it presses the key, so an empty result shows that nothing
    // was reported in the 150 ms since the previous keystroke.
    const QStringList seen = seen_after(150, [&] {
      const QStringList before_key = spy.entries();
      QTest::keyClicks(card.display_max_spinbox, digit);
      return before_key;
    });
    EXPECT_EQ(seen, QStringList{});
  }
  // 150 ms after the last key, still halfway through the 300 ms debounce.
  EXPECT_EQ(seen_after(150, [&] { return spy.entries(); }), QStringList{});
  // 400 ms after the last key in total, which is past the debounce.
  run_timers_for(250);
  EXPECT_EQ(spy.entries(), QStringList{"display_range_changed(6, 0, 120)"});
}

// Only a range with lower below upper is reported. An invalid edit neither reports nor stops a
// debounce that is already waiting.
TEST_F(DisplayRangeTest, InvalidEditsNeitherSendNorCancel) {
  // Lower equal to upper: nothing, even after the debounce.
  card.display_min_spinbox->setValue(255.0);
  run_timers_for(350);
  EXPECT_EQ(spy.entries(), QStringList{});
  // Corrected: one report 300 ms later.
  card.display_min_spinbox->setValue(10.0);
  run_timers_for(350);
  EXPECT_EQ(spy.entries(), QStringList{"display_range_changed(6, 10, 255)"});

  // Valid, then invalid within 300 ms: the waiting report finds an invalid range and sends nothing.
  spy.clear();
  // Max 200 with min 10 is valid and starts the 300 ms debounce.
  card.display_max_spinbox->setValue(200.0);
  EXPECT_TRUE(seen_after(100, [&] {
    // Min 300 above max 200 is invalid. The timer is still active, and when it fires it reads the
    // current values, finds 300 > 200 and sends nothing.
    card.display_min_spinbox->setValue(300.0);
    return card._display_range_timer->isActive();
  }));
  // 100 ms already spent plus 300 ms puts the check past the debounce.
  run_timers_for(300);
  EXPECT_EQ(spy.entries(), QStringList{});

  // Valid, invalid, valid: once, with the last values, 300 ms after the last valid edit.
  card.display_min_spinbox->setValue(20.0);
  // Timeline: min 20 at 0 ms (valid against max 200), 250 at 100 ms (invalid), 30 at 200 ms
  // (valid). The report falls due at 500 ms, so the check at 400 ms is empty and running 150 ms
  // more reaches 550 ms.
  seen_after(100, [&] { card.display_min_spinbox->setValue(250.0); });
  seen_after(100, [&] { card.display_min_spinbox->setValue(30.0); });
  EXPECT_EQ(seen_after(200, [&] { return spy.entries(); }), QStringList{});
  run_timers_for(150);
  EXPECT_EQ(spy.entries(), QStringList{"display_range_changed(6, 30, 200)"});
}

// A click sends one request, disables the button and swaps its glyph until the window calls
// reset_auto_adjust_button. Each request carries the index the card holds when it is clicked.
TEST_F(DisplayRangeTest, AutoAdjustWaitsForTheWindow) {
  card.auto_adjust_button->click();
  EXPECT_FALSE(card.auto_adjust_button->isEnabled());
  EXPECT_EQ(card.auto_adjust_button->text(), QString::fromUtf8("\u23F3"));
  card.auto_adjust_button->click();  // disabled: no second request
  EXPECT_EQ(spy.entries(), QStringList{"auto_adjust_requested(6)"});
  card.reset_auto_adjust_button();
  EXPECT_TRUE(card.auto_adjust_button->isEnabled());
  EXPECT_EQ(card.auto_adjust_button->text(), QString::fromUtf8("\u26A1"));
  // After re-indexing, the next request carries 1 instead of 6.
  card.update_volume_index(1);
  card.auto_adjust_button->click();
  EXPECT_EQ(spy.entries(), (QStringList{"auto_adjust_requested(6)", "auto_adjust_requested(1)"}));
}

// set_ranges makes the physical range the reset default. Reset sends its request and writes
// -1024..3071 into the boxes. The earlier valid edits had started a debounce, and only one entry
// after 350 ms shows it was dropped.
TEST_F(DisplayRangeTest, ResetWritesTheDefaultAndDropsAWaitingEdit) {
  card.set_ranges(ScanCard::Range{0.0, 255.0}, ScanCard::Range{-1024.0, 3071.0});
  // -500..900 is valid, so it starts the debounce that the reset must drop.
  card.display_min_spinbox->setValue(-500.0);
  card.display_max_spinbox->setValue(900.0);
  card.reset_range_button->click();
  EXPECT_EQ(spy.entries(), QStringList{"display_range_reset_requested(6)"});
  EXPECT_DOUBLE_EQ(card.display_min_spinbox->value(), -1024.0);
  EXPECT_DOUBLE_EQ(card.display_max_spinbox->value(), 3071.0);
  // By now the dropped debounce would already have fired.
  run_timers_for(350);
  EXPECT_EQ(spy.entries().size(), 1);
}

// update_display_range_spinboxes writes both boxes without reporting, stops a waiting debounce and
// does not check their order. It rejects non-finite input with invalid_argument before any box
// changes.
TEST_F(DisplayRangeTest, UpdateSpinboxesIsSilentAndMayInvert) {
  card.display_max_spinbox->setValue(100.0);          // a waiting report ...
  card.update_display_range_spinboxes(300.0, 100.0);  // ... is dropped
  EXPECT_FALSE(card._display_range_timer->isActive());
  EXPECT_DOUBLE_EQ(card.display_min_spinbox->value(), 300.0);
  EXPECT_DOUBLE_EQ(card.display_max_spinbox->value(), 100.0);
  // Max 150 with min 300 is still inverted, so the debounce this edit starts sends nothing.
  card.display_max_spinbox->setValue(150.0);  // still inverted
  run_timers_for(350);
  EXPECT_EQ(spy.entries(), QStringList{});

  // 1.26 rounds to 1.3 at one decimal, and 99999 is clamped to the maximum of 10000 set at
  // construction.
  card.update_display_range_spinboxes(1.26, 99999.0);  // rounded and clamped by the boxes
  EXPECT_DOUBLE_EQ(card.display_min_spinbox->value(), 1.3);
  EXPECT_DOUBLE_EQ(card.display_max_spinbox->value(), 10000.0);
  EXPECT_THROW(card.update_display_range_spinboxes(std::nan(""), 1.0), std::invalid_argument);
  EXPECT_THROW(card.update_display_range_spinboxes(0.0, std::numeric_limits<double>::infinity()),
               std::invalid_argument);
  // After both throws the min box still holds 1.3 and has no signals blocked, so a failing call
  // leaves the widgets as they were.
  EXPECT_DOUBLE_EQ(card.display_min_spinbox->value(), 1.3);
  EXPECT_FALSE(card.display_min_spinbox->signalsBlocked());
}

// Each row builds a fresh card and checks that set_ranges sends nothing, starts no timer, and sets
// the limits and values of the threshold and display widgets. Worked rows: slider 150 clamps to
// scalar max 100; an empty 5..5 widens to 5..6 and moves value 1 up to 5; 2.5..3.5 rounds half to
// even as 2..4; 0.2..0.4 rounds to 0..0, then widens to 0..1.
TEST(SetRangesTest, SetsLimitsSilently) {
  using R = ScanCard::Range;
  const double nan = std::nan("");
  // Each row gives a label, the scalar and physical inputs (nullopt for unreadable), the slider
  // value set first, and the expected integer threshold limits and value, display limits and
  // display values.
  const struct {
    const char* what;
    std::optional<R> scalar;
    std::optional<R> physical;
    int slider_before;
    std::pair<int, int> threshold_limits;
    int threshold_value;
    std::pair<double, double> display_limits;
    std::pair<double, double> display_values;
  } cases[] = {
      {"CT", R{0, 255}, R{-1024, 3071}, 1, {0, 255}, 1, {-1024, 3071}, {0, 255}},
      {"narrow physical clamps the values", R{0, 100}, R{10, 50}, 150, {0, 100}, 100, {10, 50}, {10, 50}},
      {"empty scalar range", R{5, 5}, R{0, 1}, 1, {5, 6}, 5, {0, 1}, {0, 1}},
      {"halves to even (low)", R{0.2, 0.4}, R{0, 1}, 1, {0, 1}, 1, {0, 1}, {0, 1}},
      {"halves to even", R{2.5, 3.5}, R{0, 1}, 1, {2, 4}, 2, {0, 1}, {0, 1}},
      {"below one decimal", R{0, 255}, R{0.02, 0.04}, 1, {0, 255}, 1, {0, 0}, {0, 0}},
      {"unreadable physical uses the scalar range", R{0, 200}, std::nullopt, 1, {0, 200}, 1, {0, 200}, {0, 200}},
      {"non-finite physical uses the scalar range", R{0, 200}, R{nan, 5}, 1, {0, 200}, 1, {0, 200}, {0, 200}},
      {"unreadable scalar uses 0..255", std::nullopt, std::nullopt, 1, {0, 255}, 1, {0, 255}, {0, 255}},
  };
  for (const auto& c : cases) {
    ScanCard card(0, "vol");
    // Setting the slider starts the threshold throttle and stores a pending value. Stopping and
    // clearing both keeps that report from being counted against set_ranges.
    card.threshold_slider->setValue(c.slider_before);
    card._threshold_timer->stop();
    card._pending_threshold.reset();
    CardSpy spy(&card);
    card.set_ranges(c.scalar, c.physical);
    // Processing pending events lets any emission that set_ranges deferred reach the spy before
    // the checks.
    QTest::qWait(0);
    EXPECT_EQ(spy.entries(), QStringList{}) << c.what;
    EXPECT_FALSE(card._threshold_timer->isActive()) << c.what;
    EXPECT_EQ(std::make_pair(card.threshold_slider->minimum(), card.threshold_slider->maximum()), c.threshold_limits)
        << c.what;
    EXPECT_EQ(std::make_pair(card.threshold_spinbox->minimum(), card.threshold_spinbox->maximum()), c.threshold_limits)
        << c.what;
    EXPECT_EQ(card.threshold_slider->value(), c.threshold_value) << c.what;
    EXPECT_EQ(card.threshold_spinbox->value(), c.threshold_value) << c.what;
    for (QDoubleSpinBox* box : {card.display_min_spinbox, card.display_max_spinbox}) {
      EXPECT_DOUBLE_EQ(box->minimum(), c.display_limits.first) << c.what;
      EXPECT_DOUBLE_EQ(box->maximum(), c.display_limits.second) << c.what;
      EXPECT_EQ(box->decimals(), 1);
    }
    EXPECT_DOUBLE_EQ(card.display_min_spinbox->value(), c.display_values.first) << c.what;
    EXPECT_DOUBLE_EQ(card.display_max_spinbox->value(), c.display_values.second) << c.what;
    // In every row the stored reset default equals the stored physical range.
    EXPECT_EQ(card._default_display_range, card._physical_range) << c.what;
  }
}

// A physical range of 0.02..0.04 rounds to 0.0..0.0 at one decimal, so both boxes are pinned at 0.
// Setting 5.0 clamps to 0, min equals max, and nothing is reported; reset still sends its request.
TEST(SetRangesTest, BelowOneDecimalLeavesNoValidRangeButResetStillAsks) {
  ScanCard card(0, "vol");
  CardSpy spy(&card);
  card.set_ranges(ScanCard::Range{0, 255}, ScanCard::Range{0.02, 0.04});
  card.display_max_spinbox->setValue(5.0);
  run_timers_for(350);
  card.reset_range_button->click();
  EXPECT_EQ(spy.entries(), QStringList{"display_range_reset_requested(0)"});
  EXPECT_DOUBLE_EQ(card.display_min_spinbox->value(), 0.0);
  EXPECT_DOUBLE_EQ(card.display_max_spinbox->value(), 0.0);
}

// set_ranges stores both ranges, then throws invalid_argument for a non-finite scalar bound before
// any widget changes. The slider keeps its maximum of 255 and the boxes keep their limit of
// -10000.
TEST(SetRangesTest, NonFiniteScalarBoundFailsBeforeAnyWidgetChanges) {
  const double inf = std::numeric_limits<double>::infinity();
  for (const ScanCard::Range& scalar : {ScanCard::Range{std::nan(""), 10.0}, ScanCard::Range{0.0, inf}}) {
    ScanCard card(0, "vol");
    EXPECT_THROW(card.set_ranges(scalar, ScanCard::Range{-5.0, 5.0}), std::invalid_argument);
    // The ranges were stored; no widget moved and no signal stays blocked.
    EXPECT_DOUBLE_EQ(card._physical_range.first, -5.0);
    EXPECT_EQ(card._default_display_range, card._physical_range);
    EXPECT_EQ(card.threshold_slider->maximum(), 255);
    EXPECT_DOUBLE_EQ(card.display_min_spinbox->minimum(), -10000.0);
    EXPECT_FALSE(card.threshold_slider->signalsBlocked());
    EXPECT_FALSE(card.threshold_spinbox->signalsBlocked());
  }
  ScanCard card(0, "vol");
  // A finite but very large scalar bound of 1e12 fails with out_of_range rather than
  // invalid_argument.
  EXPECT_THROW(card.set_ranges(ScanCard::Range{0.0, 1e12}, ScanCard::Range{0.0, 1.0}), std::out_of_range);
  // A reset after such a failure still asks the window, and writes nothing it cannot.
  CardSpy spy(&card);
  // This failure comes with no physical range at all, and reset still sends its request afterward.
  EXPECT_THROW(card.set_ranges(ScanCard::Range{std::nan(""), 1.0}, std::nullopt), std::invalid_argument);
  card.reset_range_button->click();
  EXPECT_EQ(spy.entries(), QStringList{"display_range_reset_requested(0)"});
}

}  // namespace
}  // namespace kestrel::test
