/*
 * Builds the host's main window around an application context it owns, with a workspace dock and
 * menus, and later puts the extension's window in the centre. load_extension records its outcome
 * in extension_loaded_ and extension_error_. deliver_files and closeEvent reach the extension only
 * through extension_window_, a QPointer that turns null if that widget is deleted. The destructor
 * and closeEvent both handle the extension window before the host's own children.
 */
#include "orrery/app/host_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>

#include "kestrel_support/module_descriptor.h"
#include "orrery/app/extension_loader.h"
#include "orrery/app/file_drop.h"
#include "orrery/app/host_logging.h"
#include "orrery/app/workspace_dock.h"
#include "orrery/core/logging.h"
#include "orrery/utils/readers/native_path.h"
#include "orrery/workspace/app_context.h"
#include "orrery/workspace/app_context_of.h"
#include "orrery/workspace/workspace_manager.h"

namespace orrery {

HostWindow::HostWindow(QWidget* parent)
    : QMainWindow(parent), app_context_(new AppContext(this)), workspace_dock_(nullptr) {
  setObjectName(QStringLiteral("orrery_host_window"));
  setWindowTitle(QStringLiteral("Orrery"));
  QSize size(1400, 900);
  // With no primary screen the window stays 1400x900; on an available area of 1280x800, 95% gives
  // 1216x760, and boundedTo takes the smaller of each side, giving 1216x760.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size() * 0.95);
  resize(size);
  // The context is registered on the window before the dock is built and before any extension
  // window is parented here.
  set_app_context(this, app_context_);

  workspace_dock_ = new WorkspaceDock(app_context_->workspace_manager(), this);
  addDockWidget(Qt::LeftDockWidgetArea, workspace_dock_);
  // Gives the dock an initial width of 300 pixels; the user can resize it afterwards.
  resizeDocks({workspace_dock_}, {300}, Qt::Horizontal);

  QMenu* file_menu = menuBar()->addMenu(QStringLiteral("&File"));
  file_menu->addAction(QStringLiteral("&Quit"), QKeySequence::Quit, this, &QWidget::close);
  QMenu* view_menu = menuBar()->addMenu(QStringLiteral("&View"));
  view_menu->addAction(workspace_dock_->toggleViewAction());

  show_central_message(QStringLiteral("No extension loaded."), false);
  statusBar()->showMessage(QStringLiteral("Ready"));
}

HostWindow::~HostWindow() {
  // The extension's window goes first, while the context it may ask for still exists.
  delete extension_window_.data();
}

void HostWindow::closeEvent(QCloseEvent* event) {
  // close() returns false when the extension's close handler ignores the event; the host's close
  // is then ignored as well.
  if (extension_window_ && !extension_window_->close()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

WorkspaceManager* HostWindow::workspace_manager() const { return app_context_->workspace_manager(); }

void HostWindow::show_central_message(const QString& text, bool is_error) {
  auto* label = new QLabel(text, this);
  label->setObjectName(is_error ? QStringLiteral("extension_error") : QStringLiteral("extension_placeholder"));
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setMargin(24);
  if (is_error) label->setStyleSheet(QStringLiteral("color: #ff7b72; font-weight: bold;"));
  // setCentralWidget deletes the previous central widget, so each call replaces the last message
  // label instead of stacking labels.
  setCentralWidget(label);
}

bool HostWindow::load_extension(const QString& library_path) {
  // extension_loaded_ is set only once the library has loaded. After a library failure, a later
  // call tries again. Once the library has loaded, the stored error alone decides the answer.
  if (extension_loaded_) return extension_error_.isEmpty();
  extension_error_.clear();

  const ExtensionLoad load = orrery::load_extension(library_path);
  if (!load.ok()) {
    extension_error_ = load.error;
    qCCritical(lc_host).noquote() << "Failed to load the Kestrel extension:" << load.error;
    show_central_message(QStringLiteral("Failed to load the Kestrel extension.\n\n") + load.error, true);
    statusBar()->showMessage(QStringLiteral("Extension not loaded"));
    return false;
  }
  extension_loaded_ = true;
  qCInfo(lc_host).noquote() << "Loaded the Kestrel extension from" << load.library_path;

  // A descriptor with no window factory still counts as a success: the call returns true with an
  // empty error.
  if (!load.descriptor->create_main_window) {
    show_central_message(QStringLiteral("The Kestrel extension is loaded; it offers no main window yet."), false);
    statusBar()->showMessage(QStringLiteral("Kestrel loaded"));
    return true;
  }

  QWidget* window = nullptr;
  // Calls into extension code; an exception is logged here and turned into the message shown in
  // the window.
  try {
    window = load.descriptor->create_main_window(this);
  } catch (...) {
    log_current_exception(lc_host(), QStringLiteral("Failed to create the Kestrel window"));
    extension_error_ = QStringLiteral("The Kestrel window could not be created: ") +
                       QString::fromStdString(current_exception_description());
  }
  // A null window comes either from a caught exception, whose message is already set and logged,
  // or from a factory that returned null, which is reported here; each failure is logged once.
  if (!window) {
    if (extension_error_.isEmpty()) {
      extension_error_ = QStringLiteral("The Kestrel window could not be created.");
      qCCritical(lc_host).noquote() << extension_error_;
    }
    show_central_message(extension_error_, true);
    return false;
  }
  extension_window_ = window;
  // Takes ownership of the extension window and deletes the placeholder label.
  setCentralWidget(window);
  // The message disappears after 3000 ms.
  statusBar()->showMessage(QStringLiteral("Kestrel loaded"), 3000);
  return true;
}

// Each path is sent as its own drop. Files that cannot be sent because no window accepts drops are
// counted separately from files the window refuses.
int HostWindow::deliver_files(const QStringList& paths) {
  int delivered = 0;
  int undelivered = 0;
  for (const QString& path : paths) {
    // A missing file is dropped too: the extension tells the user why it cannot load it.
    const QString absolute = readers::absolute_path(path);
    if (!extension_window_ || !extension_window_->acceptDrops()) {
      qCWarning(lc_host).noquote() << "Could not deliver" << absolute
                                   << "- the extension has no window that accepts dropped files";
      ++undelivered;
      continue;
    }
    bool accepted = false;
    // Catching here keeps one failing drop from stopping the rest; that file then counts as not
    // accepted.
    try {
      accepted = deliver_file_drop(extension_window_, absolute);
    } catch (...) {
      log_current_exception(lc_host(), QStringLiteral("Dropping %1 onto the Kestrel window failed").arg(absolute));
    }
    if (accepted)
      ++delivered;
    else
      qCWarning(lc_host).noquote() << "The Kestrel window did not accept" << absolute;
  }
  // Only files that found no accepting window reach the status bar; files the window refuses are
  // only logged. For example, three paths with no extension window return 0 and show "3 file(s)
  // not opened".
  if (undelivered > 0)
    statusBar()->showMessage(
        QStringLiteral("%1 file(s) not opened: the extension has no window that accepts files").arg(undelivered));
  return delivered;
}

}  // namespace orrery
