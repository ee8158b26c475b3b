// The main window on a display: its 3D view renders, the right button pans and opens the menu,
// and a burst of render requests renders once.
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>

#include <QDockWidget>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <array>
#include <cmath>
#include <optional>

#include "kestrel_support/vtk_observer.h"
#include "scan_registry/scan_registry.h"
#include "shown_window_gl.h"
#include "support/fixtures.h"
#include "ui/drag_column/drag_column.h"
#include "ui/hub_window/kestrel_extension_widget.h"
#include "ui/ribbon_tabs/ribbon_tabs.h"
#include "ui/roster_bar/roster_bar.h"
#include "window_fixture.h"

namespace {

using kestrel::KestrelExtensionWidget;
using kestrel::test::is_close;
using kestrel::test::read_pixel;
using kestrel::test::Rgb;
using kestrel::test::to_string;

struct CameraPose {
  // The pose holds position, focal point and view-up, enough to restore a camera with apply after
  // another drag has moved it.
  std::array<double, 3> position{}, focal{}, up{};
  static CameraPose of(vtkCamera* camera) {
    CameraPose pose;
    camera->GetPosition(pose.position.data());
    camera->GetFocalPoint(pose.focal.data());
    camera->GetViewUp(pose.up.data());
    return pose;
  }
  void apply(vtkCamera* camera) const {
    camera->SetPosition(position.data());
    camera->SetFocalPoint(focal.data());
    camera->SetViewUp(up.data());
  }
};

class HubWindowGl : public kestrel::test::ShownWindowGl {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (IsSkipped()) return;
    // Unlike ViewGl, this fixture does not settle, so each test handles the first frames' renders
    // itself.
    ASSERT_NO_FATAL_FAILURE(open_window({760, 480}));
  }
  vtkGenericOpenGLRenderWindow* render_window() const { return view->GetRenderWindow(); }
  QPoint centre() const { return {view->width() / 2, view->height() / 2}; }
  Rgb pixel_at_fraction(double fx, double fy) const {
    const int* size = render_window()->GetSize();
    // Fractions map onto pixel indices 0..size - 1; for example, at 760 px wide, fx = 0.5 gives x
    // = 379.
    return read_pixel(render_window(), static_cast<int>(fx * (size[0] - 1)), static_cast<int>(fy * (size[1] - 1)));
  }
  // Moves the camera by a drag of `button` from the centre by `by`, in steps.
  void drag(Qt::MouseButton button, QPoint by) {
    QTest::mousePress(view, button, {}, centre());
    // Each move is at by x step / 5. For {40, -25} that is (8, -5), (16, -10) and so on up to the
    // full offset, so the release lands on the last move.
    for (int step = 1; step <= 5; ++step) QTest::mouseMove(view, centre() + by * step / 5);
    QTest::mouseRelease(view, button, {}, centre() + by);
  }
};

TEST_F(HubWindowGl, WidgetTreeTextsAndSizes) {
  KestrelExtensionWidget& window = *this->window;
  window.resize(1200, 800);
  // Waiting for the width and then processing events lets the layouts settle at the new size
  // before anything is measured.
  ASSERT_TRUE(kestrel::test::wait_until([&] { return window.width() == 1200; }));
  QCoreApplication::processEvents();

  ASSERT_EQ(window.toolbar_tabs->count(), 3);
  EXPECT_EQ(window.toolbar_tabs->tabText(0), "File");
  EXPECT_EQ(window.toolbar_tabs->tabText(1), "Display");
  EXPECT_EQ(window.toolbar_tabs->tabText(2), "Settings");
  EXPECT_EQ(window.toolbar_tabs->widget(0), window.file_tab);
  EXPECT_EQ(window.toolbar_tabs->widget(1), window.display_tab);
  EXPECT_EQ(window.toolbar_tabs->widget(2), window.settings_tab);
  EXPECT_EQ(window.toolbar_tabs->currentIndex(), 0);
  EXPECT_EQ(window.toolbar_tabs->height(), kestrel::TOOLBAR_CONTROL_HEIGHT);
  EXPECT_EQ(window.roster_bar->height(), kestrel::TOOLBAR_CONTROL_HEIGHT);
  // The toolbar is 10 px taller than the controls it holds.
  EXPECT_EQ(window.toolbar_widget->height(), kestrel::TOOLBAR_CONTROL_HEIGHT + 10);
  EXPECT_GT(window.roster_bar->x(), window.toolbar_tabs->x()) << "header at the right of the tabs";

  EXPECT_EQ(window.dock_3d->windowTitle(), "3D View");
  EXPECT_EQ(window.dock_volume_list->windowTitle(), "Volume List");
  for (QDockWidget* dock : {window.dock_3d, window.dock_volume_list}) {
    ASSERT_NE(dock->titleBarWidget(), nullptr);
    // Each dock has a title bar widget of zero height, so no title strip is shown.
    EXPECT_EQ(dock->titleBarWidget()->height(), 0) << dock->windowTitle().toStdString();
    EXPECT_EQ(dock->parentWidget(), window.dock_area);
  }
  EXPECT_EQ(window.dock_3d->widget(), window.viewport_3d);
  EXPECT_LT(window.dock_3d->x(), window.dock_volume_list->x());

  // The container sits two levels below the scroll area: in its viewport, then in the area.
  auto* scroll = qobject_cast<QScrollArea*>(window.volume_list_container->parentWidget()->parentWidget());
  ASSERT_NE(scroll, nullptr);
  EXPECT_TRUE(scroll->widgetResizable());
  EXPECT_EQ(scroll->frameShape(), QFrame::NoFrame);
  EXPECT_EQ(window.volume_list_container->width(), scroll->viewport()->width()) << "the column fills the scroll area";

  // The list keeps its width at any window width; the 3D view takes the rest.
  for (int width : {900, 1200, 1600}) {
    window.resize(width, 800);
    ASSERT_TRUE(kestrel::test::wait_until([&] { return window.width() == width; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.dock_volume_list->width(), 423) << width;
    // The 3D dock gets the remaining width less up to 12 px of separators and margins; at 900 px
    // wide it must be at least 465 px.
    EXPECT_GE(window.dock_3d->width(), width - 423 - 12) << width;
  }

  EXPECT_EQ(window.status_bar->currentMessage(), "Ready");
  EXPECT_EQ(window.status_bar->styleSheet(), "background-color: #16825d;color: #ffffff;font-size: 9pt;");
  EXPECT_EQ(window.status_bar->parentWidget(), &window);
  EXPECT_GT(window.status_bar->y(), window.dock_area->y());
}

TEST_F(HubWindowGl, ShowsTheEmptySceneWithTheOrientationWidget) {
  render_window()->Render();
  const int* size = render_window()->GetSize();
  // The render window's size is the view's logical size times the device pixel ratio, rounded; for
  // example, 760 px at 1.25 gives 950.
  EXPECT_EQ(size[0], static_cast<int>(std::lround(view->width() * view->devicePixelRatioF())));
  EXPECT_EQ(size[1], static_cast<int>(std::lround(view->height() * view->devicePixelRatioF())));
  EXPECT_TRUE(is_close(pixel_at_fraction(0.5, 0.5), {0, 0, 0}, 5)) << to_string(pixel_at_fraction(0.5, 0.5));
  EXPECT_TRUE(is_close(pixel_at_fraction(0.1, 0.1), {0, 0, 0}, 5));
  // The orientation widget draws in the top-right corner.
  int coloured = 0;
  // The fractions from 0.8 to just under 1.0 in 0.01 steps sample about 400 pixels. More than 10
  // of them must differ from black by more than 30 for the widget to count as drawn.
  for (double fx = 0.8; fx < 1.0; fx += 0.01)
    for (double fy = 0.8; fy < 1.0; fy += 0.01)
      if (!is_close(pixel_at_fraction(fx, fy), {0, 0, 0}, 30)) ++coloured;
  EXPECT_GT(coloured, 10);

  window->_on_background_color_changed("White");
  // The background change renders through the coalescing timer, so the test waits for it rather
  // than reading at once.
  EXPECT_TRUE(kestrel::test::wait_until([&] { return is_close(pixel_at_fraction(0.5, 0.5), {255, 255, 255}, 5); }));
}

TEST_F(HubWindowGl, RightDragPansExactlyLikeAMiddleDrag) {
  window->scan_registry->add_volume(kestrel::test::small_grid(16, 16, 16));
  window->_toggle_bounding_box();
  window->_default_view();
  // The short wait lets the render requested by the bounding box and default view run before the
  // start pose is taken.
  QTest::qWait(50);
  vtkCamera* camera = window->renderer_3d->GetActiveCamera();
  const CameraPose start = CameraPose::of(camera);
  const double distance = camera->GetDistance();

  drag(Qt::MiddleButton, {40, -25});
  const CameraPose middle = CameraPose::of(camera);
  // The start pose is restored, so both drags begin from the same camera and their offsets can be
  // compared directly.
  start.apply(camera);

  kestrel::test::MenuProbe probe;
  probe.run([&] { drag(Qt::RightButton, {40, -25}); });
  EXPECT_FALSE(probe.entries.has_value()) << "a drag opens no menu";
  const CameraPose right = CameraPose::of(camera);

  double moved = 0.0;
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(right.position[i] - start.position[i], middle.position[i] - start.position[i], 1e-6) << i;
    EXPECT_NEAR(right.focal[i] - start.focal[i], middle.focal[i] - start.focal[i], 1e-6) << i;
    moved += std::abs(right.focal[i] - start.focal[i]);
  }
  // Both drags matching is not enough on its own, so the focal point must also move by more than
  // 5% of the camera distance.
  EXPECT_GT(moved, 0.05 * distance) << "the camera panned";
  EXPECT_NEAR(camera->GetDistance(), distance, 1e-6 * distance) << "a pan never dollies";

  // Once the drag's deadline has passed, a click without motion leaves the camera alone and
  // opens the menu at the release.
  QTest::qWait(600);
  const CameraPose before_click = CameraPose::of(camera);
  // The 600 ms wait above puts this press past the drag's deadline, so it is treated as a click.
  QTest::mousePress(view, Qt::RightButton, {}, centre());
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "nothing opens at the press";
  probe.run([&] { QTest::mouseRelease(view, Qt::RightButton, {}, centre()); });
  ASSERT_TRUE(probe.entries.has_value());
  EXPECT_EQ(probe.entries->size(), 4u);
  const QPoint global = view->mapToGlobal(centre());
  EXPECT_LE((probe.position - global).manhattanLength(), 4) << "the menu opens where the button was released";
  // The exact equality shows that the click moved the camera not at all.
  EXPECT_EQ(CameraPose::of(camera).position, before_click.position);
}

TEST_F(HubWindowGl, ABurstOfRequestsRendersOnce) {
  // The first 200 ms drains renders left over from opening the window before counting starts.
  kestrel::test::run_timers_for(200);
  render_count = 0;
  // render_count counts the renderer's StartEvent. None fires during the loop because every
  // request only schedules the coalesced timer.
  for (int i = 0; i < 50; ++i) window->_refresh_all_views();
  EXPECT_EQ(render_count, 0);
  ASSERT_TRUE(kestrel::test::wait_until([&] { return render_count > 0; }));
  kestrel::test::run_timers_for(150);
  EXPECT_EQ(render_count, 1);

  // A request made while the render runs (by an observer, say) starts one more cycle.
  bool asked = false;
  kestrel::VtkObserver asks_during_render(window->renderer_3d, vtkCommand::StartEvent,
                                          [&](vtkObject*, unsigned long, void*) {
                                            // asked limits the observer to one request, so the
                                            // extra cycle cannot keep rescheduling itself on every
                                            // render.
                                            if (asked) return;
                                            asked = true;
                                            window->_refresh_all_views();
                                          });
  // This request gives render 2. The observer asks again during that render, which yields render 3
  // and nothing more.
  window->_refresh_all_views();
  ASSERT_TRUE(kestrel::test::wait_until([&] { return render_count > 2; }));
  kestrel::test::run_timers_for(150);
  EXPECT_EQ(render_count, 3);
}

TEST_F(HubWindowGl, BoundingBoxDrawsAWhiteOutlineAndHidesIt) {
  window->scan_registry->add_volume(kestrel::test::small_grid(16, 16, 16));
  window->_toggle_bounding_box();
  window->_default_view();
  // White pixels on the middle row: where it crosses the outline's vertical edges.
  auto white_on_middle_row = [&] {
    int white = 0;
    const int* size = render_window()->GetSize();
    // Only the left three quarters of the middle row are scanned, with a tolerance of 60, so the
    // top-right orientation widget and anti-aliased edges do not decide the count.
    for (int x = 0; x < size[0] * 3 / 4; ++x)
      if (is_close(read_pixel(render_window(), x, size[1] / 2), {255, 255, 255}, 60)) ++white;
    return white;
  };
  ASSERT_TRUE(kestrel::test::wait_until([&] { return white_on_middle_row() > 0; }));
  window->_toggle_bounding_box();
  // Hiding the outline must remove every white pixel from the row after the next render.
  EXPECT_TRUE(kestrel::test::wait_until([&] { return white_on_middle_row() == 0; }));
}

TEST_F(HubWindowGl, DefaultViewFocusesAndRaisesTheView) {
  window->activateWindow();
  // The window must be active for focus to move, so activation is confirmed before focus is given
  // to the search field.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), kestrel::test::hang_limit_ms));
  window->roster_bar->search_edit->setFocus();
  ASSERT_TRUE(kestrel::test::wait_until([&] { return window->roster_bar->search_edit->hasFocus(); }));
  window->_default_view();
  // Focus moving from the search field to the view shows that _default_view focuses it, and the
  // dock stays visible.
  EXPECT_TRUE(view->hasFocus());
  EXPECT_TRUE(window->dock_3d->isVisible());
}

TEST_F(HubWindowGl, ClosingFinalisesTheRenderWindow) {
  EXPECT_TRUE(render_window()->GetReadyForRendering());
  window->close();
  // Closing the window leaves the render window not ready for rendering.
  EXPECT_FALSE(render_window()->GetReadyForRendering());
}

}  // namespace
