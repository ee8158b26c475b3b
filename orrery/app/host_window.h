#pragma once
// The stand-in host's main window: owns the application context, lists the workspace's
// variables and hosts the extension's main window.

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

class QCloseEvent;
class QLabel;

namespace orrery {

class AppContext;
class WorkspaceDock;
class WorkspaceManager;

class HostWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit HostWindow(QWidget* parent = nullptr);
  ~HostWindow() override;

  AppContext* app_context() const { return app_context_; }
  WorkspaceManager* workspace_manager() const;
  WorkspaceDock* workspace_dock() const { return workspace_dock_; }

  // Loads the extension library, calls its entry point and hosts the window its descriptor
  // builds. A failure is shown in the window and logged; returns whether everything succeeded.
  // The library is loaded once: later calls only repeat the first result.
  bool load_extension(const QString& library_path);
  // Whether the extension library is loaded (its window may still have failed).
  bool extension_loaded() const { return extension_loaded_; }
  // The extension's main window, or null when there is none (not loaded, or no factory).
  QWidget* extension_window() const { return extension_window_; }
  // Why loading failed; empty after a successful load.
  QString extension_error() const { return extension_error_; }

  // Drops each named file, existing or not, onto the extension window, one drop per file (a drop
  // loads only its first file). Returns how many drops the window accepted; the rest are logged.
  int deliver_files(const QStringList& paths);

 protected:
  // Closes the extension's window first, so that it releases what it holds on screen before
  // the host goes; a window the extension refuses to close keeps the host open.
  void closeEvent(QCloseEvent* event) override;

 private:
  void show_central_message(const QString& text, bool is_error);

  AppContext* app_context_;
  WorkspaceDock* workspace_dock_;
  QPointer<QWidget> extension_window_;
  bool extension_loaded_ = false;
  QString extension_error_;
};

}  // namespace orrery
