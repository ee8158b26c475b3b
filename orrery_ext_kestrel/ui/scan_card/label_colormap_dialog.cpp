/*
 * Keeps the edited label colours in _colors and rebuilds the swatch grid from it whenever its
 * length changes or the defaults are restored; picking one colour restyles only that swatch. The
 * count spinbox grows or shrinks _colors, the reset button replaces it, and each swatch opens the
 * colour dialog for its own row. Every slot runs its handler through guarded, with the scan card
 * log category and a failure message.
 */
#include "ui/scan_card/label_colormap_dialog.h"

#include <QColor>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "kestrel_support/dialogs.h"
#include "kestrel_support/guard.h"
#include "ui/scan_card/label_colormaps.h"
#include "ui/scan_card/scan_card_logging.h"

namespace kestrel {

namespace {

// A NaN component reads as 0 and the others are clamped to 0..1 before fromRgbF.
QColor to_qcolor(const LabelColor& c) {
  const auto unit = [](double v) { return std::isnan(v) ? 0.0f : static_cast<float>(std::clamp(v, 0.0, 1.0)); };
  return QColor::fromRgbF(unit(c[0]), unit(c[1]), unit(c[2]));
}

}  // namespace

// The spinbox value is set before valueChanged is connected, so it does not resize _colors. That
// value is capped at MAX_LABELS, while _colors keeps every initial colour.
LabelColormapDialog::LabelColormapDialog(const std::vector<LabelColor>& initial_colors, QWidget* parent)
    : QDialog(parent), _colors(initial_colors.empty() ? default_label_colors(8) : initial_colors) {
  setWindowTitle(QStringLiteral("Edit Label Colormap"));
  setMinimumWidth(320);

  auto* layout = new QVBoxLayout(this);
  auto* count_row = new QHBoxLayout;
  count_row->addWidget(new QLabel(QStringLiteral("Number of labels:")));
  count_spinbox = new QSpinBox;
  count_spinbox->setRange(2, MAX_LABELS);
  count_spinbox->setValue(static_cast<int>(std::min<std::size_t>(_colors.size(), MAX_LABELS)));
  // Typing 20 over 12 would otherwise pass through 2 and throw away the colours of labels 2 to
  // 11; arrows and the wheel still apply at once.
  count_spinbox->setKeyboardTracking(false);
  connect(count_spinbox, &QSpinBox::valueChanged, this, [this](int count) {
    guarded(lc_scan_card(), QStringLiteral("Failed to change the number of labels"), [&] { _on_count_changed(count); });
  });
  count_row->addWidget(count_spinbox);
  count_row->addStretch();
  reset_button = new QPushButton(QStringLiteral("Reset to defaults"));
  connect(reset_button, &QPushButton::clicked, this, [this] {
    guarded(lc_scan_card(), QStringLiteral("Failed to reset the label colours"), [&] { _on_reset_defaults(); });
  });
  count_row->addWidget(reset_button);
  layout->addLayout(count_row);

  _grid_container = new QWidget;
  _grid = new QGridLayout(_grid_container);
  _grid->setContentsMargins(2, 2, 2, 2);
  _grid->setSpacing(4);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setWidget(_grid_container);
  scroll->setMinimumHeight(220);
  layout->addWidget(scroll);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  _rebuild_grid();
}

// Growing appends default colours from index size() onward: 8 custom colours raised to 10 gain
// entries 8 and 9 of default_label_colors(10). Shrinking drops the last colours, so growing back
// restores the defaults, not the dropped ones.
void LabelColormapDialog::_on_count_changed(int count) {
  const std::size_t wanted = static_cast<std::size_t>(std::max(count, 0));
  if (wanted > _colors.size()) {
    // New labels take the default colour of their own index.
    const std::vector<LabelColor> defaults = default_label_colors(count);
    _colors.insert(_colors.end(), defaults.begin() + static_cast<std::ptrdiff_t>(_colors.size()), defaults.end());
  } else {
    _colors.resize(wanted);
  }
  _rebuild_grid();
}

void LabelColormapDialog::_on_reset_defaults() {
  _colors = default_label_colors(count_spinbox->value());
  _rebuild_grid();
}

// An out-of-range index, or a cancelled or invalid choice, leaves _colors unchanged. A successful
// pick restyles one swatch without rebuilding the grid.
void LabelColormapDialog::_pick_color(int idx) {
  if (idx < 0 || static_cast<std::size_t>(idx) >= _colors.size()) return;
  const auto i = static_cast<std::size_t>(idx);
  const std::optional<QColor> chosen =
      dialogs().color(this, to_qcolor(_colors[i]), QStringLiteral("Select color for label %1").arg(idx));
  if (!chosen || !chosen->isValid()) return;
  _colors[i] = {chosen->redF(), chosen->greenF(), chosen->blueF()};
  if (i < _color_buttons.size()) _apply_button_color(_color_buttons[i], _colors[i]);
}

// Empties the grid and deletes each layout item, then adds one row per colour: row i shows label i
// and a swatch whose lambda captures i by value.
void LabelColormapDialog::_rebuild_grid() {
  while (_grid->count() > 0) {
    QLayoutItem* item = _grid->takeAt(0);
    // Later, not now: the swatch being clicked may be the one asking for the rebuild.
    if (QWidget* old = item->widget()) {
      old->hide();
      old->deleteLater();
    }
    delete item;
  }
  _color_buttons.clear();
  for (std::size_t i = 0; i < _colors.size(); ++i) {
    const int row = static_cast<int>(i);
    _grid->addWidget(new QLabel(QStringLiteral("Label %1:").arg(row)), row, 0);
    auto* swatch = new QPushButton;
    swatch->setObjectName(QStringLiteral("label_swatch_%1").arg(row));
    swatch->setFixedSize(48, 22);
    _apply_button_color(swatch, _colors[i]);
    connect(swatch, &QPushButton::clicked, this, [this, row] {
      guarded(lc_scan_card(), QStringLiteral("Failed to pick a label colour"), [&] { _pick_color(row); });
    });
    _grid->addWidget(swatch, row, 1);
    _color_buttons.push_back(swatch);
  }
}

// Paints the swatch with the colour's #rrggbb name after to_qcolor's clamping. It is static
// because it uses no dialog state.
void LabelColormapDialog::_apply_button_color(QPushButton* btn, const LabelColor& color) {
  btn->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid #888;").arg(to_qcolor(color).name()));
}

}  // namespace kestrel
