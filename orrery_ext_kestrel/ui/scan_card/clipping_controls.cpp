// The clipping row: plane, axis-aligned box and free box switches with their reset buttons,
// and the toggle that shows or hides the clipping widgets while the clipping stays in force.
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/scan_card/scan_card.h"

namespace kestrel {
namespace {

// Returns a new label on each call, because one widget can sit in only one place in a layout and
// the row needs three separators.
QLabel* make_separator() {
  auto* separator = new QLabel(QStringLiteral("|"));
  separator->setStyleSheet(QStringLiteral("color: #666;"));
  return separator;
}

// The switch starts unchecked before the caller connects it, so creating it emits no clipping
// signal.
QCheckBox* make_switch(const QString& text, const QString& tool_tip) {
  auto* box = new QCheckBox(text);
  box->setToolTip(tool_tip);
  box->setChecked(false);
  return box;
}

// A fixed 22×22 button with a single-glyph label; the caller connects clicked to the matching
// reset handler.
QPushButton* make_reset_button(const QString& tool_tip) {
  auto* button = new QPushButton(QString::fromUtf8("\u21BA"));
  button->setFixedSize(22, 22);
  button->setToolTip(tool_tip);
  return button;
}

}  // namespace

// Builds one flat row in a fixed order: plane, box and cube, each with its reset button and a
// separator, then the visibility toggle and a stretch. The row is added to the caller's parameter
// layout.
void ScanCard::_setup_clipping_row(QVBoxLayout* params_layout) {
  auto* clip_box = new QGroupBox;
  clip_box->setFlat(true);
  auto* clip_layout = new QHBoxLayout(clip_box);
  clip_layout->setContentsMargins(4, 2, 4, 4);
  clip_layout->setSpacing(4);

  clip_layout->addWidget(new QLabel(QStringLiteral("Clipping:")));

  clipping_plane_checkbox =
      make_switch(QStringLiteral("Plane"), QStringLiteral("Enable interactive clipping plane for this volume"));
  // The state integer from stateChanged is ignored by the handler, which re-reads isChecked; the
  // same holds for the box and cube switches.
  connect(clipping_plane_checkbox, &QCheckBox::stateChanged, this, &ScanCard::_on_clipping_plane_changed);
  clip_layout->addWidget(clipping_plane_checkbox);
  clip_reset_button = make_reset_button(QStringLiteral("Reset clipping plane to default position"));
  connect(clip_reset_button, &QPushButton::clicked, this, &ScanCard::_on_clip_reset_clicked);
  clip_layout->addWidget(clip_reset_button);
  clip_layout->addWidget(make_separator());

  axis_clipping_checkbox = make_switch(
      QStringLiteral("Box"), QStringLiteral("Enable axis-aligned crop box (drag each face along its own axis)"));
  connect(axis_clipping_checkbox, &QCheckBox::stateChanged, this, &ScanCard::_on_axis_clipping_changed);
  clip_layout->addWidget(axis_clipping_checkbox);
  axis_clip_reset_button = make_reset_button(QStringLiteral("Reset XYZ crop box to full volume extent"));
  connect(axis_clip_reset_button, &QPushButton::clicked, this, &ScanCard::_on_axis_clip_reset_clicked);
  clip_layout->addWidget(axis_clip_reset_button);
  clip_layout->addWidget(make_separator());

  free_box_clipping_checkbox =
      make_switch(QStringLiteral("Cube"),
                  QStringLiteral("Enable freely rotatable crop box (drag handles to rotate, translate, or scale)"));
  connect(free_box_clipping_checkbox, &QCheckBox::stateChanged, this, &ScanCard::_on_free_box_clipping_changed);
  clip_layout->addWidget(free_box_clipping_checkbox);
  free_box_clip_reset_button = make_reset_button(QStringLiteral("Reset free crop box to full volume extent"));
  connect(free_box_clip_reset_button, &QPushButton::clicked, this, &ScanCard::_on_free_box_clip_reset_clicked);
  clip_layout->addWidget(free_box_clip_reset_button);
  clip_layout->addWidget(make_separator());

  // Starts checked, meaning the widgets are shown, with the filled glyph; setChecked runs before
  // any connection, so building emits nothing.
  clipping_plane_visible_button = new QPushButton(QString::fromUtf8("\u25C9"));
  clipping_plane_visible_button->setCheckable(true);
  clipping_plane_visible_button->setChecked(true);
  clipping_plane_visible_button->setFixedSize(22, 22);
  clipping_plane_visible_button->setToolTip(
      QStringLiteral("Show or hide clipping widgets (clipping effect is preserved)"));
  // Connected to clicked rather than toggled, so only a user click emits, and a later programmatic
  // setChecked changes the state without a signal or a glyph update.
  connect(clipping_plane_visible_button, &QPushButton::clicked, this, &ScanCard::_on_clipping_plane_visibility_changed);
  clip_layout->addWidget(clipping_plane_visible_button);

  clip_layout->addStretch(0);
  params_layout->addWidget(clip_box);
}

// Each switch handler emits the card's volume_index with the box's current checked state, so all
// three kinds of clipping report the same way.
void ScanCard::_on_clipping_plane_changed(int) {
  emit clipping_plane_changed(volume_index, clipping_plane_checkbox->isChecked());
}

void ScanCard::_on_axis_clipping_changed(int) {
  emit axis_clipping_changed(volume_index, axis_clipping_checkbox->isChecked());
}

void ScanCard::_on_free_box_clipping_changed(int) {
  emit free_box_clipping_changed(volume_index, free_box_clipping_checkbox->isChecked());
}

// The reset handlers only forward volume_index; they leave the switches as they are, so resetting
// does not turn clipping on or off.
void ScanCard::_on_clip_reset_clicked() { emit clip_reset_requested(volume_index); }

void ScanCard::_on_axis_clip_reset_clicked() { emit axis_clip_reset_requested(volume_index); }

void ScanCard::_on_free_box_clip_reset_clicked() { emit free_box_clip_reset_requested(volume_index); }

// The glyph is swapped before emitting, so the label already matches the new state: checked shows
// the filled mark and unchecked the hollow one.
void ScanCard::_on_clipping_plane_visibility_changed() {
  const bool visible = clipping_plane_visible_button->isChecked();
  clipping_plane_visible_button->setText(visible ? QString::fromUtf8("\u25C9") : QString::fromUtf8("\u25CB"));
  emit clipping_plane_visibility_changed(volume_index, visible);
}

}  // namespace kestrel
