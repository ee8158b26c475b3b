// Card changes reach their painter: opacity through the coalescing, visibility and thresholds
// at once, the display window and axis transforms through the record, appearance unchanged.
#include <QDoubleSpinBox>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <functional>

#include "routing_fixture.h"
#include "support/fixtures.h"
#include "support/signal_log.h"

namespace {

using kestrel::ScanCard;
using kestrel::test::RoutingTest;

// Two opacity changes for one card inside the 120 ms single-shot pause collapse into one update
// carrying the last value, 0.3, followed by one render.
TEST_F(RoutingTest, OpacityChangesInOnePauseGiveOneUpdateAndOneRender) {
  add({"A", "B", "C"});
  emit card(2)->opacity_changed(2, 0.5);
  emit card(2)->opacity_changed(2, 0.3);
  EXPECT_TRUE(calls->isEmpty()) << "nothing applied before the pause";
  EXPECT_FALSE(render_pending());
  EXPECT_TRUE(window->_state_update_timer->isActive());
  EXPECT_EQ(window->_state_update_timer->interval(), 120);
  EXPECT_TRUE(window->_state_update_timer->isSingleShot());

  // Counting before the flush proves exactly one render follows. The test waits for the count to
  // rise, lets 40 ms more of timers run, and expects only +1.
  const int renders_before = window->coalesced_render_count();
  wait_for_flush();
  EXPECT_EQ(*calls, QStringList{"C.update_render_state(opacity=0.3)"});
  EXPECT_EQ(painter(2)->render_state.opacity, 0.3);
  ASSERT_TRUE(kestrel::test::wait_until([&] { return window->coalesced_render_count() > renders_before; }));
  kestrel::test::run_timers_for(40);
  EXPECT_EQ(window->coalesced_render_count(), renders_before + 1);
}

// C is scheduled before A. C's second change replaces its value, 0.5 by 0.6, but keeps its first
// place in the flush.
TEST_F(RoutingTest, SeveralVolumesFlushInFirstScheduledOrder) {
  add({"A", "B", "C"});
  emit card(2)->opacity_changed(2, 0.5);
  emit card(0)->opacity_changed(0, 0.7);
  emit card(2)->opacity_changed(2, 0.6);
  wait_for_flush();
  EXPECT_EQ(*calls, (QStringList{"C.update_render_state(opacity=0.6)", "A.update_render_state(opacity=0.7)"}));
}

TEST_F(RoutingTest, ThresholdBetweenOpacityAndFlushKeepsTheOpacity) {
  add({"A", "B"});
  emit card(1)->opacity_changed(1, 0.4);
  emit card(0)->opacity_changed(0, 0.8);
  // A threshold goes to the painter at once, with iso equal to the low value, while the opacity
  // entries already waiting stay queued.
  emit card(1)->threshold_changed(1, 40.0, 255.0);
  EXPECT_EQ(*calls, QStringList{"B.update_render_state(low=40,high=255,iso=40)"});
  EXPECT_TRUE(render_pending());
  EXPECT_TRUE(window->_state_update_timer->isActive()) << "the threshold leaves the coalescing alone";
  wait_for_flush();
  // mid(1) skips the threshold call, leaving only the flush's two opacity updates, in the order B
  // then A in which they were scheduled.
  EXPECT_EQ(calls->mid(1), (QStringList{"B.update_render_state(opacity=0.4)", "A.update_render_state(opacity=0.8)"}));
  EXPECT_EQ(painter(1)->render_state.opacity, 0.4);
  EXPECT_EQ(painter(1)->render_state.lower, 40.0);
}

TEST_F(RoutingTest, OnePainterFailingInAFlushDoesNotDropTheOthers) {
  add({"A", "B"});
  // A throws from its state update. The flush must still reach B, log the failure once under
  // volume 0, and render.
  painter(0)->throw_on_render_state = true;
  emit card(0)->opacity_changed(0, 0.2);
  emit card(1)->opacity_changed(1, 0.6);
  orrery::ScopedLogCapture log;
  const int renders_before = window->coalesced_render_count();
  wait_for_flush();
  EXPECT_EQ(*calls, (QStringList{"A.update_render_state(opacity=0.2)", "B.update_render_state(opacity=0.6)"}));
  EXPECT_EQ(painter(1)->render_state.opacity, 0.6);
  EXPECT_EQ(log.count_containing("Applying the state update of volume 0 failed"), 1);
  EXPECT_TRUE(kestrel::test::wait_until([&] { return window->coalesced_render_count() > renders_before; }));
}

TEST_F(RoutingTest, RemovalBeforeTheFlushDropsItsEntryAndShiftsHigherOnes) {
  add({"A", "B", "C", "D"});
  emit card(3)->opacity_changed(3, 0.3);
  emit card(1)->opacity_changed(1, 0.9);
  // Removing B before the flush drops its entry, and D moves from index 3 to 2 yet still gets its
  // 0.3. Calls recorded by the removal itself are cleared so only the flush is compared.
  window->scan_registry->remove_volume(1);
  calls->clear();
  wait_for_flush();
  EXPECT_EQ(*calls, QStringList{"D.update_render_state(opacity=0.3)"});
}

TEST_F(RoutingTest, ScheduledAbsentValueKeepsTheEarlierOneAndRestartsTheTimer) {
  add({"A"});
  // The timer is stopped between two schedules for volume 0. The second, giving only low, must
  // restart it and merge with the stored opacity rather than clear it.
  window->_schedule_state_update(0, {.opacity = 0.5});
  window->_state_update_timer->stop();
  window->_schedule_state_update(0, {.low = 12.0});
  EXPECT_TRUE(window->_state_update_timer->isActive());
  wait_for_flush();
  EXPECT_EQ(*calls, QStringList{"A.update_render_state(low=12,opacity=0.5)"});
}

TEST_F(RoutingTest, VisibilityIsAppliedAtOnceAndCounted) {
  add({"A", "B"});
  // Visibility skips the coalescing: the painter call, the roster summary of 2 volumes with 1
  // visible, and a pending render all follow the click.
  card(1)->visibility_button->click();
  EXPECT_EQ(*calls, QStringList{"B.set_visible(false)"});
  EXPECT_FALSE(painter(1)->is_visible());
  EXPECT_EQ(window->roster_bar->summary_label->text(), "2 volumes · 1 visible");
  EXPECT_TRUE(render_pending());
}

TEST_F(RoutingTest, AppearanceSignalsReachTheirPainterOperation) {
  add({"A", "B"});
  struct Case {
    std::function<void(ScanCard*)> emit_signal;
    QString expected;
  };
  const Case cases[] = {
      {[](ScanCard* c) { emit c->blend_mode_changed(1, "mip"); }, "B.update_blend_mode(mip)"},
      {[](ScanCard* c) { emit c->render_mode_changed(1, "surface"); }, "B.update_render_mode(surface)"},
      {[](ScanCard* c) { emit c->step_changed(1, 3); }, "B.update_render_step(3)"},
      {[](ScanCard* c) { emit c->ambient_changed(1, 0.4); }, "B.update_ambient(0.4)"},
      {[](ScanCard* c) { emit c->diffuse_changed(1, 0.6); }, "B.update_diffuse(0.6)"},
      {[](ScanCard* c) { emit c->specular_changed(1, 0.1); }, "B.update_specular(0.1)"},
      {[](ScanCard* c) { emit c->specular_power_changed(1, 20); }, "B.update_specular_power(20)"},
      {[](ScanCard* c) { emit c->backface_culling_changed(1, true); }, "B.update_backface_culling(true)"},
      {[](ScanCard* c) { emit c->edge_visibility_changed(1, true); }, "B.update_edge_visibility(true)"},
      {[](ScanCard* c) { emit c->scalar_visibility_changed(1, false); }, "B.update_scalar_visibility(false)"},
      {[](ScanCard* c) {
         emit c->colormap_changed(1, {.mode = "label", .colors = {{1, 0, 0}, {0, 1, 0}}});
       },
       "B.update_colormap(label)"},
  };
  for (const Case& c : cases) {
    // settle runs before each case, so each check compares just that signal's single call and its
    // own pending render.
    settle();
    c.emit_signal(card(1));
    EXPECT_EQ(*calls, QStringList{c.expected});
    EXPECT_TRUE(render_pending()) << c.expected.toStdString();
  }
  // The colormap case runs last among the signals, so the painter's stored table must hold the two
  // rows it sent.
  ASSERT_TRUE(painter(1)->last_colormap);
  ASSERT_TRUE(painter(1)->last_colormap->colors);
  const auto& rows = std::get<kestrel::DepthPainter::ColorTable>(*painter(1)->last_colormap->colors);
  EXPECT_EQ(rows, (kestrel::DepthPainter::ColorTable{{1, 0, 0}, {0, 1, 0}}));
}

TEST_F(RoutingTest, LightPresetRefillsTheCardWithoutMaterialEcho) {
  add({"A"});
  kestrel::test::SignalLog card_signals(card(0));
  // The ct_bone preset's four numbers refill the card's ambient, diffuse and specular values, plus
  // specular power as an int. None of those spin boxes may send a changed signal back.
  emit card(0)->light_mode_changed(0, "ct_bone");
  const auto preset = kestrel::DepthPainter::get_light_preset("ct_bone");
  EXPECT_EQ(*calls, QStringList{"A.update_light_mode(ct_bone)"});
  EXPECT_DOUBLE_EQ(card(0)->ambient_spinbox->value(), preset[0]);
  EXPECT_DOUBLE_EQ(card(0)->diffuse_spinbox->value(), preset[1]);
  EXPECT_DOUBLE_EQ(card(0)->specular_spinbox->value(), preset[2]);
  EXPECT_EQ(card(0)->specpower_spinbox->value(), static_cast<int>(preset[3]));
  EXPECT_EQ(card_signals.entries().filter("_changed").filter(QRegularExpression("ambient|diffuse|specular")),
            QStringList{});
  EXPECT_TRUE(render_pending());
}

TEST_F(RoutingTest, FailingPainterOperationIsLoggedUnderTheHandlerAndRendersNothing) {
  add({"A"});
  const double ambient_before = card(0)->ambient_spinbox->value();
  orrery::ScopedLogCapture log;
  // An unknown blend mode and an unknown light mode are both refused. Each is logged once as
  // critical under its handler's name, two records in all, and nothing renders.
  emit card(0)->blend_mode_changed(0, "sideways");
  emit card(0)->light_mode_changed(0, "moonlight");
  EXPECT_FALSE(render_pending());
  EXPECT_EQ(log.count_containing("_on_volume_blend_mode_changed"), 1);
  EXPECT_EQ(log.count_containing("_on_light_mode_changed"), 1);
  EXPECT_EQ(log.records(QtCriticalMsg, "orrery_ext_kestrel.ui.hub_window").size(), 2u);
  EXPECT_EQ(card(0)->ambient_spinbox->value(), ambient_before) << "a refused preset leaves the card alone";
}

TEST_F(RoutingTest, DisplayWindowRebuildsTheImageThenSyncsThenSetsTheSliderThreshold) {
  add({"A"});
  // A display range change runs three steps in order: rebuild the grid, resync the transfer
  // functions, then apply the slider's current value as the low threshold.
  emit card(0)->display_range_changed(0, 50.0, 150.0);
  ASSERT_EQ(calls->size(), 3);
  EXPECT_EQ((*calls)[0], "A.update_scan_grid");
  EXPECT_EQ((*calls)[1], "A.sync_transfer_functions_to_data_range");
  EXPECT_EQ((*calls)[2], QStringLiteral("A.update_render_state(low=%1)").arg(card(0)->threshold_slider->value()));
  EXPECT_GE(card(0)->threshold_slider->value(), card(0)->threshold_slider->minimum());
  EXPECT_TRUE(render_pending());

  settle();
  // Auto adjust also starts with a grid rebuild. Afterwards the button must be enabled again and
  // show its ⚡ text.
  card(0)->auto_adjust_button->click();
  EXPECT_EQ(calls->value(0), "A.update_scan_grid");
  EXPECT_TRUE(card(0)->auto_adjust_button->isEnabled()) << "the busy state ends";
  EXPECT_EQ(card(0)->auto_adjust_button->text(), QStringLiteral("⚡"));

  settle();
  // A reset request takes the same three-step path.
  emit card(0)->display_range_reset_requested(0);
  EXPECT_EQ(calls->size(), 3);
}

TEST_F(RoutingTest, AxisTransformReportsFailureInABoxAndSuccessOnTheStatusBar) {
  add({"A"});
  kestrel::test::ScopedScriptedDialogs dialogs;
  orrery::ScopedLogCapture log;
  // flip_w is refused with one Transform Error box, no painter call, no render and no critical log
  // entry.
  emit card(0)->axis_transform_requested(0, "flip_w");
  ASSERT_EQ(dialogs->asked.size(), 1u);
  EXPECT_EQ(dialogs->asked[0].title, "Transform Error");
  EXPECT_TRUE(dialogs->asked[0].text.startsWith("Failed to apply 'flip_w':\n")) << dialogs->asked[0].text.toStdString();
  EXPECT_TRUE(calls->isEmpty());
  EXPECT_FALSE(render_pending());
  EXPECT_EQ(log.records(QtCriticalMsg, "orrery_ext_kestrel.ui.hub_window").size(), 0u);

  emit card(0)->axis_transform_requested(0, "flip_x");
  EXPECT_EQ(*calls, QStringList{"A.update_scan_grid"});
  EXPECT_EQ(window->status_bar->currentMessage(), "Applied flip_x to volume 'A'");
  EXPECT_TRUE(render_pending());

  // Without a volume at the index nothing happens.
  settle();
  // Index 4 has no volume, so both handlers return without a call or a render.
  window->_on_volume_axis_transform_requested(4, "flip_x");
  window->_on_volume_display_range_changed(4, 1.0, 2.0);
  EXPECT_TRUE(calls->isEmpty());
  EXPECT_FALSE(render_pending());
}

TEST_F(RoutingTest, TransparentSurfacePassTakesRoutedSeeThroughSheenSurfacesOnly) {
  add({"A", "B"});
  struct Case {
    QString mode;
    double opacity;
    bool transparent;
  };
  // opaque_mesh at 0.998 joins the transparent pass while 0.999 does not. An opaque_surface at 0.5
  // joins, while surface and volume do not in these cases.
  const Case cases[] = {
      {"opaque_mesh", 0.998, true},  {"opaque_mesh", 0.999, false},  // the cut-off itself counts as opaque
      {"opaque_surface", 0.5, true}, {"surface", 0.5, false},       {"volume", 0.2, false},
  };
  for (const Case& c : cases) {
    emit card(1)->render_mode_changed(1, c.mode);
    emit card(1)->opacity_changed(1, c.opacity);
    // The opacity reaches the painter only after the pause, so the flush must run before the pass
    // is queried.
    wait_for_flush();
    const kestrel::ActorList actors = window->_sheen_transparent_surface_actors();
    EXPECT_EQ(actors.size(), c.transparent ? 1u : 0u) << c.mode.toStdString() << " " << c.opacity;
    if (c.transparent && !actors.empty()) {
      EXPECT_EQ(actors[0], painter(1)->_surface_actor);
    }
  }
  // A hidden see-through sheen surface is left to nobody.
  emit card(1)->render_mode_changed(1, "opaque_surface");
  emit card(1)->opacity_changed(1, 0.5);
  wait_for_flush();
  card(1)->visibility_button->click();
  EXPECT_TRUE(window->_sheen_transparent_surface_actors().empty());
}

TEST_F(RoutingTest, DisplayWindowOfACardWithoutPainterChangesRecordAndCardOnly) {
  // A factory that always throws leaves the card without a painter, so only the registry record
  // and the card can change.
  window->_painter_factory = [](std::shared_ptr<kestrel::ScanGrid>,
                                kestrel::StackPainter*) -> std::unique_ptr<kestrel::DepthPainter> {
    throw std::runtime_error("no painter today");
  };
  add({"A"});
  emit card(0)->display_range_changed(0, 60.0, 120.0);
  EXPECT_EQ(window->scan_registry->get_volume(0)->display_range(), (kestrel::ValueRange{60.0, 120.0}));
  EXPECT_FALSE(render_pending());
  emit card(0)->axis_transform_requested(0, "flip_y");
  EXPECT_EQ(window->status_bar->currentMessage(), "Applied flip_y to volume 'A'") << "shown without a painter too";
  EXPECT_FALSE(render_pending());
}

}  // namespace
