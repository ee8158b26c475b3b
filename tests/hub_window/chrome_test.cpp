// Progress bar, window icon, drag feedback and closing.
#include <vtkCameraOrientationWidget.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkWeakPointer.h>

#include <QCloseEvent>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QTest>

#include "orrery/core/logging.h"
#include "scan_registry/scan_registry.h"
#include "support/fixtures.h"
#include "ui/hub_window/kestrel_extension_widget.h"
#include "window_fixture.h"

namespace {

using kestrel::KestrelExtensionWidget;

// Counts the progress bars that would be visible if the status bar were shown, so the count also
// works on a window that is never shown.
int bars_shown(const KestrelExtensionWidget& window) {
  int shown = 0;
  for (QProgressBar* bar : window.status_bar->findChildren<QProgressBar*>())
    if (bar->isVisibleTo(window.status_bar)) ++shown;
  return shown;
}

TEST(ProgressBar, ShowUpdateHideCycle) {
  KestrelExtensionWidget window;

  // Before the first show there is no bar, so an update neither creates one nor changes the
  // "Ready" message.
  window._update_progress_bar(40, QString("early"));
  EXPECT_EQ(window._progress_bar, nullptr) << "update before any show does nothing";
  EXPECT_EQ(window.status_bar->currentMessage(), "Ready");

  QProgressBar* bar = window._show_progress_bar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(window.status_bar->currentMessage(), "Loading...");
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 100);
  EXPECT_TRUE(bar->isTextVisible());
  EXPECT_EQ(bar->maximumHeight(), 21);
  EXPECT_EQ(bar->minimumWidth(), 100);
  EXPECT_EQ(bar->maximumWidth(), 100);
  EXPECT_TRUE(window.status_bar->isAncestorOf(bar));

  window._update_progress_bar(50, QString("Reading"));
  EXPECT_EQ(bar->value(), 50);
  EXPECT_EQ(window.status_bar->currentMessage(), "Reading");
  // Both std::nullopt and an empty string update the value but leave the status text as it was.
  window._update_progress_bar(70, std::nullopt);
  window._update_progress_bar(80, QString());
  EXPECT_EQ(bar->value(), 80);
  EXPECT_EQ(window.status_bar->currentMessage(), "Reading") << "no message keeps the status text";
  // The bar ignores values outside its 0..100 range, so its value stays at 80, yet the message of
  // the out-of-range update is still shown.
  window._update_progress_bar(150, QString("beyond"));
  window._update_progress_bar(-1);
  EXPECT_EQ(bar->value(), 80) << "values outside 0..100 are ignored by the bar";
  EXPECT_EQ(window.status_bar->currentMessage(), "beyond");

  // A show while a bar exists returns that same bar, resets it to 0 and replaces the message, so
  // only one bar sits in the status bar.
  EXPECT_EQ(window._show_progress_bar("Loading b.tif..."), bar) << "a second show keeps the bar";
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(window.status_bar->currentMessage(), "Loading b.tif...");
  EXPECT_EQ(bars_shown(window), 1);

  window._hide_progress_bar();
  EXPECT_EQ(window._progress_bar, nullptr);
  EXPECT_EQ(window.status_bar->currentMessage(), "Loading b.tif...") << "hiding leaves the message";
  EXPECT_EQ(bars_shown(window), 0);
  // A second hide, with no bar left, must do nothing.
  window._hide_progress_bar();

  // After a hide, a show builds a new bar with the same fixed 100-pixel width.
  QProgressBar* fresh = window._show_progress_bar("again");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->value(), 0);
  EXPECT_EQ(fresh->maximumWidth(), 100);
  EXPECT_EQ(bars_shown(window), 1);
}

TEST(ProgressBar, ManyShowsThenAHideLeaveNoDanglingEntry) {
  // Loaders show the bar at every step; the bar a hide lets go is deleted later by Qt.
  KestrelExtensionWidget window;
  window.show();
  // The three shows reuse one bar, so the single hide must take away the status bar's only entry
  // for it.
  for (int i = 0; i < 3; ++i) window._show_progress_bar(QString("step %1").arg(i));
  window._hide_progress_bar();
  // Running the deferred deletions makes sure the released bar is really gone before the status
  // bar is searched.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.status_bar->findChildren<QProgressBar*>().isEmpty());

  // The status bar lays out its entries again: a stale entry for the deleted bar would be read.
  QProgressBar* fresh = window._show_progress_bar("again");
  // Widening the status bar makes it lay out its widgets again, which reads every entry it still
  // holds.
  window.status_bar->resize(window.status_bar->width() + 40, window.status_bar->height());
  QCoreApplication::processEvents();
  EXPECT_EQ(bars_shown(window), 1);
  EXPECT_TRUE(fresh->isVisible());
  window._hide_progress_bar();
}

TEST(ProgressBar, ShowingAndHidingItLeavesTheViewsSizeAlone) {
  // A status bar that grows with the bar resizes the 3D view, which renders again at each step.
  KestrelExtensionWidget window;
  // The window is shown at a fixed size so the status bar and the 3D dock have settled sizes to
  // compare against.
  window.resize(900, 600);
  window.show();
  QCoreApplication::processEvents();
  const QSize status_size = window.status_bar->size();
  const QSize view_dock_size = window.dock_3d->size();
  ASSERT_GT(view_dock_size.height(), 0);
  // The cycle runs twice, so a size change left behind by the first hide would show up on the
  // second pass.
  for (int load = 0; load < 2; ++load) {
    window._show_progress_bar("Loading a.tif...");
    window._update_progress_bar(50, QString("Processing volume data..."));
    EXPECT_EQ(window.status_bar->size(), status_size);
    EXPECT_EQ(window.dock_3d->size(), view_dock_size);
    window._hide_progress_bar();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.status_bar->size(), status_size);
    EXPECT_EQ(window.dock_3d->size(), view_dock_size);
  }
}

TEST(WindowIcon, AMissingIconIsAWarningWithThePathTried) {
  const QString path = KestrelExtensionWidget::_icon_path();
  // The icon path is the package root's icon.png under the build directory, and this test needs
  // that file to be absent.
  EXPECT_EQ(path, kestrel::test::build_dir() + "/orrery_ext_kestrel/icon.png") << "the package root's icon.png";
  ASSERT_FALSE(QFile::exists(path));
  orrery::ScopedLogCapture capture;
  KestrelExtensionWidget window;
  std::vector<QString> icon_warnings;
  // Only warnings in the hub window's category that mention the icon are kept, so the expected
  // vector demands exactly one such warning, carrying the full path.
  for (const orrery::LogRecord& record : capture.records(QtWarningMsg, "orrery_ext_kestrel.ui.hub_window"))
    if (record.message.contains("icon")) icon_warnings.push_back(record.message);
  EXPECT_EQ(icon_warnings, std::vector<QString>{"Icon file not found at: " + path});
  // With no icon file, the window's icon stays null.
  EXPECT_TRUE(window.windowIcon().isNull());
}

TEST(DropTarget, AcceptsFileUrlsAndWorkspaceNamesOnly) {
  KestrelExtensionWidget window;
  struct Case {
    const char* what;
    std::function<void(QMimeData&)> fill;
    bool accepted;
    QString status;
  };
  // A local file URL and the workspace text "ws.head" are accepted, each with its own status
  // message. Plain text "head" is refused and leaves "Ready".
  const Case cases[] = {
      {"file", [](QMimeData& m) { m.setUrls({QUrl::fromLocalFile("/tmp/a.tif")}); }, true, "Drop file to load volume"},
      {"workspace", [](QMimeData& m) { m.setText("ws.head"); }, true, "Drop workspace variable to load"},
      {"other text", [](QMimeData& m) { m.setText("head"); }, false, "Ready"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window.status_bar->showMessage("Ready");
    QMimeData mime;
    c.fill(mime);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The event starts out refused, so isAccepted afterwards reports only what the window's
    // handler decided.
    enter.setAccepted(false);
    QApplication::sendEvent(&window, &enter);
    EXPECT_EQ(enter.isAccepted(), c.accepted);
    EXPECT_EQ(window.status_bar->currentMessage(), c.status);
  }
  // Leaving the window clears the status message, whatever the last drag had set.
  QDragLeaveEvent leave;
  QApplication::sendEvent(&window, &leave);
  EXPECT_TRUE(window.status_bar->currentMessage().isEmpty());
}

TEST(Closing, FinalisesTheViewAndDestructionReleasesEverything) {
  // Weak pointers become null when their object is destroyed, so after the scope they show whether
  // destroying the window released each VTK object and the 3D view widget.
  vtkWeakPointer<vtkRenderer> renderer;
  vtkWeakPointer<vtkGenericOpenGLRenderWindow> render_window;
  vtkWeakPointer<vtkCameraOrientationWidget> orientation;
  vtkWeakPointer<vtkObject> style;
  QPointer<QWidget> view;
  {
    auto window = std::make_unique<KestrelExtensionWidget>();
    // A volume, a bounding box, a render request and a progress bar give the window live state
    // that it must release.
    window->scan_registry->add_volume(kestrel::test::small_grid(6, 6, 6));
    window->_toggle_bounding_box();
    window->_refresh_all_views();
    window->_show_progress_bar();
    renderer = window->renderer_3d;
    render_window = window->viewport_3d->GetRenderWindow();
    orientation = window->cam_orient_manipulator;
    style = window->_vtk_right_pan_style.Get();
    view = window->viewport_3d;

    QCloseEvent close;
    QApplication::sendEvent(window.get(), &close);
    EXPECT_TRUE(close.isAccepted());
    // Closing marks the render window as no longer ready for rendering, while the renderer itself
    // lives on until the window is destroyed.
    EXPECT_FALSE(render_window->GetReadyForRendering());
    EXPECT_NE(renderer, nullptr) << "closing releases graphics only; the scene stays until destruction";
  }
  // Leaving the scope destroyed the window, and every object it held must have gone with it.
  EXPECT_EQ(view, nullptr);
  EXPECT_EQ(renderer, nullptr);
  EXPECT_EQ(render_window, nullptr);
  EXPECT_EQ(orientation, nullptr);
  EXPECT_EQ(style, nullptr);
}

}  // namespace
