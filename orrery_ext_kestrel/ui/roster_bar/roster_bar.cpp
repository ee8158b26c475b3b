/*
 * Implements the list header. SummaryCount turns an integer or a floating count into a long long,
 * or refuses it. The constructor fixes the bar's size and builds two rows of controls, and each
 * control either forwards its signal directly or goes through a private slot that relabels the
 * button and emits the matching request. update_summary is the only inbound call; it rewrites the
 * summary label from the counts the caller passes in.
 */
#include "ui/roster_bar/roster_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSizePolicy>
#include <QVBoxLayout>
#include <cmath>
#include <stdexcept>
#include <string>

namespace kestrel {

// An integer alternative is returned as stored; a double is range-checked and then truncated
// toward zero, so 3.9 gives 3 and -2.7 gives -2.
long long SummaryCount::to_integer(const char* argument) const {
  if (const auto* integer = std::get_if<long long>(&value_)) return *integer;
  const double number = std::get<double>(value_);
  // Only finite numbers inside the integer range truncate; anything else has no count to show.
  if (!std::isfinite(number) || number >= 9.2e18 || number <= -9.2e18) {
    // The message names the caller's argument, so update_summary passing NaN as total throws
    // "total must be a finite count".
    throw std::invalid_argument(std::string(argument) + " must be a finite count");
  }
  return static_cast<long long>(std::trunc(number));
}

// The width may vary between 340 and 500, but the height is locked to TOOLBAR_CONTROL_HEIGHT and
// the vertical policy is Fixed, so a layout cannot stretch the bar.
RosterBar::RosterBar(QWidget* parent) : QGroupBox(QStringLiteral("Volume Items"), parent) {
  setMaximumWidth(500);
  setMinimumWidth(340);
  setFixedHeight(TOOLBAR_CONTROL_HEIGHT);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  _build_ui();
}

// Two stacked rows: search field and summary first, then the fold toggle, sort selector and
// visibility toggle, with a stretch pushing them left.
void RosterBar::_build_ui() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(4);

  auto* first_row = new QHBoxLayout;
  root->addLayout(first_row);
  search_edit = new QLineEdit;
  search_edit->setPlaceholderText(QStringLiteral("Search volumes…"));
  search_edit->setClearButtonEnabled(true);
  // Forwarded directly, so every keystroke and every use of the clear button emits search_changed
  // with the full current text.
  connect(search_edit, &QLineEdit::textChanged, this, &RosterBar::search_changed);
  first_row->addWidget(search_edit, 1);
  // Placeholder text until the first update_summary, whose output always adds a visible count, for
  // example "0 volumes · 0 visible".
  summary_label = new QLabel(QStringLiteral("0 volumes"));
  summary_label->setStyleSheet(QStringLiteral("color: #888; font-size: 11px;"));
  first_row->addWidget(summary_label);

  auto* second_row = new QHBoxLayout;
  root->addLayout(second_row);
  fold_toggle_button = new QPushButton(QStringLiteral("Expand all"));
  // The checked state records which action the button last requested; _on_fold_toggle keeps the
  // label showing the opposite action, which the next click will perform.
  fold_toggle_button->setCheckable(true);
  fold_toggle_button->setToolTip(QStringLiteral("Expand or collapse parameters for all volume items"));
  connect(fold_toggle_button, &QPushButton::toggled, this, &RosterBar::_on_fold_toggle);
  second_row->addWidget(fold_toggle_button);

  second_row->addWidget(new QLabel(QStringLiteral("Sort:")));

  sort_combo = new QComboBox;
  sort_combo->setMinimumWidth(110);
  // Each item stores its sort id as data, and _emit_sort reads that data, so the display texts can
  // change without changing what is emitted.
  sort_combo->addItem(QStringLiteral("Load order"), QString::fromLatin1(SORT_LOAD_ORDER));
  sort_combo->addItem(QStringLiteral("Name (A→Z)"), QString::fromLatin1(SORT_NAME_ASC));
  sort_combo->addItem(QStringLiteral("Name (Z→A)"), QString::fromLatin1(SORT_NAME_DESC));
  sort_combo->addItem(QStringLiteral("Visible first"), QString::fromLatin1(SORT_VISIBLE_FIRST));
  // Connected after the items exist: adding the first item sets index 0 and emits
  // currentIndexChanged, but no slot is attached yet, so building emits no sort_requested.
  connect(sort_combo, &QComboBox::currentIndexChanged, this, &RosterBar::_emit_sort);
  second_row->addWidget(sort_combo);

  visibility_toggle_button = new QPushButton(QStringLiteral("Show all"));
  visibility_toggle_button->setCheckable(true);
  visibility_toggle_button->setToolTip(QStringLiteral("Show or hide every volume in the 3D view"));
  // Like the fold toggle, the checked state picks the request and the label names the next action.
  connect(visibility_toggle_button, &QPushButton::toggled, this, &RosterBar::_on_visibility_toggle);
  second_row->addWidget(visibility_toggle_button);
  second_row->addStretch(1);

  // The title stays for accessibility but takes no room in the bar.
  setStyleSheet(
      QStringLiteral("QGroupBox {\n"
                     "    border-radius: 5px;\n"
                     "    margin-top: 0px;\n"
                     "    padding: 4px 6px;\n"
                     "}\n"
                     "QGroupBox::title {\n"
                     "    subcontrol-origin: margin;\n"
                     "    padding: 0px;\n"
                     "    height: 0px;\n"
                     "}\n"));
}

// Checked means "expanded": the label switches to "Collapse all" and expand_all_requested goes
// out; unchecking does the reverse.
void RosterBar::_on_fold_toggle(bool expanded) {
  if (expanded) {
    fold_toggle_button->setText(QStringLiteral("Collapse all"));
    emit expand_all_requested();
  } else {
    fold_toggle_button->setText(QStringLiteral("Expand all"));
    emit collapse_all_requested();
  }
}

// Checked means "everything shown": the label becomes "Hide all" and show_all_requested is
// emitted; unchecking does the reverse.
void RosterBar::_on_visibility_toggle(bool show_all) {
  if (show_all) {
    visibility_toggle_button->setText(QStringLiteral("Hide all"));
    emit show_all_requested();
  } else {
    visibility_toggle_button->setText(QStringLiteral("Show all"));
    emit hide_all_requested();
  }
}

// The index is ignored and the data is read instead; with no current item (index -1) the data is
// empty and nothing is emitted.
void RosterBar::_emit_sort(int /*_index*/) {
  const QString sort_id = sort_combo->currentData().toString();
  if (!sort_id.isEmpty()) emit sort_requested(sort_id);
}

// All three counts are converted before the label is touched, so a refused value throws and leaves
// the previous text in place.
void RosterBar::update_summary(SummaryCount total, SummaryCount visible, std::optional<SummaryCount> filtered) {
  const long long total_count = total.to_integer("total");
  const long long visible_count = visible.to_integer("visible");
  std::optional<long long> filtered_count;
  if (filtered) filtered_count = filtered->to_integer("filtered");

  QString text;
  // The filtered form is used only when a filtered count exists and differs from the total: total
  // 5, visible 3, filtered 2 gives "2 shown · 3/5 visible", while filtered 5 or none gives "5
  // volumes · 3 visible".
  if (filtered_count && *filtered_count != total_count) {
    text = QStringLiteral("%1 shown · %2/%3 visible").arg(*filtered_count).arg(visible_count).arg(total_count);
  } else {
    // %2 takes an empty string for exactly one volume, giving "1 volume · 1 visible", and "s"
    // otherwise, including "0 volumes".
    text = QStringLiteral("%1 volume%2 · %3 visible")
               .arg(total_count)
               .arg(total_count == 1 ? QString() : QStringLiteral("s"))
               .arg(visible_count);
  }
  summary_label->setText(text);
}

}  // namespace kestrel
