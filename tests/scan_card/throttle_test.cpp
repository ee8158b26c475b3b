// Threshold and opacity: slider and spin box in step, the 250 ms and 80 ms throttles and the
// immediate report at the slider's release. Times are counted on Qt's timer clock (seen_after),
// where a busy machine that runs the event loop late cannot reorder a check and a timer; the
// wall clock only checks lower bounds, which no load can break.
#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "card_spy.h"
#include "support/waiting.h"
#include "ui/scan_card/scan_card.h"

namespace kestrel::test {
namespace {

class ThresholdTest : public ::testing::Test {
 protected:
  ScanCard card{2, "vol"};
  CardSpy spy{&card};
};

TEST_F(ThresholdTest, RowStartsAsBuilt) {
  const QSlider* slider = card.threshold_slider;
  EXPECT_EQ(slider->orientation(), Qt::Horizontal);
  EXPECT_EQ(std::make_pair(slider->minimum(), slider->maximum()), std::make_pair(0, 255));
  EXPECT_EQ(slider->value(), 1);
  EXPECT_EQ(slider->singleStep(), 1);
  EXPECT_EQ(slider->pageStep(), 8);
  EXPECT_TRUE(slider->hasTracking());
  EXPECT_EQ(slider->toolTip(), "Lower intensity threshold (raw 0-255 scalar)");

  const QSpinBox* box = card.threshold_spinbox;
  EXPECT_EQ(std::make_pair(box->minimum(), box->maximum()), std::make_pair(0, 255));
  EXPECT_EQ(box->value(), 1);
  EXPECT_EQ(box->minimumWidth(), 56);
  EXPECT_FALSE(box->keyboardTracking());
  EXPECT_EQ(box->toolTip(), "Threshold value (raw 0-255 scalar). Type to set exactly.");

  const QDoubleSpinBox* opacity = card.opacity_spinbox;
  // One decimal rounds the applied lower bound 0.01 down to 0.0.
  EXPECT_DOUBLE_EQ(opacity->minimum(), 0.0);
  EXPECT_DOUBLE_EQ(opacity->maximum(), 1.0);
  EXPECT_DOUBLE_EQ(opacity->singleStep(), 0.1);
  EXPECT_EQ(opacity->decimals(), 1);
  EXPECT_DOUBLE_EQ(opacity->value(), 1.0);
  EXPECT_EQ(opacity->text(), "1.0");
  EXPECT_TRUE(opacity->keyboardTracking());
  EXPECT_TRUE(opacity->toolTip().isEmpty());
}

TEST_F(ThresholdTest, OneStepOfEitherWidgetSendsOnceAfter250ms) {
  for (const bool use_slider : {true, false}) {
    spy.clear();
    if (use_slider) {
      card.threshold_slider->setValue(card.threshold_slider->value() + 1);
    } else {
      card.threshold_spinbox->stepUp();
    }
    EXPECT_EQ(card.threshold_slider->value(), card.threshold_spinbox->value());
    EXPECT_TRUE(card._threshold_timer->isActive());
    // Bounds: nothing 150 ms after the step, the report by 350 ms after it.
    EXPECT_EQ(seen_after(150, [&] { return spy.entries(); }), QStringList{});
    run_timers_for(200);
    const int value = card.threshold_slider->value();
    EXPECT_EQ(spy.entries(), QStringList{QStringLiteral("threshold_changed(2, %1, 255)").arg(value)});
    const auto call = spy.calls("threshold_changed").value(0);
    ASSERT_EQ(call.size(), 3);
    EXPECT_EQ(call[1].typeId(), QMetaType::Double);
    EXPECT_EQ(call[2].toDouble(), 255.0);
  }
}

TEST_F(ThresholdTest, ABurstIsThrottledNotDebounced) {
  QElapsedTimer clock;
  clock.start();
  QList<qint64> sent_at;
  QObject::connect(&card, &ScanCard::threshold_changed, [&] { sent_at << clock.elapsed(); });
  // A change every 20 ms for 600 ms of timer clock: the throttle falls due inside the burst twice
  // (and more often when the loop runs late); a debounce, restarted by every change, never does.
  int value = 10;
  card.threshold_slider->setValue(value);
  for (int step = 0; step < 30; ++step) seen_after(20, [&] { card.threshold_slider->setValue(++value); });
  EXPECT_GE(sent_at.size(), 2) << "reports while the burst goes on";
  run_timers_for(300);
  ASSERT_GE(sent_at.size(), 2);
  // Lower bounds on the wall clock: no report sooner than the throttle after the change that
  // started it, the first change or the one after the report before. Qt's default coarse timers
  // may fire up to 5 % early: 250 ms can come at 237.5 ms.
  EXPECT_GE(sent_at.front(), 237);
  for (qsizetype i = 1; i < sent_at.size(); ++i) EXPECT_GE(sent_at[i] - sent_at[i - 1], 237) << i;
  EXPECT_EQ(spy.calls("threshold_changed").back()[1].toDouble(), double(value));
  EXPECT_FALSE(card._threshold_timer->isActive());
  EXPECT_FALSE(card._pending_threshold.has_value());
}

TEST_F(ThresholdTest, ReleaseSendsAtOnceAndCancelsTheWaitingReport) {
  card.threshold_slider->setValue(40);
  card.threshold_slider->setValue(42);
  card.threshold_slider->setSliderDown(true);
  card.threshold_slider->setSliderDown(false);  // sliderReleased
  EXPECT_EQ(spy.entries(), QStringList{"threshold_changed(2, 42, 255)"});
  EXPECT_FALSE(card._threshold_timer->isActive());
  run_timers_for(300);
  EXPECT_EQ(spy.entries().size(), 1);

  // Press and release without a move still reports the value, even if it was sent before.
  card.threshold_slider->setSliderDown(true);
  EXPECT_EQ(spy.entries().size(), 1);  // pressing alone does nothing
  card.threshold_slider->setSliderDown(false);
  EXPECT_EQ(spy.entries(), (QStringList{"threshold_changed(2, 42, 255)", "threshold_changed(2, 42, 255)"}));
}

TEST_F(ThresholdTest, TypedDigitsCountOnlyOnEnter) {
  card.show();
  card.threshold_spinbox->setFocus();
  card.threshold_spinbox->selectAll();
  QTest::keyClicks(card.threshold_spinbox, "77");
  EXPECT_EQ(card.threshold_slider->value(), 1);
  EXPECT_FALSE(card._threshold_timer->isActive());
  QTest::keyClick(card.threshold_spinbox, Qt::Key_Return);
  EXPECT_EQ(card.threshold_slider->value(), 77);
  run_timers_for(300);
  EXPECT_EQ(spy.entries(), QStringList{"threshold_changed(2, 77, 255)"});
}

TEST_F(ThresholdTest, PendingValueLeavesWithTheNewIndexAndSetRangesMaximum) {
  card.set_ranges(ScanCard::Range{12.0, 200.0}, ScanCard::Range{0.0, 1.0});
  EXPECT_EQ(spy.entries(), QStringList{});
  card.threshold_spinbox->setValue(500);
  EXPECT_EQ(card.threshold_spinbox->value(), 200);
  EXPECT_EQ(card.threshold_slider->value(), 200);
  card.update_volume_index(7);
  run_timers_for(300);
  EXPECT_EQ(spy.entries(), QStringList{"threshold_changed(7, 200, 200)"});
  card.threshold_slider->setValue(0);
  EXPECT_EQ(card.threshold_slider->value(), 12);
}

TEST_F(ThresholdTest, SettingTheSameValueSendsNothing) {
  card.threshold_slider->setValue(1);
  run_timers_for(300);
  EXPECT_EQ(spy.entries(), QStringList{});
}

TEST(OpacityTest, ChangesWithin80msSendOnceWithTheLastValue) {
  ScanCard card(5, "vol");
  CardSpy spy(&card);
  card.opacity_spinbox->setValue(0.5);
  card.opacity_spinbox->setValue(0.4);
  card.opacity_spinbox->stepDown();
  EXPECT_TRUE(card._opacity_timer->isActive());
  // Bounds: nothing 40 ms after the changes, one report by 140 ms after them.
  EXPECT_EQ(seen_after(40, [&] { return spy.entries(); }), QStringList{});
  run_timers_for(100);
  ASSERT_EQ(spy.calls("opacity_changed").size(), 1);
  EXPECT_EQ(spy.calls("opacity_changed")[0][0].toInt(), 5);
  EXPECT_NEAR(spy.calls("opacity_changed")[0][1].toDouble(), 0.3, 1e-9);

  // Stepping down reaches 0.0, not 0.01.
  for (int i = 0; i < 12; ++i) card.opacity_spinbox->stepDown();
  EXPECT_DOUBLE_EQ(card.opacity_spinbox->value(), 0.0);
  run_timers_for(120);
  ASSERT_EQ(spy.calls("opacity_changed").size(), 2);
  EXPECT_DOUBLE_EQ(spy.calls("opacity_changed")[1][1].toDouble(), 0.0);
  EXPECT_FALSE(card._pending_opacity.has_value());
}

TEST(OpacityTest, TimerIsNotRestartedByFurtherChanges) {
  ScanCard card(0, "vol");
  QSignalSpy spy(&card, &ScanCard::opacity_changed);
  // A change every 10 ms for 200 ms of timer clock: the 80 ms throttle falls due inside the burst
  // at least twice; a debounce, restarted by every change, would send nothing until it ends.
  card.opacity_spinbox->setValue(0.6);
  for (int i = 1; i <= 20; ++i) seen_after(10, [&] { card.opacity_spinbox->setValue(i % 2 ? 0.5 : 0.6); });
  EXPECT_GE(spy.size(), 2);
}

}  // namespace
}  // namespace kestrel::test
