#pragma once
// The style sheet of the card's pop-up surfaces (its menus and dialogs), built from the host
// application's palette each time one of them appears, so they follow palette changes.

#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace kestrel {

// The complete sheet for a palette: fifteen rules, thirty of whose values are palette colours.
QString panel_style_sheet(const QPalette& palette);

// Sets the sheet of the running application's palette on `widget`, replacing its own sheet.
// Does nothing without an application object (or without a widget).
void _apply_dark_palette_stylesheet(QWidget* widget);

// Styles one widget on each of its show events; never consumes an event.
class ShowEventThemeApplier : public QObject {
  Q_OBJECT

 public:
  explicit ShowEventThemeApplier(QWidget* target_widget, QObject* parent = nullptr);

  QWidget* target_widget() const { return _target; }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> _target;
};

}  // namespace kestrel
