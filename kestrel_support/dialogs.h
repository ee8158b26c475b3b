#pragma once
// Every modal dialog, file dialog, input dialog and message box goes through this seam, so that
// tests can answer them without blocking. Being in one shared library, the seam is one instance
// per process: replacing it replaces it for every module.

#include <QColor>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QDialog;
class QWidget;

namespace kestrel {

class DialogSeam {
 public:
  virtual ~DialogSeam() = default;

  virtual QString open_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
  virtual QStringList open_file_names(QWidget* parent, const QString& caption, const QString& dir,
                                      const QString& filter);
  virtual QString save_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                                 QString* selected_filter = nullptr);
  virtual QString existing_directory(QWidget* parent, const QString& caption, const QString& dir);
  // Empty optional when the user cancels.
  virtual std::optional<QString> text_input(QWidget* parent, const QString& title, const QString& label,
                                            const QString& text = {});
  virtual std::optional<QString> item_input(QWidget* parent, const QString& title, const QString& label,
                                            const QStringList& items, int current = 0, bool editable = false);
  virtual std::optional<QColor> color(QWidget* parent, const QColor& initial, const QString& title);
  virtual QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                              const QString& text,
                                              QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                              QMessageBox::StandardButton default_button = QMessageBox::NoButton);
  // Runs a modal dialog of the caller's own; returns QDialog::exec()'s result.
  virtual int exec_dialog(QDialog& dialog);
};

// The seam in force (Qt's own dialogs unless replaced).
DialogSeam& dialogs();
// Replaces the seam; returns the previous one (null when it was the default).
std::unique_ptr<DialogSeam> set_dialogs(std::unique_ptr<DialogSeam> seam);

QMessageBox::StandardButton show_critical(QWidget* parent, const QString& title, const QString& text);
QMessageBox::StandardButton show_warning(QWidget* parent, const QString& title, const QString& text);
QMessageBox::StandardButton show_information(QWidget* parent, const QString& title, const QString& text);
QMessageBox::StandardButton ask_question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                         QMessageBox::StandardButton default_button = QMessageBox::NoButton);

}  // namespace kestrel
