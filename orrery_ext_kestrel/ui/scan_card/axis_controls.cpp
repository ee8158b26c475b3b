// The transform row: three flips and three axis swaps. A box is a trigger, not a record of the
// volume's orientation: every change of its state asks once for its operation.
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/scan_card/scan_card.h"

namespace kestrel {

void ScanCard::_setup_transform_row(QVBoxLayout* params_layout) {
  auto* transform_box = new QGroupBox;
  transform_box->setFlat(true);
  auto* transform_layout = new QHBoxLayout(transform_box);
  // Tight enough that the card fits the volume list beside its vertical scroll bar.
  transform_layout->setContentsMargins(2, 2, 2, 4);
  transform_layout->setSpacing(2);

  const auto add_box = [&](QCheckBox*& member, const char* text, const char* tool_tip, const char* op) {
    member = new QCheckBox(QString::fromLatin1(text));
    member->setToolTip(QString::fromLatin1(tool_tip));
    member->setChecked(false);
    const QString name = QString::fromLatin1(op);
    connect(member, &QCheckBox::stateChanged, this, [this, name](int) { _on_axis_transform_toggled(name); });
    transform_layout->addWidget(member);
  };

  transform_layout->addWidget(new QLabel(QStringLiteral("Transform: Flip")));
  add_box(flip_x_checkbox, "X", "Flip volume along dimension 0", "flip_x");
  add_box(flip_y_checkbox, "Y", "Flip volume along dimension 1", "flip_y");
  add_box(flip_z_checkbox, "Z", "Flip volume along dimension 2", "flip_z");
  auto* separator = new QLabel(QStringLiteral("|"));
  separator->setStyleSheet(QStringLiteral("color: #666;"));
  transform_layout->addWidget(separator);
  transform_layout->addWidget(new QLabel(QStringLiteral("Swap")));
  add_box(transpose_xy_checkbox, "XY", "Swap dimensions 0 and 1", "transpose_xy");
  add_box(transpose_xz_checkbox, "XZ", "Swap dimensions 0 and 2", "transpose_xz");
  add_box(transpose_yz_checkbox, "YZ", "Swap dimensions 1 and 2", "transpose_yz");
  transform_layout->addStretch(0);

  params_layout->addWidget(transform_box);
}

void ScanCard::_on_axis_transform_toggled(const QString& op) { emit axis_transform_requested(volume_index, op); }

}  // namespace kestrel
