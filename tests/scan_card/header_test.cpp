// The card's construction, header, folding, search and re-indexing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QMetaMethod>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <memory>

#include "card_spy.h"
#include "support/waiting.h"
#include "ui/scan_card/scan_card.h"

namespace kestrel::test {
namespace {

// Only the methods the card's own class adds (from methodOffset on) are walked, and their signals
// are kept in declaration order. A renamed, dropped or reordered signal fails the test, but
// parameter types are not checked.
TEST(ScanCardConstruction, DeclaresItsTwentyEightSignalsInOrder) {
  ScanCard card(0, "vol");
  QStringList names;
  const QMetaObject* meta = card.metaObject();
  for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
    if (meta->method(i).methodType() == QMetaMethod::Signal) names << QString::fromLatin1(meta->method(i).name());
  }
  const QStringList expected{"visibility_changed",
                             "remove_requested",
                             "save_to_workspace_requested",
                             "threshold_changed",
                             "opacity_changed",
                             "colormap_changed",
                             "light_mode_changed",
                             "render_mode_changed",
                             "blend_mode_changed",
                             "step_changed",
                             "display_range_changed",
                             "auto_adjust_requested",
                             "display_range_reset_requested",
                             "ambient_changed",
                             "diffuse_changed",
                             "specular_changed",
                             "specular_power_changed",
                             "backface_culling_changed",
                             "edge_visibility_changed",
                             "scalar_visibility_changed",
                             "clipping_plane_changed",
                             "axis_clipping_changed",
                             "clipping_plane_visibility_changed",
                             "clip_reset_requested",
                             "axis_clip_reset_requested",
                             "free_box_clipping_changed",
                             "free_box_clip_reset_requested",
                             "axis_transform_requested"};
  EXPECT_EQ(names, expected);
}

// After 350 ms, past the 300 ms debounce and the 250 and 80 ms throttles, neither building the
// card nor its first show has emitted anything.
TEST(ScanCardConstruction, BuildsSilentlyAndShowAlsoSendsNothing) {
  EmissionProbe probe;
  auto card = std::make_unique<ScanCard>(4, "brain_t1");
  card->resize(460, 300);
  card->show();
  run_timers_for(350);  // longer than every throttle and debounce
  EXPECT_EQ(probe.emitted(), QStringList{});
}

TEST(ScanCardConstruction, HeaderAndStateStartAsBuilt) {
  ScanCard card(4, "brain_t1");
  EXPECT_EQ(card.volume_index, 4);
  EXPECT_EQ(card.volume_name, "brain_t1");
  EXPECT_STREQ(card.logger.categoryName(), "orrery_ext_kestrel.ui.scan_card");
  EXPECT_EQ(card.display_name_label->text(), "brain_t1");
  EXPECT_EQ(card.display_name_label->styleSheet(), "font-weight: bold; font-size: 13px;");
  EXPECT_TRUE(card.display_name_label->toolTip().isEmpty());

  // Each header button has its glyph, its tooltip and a fixed 22 by 22 size.
  const struct {
    QPushButton* button;
    const char* text;
    const char* tool_tip;
  } buttons[] = {
      {card._fold_button, "\u25BC", "Collapse/expand parameters"},
      {card.visibility_button, "\u25C9", "Toggle volume visibility"},
      {card.save_to_ws_button, "\U0001F4E5", "Save current raw volume data to workspace variable tree"},
      {card.remove_button, "\u274C", "Remove volume"},
  };
  for (const auto& b : buttons) {
    EXPECT_EQ(b.button->text(), QString::fromUtf8(b.text));
    EXPECT_EQ(b.button->toolTip(), QString::fromUtf8(b.tool_tip));
    EXPECT_EQ(b.button->minimumSize(), QSize(22, 22));
    EXPECT_EQ(b.button->maximumSize(), QSize(22, 22));
  }
  // The visibility button is checkable and starts checked, matching a shown volume.
  EXPECT_TRUE(card.visibility_button->isCheckable());
  EXPECT_TRUE(card.visibility_button->isChecked());

  // The group box is a direct child of the card and carries the reordering tooltip.
  auto* group = card.findChild<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->toolTip(), "Drag to reorder volumes (affects rendering order)");
  // The drag handle has no field, so it is found among the labels by its text.
  const auto labels = card.findChildren<QLabel*>();
  const auto handle = std::find_if(labels.begin(), labels.end(),
                                   [](QLabel* l) { return l->text() == QString::fromUtf8("\u22EE\u22EE"); });
  ASSERT_NE(handle, labels.end());
  EXPECT_EQ((*handle)->toolTip(), "Drag to reorder");
  EXPECT_EQ((*handle)->styleSheet(), "font-size: 14px; color: #c8c8c8;");
  EXPECT_EQ((*handle)->size(), QSize(22, 22));

  // Threshold uses 250 ms, opacity 80 ms and display range 300 ms. All three timers are
  // single-shot and idle at start.
  EXPECT_EQ(card._threshold_timer->interval(), 250);
  EXPECT_EQ(card._opacity_timer->interval(), 80);
  EXPECT_EQ(card._display_range_timer->interval(), 300);
  for (QTimer* timer : {card._threshold_timer, card._opacity_timer, card._display_range_timer}) {
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_FALSE(timer->isActive());
  }
  // With no label colours set, the scalar range starts at 0..255, the same as the threshold
  // limits.
  EXPECT_FALSE(card._label_colors.has_value());
  EXPECT_EQ(card._scalar_range, ScanCard::Range(0.0, 255.0));
}

// Names of up to 40 code points are shown whole. Longer ones keep the first 10 and last 12 code
// points around "...". For emoji, left(20) and right(24) UTF-16 units are 10 and 12 emoji, so the
// cut counts code points.
TEST(ScanCardConstruction, DisplayNameShortensLongNamesByCodePoints) {
  const QString forty(40, QLatin1Char('a'));
  const QString forty_one = QStringLiteral("0123456789") + QString(19, QLatin1Char('m')) + "abcdefghijkl";
  ASSERT_EQ(forty_one.size(), 41);
  // 41 code points, each an emoji of two UTF-16 units: the cut must not split a pair.
  QString emoji;
  for (int i = 0; i < 41; ++i) emoji += QString::fromUtf8("\U0001F600");
  const struct {
    QString name;
    QString shown;
  } cases[] = {
      {forty, forty},
      {forty_one, "0123456789...abcdefghijkl"},
      {emoji, emoji.left(20) + "..." + emoji.right(24)},
      {"", ""},
  };
  for (const auto& c : cases) {
    ScanCard card(0, c.name);
    EXPECT_EQ(card.display_name_label->text(), c.shown) << c.name.toStdString();
    EXPECT_EQ(card.volume_name, c.name);
  }
  // 10 + 3 + 12 = 25 characters.
  EXPECT_EQ(scan_card_display_name(forty_one).size(), 25);
}

// The button toggles folding and its glyph, and set_folded with the current state changes neither.
TEST(ScanCardHeader, FoldsByButtonAndOnRequest) {
  ScanCard card(0, "vol");
  card.show();
  EXPECT_FALSE(card.is_folded());
  card._fold_button->click();
  EXPECT_TRUE(card.is_folded());
  EXPECT_EQ(card._fold_button->text(), QString::fromUtf8("\u25B6"));
  card.set_folded(true);  // already folded: nothing changes
  EXPECT_TRUE(card.is_folded());
  EXPECT_EQ(card._fold_button->text(), QString::fromUtf8("\u25B6"));
  card._fold_button->click();
  EXPECT_FALSE(card.is_folded());
  EXPECT_EQ(card._fold_button->text(), QString::fromUtf8("\u25BC"));
  card.set_folded(false);
  EXPECT_FALSE(card.is_folded());
  EXPECT_TRUE(card.display_name_label->isVisible());  // the header stays when folded
}

// The filter hides the whole card. Fold and visibility states survive hiding, and a hidden card
// reports itself folded until it is shown again.
TEST(ScanCardHeader, SearchFilterHidesTheWholeCardAndKeepsItsStates) {
  ScanCard card(0, "vol");
  card.show();
  card.set_folded(true);
  card.visibility_button->click();
  card.set_search_filtered(false);
  EXPECT_FALSE(card.isVisible());
  EXPECT_TRUE(card.is_folded());
  card.set_search_filtered(true);
  EXPECT_TRUE(card.isVisible());
  EXPECT_TRUE(card.is_folded());
  EXPECT_FALSE(card.visibility_button->isChecked());
  EXPECT_EQ(card.visibility_button->text(), QString::fromUtf8("\u25CB"));

  // An unfolded card reads as folded while it is hidden.
  card.set_folded(false);
  card.set_search_filtered(false);
  EXPECT_TRUE(card.is_folded());
  card.set_search_filtered(true);
  EXPECT_FALSE(card.is_folded());
}

// Rules traced from the rows: an empty or blank query matches anything. A trimmed query matches
// case-insensitively within the full name, or within the shown label for "...". Digits also match
// the whole index, so "1" misses index 12 and "02" misses index 2.
TEST(ScanCardHeader, MatchesSearchByNameShownLabelOrWholeIndex) {
  const QString long_name = QStringLiteral("a_very_long_volume_name_that_keeps_going_on_and_on");
  const struct {
    int index;
    QString name;
    QString query;
    bool matches;
  } cases[] = {
      {5, "Brain_T1", "", true},         {5, "Brain_T1", "   \t", true},
      {5, "Brain_T1", "  BRAIN ", true}, {5, "Brain_T1", "t1", true},
      {5, "Brain_T1", "liver", false},   {2, "ct", "2", true},
      {7, "scan2", "2", true},           {7, "scan", "2", false},
      {2, "scan", "02", false},          {12, "scan", "1", false},
      {12, "scan", "12", true},          {0, long_name, "...", true},
      {0, "short...", "...", true},      {0, "short", "...", false},
      {0, long_name, "keeps", true},  // only in the full name, not in the shown label
  };
  for (const auto& c : cases) {
    ScanCard card(c.index, c.name);
    EXPECT_EQ(card.matches_search(c.query), c.matches)
        << c.index << " '" << c.name.toStdString() << "' '" << c.query.toStdString() << "'";
  }
}

// Every signal carries the index the card holds at click time, so re-indexing changes only later
// reports.
TEST(ScanCardHeader, ButtonsSendTheCurrentIndex) {
  ScanCard card(3, "vol");
  card.show();
  CardSpy spy(&card);
  card.visibility_button->click();
  EXPECT_EQ(card.visibility_button->text(), QString::fromUtf8("\u25CB"));
  card.visibility_button->click();
  EXPECT_EQ(card.visibility_button->text(), QString::fromUtf8("\u25C9"));
  card.save_to_ws_button->click();
  card.remove_button->click();
  card.update_volume_index(1);
  card.remove_button->click();
  card.visibility_button->click();
  EXPECT_EQ(spy.entries(), (QStringList{"visibility_changed(3, false)", "visibility_changed(3, true)",
                                        "save_to_workspace_requested(3)", "remove_requested(3)", "remove_requested(1)",
                                        "visibility_changed(1, false)"}));
  // The card neither hides nor removes itself.
  EXPECT_FALSE(card.isHidden());
}

TEST(ScanCardHeader, WheelChangesNoSpinBoxOrComboBox) {
  ScanCard card(0, "vol");
  card.resize(460, 300);
  card.show();
  card._lighting_detail_btn->click();
  CardSpy spy(&card);
  // Twelve widgets carry the filter; the threshold slider does not.
  const QList<QWidget*> filtered{card.threshold_spinbox,   card.opacity_spinbox,  card.display_min_spinbox,
                                 card.display_max_spinbox, card.light_combo,      card.render_mode_combo,
                                 card.step_combo,          card.blend_mode_combo, card.ambient_spinbox,
                                 card.diffuse_spinbox,     card.specular_spinbox, card.specpower_spinbox};
  // Reads a spin box's value or a combo box's index; any widget that is not a spin box is treated
  // as a combo box.
  const auto value_of = [](QWidget* w) -> QVariant {
    if (auto* s = qobject_cast<QSpinBox*>(w)) return s->value();
    if (auto* d = qobject_cast<QDoubleSpinBox*>(w)) return d->value();
    return qobject_cast<QComboBox*>(w)->currentIndex();
  };
  for (QWidget* widget : filtered) {
    const QVariant before = value_of(widget);
    // Down, up, up would net one step up if the wheel got through. Comparing with the value read
    // before checks that none of the three moved it.
    send_wheel(widget, -120);
    send_wheel(widget, 120);
    send_wheel(widget, 120);
    EXPECT_EQ(value_of(widget), before) << widget->metaObject()->className();
  }
  // No report after 350 ms shows the wheel started no throttle or debounce either.
  run_timers_for(350);
  EXPECT_EQ(spy.entries(), QStringList{});

  // The slider has no filter, so the wheel moves it and the threshold spin box follows it in step.
  const int before = card.threshold_slider->value();
  send_wheel(card.threshold_slider, 120);
  EXPECT_NE(card.threshold_slider->value(), before);
  EXPECT_EQ(card.threshold_spinbox->value(), card.threshold_slider->value());
}

}  // namespace
}  // namespace kestrel::test
