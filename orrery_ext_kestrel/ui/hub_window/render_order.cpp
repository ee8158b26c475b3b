// Sorting the volume list and making the list order the rendering order.
#include <vtkRenderer.h>

#include <QPushButton>
#include <algorithm>

#include "stack_painter/stack_painter.h"
#include "ui/drag_column/drag_column.h"
#include "ui/hub_window/kestrel_extension_widget.h"
#include "ui/roster_bar/roster_bar.h"
#include "ui/scan_card/scan_card.h"

namespace kestrel {

namespace {

// Lower-cased name as code points: compared code point by code point, with no locale rules.
std::vector<char32_t> name_key(const ScanCard* card) {
  // toLower uses no locale rules, so names that differ only in case tie and keep their current
  // order under the stable sorts.
  const QList<uint> points = card->volume_name.toLower().toUcs4();
  return {points.begin(), points.end()};
}

// For example, {3, 0, 1} becomes "[3, 0, 1]".
QString index_list_text(const std::vector<int>& indices) {
  QStringList parts;
  for (int index : indices) parts << QString::number(index);
  return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace

void KestrelExtensionWidget::_on_volume_list_sort(const QString& sort_id) {
  const QList<QWidget*> widgets = volume_list_container->get_ordered_widgets();
  // An empty column returns before the render order is touched.
  if (widgets.isEmpty()) return;
  std::vector<ScanCard*> cards;
  for (QWidget* widget : widgets) {
    if (auto* card = qobject_cast<ScanCard*>(widget)) cards.push_back(card);
  }
  // Reordering with a list that leaves widgets out would drop them from the column.
  if (cards.size() != static_cast<std::size_t>(widgets.size())) return;

  // The key is rebuilt on every comparison. All four branches use stable_sort, so ties keep the
  // column's current order.
  const auto by_name = [](const ScanCard* a, const ScanCard* b) { return name_key(a) < name_key(b); };
  if (sort_id == QLatin1String(RosterBar::SORT_NAME_ASC)) {
    std::stable_sort(cards.begin(), cards.end(), by_name);
  } else if (sort_id == QLatin1String(RosterBar::SORT_NAME_DESC)) {
    // The reversed comparison keeps equal names in their current order.
    std::stable_sort(cards.begin(), cards.end(),
                     [](const ScanCard* a, const ScanCard* b) { return name_key(b) < name_key(a); });
  } else if (sort_id == QLatin1String(RosterBar::SORT_VISIBLE_FIRST)) {
    // Visible cards come first, then cards sort by name within each group: a visible "z" sorts
    // before a hidden "a".
    std::stable_sort(cards.begin(), cards.end(), [](const ScanCard* a, const ScanCard* b) {
      const bool a_hidden = !a->visibility_button->isChecked();
      const bool b_hidden = !b->visibility_button->isChecked();
      if (a_hidden != b_hidden) return !a_hidden;
      return name_key(a) < name_key(b);
    });
  } else {
    // Any other sort id orders by load stamp, and a card with no stamp uses its volume index as
    // the stamp.
    const auto stamp = [this](const ScanCard* card) {
      const auto found = _volume_load_order.find(card->volume_index);
      return found == _volume_load_order.end() ? card->volume_index : found->second;
    };
    std::stable_sort(cards.begin(), cards.end(),
                     [&stamp](const ScanCard* a, const ScanCard* b) { return stamp(a) < stamp(b); });
  }

  // The column is reordered and the renderer synced from the same sorted cards.
  QList<QWidget*> sorted(cards.begin(), cards.end());
  volume_list_container->reorder_widgets(sorted);
  std::vector<int> indices;
  for (const ScanCard* card : cards) indices.push_back(card->volume_index);
  _sync_volume_render_order(indices);
}

void KestrelExtensionWidget::_sync_volume_render_order(const std::vector<int>& ordered_indices) {
  // An empty list returns at once, leaving every actor in place.
  if (ordered_indices.empty()) return;
  // All actors come out and only those of listed indices go back, in list order. A painter whose
  // index is missing from the list stays out of the renderer.
  for (const auto& [index, painter] : volume_renderers) {
    renderer_3d->RemoveActor(painter->_surface_actor);
    renderer_3d->RemoveActor(painter->_binary_actor);
  }
  std::vector<StackPainter::Key> keys;
  for (int index : ordered_indices) {
    DepthPainter* painter = _painter_at(index);
    if (!painter) continue;
    renderer_3d->AddActor(painter->_surface_actor);
    renderer_3d->AddActor(painter->_binary_actor);
    keys.push_back(painter->_mv_key);
  }
  // The joint renderer receives its keys in the same order as the actors were added.
  mv_renderer->set_order(keys);
  _refresh_all_views();
}

void KestrelExtensionWidget::_on_volume_order_changed(int old_index, int new_index) {
  qCInfo(logger).noquote() << QStringLiteral("Volume order changed: %1 -> %2").arg(old_index).arg(new_index);
  std::vector<int> indices;
  // Non-card widgets are skipped. old_index and new_index are only logged; the order is read back
  // from the column.
  for (int position = 0; position < volume_list_container->get_widget_count(); ++position) {
    if (auto* card = qobject_cast<ScanCard*>(volume_list_container->get_widget_at_index(position)))
      indices.push_back(card->volume_index);
  }
  qCInfo(logger).noquote() << QStringLiteral("New rendering order (volume indices): ") + index_list_text(indices);
  _sync_volume_render_order(indices);
}

}  // namespace kestrel
