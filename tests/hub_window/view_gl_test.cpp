// The 3D view as a user drives it: mouse moves and clicks on the orientation widget, the
// context menu through the window, and a view closed and shown again.
#include <vtkCamera.h>
#include <vtkCameraOrientationRepresentation.h>
#include <vtkCameraOrientationWidget.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>

#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <optional>

#include "kestrel_support/vtk_observer.h"
#include "shown_window_gl.h"
#include "support/fixtures.h"
#include "ui/hub_window/kestrel_extension_widget.h"
#include "ui/hub_window/orientation_gizmo.h"
#include "window_fixture.h"

namespace {

using kestrel::KestrelExtensionWidget;
using kestrel::OrientationGizmo;

class ViewGl : public kestrel::test::ShownWindowGl {
 protected:
  // GlTest::SetUp may mark the test skipped when no display is available, so the window is opened
  // only otherwise. ASSERT_NO_FATAL_FAILURE stops SetUp if any assertion inside open_window fails.
  void SetUp() override {
    GlTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(open_window({900, 560}));
    // The first frames and the hover state from showing the window must not count against the
    // tests, so counting starts only after a settle.
    settle();
  }
  // Lets pending renders and repaints run, then starts counting afresh.
  void settle() {
    // Timers run for 120 ms, several times the 16 ms render timer, so any deferred render fires
    // before the count is zeroed.
    kestrel::test::run_timers_for(120);
    render_count = 0;
  }
  void send_mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::NoButton,
                  Qt::MouseButtons held = Qt::NoButton) {
    // The event carries the local point and its global equivalent, so a handler reading either
    // position sees the same spot.
    QMouseEvent event(type, QPointF(at), QPointF(view->mapToGlobal(at)), button, held, Qt::NoModifier);
    // sendEvent delivers synchronously, so render_count read right after a call shows only renders
    // done inside the handler.
    QApplication::sendEvent(view, &event);
  }
  vtkCameraOrientationRepresentation* gizmo_rep() const {
    // Callers dereference the result unchecked, so the manipulator's representation must be a
    // vtkCameraOrientationRepresentation.
    return vtkCameraOrientationRepresentation::SafeDownCast(window->cam_orient_manipulator->GetRepresentation());
  }
  // A point over one of the gizmo's axis handles, found by hovering over its corner.
  std::optional<QPoint> find_handle() {
    // The scan covers a 144 x 144 px square at the view's top-right, row by row in 3 px steps: x
    // runs from width - 150 to width - 6 and y from 6 to 150. Each move is handled before the
    // state is read, so the first point that reports Hovering with an axis picked is returned.
    for (int y = 6; y < 150; y += 3)
      for (int x = view->width() - 150; x < view->width() - 6; x += 3) {
        send_mouse(QEvent::MouseMove, {x, y});
        if (gizmo_rep()->GetInteractionStateAsEnum() ==
                vtkCameraOrientationRepresentation::InteractionStateType::Hovering &&
            gizmo_rep()->GetPickedAxis() >= 0)
          return QPoint(x, y);
      }
    // std::nullopt is returned when no point in the square hovers an axis; callers assert on it.
    return std::nullopt;
  }
  QColor on_screen(QPoint in_view) const {
    const QPoint global = view->mapToGlobal(in_view);
    // Screen 0 is grabbed as a 1 x 1 image at the global position, so this reads what the display
    // shows rather than the render buffer.
    return window->screen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage().pixelColor(0, 0);
  }
};

TEST_F(ViewGl, BareMovesRenderNothingAwayFromTheOrientationWidget) {
  // The 40 moves step 8 px from x = 60 to x = 372 near the vertical middle, with i % 5 adding a
  // small vertical wobble, all away from the top-right widget.
  for (int i = 0; i < 40; ++i) send_mouse(QEvent::MouseMove, {60 + 8 * i, view->height() / 2 + (i % 5)});
  EXPECT_EQ(render_count, 0) << "no synchronous render";
  kestrel::test::run_timers_for(120);
  EXPECT_EQ(render_count, 0) << "and none requested";
  // No coalesced render ran either, so the moves never queued one.
  EXPECT_EQ(window->coalesced_render_count(), 0);
}

TEST_F(ViewGl, HoveringTheOrientationWidgetRendersThroughTheThrottle) {
  const std::optional<QPoint> handle = find_handle();
  ASSERT_TRUE(handle.has_value()) << "no axis handle found in the top-right corner";
  // find_handle has already sent every hover move, so any render so far would have been
  // synchronous.
  EXPECT_EQ(render_count, 0) << "hover changes never render synchronously";
  ASSERT_TRUE(kestrel::test::wait_until([&] { return render_count > 0; }));
  // The deferred hover render is counted before the settle zeroes the count, leaving the repeats
  // below to prove they add nothing.
  settle();
  // Still over the same handle: nothing changes, nothing renders.
  for (int i = 0; i < 10; ++i) send_mouse(QEvent::MouseMove, *handle);
  kestrel::test::run_timers_for(120);
  EXPECT_EQ(render_count, 0);
}

TEST_F(ViewGl, AClickOnAnAxisTurnsTheCameraWithoutBlocking) {
  const std::optional<QPoint> handle = find_handle();
  ASSERT_TRUE(handle.has_value());
  settle();
  auto* gizmo = OrientationGizmo::SafeDownCast(window->cam_orient_manipulator);
  ASSERT_NE(gizmo, nullptr);
  vtkCamera* camera = window->renderer_3d->GetActiveCamera();
  double before[3];
  camera->GetDirectionOfProjection(before);

  // The press and release are delivered synchronously, so render_count afterwards counts only the
  // frames they rendered themselves.
  send_mouse(QEvent::MouseButtonPress, *handle, Qt::LeftButton, Qt::LeftButton);
  send_mouse(QEvent::MouseButtonRelease, *handle, Qt::LeftButton, Qt::NoButton);
  EXPECT_LE(render_count, 1) << "press and release render at most one frame themselves";
  // The turn is still running right after the release, so it advances on timers rather than inside
  // the click handler.
  EXPECT_TRUE(gizmo->is_turning());
  ASSERT_TRUE(kestrel::test::wait_until([&] { return !gizmo->is_turning(); }));
  // The extra 120 ms lets a trailing coalesced render after the last turn step fire before
  // counting.
  kestrel::test::run_timers_for(120);
  // The bound allows one frame per turn step plus three, with integer division; for example a 300
  // ms turn in 20 ms steps allows 18 frames.
  const int frames = OrientationGizmo::TURN_DURATION_MS / OrientationGizmo::TURN_STEP_MS + 3;
  EXPECT_GE(render_count, 1);
  EXPECT_LE(render_count, frames);

  // The camera ends looking along the clicked axis.
  double after[3];
  camera->GetDirectionOfProjection(after);
  double largest = 0.0;
  // The direction of projection is a unit vector, so a largest absolute component of 1 means it
  // lies on a coordinate axis, such as (0, 0, -1).
  for (double component : after) largest = std::max(largest, std::abs(component));
  EXPECT_NEAR(largest, 1.0, 1e-6);
  EXPECT_GT(std::abs(after[0] - before[0]) + std::abs(after[1] - before[1]) + std::abs(after[2] - before[2]), 1e-3);
}

TEST_F(ViewGl, TheMenuOpensAtTheReleaseThroughTheWindow) {
  QWindow* handle = window->windowHandle();
  // The point is mapped into window coordinates because QTest sends it to the QWindow, which must
  // route it to the view itself.
  const QPoint at = view->mapTo(window.get(), QPoint(view->width() / 3, view->height() / 2));
  kestrel::test::MenuProbe probe;

  QTest::mousePress(handle, Qt::RightButton, {}, at);
  // Processing events lets any popup the press would open be created before the check.
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "nothing opens at the press";
  // MenuProbe records and closes a popup only if one opens while the release is handled.
  probe.run([&] { QTest::mouseRelease(handle, Qt::RightButton, {}, at); });
  ASSERT_TRUE(probe.entries.has_value()) << "the release opens the menu";
  EXPECT_EQ(probe.entries->size(), 4u);

  // A drag pans and opens nothing, at the press or at the release.
  QTest::qWait(600);
  // The 600 ms wait before it matches the pause the window test leaves after a drag. run resets
  // entries first, so they stay empty unless the drag opens a menu.
  probe.run([&] {
    QTest::mousePress(handle, Qt::RightButton, {}, at);
    // The four moves step 10 px to the right, and the release lands 40 px from the press.
    for (int step = 1; step <= 4; ++step) QTest::mouseMove(handle, at + QPoint(10 * step, 0));
    QTest::mouseRelease(handle, Qt::RightButton, {}, at + QPoint(40, 0));
    QCoreApplication::processEvents();
  });
  EXPECT_FALSE(probe.entries.has_value());
}

TEST_F(ViewGl, AViewShownAgainAfterAClosePaintsTheSceneAsItIsNow) {
  const QPoint centre(view->width() / 2, view->height() / 2);
  // The default background is black, and the test waits for it on the display before changing
  // anything.
  ASSERT_TRUE(kestrel::test::wait_until([&] { return on_screen(centre) == QColor(0, 0, 0); }));
  window->close();
  // The colour changes while the window is closed, and the 100 ms of timers give any render it
  // requests time to fire while hidden.
  window->_on_background_color_changed("White");
  kestrel::test::run_timers_for(100);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kestrel::test::hang_limit_ms));
  // White on screen after showing again proves the scene is painted as it is now, not as it was
  // when closed.
  ASSERT_TRUE(kestrel::test::wait_until([&] { return on_screen(centre) == QColor(255, 255, 255); }));
  // The render window is ready again after being shown, since closing finalises it.
  EXPECT_TRUE(view->GetRenderWindow()->GetReadyForRendering());

  // A render asked for while the window is on screen but not yet ready is not lost either.
  view->Finalize();
  window->_on_background_color_changed("Black");
  ASSERT_TRUE(kestrel::test::wait_until([&] { return on_screen(centre) == QColor(0, 0, 0); }));
}

}  // namespace
