// The list header's summary line, the search filter, folding, and showing or hiding every volume.
#include <QPushButton>

#include "ui/hub_window/kestrel_extension_widget.h"
#include "ui/roster_bar/roster_bar.h"
#include "ui/scan_card/scan_card.h"

namespace kestrel {

void KestrelExtensionWidget::_update_volume_list_summary() {
  const int total = static_cast<int>(scan_cards.size());
  int visible = 0;
  int shown = 0;
  for (const auto& [index, card] : scan_cards) {
    if (card->visibility_button->isChecked()) ++visible;
    if (card->isVisible()) ++shown;
  }
  std::optional<SummaryCount> filtered;
  if (!_volume_search_query.isEmpty()) filtered = shown;
  roster_bar->update_summary(total, visible, filtered);
}

void KestrelExtensionWidget::_apply_volume_search_filter() {
  const QString query = _volume_search_query;
  for (const auto& [index, card] : scan_cards) card->set_search_filtered(card->matches_search(query));
}

void KestrelExtensionWidget::_on_volume_list_search(const QString& query) {
  _volume_search_query = query.trimmed();
  _apply_volume_search_filter();
  _update_volume_list_summary();
}

void KestrelExtensionWidget::_on_volume_list_expand_all() {
  for (const auto& [index, card] : scan_cards) card->set_folded(false);
}

void KestrelExtensionWidget::_on_volume_list_collapse_all() {
  for (const auto& [index, card] : scan_cards) card->set_folded(true);
}

namespace {

// Clicks (as a user would) the visibility button of every card not yet in the wanted state, so
// each card's own chain shows or hides its volume. A click may reach back into the window, so
// the cards are collected first.
void click_visibility_buttons(const std::map<int, ScanCard*>& cards, bool wanted) {
  std::vector<QPointer<ScanCard>> snapshot;
  for (const auto& [index, card] : cards) snapshot.emplace_back(card);
  for (const QPointer<ScanCard>& card : snapshot) {
    if (card && card->visibility_button->isChecked() != wanted) card->visibility_button->click();
  }
}

}  // namespace

void KestrelExtensionWidget::_on_volume_list_show_all() { click_visibility_buttons(scan_cards, true); }

void KestrelExtensionWidget::_on_volume_list_hide_all() { click_visibility_buttons(scan_cards, false); }

}  // namespace kestrel
