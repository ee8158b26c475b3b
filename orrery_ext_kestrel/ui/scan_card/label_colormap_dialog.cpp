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

constexpr int kSwatchColumns = 8;

QColor to_qcolor(const LabelColor& c) {
  const auto clip = [](double v) { return std::isnan(v) ? 0.0f : float(std::clamp(v, 0.0, 1.0)); };
  return QColor::fromRgbF(clip(c[0]), clip(c[1]), clip(c[2]));
}

}  // namespace

LabelColormapDialog::LabelColormapDialog(const std::vector<LabelColor>& initial_colors, QWidget* parent)
    : QDialog(parent), colors_(initial_colors.empty() ? default_label_colors(8) : initial_colors) {
  if (static_cast<int>(colors_.size()) > MAX_LABELS) colors_.resize(MAX_LABELS);
  setWindowTitle(QStringLiteral("Edit Label Colormap"));
  setMinimumWidth(320);

  auto* layout = new QVBoxLayout(this);
  auto* count_row = new QHBoxLayout;
  count_row->addWidget(new QLabel(QStringLiteral("Number of labels:")));
  count_spinbox = new QSpinBox;
  count_spinbox->setRange(2, MAX_LABELS);
  count_spinbox->setValue(static_cast<int>(colors_.size()));
  count_row->addWidget(count_spinbox, 1);
  reset_button = new QPushButton(QStringLiteral("Reset to defaults"));
  count_row->addWidget(reset_button);
  layout->addLayout(count_row);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  swatch_holder_ = new QWidget;
  swatch_grid_ = new QGridLayout(swatch_holder_);
  scroll->setWidget(swatch_holder_);
  layout->addWidget(scroll, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  rebuild_swatches();
  connect(count_spinbox, &QSpinBox::valueChanged, this, [this](int count) {
    guarded(lc_scan_card(), QStringLiteral("Failed to change the number of labels"), [&] { set_count(count); });
  });
  connect(reset_button, &QPushButton::clicked, this, [this] {
    guarded(lc_scan_card(), QStringLiteral("Failed to reset the label colours"), [&] { reset_to_defaults(); });
  });
}

void LabelColormapDialog::set_count(int count) {
  const std::size_t wanted = static_cast<std::size_t>(std::clamp(count, 1, MAX_LABELS));
  if (wanted == colors_.size()) return;
  // New labels take their default colours; colours already edited stay.
  const std::vector<LabelColor> defaults = default_label_colors(static_cast<int>(wanted));
  const std::size_t kept = std::min(wanted, colors_.size());
  colors_.resize(wanted);
  for (std::size_t i = kept; i < wanted; ++i) colors_[i] = defaults[i];
  rebuild_swatches();
}

void LabelColormapDialog::reset_to_defaults() {
  colors_ = default_label_colors(count_spinbox->value());
  rebuild_swatches();
}

void LabelColormapDialog::pick_color(int label) {
  const auto index = static_cast<std::size_t>(label);
  if (index >= colors_.size()) return;
  const std::optional<QColor> chosen =
      dialogs().color(this, to_qcolor(colors_[index]), QStringLiteral("Label %1 colour").arg(label));
  if (!chosen || !chosen->isValid()) return;
  colors_[index] = {chosen->redF(), chosen->greenF(), chosen->blueF()};
  rebuild_swatches();
}

void LabelColormapDialog::rebuild_swatches() {
  // Later, not now: the swatch being clicked may be the one asking for the rebuild.
  while (QLayoutItem* item = swatch_grid_->takeAt(0)) {
    if (QWidget* old = item->widget()) {
      old->hide();
      old->deleteLater();
    }
    delete item;
  }
  for (std::size_t i = 0; i < colors_.size(); ++i) {
    const int label = static_cast<int>(i);
    auto* swatch = new QPushButton(QString::number(label));
    swatch->setObjectName(QStringLiteral("label_swatch_%1").arg(label));
    swatch->setFixedSize(32, 22);
    const QColor color = to_qcolor(colors_[i]);
    const QString text_color = color.lightnessF() > 0.5 ? QStringLiteral("#000") : QStringLiteral("#fff");
    swatch->setStyleSheet(QStringLiteral("background-color: %1; color: %2;").arg(color.name(), text_color));
    connect(swatch, &QPushButton::clicked, this, [this, label] {
      guarded(lc_scan_card(), QStringLiteral("Failed to pick a label colour"), [&] { pick_color(label); });
    });
    swatch_grid_->addWidget(swatch, label / kSwatchColumns, label % kSwatchColumns);
  }
}

}  // namespace kestrel
