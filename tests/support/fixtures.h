#pragma once
// Shared test fixtures: the scripted dialog seam, a GL fixture that needs a real display,
// pixel helpers and paths into the build tree.

#include <gtest/gtest.h>

#include <QString>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kestrel_support/dialogs.h"
#include "orrery/core/logging.h"
#include "support/waiting.h"

class vtkRenderWindow;

namespace kestrel::test {

// Answers every dialog from queues filled by the test; records what was asked. An unanswered
// file dialog returns an empty path (cancel); an unanswered message box returns its default.
class ScriptedDialogs : public DialogSeam {
 public:
  struct Asked {
    QString kind;   // "open_file", "open_files", "save_file", "directory", "text", "item", "color", "message", "dialog"
    QString title;  // caption or title
    QString text;   // message text or label
  };

  std::deque<QString> paths;                 // open_file, save_file, directory
  std::deque<QStringList> path_lists;        // open_files
  std::deque<std::optional<QString>> texts;  // text, item
  std::deque<std::optional<QColor>> colors;
  std::deque<QMessageBox::StandardButton> buttons;
  std::deque<int> dialog_results;
  std::vector<Asked> asked;
  // Runs as each message box is asked for, while the window stands behind it.
  std::function<void(const Asked&)> on_message;

  QString open_file_name(QWidget*, const QString& caption, const QString&, const QString&) override;
  QStringList open_file_names(QWidget*, const QString& caption, const QString&, const QString&) override;
  QString save_file_name(QWidget*, const QString& caption, const QString&, const QString&, QString*) override;
  QString existing_directory(QWidget*, const QString& caption, const QString&) override;
  std::optional<QString> text_input(QWidget*, const QString& title, const QString& label, const QString&) override;
  std::optional<QString> item_input(QWidget*, const QString& title, const QString& label, const QStringList&, int,
                                    bool) override;
  std::optional<QColor> color(QWidget*, const QColor&, const QString& title) override;
  QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                                      QMessageBox::StandardButtons,
                                      QMessageBox::StandardButton default_button) override;
  int exec_dialog(QDialog& dialog) override;

  int count(const QString& kind) const;
};

// Installs a ScriptedDialogs for the life of the fixture and restores the previous seam.
class ScopedScriptedDialogs {
 public:
  ScopedScriptedDialogs();
  ~ScopedScriptedDialogs();
  ScriptedDialogs& operator*() { return *dialogs_; }
  ScriptedDialogs* operator->() { return dialogs_; }

 private:
  ScriptedDialogs* dialogs_;
  std::unique_ptr<DialogSeam> previous_;
};

// Base of tests that need a real display and OpenGL (label "gl", run under Xvfb).
class GlTest : public ::testing::Test {
 protected:
  void SetUp() override;
};

using Rgb = std::array<int, 3>;
// The colour of one pixel of what the window shows now; (x, y) from the bottom-left corner,
// as VTK counts.
Rgb read_pixel(vtkRenderWindow* window, int x, int y);
bool is_close(const Rgb& actual, const Rgb& expected, int tolerance = 40);
std::string to_string(const Rgb& colour);

// Folder of the build tree ("build/ci") and of the sources.
QString build_dir();
QString source_dir();
// LSAN_OPTIONS for a sanitized program a test starts: the tests' suppressions and TLS setting.
QString child_leak_options();
// A fresh temporary folder that lives as long as the test program.
QString temp_dir();

}  // namespace kestrel::test
