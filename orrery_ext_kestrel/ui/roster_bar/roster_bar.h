#pragma once
// The header above the volume list: search field, summary line, fold and visibility toggles and
// the sort selector. It keeps no list of its own; every user action leaves as a signal.

#include <QGroupBox>
#include <QString>
#include <concepts>
#include <optional>
#include <variant>

#include "ui/roster_bar/toolbar_height.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrel {

// A count handed to RosterBar::update_summary: an integer, or a number that is truncated toward
// zero (a non-finite or out-of-range number is refused).
class SummaryCount {
 public:
  template <std::integral T>
  SummaryCount(T value) : value_(static_cast<long long>(value)) {}  // NOLINT(google-explicit-constructor)
  template <std::floating_point T>
  SummaryCount(T value) : value_(static_cast<double>(value)) {}  // NOLINT(google-explicit-constructor)

  // The integer value; throws std::invalid_argument naming `argument` when there is none.
  long long to_integer(const char* argument) const;

 private:
  std::variant<long long, double> value_;
};

class RosterBar : public QGroupBox {
  Q_OBJECT

 public:
  static constexpr const char SORT_LOAD_ORDER[] = "load_order";
  static constexpr const char SORT_NAME_ASC[] = "name_asc";
  static constexpr const char SORT_NAME_DESC[] = "name_desc";
  static constexpr const char SORT_VISIBLE_FIRST[] = "visible_first";

  explicit RosterBar(QWidget* parent = nullptr);

  // "5 volumes · 3 visible", or with a search that hides some cards "2 shown · 3/5 visible".
  void update_summary(SummaryCount total, SummaryCount visible, std::optional<SummaryCount> filtered = std::nullopt);

  QLineEdit* search_edit = nullptr;
  QLabel* summary_label = nullptr;
  QPushButton* fold_toggle_button = nullptr;
  QComboBox* sort_combo = nullptr;
  QPushButton* visibility_toggle_button = nullptr;

 signals:
  void search_changed(const QString& text);
  void expand_all_requested();
  void collapse_all_requested();
  void sort_requested(const QString& sort_id);
  void show_all_requested();
  void hide_all_requested();

 private slots:
  void _on_fold_toggle(bool expanded);
  void _on_visibility_toggle(bool show_all);
  void _emit_sort(int _index);

 private:
  void _build_ui();
};

}  // namespace kestrel
