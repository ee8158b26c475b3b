// The window's widget tree and the wiring of the tab pages, the list header and the column.
#include <vtkCameraOrientationWidget.h>

#include <QDockWidget>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QOpenGLContext>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "kestrel_support/guard.h"
#include "ui/drag_column/drag_column.h"
#include "ui/hub_window/kestrel_extension_widget.h"
#include "ui/hub_window/orientation_gizmo.h"
#include "ui/ribbon_tabs/ribbon_tabs.h"
#include "ui/roster_bar/roster_bar.h"

namespace kestrel {

namespace {

constexpr int MIN_VIEW_WIDTH = 160;
constexpr int MIN_VIEW_HEIGHT = 120;

// A dock of the window's dock area: named, with its nominal size and no title bar.
QDockWidget* make_dock(const QString& name, int width, int height) {
  auto* dock = new QDockWidget(name);
  dock->setObjectName(name);
  dock->setWindowTitle(name);
  // An empty title-bar widget of no height hides the title bar.
  auto* no_title = new QWidget(dock);
  no_title->setFixedHeight(0);
  dock->setTitleBarWidget(no_title);
  dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
  dock->resize(width, height);
  return dock;
}

}  // namespace

bool KestrelExtensionWidget::opengl_available() {
  static const bool available = [] {
    // These platforms may hand out GL contexts (offscreen does, with a display) but cannot
    // compose a GL widget into a window.
    static const QStringList without_gl_widgets{QStringLiteral("offscreen"), QStringLiteral("minimal"),
                                                QStringLiteral("vnc"), QStringLiteral("linuxfb")};
    if (without_gl_widgets.contains(QGuiApplication::platformName())) return false;
    QOpenGLContext context;
    context.setFormat(QVTKRenderWindowInteractor::default_format());
    return context.create();
  }();
  return available;
}

void KestrelExtensionWidget::_setup_ui() {
  auto* main_layout = new QVBoxLayout(this);
  main_layout->setContentsMargins(0, 0, 0, 0);
  main_layout->setSpacing(0);

  _create_toolbar();
  main_layout->addWidget(toolbar_widget);

  // The dock area is a main window of its own inside this widget: the docks sit side by side
  // and, with no central widget, share all of its space.
  dock_area = new QMainWindow;
  dock_area->setObjectName(QStringLiteral("dock_area"));
  dock_area->setWindowFlags(Qt::Widget);
  dock_area->setDockOptions(QMainWindow::AnimatedDocks);
  main_layout->addWidget(dock_area, 1);

  dock_3d = make_dock(QStringLiteral("3D View"), 800, 600);
  dock_volume_list = make_dock(QStringLiteral("Volume List"), 360, 600);
  dock_volume_list->setMaximumWidth(VOLUME_LIST_WIDTH);
  dock_volume_list->setMinimumWidth(VOLUME_LIST_WIDTH);
  dock_volume_list->setContentsMargins(0, 0, 0, 0);

  dock_area->addDockWidget(Qt::LeftDockWidgetArea, dock_3d);
  dock_area->splitDockWidget(dock_3d, dock_volume_list, Qt::Horizontal);

  viewport_3d = new RenderInteractor(this);
  // Without a minimum of its own the dock derives a negative one from the GL widget.
  viewport_3d->setMinimumSize(MIN_VIEW_WIDTH, MIN_VIEW_HEIGHT);
  if (opengl_available()) {
    dock_3d->setWidget(viewport_3d);
  } else {
    // Showing a GL widget on a platform without OpenGL crashes Qt's compositing; the window
    // stays usable and says why there is no 3D view. The view then has no Qt parent and the
    // destructor deletes it.
    qCWarning(logger).noquote() << "OpenGL is not available on this platform; the 3D view is not shown";
    auto* placeholder = new QLabel(QStringLiteral("The 3D view needs OpenGL, which this display does not offer."));
    placeholder->setAlignment(Qt::AlignCenter);
    dock_3d->setWidget(placeholder);
  }

  auto gizmo = vtkSmartPointer<OrientationGizmo>::New();
  gizmo->request_render = [this] { _refresh_all_views(); };
  cam_orient_manipulator = gizmo;

  auto* list_widget = new QWidget;
  list_widget->setMinimumWidth(VOLUME_LIST_WIDTH);
  list_widget->setMaximumWidth(VOLUME_LIST_WIDTH);
  auto* list_layout = new QVBoxLayout(list_widget);
  list_layout->setContentsMargins(1, 1, 1, 1);

  volume_list_container = new DragColumn;
  connect(volume_list_container, &DragColumn::order_changed, this, [this](int old_index, int new_index) {
    guarded(logger, QStringLiteral("Reordering the volume list failed"),
            [&] { _on_volume_order_changed(old_index, new_index); });
  });

  auto* scroll_area = new QScrollArea;
  scroll_area->setContentsMargins(0, 0, 0, 0);
  scroll_area->setWidgetResizable(true);
  scroll_area->setWidget(volume_list_container);
  scroll_area->setFrameShape(QFrame::NoFrame);

  list_layout->addWidget(scroll_area);
  dock_volume_list->setWidget(list_widget);

  status_bar = new QStatusBar;
  status_bar->setStyleSheet(QStringLiteral("background-color: #16825d;color: #ffffff;font-size: 9pt;"));
  main_layout->addWidget(status_bar);
  _reserve_progress_bar_height();
  status_bar->showMessage(QStringLiteral("Ready"));
}

void KestrelExtensionWidget::_create_toolbar() {
  toolbar_widget = new QWidget;
  auto* row = new QHBoxLayout(toolbar_widget);
  row->setContentsMargins(5, 5, 5, 5);
  row->setSpacing(8);
  row->setAlignment(Qt::AlignVCenter);

  toolbar_tabs = new QTabWidget;
  toolbar_tabs->setFixedHeight(TOOLBAR_CONTROL_HEIGHT);

  file_tab = new FileTabWidget;
  display_tab = new DisplayTabWidget;
  settings_tab = new SettingsTabWidget;
  toolbar_tabs->addTab(file_tab, QStringLiteral("File"));
  toolbar_tabs->addTab(display_tab, QStringLiteral("Display"));
  toolbar_tabs->addTab(settings_tab, QStringLiteral("Settings"));
  row->addWidget(toolbar_tabs, 1);

  roster_bar = new RosterBar;
  row->addWidget(roster_bar, 0, Qt::AlignRight | Qt::AlignVCenter);
}

void KestrelExtensionWidget::_setup_connections() {
  // Every handler runs inside a guard: no failure may leave a Qt slot.
  const auto slot = [this](const char* context, auto handler) {
    return [this, context, handler](auto&&... args) {
      guarded(logger, QString::fromUtf8(context), [&] { (this->*handler)(args...); });
    };
  };

  connect(file_tab, &FileTabWidget::load_volume_clicked, this,
          slot("Load volume failed", &KestrelExtensionWidget::_on_load_volume));
  connect(file_tab, &FileTabWidget::load_image_sequence_clicked, this,
          slot("Load image sequence failed", &KestrelExtensionWidget::_on_load_image_sequence));
  connect(file_tab, &FileTabWidget::save_snapshot_clicked, this,
          slot("Save snapshot failed", &KestrelExtensionWidget::_on_save_snapshot));
  // Movie export and the key-frame editor are the two optional commands; with member-function
  // connections their presence is settled when this file compiles.
  connect(file_tab, &FileTabWidget::export_movie_clicked, this,
          slot("Export movie failed", &KestrelExtensionWidget::_on_export_movie));
  connect(file_tab, &FileTabWidget::create_camera_path_clicked, this,
          slot("Open flight planner failed", &KestrelExtensionWidget::_on_create_camera_path));
  connect(display_tab, &DisplayTabWidget::background_color_changed, this,
          slot("Background colour change failed", &KestrelExtensionWidget::_on_background_color_changed));
  connect(roster_bar, &RosterBar::search_changed, this,
          slot("Volume list search failed", &KestrelExtensionWidget::_on_volume_list_search));
  connect(roster_bar, &RosterBar::expand_all_requested, this,
          slot("Expand all failed", &KestrelExtensionWidget::_on_volume_list_expand_all));
  connect(roster_bar, &RosterBar::collapse_all_requested, this,
          slot("Collapse all failed", &KestrelExtensionWidget::_on_volume_list_collapse_all));
  connect(roster_bar, &RosterBar::sort_requested, this,
          slot("Volume list sort failed", &KestrelExtensionWidget::_on_volume_list_sort));
  connect(roster_bar, &RosterBar::show_all_requested, this,
          slot("Show all failed", &KestrelExtensionWidget::_on_volume_list_show_all));
  connect(roster_bar, &RosterBar::hide_all_requested, this,
          slot("Hide all failed", &KestrelExtensionWidget::_on_volume_list_hide_all));
}

}  // namespace kestrel
