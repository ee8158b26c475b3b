// Render coalescing and the view commands, on the camera and the scene (no display needed).
#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCameraOrientationWidget.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <QDockWidget>
#include <QTest>
#include <QTimer>
#include <array>
#include <chrono>
#include <cmath>
#include <thread>

#include "scan_registry/scan_registry.h"
#include "support/fixtures.h"
#include "ui/hub_window/kestrel_extension_widget.h"
#include "window_fixture.h"

namespace {

using kestrel::KestrelExtensionWidget;
using kestrel::test::small_grid;

std::array<double, 3> direction_of(vtkCamera* camera) {
  // The helpers copy VTK's out-array values into std::array so results can be indexed and compared
  // with ==.
  std::array<double, 3> d{};
  camera->GetDirectionOfProjection(d.data());
  return d;
}

std::array<double, 6> bounds_of(vtkActor* actor) {
  std::array<double, 6> b{};
  actor->GetBounds(b.data());
  return b;
}

bool render_pending(const KestrelExtensionWidget& window) {
  // _render_timer is null until the first request creates it, so the null check comes first. An
  // active timer means a coalesced render is scheduled.
  return window._render_timer && window._render_timer->isActive();
}

TEST(RenderCoalescing, ABurstOfRequestsRendersOnce) {
  KestrelExtensionWidget window;
  // The first request creates the timer: single-shot, 16 ms, and owned by the window through its
  // parent.
  window._refresh_all_views();
  QTimer* timer = window._render_timer;
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isSingleShot());
  EXPECT_EQ(timer->interval(), 16);
  EXPECT_EQ(timer->parent(), &window);
  // No event loop runs during the 99 extra requests, so they can only reuse the pending timer.
  for (int i = 0; i < 99; ++i) window._refresh_all_views();
  EXPECT_EQ(window._render_timer, timer) << "one timer for the window's life";
  EXPECT_EQ(window.coalesced_render_count(), 0) << "nothing renders inside the burst";
  ASSERT_TRUE(kestrel::test::wait_until([&] { return window.coalesced_render_count() > 0; }));
  // The extra 60 ms proves the burst left no second render queued behind the first.
  kestrel::test::run_timers_for(60);
  EXPECT_EQ(window.coalesced_render_count(), 1);

  // A request after the render starts a new cycle.
  window._refresh_all_views();
  ASSERT_TRUE(kestrel::test::wait_until([&] { return window.coalesced_render_count() > 1; }));
  EXPECT_EQ(window.coalesced_render_count(), 2);
  EXPECT_EQ(window._render_timer, timer);
}

TEST(RenderCoalescing, ThePendingRenderIsNotPostponedByLaterRequests) {
  KestrelExtensionWidget window;
  window._refresh_all_views();
  // The remaining time is captured to detect a restart: were the second request to restart the
  // timer, its remaining time would be back near 16 ms instead of about 8 ms lower.
  const int first_remaining = window._render_timer->remainingTime();
  // Time passes without the event loop running, so the timer cannot fire in between.
  std::this_thread::sleep_for(std::chrono::milliseconds(8));
  window._refresh_all_views();
  ASSERT_TRUE(window._render_timer->isActive());
  EXPECT_LT(window._render_timer->remainingTime(), first_remaining) << "never restarted while pending";
  EXPECT_EQ(window.coalesced_render_count(), 0);
  ASSERT_TRUE(kestrel::test::wait_until([&] { return window.coalesced_render_count() > 0; }));
  EXPECT_EQ(window.coalesced_render_count(), 1);
}

TEST(RenderCoalescing, TransparentSurfacePassFollowsThePainters) {
  KestrelExtensionWidget window;
  vtkRenderer* renderer = window.renderer_3d;
  // With no painters in volume_renderers, there is nothing for the transparent pass to collect.
  window._update_sheen_surface_renderer();
  EXPECT_TRUE(window._sheen_transparent_surface_actors().empty());

  // Painters as the scene routing will add them: one opaque surface, one see-through.
  auto add_painter = [&](int index, double opacity) {
    // Each painter wraps a 12 x 12 x 12 grid and uses the window's mv_renderer. Ownership moves
    // into volume_renderers at the given slot, while the raw pointer stays usable for the checks.
    auto painter = std::make_unique<kestrel::DepthPainter>(small_grid(12, 12, 12), window.mv_renderer.get());
    painter->update_render_mode(std::string_view("opaque_surface"));
    painter->update_render_state({.opacity = opacity});
    kestrel::DepthPainter* raw = painter.get();
    window.volume_renderers[index] = std::move(painter);
    return raw;
  };
  // Two-sided lighting is turned off first, so switching it back on is observable.
  renderer->TwoSidedLightingOff();
  add_painter(0, 1.0);
  window._update_sheen_surface_renderer();
  EXPECT_TRUE(renderer->GetTwoSidedLighting()) << "a visible surface lights both sides";
  // An opacity of 1.0 keeps the surface out of the transparent list.
  EXPECT_TRUE(window._sheen_transparent_surface_actors().empty()) << "opaque surfaces are VTK's own";

  // Opacity 0.4 puts the painter's _surface_actor in the list, and hiding the painter removes it,
  // so only visible see-through surfaces are collected.
  kestrel::DepthPainter* glass = add_painter(1, 0.4);
  const kestrel::ActorList actors = window._sheen_transparent_surface_actors();
  ASSERT_EQ(actors.size(), 1u);
  EXPECT_EQ(actors[0], glass->_surface_actor);
  glass->set_visible(false);
  EXPECT_TRUE(window._sheen_transparent_surface_actors().empty());

  // A direct coalesced render checks the render window's alpha bit planes and that depth peeling
  // stays off.
  window._do_coalesced_render();
  EXPECT_EQ(window.viewport_3d->GetRenderWindow()->GetAlphaBitPlanes(), 1);
  EXPECT_FALSE(renderer->GetUseDepthPeeling());
}

TEST(ViewCommands, BoundingBoxOutlinesTheFirstRegisteredVolumeOnly) {
  KestrelExtensionWidget window;
  window._toggle_bounding_box();
  // With no registered volume, the toggle builds nothing and leaves no render pending.
  EXPECT_EQ(window._bounding_box_actor, nullptr) << "no volume: nothing built";
  EXPECT_FALSE(render_pending(window)) << "and no render requested";

  // The first volume is 4 x 6 x 8 in (z, y, x) order. The second, larger one checks that only the
  // first is outlined.
  window.scan_registry->add_volume(small_grid(4, 6, 8, {0.5, 1.0, 2.0}, {10.0, 0.0, -5.0}));
  window.scan_registry->add_volume(small_grid(20, 20, 20));
  window._toggle_bounding_box();
  vtkActor* outline = window._bounding_box_actor;
  ASSERT_NE(outline, nullptr);
  EXPECT_TRUE(outline->GetVisibility()) << "the first use shows it";
  EXPECT_TRUE(window.renderer_3d->HasViewProp(outline));
  EXPECT_TRUE(render_pending(window));
  double colour[3];
  outline->GetProperty()->GetColor(colour);
  // Colour components lie in [0, 1], so a sum of 3 means white.
  EXPECT_EQ(colour[0] + colour[1] + colour[2], 3.0);
  EXPECT_EQ(outline->GetProperty()->GetLineWidth(), 1.0f);
  // (x, y, z) = 8 x 6 x 4 voxels at spacing (0.5, 1, 2) from (10, 0, -5).
  const std::array<double, 6> expected{10.0, 13.5, 0.0, 5.0, -5.0, 1.0};
  const std::array<double, 6> bounds = bounds_of(outline);
  // Each bound is origin + (count - 1) x spacing. For example, x ends at 10 + 7 x 0.5 = 13.5, y at
  // 0 + 5 x 1 = 5, and z at -5 + 3 x 2 = 1.
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(bounds[i], expected[i], 1e-9) << i;

  window._toggle_bounding_box();
  EXPECT_FALSE(outline->GetVisibility());
  // Toggles after the first only flip visibility; the actor object stays the same.
  window._toggle_bounding_box();
  EXPECT_TRUE(outline->GetVisibility());
  EXPECT_EQ(window._bounding_box_actor.Get(), outline) << "built once, then only shown or hidden";

  // Removing the outlined volume or adding a larger one leaves the outline as it was.
  window.scan_registry->add_volume(small_grid(30, 30, 30));
  // Index 0 is the outlined volume. The outline keeps its bounds and stays in the renderer after
  // the volume is removed.
  window.scan_registry->remove_volume(0);
  EXPECT_EQ(bounds_of(outline), bounds);
  EXPECT_TRUE(window.renderer_3d->HasViewProp(outline));
}

TEST(ViewCommands, DefaultViewRefitsTheSceneKeepingTheTurnedDirection) {
  KestrelExtensionWidget window;
  vtkCamera* camera = window.renderer_3d->GetActiveCamera();

  // Nothing visible: the camera stays where it is; dock, focus and render steps still run.
  double position[3];
  camera->GetPosition(position);
  // The dock is hidden first, so showing it again is observable. isVisibleTo is used because the
  // window itself is never shown.
  window.dock_3d->hide();
  window._default_view();
  double unchanged[3];
  camera->GetPosition(unchanged);
  // The position is compared exactly, since nothing visible means no refit at all.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(unchanged[i], position[i]);
  EXPECT_TRUE(window.dock_3d->isVisibleTo(&window));
  EXPECT_TRUE(render_pending(window));

  // The grid spans 100..109, 50..59 and 0..9, so its centre, and the expected focal point, is
  // (104.5, 54.5, 4.5).
  window.scan_registry->add_volume(small_grid(10, 10, 10, {1.0, 1.0, 1.0}, {100.0, 50.0, 0.0}));
  // The shown outline gives the scene a visible prop for the refit to frame.
  window._toggle_bounding_box();
  camera->Azimuth(40.0);
  camera->Elevation(25.0);
  // OrthogonalizeViewUp keeps the view-up perpendicular after the turns, so the turned direction
  // is a valid start for the refit to keep.
  camera->OrthogonalizeViewUp();
  const std::array<double, 3> turned = direction_of(camera);
  window._default_view();
  const std::array<double, 3> after = direction_of(camera);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(after[i], turned[i], 1e-9);
  double focal[3];
  camera->GetFocalPoint(focal);
  EXPECT_NEAR(focal[0], 104.5, 1e-6);
  EXPECT_NEAR(focal[1], 54.5, 1e-6);
  EXPECT_NEAR(focal[2], 4.5, 1e-6);
}

TEST(ViewCommands, TrackballTogglesTheOrientationWidget) {
  KestrelExtensionWidget window;
  window._toggle_trackball();
  // The widget starts visible, so the first toggle hides it, disables the manipulator and requests
  // a render; the second toggle restores both.
  EXPECT_FALSE(window._trackball_visible);
  EXPECT_FALSE(window.cam_orient_manipulator->GetEnabled());
  EXPECT_TRUE(render_pending(window));
  window._toggle_trackball();
  EXPECT_TRUE(window._trackball_visible);
  EXPECT_TRUE(window.cam_orient_manipulator->GetEnabled());
}

TEST(BackgroundColour, ExactNamesPickBlackOrWhiteAnythingElseGrey) {
  KestrelExtensionWidget window;
  struct Case {
    const char* name;
    double value;
  };
  // Only the exact strings "White" and "Black" select 1.0 and 0.0. Case changes, a trailing space
  // and the empty name all fall back to 0.5 grey.
  for (const Case& c : {Case{"White", 1.0}, Case{"Black", 0.0}, Case{"Gray", 0.5}, Case{"black", 0.5}, Case{"", 0.5},
                        Case{"WHITE", 0.5}, Case{"White ", 0.5}}) {
    // SCOPED_TRACE labels each failure with the name under test.
    SCOPED_TRACE(c.name);
    window._on_background_color_changed(c.name);
    double rgb[3];
    window.renderer_3d->GetBackground(rgb);
    for (double component : rgb) EXPECT_EQ(component, c.value);
    EXPECT_TRUE(render_pending(window));
  }
}

}  // namespace
