/*
 * Builds a one-row display page: a title-less group box holding a background selector with three
 * fixed colour names, then a stretch. Every change of the selected name is passed on unchanged
 * through background_color_changed, and the stretch keeps the group packed to the left of the tab.
 */
#include "ui/ribbon_tabs/display_tab_widget.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>

namespace kestrel {

DisplayTabWidget::DisplayTabWidget(QWidget* parent) : QWidget(parent), logger(lc_ribbon_tabs()) { _setup_ui(); }

void DisplayTabWidget::_setup_ui() {
  auto* page_layout = new QHBoxLayout(this);
  page_layout->setSpacing(3);
  page_layout->setContentsMargins(3, 3, 3, 3);

  auto* group = new QGroupBox(QString());
  auto* form = new QFormLayout;
  form->setSpacing(3);
  form->setContentsMargins(3, 3, 3, 3);
  form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);

  bg_combo = new QComboBox;
  bg_combo->addItems({QStringLiteral("Black"), QStringLiteral("White"), QStringLiteral("Gray")});
  // Connected after the items exist, so building the page emits nothing.
  connect(bg_combo, &QComboBox::currentTextChanged, this, &DisplayTabWidget::background_color_changed);

  form->addRow(QStringLiteral("Background:"), bg_combo);
  group->setLayout(form);
  page_layout->addWidget(group);
  page_layout->addStretch();
}

}  // namespace kestrel
