/*
 * Builds the settings page in a single row. A rendering group holds the quality combo and the GPU
 * checkbox, a performance group holds the cache-size spin box, and a wrapping info label and a
 * closing stretch follow. Each control forwards its new value through the matching signal of this
 * widget, and the widget keeps no copy of the settings.
 */
#include "ui/ribbon_tabs/settings_tab_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>

namespace kestrel {

SettingsTabWidget::SettingsTabWidget(QWidget* parent) : QWidget(parent), logger(lc_ribbon_tabs()) { _setup_ui(); }

void SettingsTabWidget::_setup_ui() {
  // Every initial value is set before its control is connected, so building emits nothing.
  auto* page_layout = new QHBoxLayout(this);
  page_layout->setSpacing(3);
  page_layout->setContentsMargins(3, 3, 3, 3);

  auto* rendering_group = new QGroupBox(QString());
  auto* rendering_form = new QFormLayout;
  rendering_form->setSpacing(3);
  rendering_form->setContentsMargins(3, 3, 3, 3);

  // Four levels in rising order; Medium is selected below as the starting value.
  quality_combo = new QComboBox;
  quality_combo->addItems(
      {QStringLiteral("Low"), QStringLiteral("Medium"), QStringLiteral("High"), QStringLiteral("Ultra")});
  quality_combo->setCurrentText(QStringLiteral("Medium"));
  quality_combo->setToolTip(QStringLiteral("Higher quality uses more GPU resources"));
  connect(quality_combo, &QComboBox::currentTextChanged, this, &SettingsTabWidget::rendering_quality_changed);
  rendering_form->addRow(QStringLiteral("Quality:"), quality_combo);

  // The checkbox sits in a zero-margin container so it can take the field column of a form row
  // with an empty label, lining up with the combo above.
  auto* gpu_container = new QWidget;
  auto* gpu_layout = new QHBoxLayout(gpu_container);
  gpu_layout->setContentsMargins(0, 0, 0, 0);
  gpu_checkbox = new QCheckBox(QStringLiteral("Enable GPU Acceleration"));
  gpu_checkbox->setChecked(true);
  gpu_checkbox->setToolTip(QStringLiteral("Use GPU for faster rendering"));
  connect(gpu_checkbox, &QCheckBox::toggled, this, &SettingsTabWidget::gpu_toggled);
  gpu_layout->addWidget(gpu_checkbox);
  rendering_form->addRow(QString(), gpu_container);

  rendering_group->setLayout(rendering_form);
  page_layout->addWidget(rendering_group);

  auto* performance_group = new QGroupBox(QString());
  auto* performance_form = new QFormLayout;
  performance_form->setSpacing(3);
  performance_form->setContentsMargins(3, 3, 3, 3);

  cache_spin = new QSpinBox;
  // The range is set before the value, so 512 lies inside 100..2000 and is kept; typed values
  // outside that range are not accepted by the spin box.
  cache_spin->setRange(100, 2000);
  cache_spin->setValue(512);
  // The suffix only changes what is shown: cache_size_changed carries the bare number, for example
  // 1024 and not "1024 MB".
  cache_spin->setSuffix(QStringLiteral(" MB"));
  cache_spin->setToolTip(QStringLiteral("Memory allocated for volume caching"));
  // valueChanged fires on every step, so clicking the arrow from 512 to 514 emits twice, once with
  // 513 and once with 514.
  connect(cache_spin, &QSpinBox::valueChanged, this, &SettingsTabWidget::cache_size_changed);
  performance_form->addRow(QStringLiteral("Cache Size:"), cache_spin);

  performance_group->setLayout(performance_form);
  page_layout->addWidget(performance_group);

  auto* info_label = new QLabel(QString::fromUtf8("ℹ️ Changes may require reloading volumes"));
  info_label->setWordWrap(true);
  info_label->setStyleSheet(QStringLiteral("color: #888; font-size: 10pt;"));
  page_layout->addWidget(info_label);
  // The stretch takes the spare width so the groups and the label stay at their natural size on
  // the left.
  page_layout->addStretch();
}

}  // namespace kestrel
