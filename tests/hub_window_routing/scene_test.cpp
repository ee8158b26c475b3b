// Scene membership: cards, painters, actors and load stamps follow the registry; removals re-key
// every per-volume map; failures while building or disposing a painter lose nothing else.
#include <vtkActorCollection.h>
#include <vtkCamera.h>
#include <vtkRenderer.h>
#include <vtkVolumeCollection.h>

#include <QSlider>
#include <cmath>
#include <limits>

#include "routing_fixture.h"
#include "ui/drag_column/drag_column.h"
#include "ui/hub_window/starting_thresholds.h"

namespace {

using kestrel::ScanCard;
using kestrel::test::named_grid;
using kestrel::test::RoutingTest;

// Works for surface actors and volume props alike, since both are vtkProp.
bool has_actor(vtkRenderer* renderer, vtkProp* prop) { return renderer->HasViewProp(prop); }

TEST_F(RoutingTest, AddedVolumeGetsCardListEntryPainterActorsAndStamp) {
  add({"A", "B"});
  ASSERT_EQ(window->scan_cards.size(), 2u);
  ASSERT_EQ(window->volume_renderers.size(), 2u);
  EXPECT_EQ(card(1)->volume_name, "B");
  EXPECT_EQ(card(1)->volume_index, 1);
  EXPECT_EQ(window->volume_list_container->get_ordered_widgets(), (QList<QWidget*>{card(0), card(1)}));
  EXPECT_EQ(painter_tags(), (QStringList{"A", "B"}));
  for (int i : {0, 1}) {
    EXPECT_TRUE(has_actor(window->renderer_3d, painter(i)->_surface_actor));
    EXPECT_TRUE(has_actor(window->renderer_3d, painter(i)->_binary_actor));
    EXPECT_TRUE(window->mv_renderer->has_volume(painter(i)->_mv_key));
  }
  // Load stamps are keyed by volume index and start at 1, in the order the volumes were added.
  EXPECT_EQ(window->_volume_load_order, (std::map<int, int>{{0, 1}, {1, 2}}));
  EXPECT_EQ(window->roster_bar->summary_label->text(), "2 volumes · 2 visible");
}

TEST_F(RoutingTest, AddingRequestsOneRenderAndFramesTheCamera) {
  // Added straight through the registry rather than through add(), so the render request is still
  // pending when it is checked.
  window->scan_registry->add_volume(named_grid("A", 10));
  EXPECT_TRUE(render_pending());
  double bounds[6];
  window->renderer_3d->ComputeVisiblePropBounds(bounds);
  double focal[3];
  window->renderer_3d->GetActiveCamera()->GetFocalPoint(focal);
  // A 10-voxel grid with spacing 1 and origin 0 spans 0 to 9 along x, so its centre is at 4.5.
  EXPECT_NEAR(focal[0], 4.5, 1.0) << "the camera looks at the volume";
}

TEST_F(RoutingTest, RemovingIndexOneOfFourReKeysEveryMapAndLogsTheRemainingIndices) {
  add({"A", "B", "C", "D"});
  ScanCard* old_c = card(2);
  ScanCard* old_d = card(3);
  vtkSmartPointer<vtkActor> b_surface = painter(1)->_surface_actor;
  vtkSmartPointer<vtkVolume> b_binary = painter(1)->_binary_actor;
  const auto b_key = painter(1)->_mv_key;
  // Queued for D at index 3 before the removal, to check that the queue is re-keyed to 2 along
  // with everything else.
  window->_schedule_state_update(3, {.opacity = 0.25});
  calls->clear();

  orrery::ScopedLogCapture log;
  window->scan_registry->remove_volume(1);

  // Only the removed painter is told anything; the others are moved, not rebuilt.
  EXPECT_EQ(*calls, QStringList{"B.dispose"});
  EXPECT_FALSE(has_actor(window->renderer_3d, b_surface));
  EXPECT_FALSE(has_actor(window->renderer_3d, b_binary));
  EXPECT_FALSE(window->mv_renderer->has_volume(b_key));
  EXPECT_EQ(card(1), old_c);
  EXPECT_EQ(card(2), old_d);
  EXPECT_EQ(old_c->volume_index, 1);
  EXPECT_EQ(old_d->volume_index, 2);
  EXPECT_EQ(painter_tags(), (QStringList{"A", "C", "D"}));
  // A, B, C and D were stamped 1 to 4. C and D slide down to indices 1 and 2 and keep their stamps
  // 3 and 4.
  EXPECT_EQ(window->_volume_load_order, (std::map<int, int>{{0, 1}, {1, 3}, {2, 4}}));
  ASSERT_EQ(window->_pending_state_updates.size(), 1u);
  EXPECT_EQ(window->_pending_state_updates[0].first, 2) << "a pending update follows its volume";
  EXPECT_EQ(window->volume_list_container->get_widget_count(), 3);
  EXPECT_EQ(log.count_containing("Re-indexed volumes after removing index 1. Remaining indices: [0, 1, 2]"), 1);
  EXPECT_EQ(window->roster_bar->summary_label->text(), "3 volumes · 3 visible");
  EXPECT_TRUE(render_pending());

  // The moved card's signals now carry its new index and reach its own painter.
  calls->clear();
  // old_d->volume_index is now 2, so this reaches D only if the window's maps were re-keyed.
  emit old_d->edge_visibility_changed(old_d->volume_index, true);
  EXPECT_EQ(*calls, QStringList{"D.update_edge_visibility(true)"});

  // Stamps only grow: the next volume gets 5.
  add({"E"});
  EXPECT_EQ(window->_volume_load_order.at(3), 5);
}

TEST_F(RoutingTest, RemovingTheOnlyVolumeLogsEmptyBracketsAndKeepsTheCamera) {
  add({"A"});
  double before[3];
  window->renderer_3d->GetActiveCamera()->GetPosition(before);
  orrery::ScopedLogCapture log;
  // Removal goes through the card's signal here, not through the registry.
  emit card(0)->remove_requested(0);
  EXPECT_TRUE(window->scan_cards.empty());
  EXPECT_TRUE(window->volume_renderers.empty());
  EXPECT_EQ(window->scan_registry->get_volume_count(), 0);
  EXPECT_EQ(log.count_containing("Re-indexed volumes after removing index 0. Remaining indices: []"), 1);
  double after[3];
  window->renderer_3d->GetActiveCamera()->GetPosition(after);
  // Exact comparison: the camera must not be re-framed when nothing is left.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(before[i], after[i]);
  EXPECT_EQ(window->roster_bar->summary_label->text(), "0 volumes · 0 visible");

  add({"B"});
  // The counter kept the 1 it gave A, so B is stamped 2 even though the scene was empty.
  EXPECT_EQ(window->_volume_load_order.at(0), 2);
}

TEST_F(RoutingTest, ClearedEventAndUnknownIndexChangeNothing) {
  add({"A"});
  // Neither call reaches the scene. The cleared event is ignored and index 7 is not in the
  // registry, so no stamp is used and no render is requested.
  window->_on_scan_registry_event("volumes_cleared", std::nullopt);
  window->_add_volume_to_scene(7);
  EXPECT_EQ(window->scan_cards.size(), 1u);
  EXPECT_EQ(window->volume_renderers.size(), 1u);
  EXPECT_EQ(window->_volume_load_counter, 1);
  EXPECT_FALSE(render_pending());
  window->_on_volume_remove_requested(5);  // the registry refuses it
  EXPECT_EQ(window->scan_cards.size(), 1u);
}

TEST_F(RoutingTest, PainterThatCannotBeBuiltLeavesAnInertCardThatCanBeRemoved) {
  add({"A"});
  // Swapped in after A is built, so only X's painter fails.
  window->_painter_factory = [](std::shared_ptr<kestrel::ScanGrid>,
                                kestrel::StackPainter*) -> std::unique_ptr<kestrel::DepthPainter> {
    throw std::runtime_error("no painter today");
  };
  {
    orrery::ScopedLogCapture log;
    window->scan_registry->add_volume(named_grid("X"));
    // The factory's exception shows up as one "Error in callback" log line instead of escaping
    // add_volume.
    EXPECT_EQ(log.count_containing("Error in callback"), 1);
  }
  ASSERT_EQ(window->scan_cards.size(), 2u);
  // The card, list entry and stamp for X exist; only volume_renderers has no entry at 1.
  EXPECT_EQ(window->volume_renderers.count(1), 0u);
  EXPECT_EQ(window->_volume_load_order.at(1), 2);
  EXPECT_EQ(window->volume_list_container->get_widget_count(), 2);
  settle();

  ScanCard* inert = card(1);
  // Each edit on the inert card must be dropped without calling a painter, queueing an update or
  // requesting a render.
  emit inert->opacity_changed(1, 0.2);
  emit inert->threshold_changed(1, 30.0, 255.0);
  emit inert->visibility_changed(1, false);
  emit inert->render_mode_changed(1, "surface");
  emit inert->light_mode_changed(1, "ct_bone");
  EXPECT_TRUE(calls->isEmpty());
  EXPECT_FALSE(render_pending());
  EXPECT_TRUE(window->_pending_state_updates.empty());

  // Removal still works for a volume that has no painter.
  emit inert->remove_requested(1);
  EXPECT_EQ(window->scan_cards.size(), 1u);
  EXPECT_EQ(window->scan_registry->get_volume_count(), 1);
}

TEST_F(RoutingTest, FailingDisposeStillRemovesTheActorsAndReKeys) {
  add({"A", "B", "C"});
  // B's dispose throws after recording itself; the removal must still detach its actors and shift
  // C down.
  painter(1)->throw_on_dispose = true;
  vtkSmartPointer<vtkActor> b_surface = painter(1)->_surface_actor;
  orrery::ScopedLogCapture log;
  window->scan_registry->remove_volume(1);
  EXPECT_EQ(log.count_containing("Disposing the painter of volume 1 failed"), 1);
  // The failure is caught and logged inside the removal, not left to the generic callback handler.
  EXPECT_EQ(log.count_containing("Error in callback"), 0);
  EXPECT_FALSE(has_actor(window->renderer_3d, b_surface));
  EXPECT_EQ(painter_tags(), (QStringList{"A", "C"}));
  calls->clear();
  emit card(1)->ambient_changed(1, 0.3);
  EXPECT_EQ(*calls, QStringList{"C.update_ambient(0.3)"}) << "edits after the removal reach the right painter";
}

TEST(StartingThresholds, RoundsClampsAndKeepsTheLevelAboveTheLowerEnd) {
  struct Case {
    std::pair<double, double> range;
    double level;
    kestrel::StartingThresholds expected;
  };
  // 87.5 and 2.5 show round-half-to-even, and 300 is clamped to the top. -4 is clamped to 0 and
  // then lifted to 1, so the level sits above the lower end. With {5, 5} that lift pushes both
  // values to 6. {-20.5, 40.5} at level 0 gives iso 0 and high 40, because 40.5 rounds to even.
  const Case cases[] = {
      {{0.0, 255.0}, 87.5, {.iso = 88, .high = 255}},  // ties go to the even integer
      {{0.0, 255.0}, 2.5, {.iso = 2, .high = 255}},   {{0.0, 255.0}, 300.0, {.iso = 255, .high = 255}},
      {{0.0, 255.0}, -4.0, {.iso = 1, .high = 255}},  // never left at the lower end
      {{5.0, 5.0}, 5.0, {.iso = 6, .high = 6}},       {{10.4, 3.0}, 7.0, {.iso = 11, .high = 11}},
      {{-20.5, 40.5}, 0.0, {.iso = 0, .high = 40}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kestrel::starting_thresholds(c.range, c.level), c.expected) << c.range.first << " " << c.level;

  // A NaN level, an upper end of 1e300 and a range sitting at 2147483647, the largest 32-bit int,
  // are all rejected with out_of_range rather than producing a value.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(kestrel::starting_thresholds({0.0, 255.0}, nan), std::out_of_range);
  EXPECT_THROW(kestrel::starting_thresholds({0.0, 1e300}, 1.0), std::out_of_range);
  EXPECT_THROW(kestrel::starting_thresholds({2147483647.0, 2147483647.0}, 1.0), std::out_of_range);
}

TEST_F(RoutingTest, StartingThresholdsReachTheSliderAndThePainter) {
  auto grid = named_grid("A", 8);
  // Computed from the same grid with the same function, so the test does not depend on the
  // particular level the grid reports.
  const kestrel::StartingThresholds start =
      kestrel::starting_thresholds(grid->data_range(), grid->get_initial_surface_level());
  window->scan_registry->add_volume(grid);
  EXPECT_EQ(card(0)->threshold_slider->value(), start.iso);
  // The painter receives a lower bound equal to the starting iso, so %1 appears twice; the order
  // follows RecordingPainter's fixed low, high, iso format.
  const QString expected =
      QStringLiteral("A.update_render_state(low=%1,high=%2,iso=%1)").arg(start.iso).arg(start.high);
  EXPECT_TRUE(calls->contains(expected)) << calls->join("; ").toStdString();
  // The base painter's state, not just the recorded text, must carry the starting high value.
  EXPECT_EQ(painter(0)->render_state.upper, start.high);
}

}  // namespace
