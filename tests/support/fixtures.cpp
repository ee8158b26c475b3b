/*
 * Supplies the test-side dialog seam, which answers each dialog from queues the test fills and
 * logs every request, plus a scoped installer that swaps it in and back. It also holds a GL
 * fixture that skips or fails depending on the display, and small pixel and path helpers. Every
 * dialog method first appends an Asked entry, then pops the front of its queue, or uses a fallback
 * when that queue is empty. The paths queue is shared by open_file, save_file and directory, and
 * texts by text and item, so answers must be queued in the order the code under test asks.
 */
#include "support/fixtures.h"

#include <vtkRenderWindow.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <QDialog>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QTemporaryDir>

namespace kestrel::test {

namespace {
// On an empty queue, returns the fallback and leaves the queue as it is.
template <class T>
T take_front(std::deque<T>& queue, T fallback) {
  if (queue.empty()) return fallback;
  T value = std::move(queue.front());
  queue.pop_front();
  return value;
}
}  // namespace

QString ScriptedDialogs::open_file_name(QWidget*, const QString& caption, const QString&, const QString&) {
  asked.push_back({"open_file", caption, {}});
  // An empty QString here stands for a cancelled file dialog.
  return take_front(paths, QString());
}
QStringList ScriptedDialogs::open_file_names(QWidget*, const QString& caption, const QString&, const QString&) {
  asked.push_back({"open_files", caption, {}});
  return take_front(path_lists, QStringList());
}
QString ScriptedDialogs::save_file_name(QWidget*, const QString& caption, const QString&, const QString&, QString*) {
  asked.push_back({"save_file", caption, {}});
  return take_front(paths, QString());
}
QString ScriptedDialogs::existing_directory(QWidget*, const QString& caption, const QString&) {
  asked.push_back({"directory", caption, {}});
  return take_front(paths, QString());
}
std::optional<QString> ScriptedDialogs::text_input(QWidget*, const QString& title, const QString& label,
                                                   const QString&) {
  asked.push_back({"text", title, label});
  // An empty optional is the answer of a cancelled input dialog. The same queue feeds item_input.
  return take_front(texts, std::optional<QString>());
}
std::optional<QString> ScriptedDialogs::item_input(QWidget*, const QString& title, const QString& label,
                                                   const QStringList&, int, bool) {
  asked.push_back({"item", title, label});
  return take_front(texts, std::optional<QString>());
}
std::optional<QColor> ScriptedDialogs::color(QWidget*, const QColor&, const QString& title) {
  asked.push_back({"color", title, {}});
  return take_front(colors, std::optional<QColor>());
}
QMessageBox::StandardButton ScriptedDialogs::message(QWidget*, QMessageBox::Icon, const QString& title,
                                                     const QString& text, QMessageBox::StandardButtons,
                                                     QMessageBox::StandardButton default_button) {
  asked.push_back({"message", title, text});
  // The request is recorded before the callback runs and the answer is taken after it, so the
  // callback can inspect asked.back() or push onto buttons to choose this very answer.
  if (on_message) on_message(asked.back());
  // With nothing queued the box returns its default button, and NoButton becomes Ok. Example:
  // default Cancel gives Cancel, and default NoButton gives Ok.
  return take_front(buttons, default_button == QMessageBox::NoButton ? QMessageBox::Ok : default_button);
}
int ScriptedDialogs::exec_dialog(QDialog& dialog) {
  asked.push_back({"dialog", dialog.windowTitle(), {}});
  // The dialog is never executed; with nothing queued it reports QDialog::Rejected.
  return take_front(dialog_results, static_cast<int>(QDialog::Rejected));
}
int ScriptedDialogs::count(const QString& kind) const {
  int n = 0;
  // Counts entries whose kind equals the given text exactly.
  for (const Asked& a : asked) n += a.kind == kind ? 1 : 0;
  return n;
}

ScopedScriptedDialogs::ScopedScriptedDialogs() {
  auto dialogs = std::make_unique<ScriptedDialogs>();
  // The raw pointer is taken before ownership moves into set_dialogs, which hands back the seam it
  // replaced. The destructor puts that seam back.
  dialogs_ = dialogs.get();
  previous_ = set_dialogs(std::move(dialogs));
}
ScopedScriptedDialogs::~ScopedScriptedDialogs() { set_dialogs(std::move(previous_)); }

void GlTest::SetUp() {
  // Without a display there is nothing to test on; with one, a GL test that cannot make its
  // GL view must fail, not pass unseen.
  const bool display = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  // On any platform but xcb, the test fails if DISPLAY or WAYLAND_DISPLAY is set, and is skipped
  // otherwise.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    if (display)
      FAIL() << "a display is present but the platform is " << QGuiApplication::platformName().toStdString()
             << " (GL tests run with QT_QPA_PLATFORM=xcb)";
    GTEST_SKIP() << "needs a display (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
  }
  QOpenGLContext context;
  context.setFormat(QSurfaceFormat::defaultFormat());
  // Creating a context with the default format is the check that GL works on this display.
  ASSERT_TRUE(context.create()) << "no OpenGL context on this display";
}

Rgb read_pixel(vtkRenderWindow* window, int x, int y) {
  auto pixels = vtkSmartPointer<vtkUnsignedCharArray>::New();
  // Reads from the back buffer (front=0) a one-pixel region. The first three values are taken as
  // red, green and blue.
  window->GetPixelData(x, y, x, y, /*front=*/0, pixels);
  return {pixels->GetValue(0), pixels->GetValue(1), pixels->GetValue(2)};
}

// Compares each channel's absolute difference with the tolerance. With tolerance 40, (200, 10, 10)
// is close to (230, 0, 0), but a difference of 41 in any channel is not.
bool is_close(const Rgb& actual, const Rgb& expected, int tolerance) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(actual[i] - expected[i]) > tolerance) return false;
  return true;
}

std::string to_string(const Rgb& c) {
  return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

QString build_dir() { return QStringLiteral(KESTREL_BUILD_DIR); }
QString source_dir() { return QStringLiteral(KESTREL_SOURCE_DIR); }

QString child_leak_options() {
  // Colon-separated sanitizer options that name the suppressions file in the source tree.
  return "suppressions=" + source_dir() + "/tests/lsan.supp:print_suppressions=0:intercept_tls_get_addr=0";
}

QString temp_dir() {
  // Created on the first call and shared by every later caller; QTemporaryDir removes it when the
  // static is destroyed at program exit.
  static QTemporaryDir dir;
  return dir.path();
}

}  // namespace kestrel::test
