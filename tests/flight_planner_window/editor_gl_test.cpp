// The editor on a display: how it looks with anchors, a group and the detail tabs, and the
// editor driving a real main window's scene (capture, apply, preview, closing).
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "depth_painter/depth_painter.h"
#include "kestrel_support/vtk_observer.h"
#include "orrery/core/nd_array.h"
#include "planner_fixture.h"
#include "scan_grid/scan_grid.h"
#include "support/fixtures.h"
#include "ui/flight_planner/volume_state_editor.h"
#include "ui/hub_window/kestrel_extension_widget.h"

namespace kestrel::test {
namespace {

// Adds no members to GlTest, so every test below runs with GlTest's set-up under a suite name of
// its own.
class FlightPlannerGl : public GlTest {};

// Every visible button shows its whole text and every label and check box has the room it asks for.
void expect_nothing_cut(QWidget& window) {
  // findChildren searches the whole widget tree, so widgets in nested layouts and tab pages are
  // measured too.
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    // Hidden widgets, such as the pages of tabs that are not current, are skipped; only what the
    // window shows is measured.
    if (!widget->isVisibleTo(&window)) continue;
    auto* label = qobject_cast<QLabel*>(widget);
    auto* button = qobject_cast<QAbstractButton*>(widget);
    // Labels are tested first, and a word-wrapping label is not checked at all, since it can
    // reflow into less width than its one-line hint.
    if (label != nullptr && !label->wordWrap()) {
      EXPECT_GE(widget->width(), widget->minimumSizeHint().width()) << label->text().toStdString();
      EXPECT_GE(widget->height(), widget->minimumSizeHint().height()) << label->text().toStdString();
    } else if (qobject_cast<QCheckBox*>(widget) != nullptr) {
      // A check box is a QAbstractButton, so button is set here and names the failing box; only
      // its width is held to the hint.
      EXPECT_GE(widget->width(), widget->minimumSizeHint().width()) << button->text().toStdString();
    } else if (button != nullptr && !button->text().isEmpty()) {
      // Other buttons with text must be at least 4 pixels wider than the text's advance and as
      // tall as one line of their font; buttons without text are not checked.
      EXPECT_GE(widget->width(), button->fontMetrics().horizontalAdvance(button->text()) + 4)
          << button->text().toStdString();
      EXPECT_GE(widget->height(), button->fontMetrics().height()) << button->text().toStdString();
    }
  }
}

// A failed save only marks the test failed; the remaining checks still run.
void save_shot(QWidget& window, const QString& name) {
  const QString path = build_dir() + "/" + name;
  EXPECT_TRUE(window.grab().save(path)) << path.toStdString();
}

// Fills the editor with two painters, two names (one very long), plain anchors and a preset movie,
// then checks and saves shots of each tab, a wider window and an empty selection.
TEST_F(FlightPlannerGl, EditorWithAnchorsAGroupAndTheDetailTabsFitsAtTheDefaultFont) {
  PlannerHarness h;
  h.scene.painters[0] = {.opacity = 0.8, .low = 30, .high = 220};
  h.scene.painters[1] = {.plane_on = true, .plane = {{16, 16, 16}, {1, 0, 0}}};
  h.scene.names[0] = "ct_head_512.tif";
  h.scene.names[1] = "angiography_left_eye_scan_volume_0042_registered.orb";
  h.add_at(0.0);
  h.add_at(40.0);
  h.planner->_insert_preset_movie("rock_lr");
  h.add_at(-25.5);
  // Selects the third row so the detail tabs show an anchor's settings rather than the empty
  // state.
  h.planner->_list->setCurrentRow(2);
  FlightPlanner& p = *h.planner;
  p.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&p, kestrel::test::hang_limit_ms));
  // Lets pending layout and paint events run so sizes are final before they are measured.
  QApplication::processEvents();
  expect_nothing_cut(p);
  save_shot(p, "flight_planner_camera.png");

  // Index 1 is the tab saved as the volumes shot; its widgets become visible and are measured in
  // turn.
  p._detail_tabs->setCurrentIndex(1);
  QApplication::processEvents();
  expect_nothing_cut(p);
  save_shot(p, "flight_planner_volumes.png");

  // Wider, the rows show their volume counts and group tags.
  p.resize(1100, 640);
  p._detail_tabs->setCurrentIndex(0);
  QApplication::processEvents();
  expect_nothing_cut(p);
  save_shot(p, "flight_planner_wide.png");

  // Row -1 clears the selection; that view is saved but not measured.
  p._list->setCurrentRow(-1);
  QApplication::processEvents();
  save_shot(p, "flight_planner_empty_detail.png");
}

// A main window with one painter on a small ball, placed by hand (the scene routing is not
// what is tested here).
struct RealScene {
  // The painter is put in slot 0 and only then is the camera reset, so the ball lies in view when
  // an anchor captures the camera.
  RealScene() {
    window.resize(640, 420);
    window.show();
    // Fills a 24-voxel cube in x-fastest order: voxels within 8 of the centre 11.5 get 200, the
    // rest 0; voxel (11,11,11) has d2 = 0.75 and is inside, corner (0,0,0) has d2 = 396.75 and is
    // outside.
    auto data = orrery::NdArray::generate<std::uint8_t>({24, 24, 24}, [](std::span<std::uint8_t> out) {
      std::size_t i = 0;
      for (int z = 0; z < 24; ++z)
        for (int y = 0; y < 24; ++y)
          for (int x = 0; x < 24; ++x) {
            const double d2 = (x - 11.5) * (x - 11.5) + (y - 11.5) * (y - 11.5) + (z - 11.5) * (z - 11.5);
            out[i++] = d2 < 64 ? 200 : 0;
          }
    });
    grid = std::make_shared<ScanGrid>(data, Triple{1.0, 1.0, 1.0});
    window.volume_renderers[0] = std::make_unique<DepthPainter>(grid, window.mv_renderer.get());
    window.renderer_3d->ResetCamera();
    // The planner is a child of the window, which deletes it; the QPointer member turns null then
    // instead of dangling.
    planner = new FlightPlanner(&window);
  }
  DepthPainter& painter() { return *window.volume_renderers.at(0); }
  vtkCamera* camera() { return window.renderer_3d->GetActiveCamera(); }

  KestrelExtensionWidget window;
  std::shared_ptr<ScanGrid> grid;
  QPointer<FlightPlanner> planner;
};

Vec3 position_of(vtkCamera* camera) {
  Vec3 p;
  camera->GetPosition(p.data());
  return p;
}

// The first anchor holds the reset camera and opacity 1.0; after the camera turns and the opacity
// drops a second anchor is added, and selecting row 0 must put both back.
TEST_F(FlightPlannerGl, AnAnchorBringsBackTheCameraAndTheOpacity) {
  RealScene s;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.window, kestrel::test::hang_limit_ms));
  s.planner->_add_anchor();
  const Vec3 captured = position_of(s.camera());
  ASSERT_EQ(s.planner->_anchors[0].volume_states().size(), 1u);

  s.camera()->Azimuth(60);
  s.painter().update_render_state({.opacity = 0.2});
  s.planner->_add_anchor();
  // Selecting a row applies that anchor to the scene, which is what moves the camera here.
  s.planner->_list->setCurrentRow(0);
  const Vec3 back = position_of(s.camera());
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], captured[i], 1e-9);
  EXPECT_DOUBLE_EQ(s.painter().render_state.opacity, 1.0);
}

TEST_F(FlightPlannerGl, PreviewRendersEveryFrameAndLeavesTheLastState) {
  RealScene s;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.window, kestrel::test::hang_limit_ms));
  // Three anchors, one second each, the middle one clipped by a plane.
  s.planner->_duration_sp->setValue(1.0);
  // The first anchor is the reset camera; each later one is turned 40 degrees further.
  s.planner->_add_anchor();
  s.camera()->Azimuth(40);
  s.painter()._clipping_plane->SetOrigin(12, 12, 12);
  s.painter()._clipping_plane->SetNormal(1, 0, 0);
  // The plane is switched on only while the second anchor is captured, so only that anchor records
  // it.
  s.painter()._clipping_plane_enabled = true;
  s.planner->_add_anchor();
  s.painter()._clipping_plane_enabled = false;
  s.camera()->Azimuth(40);
  s.painter().update_render_state({.opacity = 0.5});
  s.planner->_add_anchor();
  const Vec3 last = position_of(s.camera());

  int renders = 0;
  // Counts every EndEvent of the render window the planner draws into, whatever triggered the
  // render.
  VtkObserver counter(s.window.flight_render_window(), vtkCommand::EndEvent,
                      [&](vtkObject*, unsigned long, void*) { ++renders; });
  s.planner->_on_preview();
  // Two one-second transitions at 30 frames a second give 60 frames.
  ASSERT_EQ(s.planner->_preview_frames.size(), 60u);
  EXPECT_TRUE(kestrel::test::wait_until([&] { return !s.planner->_preview_timer->isActive(); }));
  // Checked as a lower bound, since other renders of the same window also count.
  EXPECT_GE(renders, 60);
  const Vec3 shown = position_of(s.camera());
  // Once playing stops, the camera must rest on the last anchor, within a looser tolerance than a
  // direct apply.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(shown[i], last[i], 1e-6);
  EXPECT_DOUBLE_EQ(s.painter().render_state.opacity, 0.5);

  // Selecting the clipped anchor switches the plane on; the unclipped first one off again.
  s.planner->_list->setCurrentRow(1);
  EXPECT_TRUE(s.painter()._clipping_plane_enabled);
  s.planner->_list->setCurrentRow(0);
  EXPECT_FALSE(s.painter()._clipping_plane_enabled);
}

// The scene is held by unique_ptr so it can be destroyed while the preview timer runs.
TEST_F(FlightPlannerGl, ClosingTheHostDuringAPreviewLeavesNothingRunning) {
  auto s = std::make_unique<RealScene>();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&s->window, kestrel::test::hang_limit_ms));
  s->planner->_add_anchor();
  s->camera()->Azimuth(90);
  s->planner->_add_anchor();
  s->planner->show();
  s->planner->_on_preview();
  // Lets the preview's timer fire for 100 ms so playback is underway.
  kestrel::test::run_timers_for(100);
  ASSERT_TRUE(s->planner->_preview_timer->isActive());
  s->planner->close();  // only hides: the preview plays on
  EXPECT_TRUE(s->planner->_preview_timer->isActive());
  // A separate QPointer outlives the scene and shows whether the window took the planner with it.
  QPointer<FlightPlanner> planner = s->planner;
  s.reset();
  EXPECT_TRUE(planner.isNull());
  kestrel::test::run_timers_for(100);  // a timer left behind would fire here
}

}  // namespace
}  // namespace kestrel::test
