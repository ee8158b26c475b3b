#pragma once
// A push button that shows a colour; a click opens its own colour dialog (window-modal, it does
// not block), and a colour accepted there becomes the button's colour and is reported.

#include <QColor>
#include <QPushButton>

class QColorDialog;

namespace orrery {

class ColorButton : public QPushButton {
  Q_OBJECT

 public:
  explicit ColorButton(QWidget* parent = nullptr, const QColor& color = QColor(128, 128, 128));

  QColor color() const { return color_; }
  // Sets the colour without reporting it; an invalid colour is ignored.
  void set_color(const QColor& color);
  QColorDialog* color_dialog() const { return dialog_; }

 signals:
  // The user accepted a colour in the dialog.
  void color_changed(orrery::ColorButton* button);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void open_dialog();
  void on_color_selected(const QColor& color);

  QColor color_;
  QColorDialog* dialog_ = nullptr;
};

}  // namespace orrery
