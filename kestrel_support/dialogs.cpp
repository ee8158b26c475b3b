/*
 * Gives DialogSeam its default behaviour by forwarding each call to Qt's static dialog functions,
 * and keeps one process-wide seam that callers reach through dialogs(). set_dialogs swaps in an
 * owned replacement, and while none is installed a function-local default is used. The message-box
 * helpers only choose an icon and go through dialogs(), so a replaced seam answers them too.
 * show_critical_noexcept wraps show_critical so that neither it nor its logging can let an
 * exception out.
 */
#include "kestrel_support/dialogs.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>

#include "kestrel_support/guard.h"

// Defines the support category declared in logging.h. VtkObserver logs to it unless it is given
// another.
Q_LOGGING_CATEGORY(lc_kestrel_support, "orrery_ext_kestrel.support")

namespace kestrel {

namespace {
// Built on first call and never owned by a unique_ptr, so set_dialogs never returns it.
DialogSeam& default_seam() {
  static DialogSeam seam;
  return seam;
}
// Empty until set_dialogs installs a seam. Being function-local, it is initialised on first use
// whatever the order of static construction.
std::unique_ptr<DialogSeam>& installed_seam() {
  static std::unique_ptr<DialogSeam> seam;
  return seam;
}
}  // namespace

QString DialogSeam::open_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
  return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QStringList DialogSeam::open_file_names(QWidget* parent, const QString& caption, const QString& dir,
                                        const QString& filter) {
  return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString DialogSeam::save_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                                   QString* selected_filter) {
  return QFileDialog::getSaveFileName(parent, caption, dir, filter, selected_filter);
}

QString DialogSeam::existing_directory(QWidget* parent, const QString& caption, const QString& dir) {
  return QFileDialog::getExistingDirectory(parent, caption, dir);
}

std::optional<QString> DialogSeam::text_input(QWidget* parent, const QString& title, const QString& label,
                                              const QString& text) {
  // ok is how cancel is told apart from text the user accepted as empty. Accepted empty text
  // returns an engaged optional holding an empty string.
  bool ok = false;
  QString value = QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &ok);
  if (!ok) return std::nullopt;
  return value;
}

std::optional<QString> DialogSeam::item_input(QWidget* parent, const QString& title, const QString& label,
                                              const QStringList& items, int current, bool editable) {
  bool ok = false;
  QString value = QInputDialog::getItem(parent, title, label, items, current, editable, &ok);
  if (!ok) return std::nullopt;
  return value;
}

std::optional<QColor> DialogSeam::color(QWidget* parent, const QColor& initial, const QString& title) {
  // Qt returns an invalid colour when the dialog is cancelled, which becomes an empty optional.
  QColor chosen = QColorDialog::getColor(initial, parent, title);
  if (!chosen.isValid()) return std::nullopt;
  return chosen;
}

QMessageBox::StandardButton DialogSeam::message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                const QString& text, QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton default_button) {
  QMessageBox box(icon, title, text, buttons, parent);
  // Texts carry paths, names and error messages from outside: shown as written, never as markup.
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(default_button);
  // exec returns the clicked button's StandardButton value as an int.
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

int DialogSeam::exec_dialog(QDialog& dialog) { return dialog.exec(); }

// The reference stays valid until the installed seam is destroyed, which happens only when whoever
// holds the unique_ptr returned by set_dialogs drops it.
DialogSeam& dialogs() {
  auto& seam = installed_seam();
  return seam ? *seam : default_seam();
}

// Installing A returns null. Installing B then returns A. Passing nullptr returns B and brings
// back the default.
std::unique_ptr<DialogSeam> set_dialogs(std::unique_ptr<DialogSeam> seam) {
  auto previous = std::move(installed_seam());
  installed_seam() = std::move(seam);
  return previous;
}

QMessageBox::StandardButton show_critical(QWidget* parent, const QString& title, const QString& text) {
  return dialogs().message(parent, QMessageBox::Critical, title, text);
}
QMessageBox::StandardButton show_warning(QWidget* parent, const QString& title, const QString& text) {
  return dialogs().message(parent, QMessageBox::Warning, title, text);
}
QMessageBox::StandardButton show_information(QWidget* parent, const QString& title, const QString& text) {
  return dialogs().message(parent, QMessageBox::Information, title, text);
}
QMessageBox::StandardButton ask_question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton default_button) {
  return dialogs().message(parent, QMessageBox::Question, title, text, buttons, default_button);
}

void show_critical_noexcept(QWidget* parent, const QString& title, const QString& text) noexcept {
  try {
    show_critical(parent, title, text);
  } catch (...) {
    // Logging can itself throw, so it is wrapped again. Nothing escapes the noexcept function.
    try {
      log_current_exception(lc_kestrel_support(), QStringLiteral("Failed to show message box"));
    } catch (...) {
    }
  }
}

}  // namespace kestrel
