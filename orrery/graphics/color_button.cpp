/*
 * Implements the colour button: the constructor makes one non-native colour dialog owned by the
 * button and connects a click to reopening it at the current colour. An accepted colour passes
 * through set_color before color_changed is emitted, and painting draws the normal button with a
 * colour swatch on top.
 */
#include "orrery/graphics/color_button.h"

#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionButton>

namespace orrery {

ColorButton::ColorButton(QWidget* parent, const QColor& color) : QPushButton(parent), color_(color) {
  // An invalid starting colour falls back to mid-grey, so color_ is always valid.
  if (!color_.isValid()) color_ = QColor(128, 128, 128);
  dialog_ = new QColorDialog(this);
  dialog_->setOption(QColorDialog::DontUseNativeDialog, true);
  dialog_->setWindowTitle(tr("Select Color"));
  connect(dialog_, &QColorDialog::colorSelected, this, &ColorButton::on_color_selected);
  connect(this, &QPushButton::clicked, this, &ColorButton::open_dialog);
}

void ColorButton::set_color(const QColor& color) {
  if (!color.isValid()) return;
  color_ = color;
  update();
}

void ColorButton::open_dialog() {
  // Each opening starts from the button's current colour.
  dialog_->setCurrentColor(color_);
  // open() returns at once; the choice arrives later through colorSelected.
  dialog_->open();
}

void ColorButton::on_color_selected(const QColor& color) {
  if (!color.isValid()) return;
  set_color(color);
  emit color_changed(this);
}

void ColorButton::paintEvent(QPaintEvent* event) {
  QPushButton::paintEvent(event);
  QPainter painter(this);
  // The swatch is inset 4 pixels so the button's frame stays visible around it.
  const QRect swatch = rect().adjusted(4, 4, -4, -4);
  painter.fillRect(swatch, color_);
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(swatch.adjusted(0, 0, -1, -1));
}

}  // namespace orrery
