#pragma once
// The panel style sheet built from the host application's palette, and an event filter that
// re-applies it each time its target is shown, so menus and dialogs follow palette changes.
// STAND-IN: only what the card needs; the panel styling work replaces this file.

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace kestrel {

// Does nothing without a Qt application object; applying again replaces the previous sheet.
void _apply_dark_palette_stylesheet(QWidget* widget);

class ShowEventThemeApplier : public QObject {
  Q_OBJECT

 public:
  explicit ShowEventThemeApplier(QWidget* target_widget, QObject* parent = nullptr);

  QWidget* target_widget() const { return target_; }
  // Styles the target on every show event; never consumes an event.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> target_;
};

}  // namespace kestrel
