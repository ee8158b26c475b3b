// The anchor list's rows: their texts, the full rebuild, one row's rewrite, the order read back
// after a drag, and what choosing a row does.
#include <QListWidgetItem>
#include <QSignalBlocker>
#include <QStringList>
#include <set>
#include <stdexcept>
#include <string>

#include "ui/flight_planner/flight_planner.h"
#include "ui/flight_planner/pose_text.h"
#include "ui/flight_planner/reorder_list.h"

namespace kestrel {

namespace {

// From this many rows on, the rows share one size (see _show_rows).
constexpr qsizetype UNIFORM_ROWS_FROM = 2000;

// A member that is present must be readable; an absent one takes the row's default.
double timing_or(const AnchorRecord& a, std::string_view key, std::optional<double> value, double fallback) {
  if (value) return *value;
  if (a.has(key)) throw std::invalid_argument("Anchor member '" + std::string(key) + "' is not a number");
  return fallback;
}

}  // namespace

QString FlightPlanner::_anchor_label(int i, const AnchorRecord& a) {
  Vec3 position{0.0, 0.0, 0.0};
  if (auto value = a.position()) {
    position = *value;
  } else if (a.has(AnchorRecord::POSITION)) {
    throw std::invalid_argument("Anchor member 'position' needs three numbers");
  }
  const double duration = timing_or(a, AnchorRecord::DURATION, a.duration(), 2.0);
  const double dwell = timing_or(a, AnchorRecord::DWELL, a.dwell(), 0.0);
  // Written into one buffer: a long path builds hundreds of thousands of rows at once.
  std::string text = "#";
  text += std::to_string(static_cast<long long>(i) + 1);
  text += "  cam(";
  append_fixed(text, position[0], 1);
  text += ", ";
  append_fixed(text, position[1], 1);
  text += ", ";
  append_fixed(text, position[2], 1);
  text += ")  dur=";
  append_fixed(text, duration, 1);
  text += "s  dwell=";
  append_fixed(text, dwell, 1);
  text += "s  vols=";
  text += std::to_string(a.volume_states().size());
  if (auto preset = a.group_preset(); preset && !preset->empty()) {
    text += "  [";
    text += *preset;
    text += "]";
  }
  return QString::fromStdString(text);
}

QStringList FlightPlanner::_anchor_labels(const std::vector<AnchorRecord>& anchors) {
  QStringList texts;
  texts.reserve(static_cast<qsizetype>(anchors.size()));
  for (std::size_t i = 0; i < anchors.size(); ++i) texts << _anchor_label(static_cast<int>(i), anchors[i]);
  return texts;
}

void FlightPlanner::_refresh_list() {
  // Every text is made before the list is touched, so an anchor that cannot be shown leaves
  // the rows as they were.
  _show_rows(_anchor_labels(_anchors));
}

void FlightPlanner::_show_rows(const QStringList& texts) {
  const int cur = _list->currentRow();
  {
    const QSignalBlocker blocker(_list);
    _list->clear();
    // Measuring each row's text costs microseconds a row, and a long path has hundreds of
    // thousands; there the rows are laid out at one size, the last row's (all are one line in
    // one font, and the last carries the widest number). Short lists keep each row's own width.
    _list->setUniformItemSizes(texts.size() >= UNIFORM_ROWS_FROM);
    _list->addItems(texts);
  }
  if (cur >= 0 && cur < _list->count()) {
    _list->setCurrentRow(cur);
  } else if (_list->count() > 0) {
    _list->setCurrentRow(_list->count() - 1);
  }
}

void FlightPlanner::_update_list_item(int idx) {
  if (idx < 0 || static_cast<std::size_t>(idx) >= _anchors.size() || idx >= _list->count()) return;
  _list->item(idx)->setText(_anchor_label(idx, _anchors[static_cast<std::size_t>(idx)]));
}

void FlightPlanner::_on_list_reordered() {
  std::vector<AnchorRecord> order;
  std::set<int> taken;
  for (int row = 0; row < _list->count(); ++row) {
    const QString first = _list->item(row)->text().split(QChar(' '), Qt::SkipEmptyParts).value(0);
    qsizetype hashes = 0;
    while (hashes < first.size() && first[hashes] == QChar('#')) ++hashes;
    bool ok = false;
    const int k = first.mid(hashes).toInt(&ok) - 1;
    if (!ok) return;
    // A number read twice would drop another anchor from the path.
    if (k < 0 || static_cast<std::size_t>(k) >= _anchors.size() || !taken.insert(k).second) continue;
    order.push_back(_anchors[static_cast<std::size_t>(k)]);
  }
  if (order.size() != _anchors.size()) return;
  _anchors = std::move(order);
  _refresh_list();
}

void FlightPlanner::_on_selection_changed(int idx) {
  if (idx < 0 || static_cast<std::size_t>(idx) >= _anchors.size()) {
    _set_detail_enabled(false);
    return;
  }
  // Copied: loading and applying must not depend on the list staying as it is meanwhile.
  const AnchorRecord anchor = _anchors[static_cast<std::size_t>(idx)];
  _load_anchor_to_detail(anchor);
  _apply_anchor_to_view(anchor);
}

}  // namespace kestrel
