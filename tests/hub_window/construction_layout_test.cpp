// Module load, construction, the widget tree and the wiring of the tool bar, header and column.
#include <vtkCameraOrientationWidget.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkOutputWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "kestrel_support/module_descriptor.h"
#include "orrery/core/logging.h"
#include "scan_registry/scan_registry.h"
#include "support/fixtures.h"
#include "ui/drag_column/drag_column.h"
#include "ui/hub_window/kestrel_extension_widget.h"
#include "ui/ribbon_tabs/ribbon_tabs.h"
#include "ui/roster_bar/roster_bar.h"
#include "window_fixture.h"

// Declared here so the test calls the hub window module's entry point directly through the link,
// not through QLibrary.
extern "C" const KestrelModuleDescriptor* kestrel_init_hub_window();

namespace {

using kestrel::KestrelExtensionWidget;

TEST(HubWindowModule, LoadingInstallsTheVtkBridgeAndOffersTheWindowFactory) {
  const KestrelModuleDescriptor* descriptor = kestrel_init_hub_window();
  ASSERT_NE(descriptor, nullptr);
  EXPECT_EQ(kestrel_init_hub_window(), descriptor);
  // Initialising the module replaces VTK's global output window with an EchoRelayOutputWindow
  // instance.
  EXPECT_TRUE(vtkOutputWindow::GetInstance()->IsA("EchoRelayOutputWindow"));
  ASSERT_NE(descriptor->create_main_window, nullptr);

  QWidget host;
  // With a parent, the factory returns an embedded child widget. With nullptr, the widget is its
  // own top-level window, which the caller owns, here through unique_ptr.
  QWidget* child = descriptor->create_main_window(&host);
  ASSERT_NE(qobject_cast<KestrelExtensionWidget*>(child), nullptr);
  EXPECT_EQ(child->parentWidget(), &host);
  EXPECT_FALSE(child->isWindow());

  std::unique_ptr<QWidget> top(descriptor->create_main_window(nullptr));
  EXPECT_TRUE(top->isWindow());
}

TEST(HubWindowConstruction, StartsEmptyWithItsSceneSetUp) {
  KestrelExtensionWidget window;
  EXPECT_EQ(window.scan_registry->get_volume_count(), 0);
  EXPECT_TRUE(window.volume_renderers.empty());
  EXPECT_TRUE(window.scan_cards.empty());
  EXPECT_TRUE(window._volume_load_order.empty());
  EXPECT_EQ(window._volume_load_counter, 0);
  EXPECT_TRUE(window._volume_search_query.isEmpty());
  EXPECT_EQ(window.volume_list_container->get_widget_count(), 0);
  EXPECT_TRUE(window.acceptDrops());
  EXPECT_STREQ(window.logger.categoryName(), "orrery_ext_kestrel.ui.hub_window");

  // The 3D view: one renderer on black, the orientation widget on, the pass's window settings.
  vtkGenericOpenGLRenderWindow* render_window = window.viewport_3d->GetRenderWindow();
  EXPECT_TRUE(render_window->HasRenderer(window.renderer_3d));
  double background[3];
  window.renderer_3d->GetBackground(background);
  // A black background is checked by the three components summing to zero.
  EXPECT_EQ(background[0] + background[1] + background[2], 0.0);
  // Alpha bit planes on, no multisampling and no depth peeling are the render settings the window
  // applies at construction.
  EXPECT_EQ(render_window->GetAlphaBitPlanes(), 1);
  EXPECT_EQ(render_window->GetMultiSamples(), 0);
  EXPECT_FALSE(window.renderer_3d->GetUseDepthPeeling());
  EXPECT_EQ(window.cam_orient_manipulator->GetParentRenderer(), window.renderer_3d.Get());
  EXPECT_TRUE(window.cam_orient_manipulator->GetEnabled());
  EXPECT_TRUE(window._trackball_visible);
  EXPECT_EQ(window._bounding_box_actor, nullptr);
  ASSERT_NE(window.mv_renderer, nullptr);
  EXPECT_FALSE(window.mv_renderer->in_scene()) << "no ray-cast prop before the first volume";
  EXPECT_NE(window._veil_layering, nullptr);
  // The interactor uses the window's own right-button pan style, not a default one.
  EXPECT_EQ(render_window->GetInteractor()->GetInteractorStyle(), window._vtk_right_pan_style.Get());
  EXPECT_TRUE(window._sheen_transparent_surface_actors().empty());

  ASSERT_NE(window._state_update_timer, nullptr);
  // The state update timer is a single-shot 120 ms timer made at construction; the render timer is
  // made only by the first render request.
  EXPECT_TRUE(window._state_update_timer->isSingleShot());
  EXPECT_EQ(window._state_update_timer->interval(), 120);
  EXPECT_EQ(window._render_timer, nullptr) << "created by the first render request";
}

TEST(HubWindowConstruction, EachVolumeAddedReachesTheSceneOnce) {
  KestrelExtensionWidget window;
  window.scan_registry->add_volume(kestrel::test::small_grid(4, 4, 4));
  EXPECT_EQ(window.scan_cards.size(), 1u);
  EXPECT_EQ(window.volume_renderers.size(), 1u);
  window.scan_registry->add_volume(kestrel::test::small_grid(4, 4, 4));
  // After two adds and the removal of index 0, one card and one renderer remain. Each add makes
  // exactly one of each, and a removal takes both away.
  window.scan_registry->remove_volume(0);
  EXPECT_EQ(window.scan_cards.size(), 1u);
  EXPECT_EQ(window.volume_renderers.size(), 1u);
  // Clearing the registry does not reach the window, so the remaining card stays.
  window.scan_registry->clear();
  EXPECT_EQ(window.scan_cards.size(), 1u) << "clearing is not routed";
}

TEST(HubWindowLayout, WithoutOpenGLTheWindowShowsAndExplainsTheMissingView) {
  // The offscreen platform has no OpenGL, so the window must build and show without it.
  ASSERT_FALSE(KestrelExtensionWidget::opengl_available()) << "unit tests run on the offscreen platform";
  orrery::ScopedLogCapture capture;
  auto window = std::make_unique<KestrelExtensionWidget>();
  window->resize(900, 600);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kestrel::test::hang_limit_ms));
  QTest::qWait(20);
  // The 3D dock holds an explanatory label in place of the view, and the view is left without a
  // parent.
  auto* placeholder = qobject_cast<QLabel*>(window->dock_3d->widget());
  ASSERT_NE(placeholder, nullptr);
  EXPECT_TRUE(placeholder->text().contains("OpenGL"));
  EXPECT_EQ(window->viewport_3d->parent(), nullptr);
  // The missing-OpenGL warning is logged exactly once, and the status text stays "Ready".
  EXPECT_EQ(capture.count_containing("OpenGL is not available"), 1);
  EXPECT_EQ(window->status_bar->currentMessage(), "Ready");
  window->_refresh_all_views();
  // A refresh of all views must end in exactly one coalesced render, even without a visible view.
  ASSERT_TRUE(kestrel::test::wait_until([&] { return window->coalesced_render_count() > 0; }));
  EXPECT_EQ(window->coalesced_render_count(), 1);
  window->close();
  window.reset();
}

TEST(HubWindowWiring, TabHeaderAndColumnSignalsReachTheirHandlers) {
  orrery::ScopedLogCapture capture;
  KestrelExtensionWidget window;
  struct Case {
    const char* what;
    std::function<void()> act;
    QString reached;  // log text of the handler the signal reaches
  };
  const Case cases[] = {
      // The list header's commands are followed through to the cards in tests/hub_window_routing.
      {"order", [&] { emit window.volume_list_container->order_changed(2, 0); }, "Volume order changed: 2 -> 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The capture is cleared before each action, so the count of one belongs to that action alone.
    capture.clear();
    c.act();
    EXPECT_EQ(capture.count_containing(c.reached), 1);
  }

  // The file tab's loading, snapshot and movie commands open their dialogs (cancelled here);
  // the camera-path command opens the key-frame editor.
  {
    // The scripted dialogs record each title and cancel each dialog, so the four commands return
    // without blocking.
    kestrel::test::ScopedScriptedDialogs dialogs;
    window.file_tab->load_button->click();
    window.file_tab->load_sequence_button->click();
    window.file_tab->snapshot_button->click();
    // The movie command is reached through its signal, carrying a motion name, rather than through
    // a button click.
    emit window.file_tab->export_movie_clicked("rock_lr");
    std::vector<QString> titles;
    for (const auto& asked : dialogs->asked) titles.push_back(asked.title);
    EXPECT_EQ(titles, (std::vector<QString>{"Load Volume", "Load Image Sequence", "Save Snapshot",
                                            "Select folder to save movie"}));
    window.file_tab->camera_path_button->click();
    // The camera-path command creates the flight planner when first needed and shows it.
    ASSERT_TRUE(window._flight_planner);
    EXPECT_TRUE(window._flight_planner->isVisible());
  }

  // Typing in the roster search box stores the query on the window at once.
  window.roster_bar->search_edit->setText("head");
  EXPECT_EQ(window._volume_search_query, "head");

  // Choosing "White" changes the renderer's background; only the red component is checked.
  window.display_tab->bg_combo->setCurrentText("White");
  double background[3];
  window.renderer_3d->GetBackground(background);
  EXPECT_EQ(background[0], 1.0);

  // The settings tab is connected to nothing.
  capture.clear();
  const QString status = window.status_bar->currentMessage();
  // The last quality entry and the GPU toggle are changed. No log record from the hub window
  // category may follow, and the status text must stay the same.
  window.settings_tab->quality_combo->setCurrentIndex(window.settings_tab->quality_combo->count() - 1);
  window.settings_tab->gpu_checkbox->toggle();
  for (const orrery::LogRecord& record : capture.records())
    EXPECT_FALSE(record.category.startsWith("orrery_ext_kestrel.ui.hub_window")) << record.message.toStdString();
  EXPECT_EQ(window.status_bar->currentMessage(), status);
}

}  // namespace
