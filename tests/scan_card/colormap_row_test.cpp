// The colour-map row: the bar's map menu, the colour button, the label menu and its dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>

#include "card_spy.h"
#include "kestrel_support/dialogs.h"
#include "orrery/core/logging.h"
#include "orrery/graphics/color_button.h"
#include "orrery/graphics/colorbar_item.h"
#include "orrery/graphics/colormap_catalogue.h"
#include "orrery/graphics/colormap_menu.h"
#include "orrery/graphics/graphics_layout_widget.h"
#include "support/fixtures.h"
#include "ui/scan_card/label_colormap_dialog.h"
#include "ui/scan_card/label_colormaps.h"
#include "ui/scan_card/panel_style.h"
#include "ui/scan_card/scan_card.h"

namespace kestrel::test {
namespace {

// Exercises the card's colour-map row through its public widgets and a CardSpy log of
// colormap_changed(index, choice). Small helpers read the ColormapChoice from a recorded call's
// second argument, take the first n default palette colours, and find a label-menu action by its
// text. InspectingDialogs replaces the dialog seam so that a modal dialog's exec runs a test
// callback instead. ScopedInspectingDialogs installs it for one test and puts back the seam it
// replaced. The tests cover the bar's map menu, the colour button, the label entries, the custom
// dialog, restyling each time a menu or dialog opens, and the label colour helpers.
ColormapChoice choice_of(const QList<QVariant>& call) { return call.value(1).value<ColormapChoice>(); }

// Copies the first n entries of DEFAULT_LABEL_PALETTE; n must not exceed the palette's size.
std::vector<LabelColor> palette_head(std::size_t n) {
  return {DEFAULT_LABEL_PALETTE.begin(), DEFAULT_LABEL_PALETTE.begin() + static_cast<std::ptrdiff_t>(n)};
}

// The label menu is the one attached to the card's label tool button, which is also its parent.
QMenu* label_menu(ScanCard& card) { return card.label_colormap_button->menu(); }

// Returns the first action whose text matches exactly, or nullptr; callers dereference the result,
// so the text must be in the menu.
QAction* label_action(ScanCard& card, const QString& text) {
  for (QAction* action : label_menu(card)->actions()) {
    if (action->text() == text) return action;
  }
  return nullptr;
}

// Runs a callback on each modal dialog instead of showing it.
class InspectingDialogs : public DialogSeam {
 public:
  // While left empty, every dialog counts as rejected, so an unexpected dialog cannot block a
  // test.
  std::function<int(QDialog&)> on_exec;
  int exec_dialog(QDialog& dialog) override { return on_exec ? on_exec(dialog) : int(QDialog::Rejected); }
};

class ScopedInspectingDialogs {
 public:
  // The raw pointer is taken before ownership moves into set_dialogs, which hands back the seam it
  // replaces so the destructor can restore it.
  ScopedInspectingDialogs() {
    auto seam = std::make_unique<InspectingDialogs>();
    dialogs_ = seam.get();
    previous_ = set_dialogs(std::move(seam));
  }
  // Restores the seam that was active before construction, so later tests see the usual dialog
  // handling.
  ~ScopedInspectingDialogs() { set_dialogs(std::move(previous_)); }
  // Lets a test write seam->on_exec = ... directly.
  InspectingDialogs* operator->() { return dialogs_; }

 private:
  InspectingDialogs* dialogs_;
  std::unique_ptr<DialogSeam> previous_;
};

TEST(ColormapRowTest, RowStartsAsBuilt) {
  ScanCard card(0, "vol");
  // A new card starts with the continuous map CET-L1 over 0..255, shown as a static horizontal bar
  // with no axis.
  EXPECT_EQ(card.colormap_bar->colormap().name(), "CET-L1");
  EXPECT_FALSE(card.colormap_bar->is_axis_visible());
  EXPECT_FALSE(card.colormap_bar->is_interactive());
  EXPECT_EQ(card.colormap_bar->orientation(), Qt::Horizontal);
  EXPECT_EQ(card.colormap_bar->values(), std::make_pair(0.0, 255.0));
  EXPECT_EQ(card.colormap_bar->limits(), std::make_pair(0.0, 255.0));
  EXPECT_EQ(card.colormap_bar->sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
  EXPECT_EQ(card.colormap_bar->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
  EXPECT_EQ(card.colormap_bar->sizePolicy().horizontalStretch(), 1);
  EXPECT_TRUE(card.colormap_bar->sizePolicy().retainSizeWhenHidden());
  EXPECT_EQ(card.colormap_bar_widget->maximumHeight(), 22);
  EXPECT_EQ(card.color_button->size(), QSize(22, 22));
  EXPECT_TRUE(card.color_button->toolTip().isEmpty());

  QToolButton* label_button = card.label_colormap_button;
  EXPECT_EQ(label_button->text(), QString::fromUtf8("\U0001F3A8"));
  EXPECT_EQ(label_button->minimumSize(), QSize(48, 22));
  EXPECT_EQ(label_button->maximumSize(), QSize(48, 22));
  EXPECT_EQ(label_button->popupMode(), QToolButton::InstantPopup);
  EXPECT_EQ(label_button->toolTip(),
            "Apply a discrete label colormap (0=black, 1=red, 2=blue, ...) or edit a custom one");
  QStringList entries;
  for (QAction* action : label_menu(card)->actions()) entries << (action->isSeparator() ? "-" : action->text());
  // Four fixed label counts, a separator recorded as "-", then the custom entry.
  EXPECT_EQ(entries,
            (QStringList{"2 labels", "4 labels", "8 labels", "16 labels", "-", QString::fromUtf8("Custom\u2026")}));
  EXPECT_EQ(label_menu(card)->parent(), label_button);
}

TEST(ColormapRowTest, MapPickedInTheBarMenuIsShownAndSent) {
  ScanCard card(3, "vol");
  // Label colours are set beforehand so the test can see that picking a continuous map clears
  // them.
  card._label_colors = palette_head(4);
  CardSpy spy(&card);
  ASSERT_TRUE(card.colormap_bar->colormap_menu()->pick("viridis"));
  EXPECT_EQ(card.colormap_bar->colormap().name(), "viridis");
  // The first argument of each call is the card's index (3 here), and the second is the choice.
  const auto calls = spy.calls("colormap_changed");
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0][0].toInt(), 3);
  const ColormapChoice choice = choice_of(calls[0]);
  EXPECT_EQ(choice.mode, "continuous");
  const orrery::ColorMap viridis = orrery::get_colormap("viridis");
  const auto& stops = viridis.stop_colors();
  ASSERT_EQ(choice.colors.size(), stops.size());
  // A continuous choice carries the map's stop colours as RGB triples; the fourth component of
  // each stop is not sent.
  for (std::size_t i = 0; i < stops.size(); ++i) {
    EXPECT_EQ(choice.colors[i], (LabelColor{stops[i][0], stops[i][1], stops[i][2]}));
  }
  EXPECT_FALSE(card._label_colors.has_value());

  // The menu's entries reach the same path.
  QAction* gray = card.colormap_bar->colormap_menu()->findChild<QAction*>("gray");
  ASSERT_NE(gray, nullptr);
  gray->trigger();
  EXPECT_EQ(card.colormap_bar->colormap().name(), "gray");
  EXPECT_EQ(choice_of(spy.calls("colormap_changed").back()).colors, (std::vector<LabelColor>{{0, 0, 0}, {1, 1, 1}}));
}

TEST(ColormapRowTest, ColourButtonSendsBlackAndItsColourAndKeepsTheBar) {
  ScanCard card(1, "vol");
  // A four-label map is applied first so the test can check that the colour button leaves the bar
  // showing the map named labels.
  card._apply_default_label_colormap(4);
  CardSpy spy(&card);
  QColorDialog* dialog = card.color_button->color_dialog();
  // Accepting with red makes a continuous choice from black to that colour, in the 0..1 range:
  // 255,0,0 becomes stops {0,0,0} and {1,0,0}.
  dialog->setCurrentColor(QColor(255, 0, 0));
  dialog->accept();
  ASSERT_EQ(spy.calls("colormap_changed").size(), 1);
  const ColormapChoice choice = choice_of(spy.calls("colormap_changed")[0]);
  EXPECT_EQ(choice.mode, "continuous");
  EXPECT_EQ(choice.colors, (std::vector<LabelColor>{{0, 0, 0}, {1, 0, 0}}));
  EXPECT_EQ(card.colormap_bar->colormap().name(), "labels");  // the bar keeps its map
  EXPECT_FALSE(card._label_colors.has_value());
}

TEST(ColormapRowTest, OtherValuesAreIgnored) {
  ScanCard card(1, "vol");
  card._apply_default_label_colormap(2);
  CardSpy spy(&card);
  // Empty, integer, object, null-object and plain-string values carry no choice, so none of them
  // emits or clears the label colours.
  for (const QVariant& value : {QVariant(), QVariant(42), QVariant::fromValue<QObject*>(&card),
                                QVariant::fromValue<QObject*>(nullptr), QVariant(QStringLiteral("viridis"))}) {
    card._on_colormap_changed(value);
  }
  EXPECT_EQ(spy.entries(), QStringList{});
  EXPECT_TRUE(card._label_colors.has_value());
}

TEST(ColormapRowTest, LabelEntriesSendDefaultColoursAndShowBands) {
  ScanCard card(2, "vol");
  CardSpy spy(&card);
  // Each count entry sends the first n default colours in label mode and keeps them as the card's
  // label colours.
  label_action(card, "4 labels")->trigger();
  ASSERT_EQ(spy.calls("colormap_changed").size(), 1);
  ColormapChoice choice = choice_of(spy.calls("colormap_changed")[0]);
  EXPECT_EQ(choice.mode, "label");
  EXPECT_EQ(choice.colors, palette_head(4));
  EXPECT_EQ(card._label_colors, palette_head(4));
  // Four equal, sharp bands on the bar, black first.
  const orrery::ColorMap& bar = card.colormap_bar->colormap();
  // With four labels each band covers a quarter of 0..1, so 0.10, 0.30, 0.60 and 0.90 fall in
  // bands 0 to 3.
  EXPECT_EQ(bar.map(0.10), QColor(0, 0, 0));
  EXPECT_EQ(bar.map(0.30), QColor(255, 0, 0));
  EXPECT_EQ(bar.map(0.60), QColor(0, 0, 255));
  EXPECT_EQ(bar.map(0.90), QColor(255, 255, 0));

  label_action(card, "16 labels")->trigger();
  label_action(card, "2 labels")->trigger();
  const auto calls = spy.calls("colormap_changed");
  ASSERT_EQ(calls.size(), 3);
  EXPECT_EQ(choice_of(calls[1]).colors.size(), 16u);
  EXPECT_EQ(choice_of(calls[2]).colors, palette_head(2));
  // The index is read when an entry fires, so after the change to 9 the next emission carries 9.
  card.update_volume_index(9);
  label_action(card, "8 labels")->trigger();
  EXPECT_EQ(spy.calls("colormap_changed").back()[0].toInt(), 9);
}

TEST(ColormapRowTest, CustomDialogStartsFromTheLastLabelColours) {
  // The seam is built before the card, so it is destroyed after it, since locals are destroyed in
  // reverse order.
  ScopedInspectingDialogs seam;
  ScanCard card(0, "vol");
  CardSpy spy(&card);
  std::vector<std::vector<LabelColor>> seen;
  QStringList titles;
  seam->on_exec = [&](QDialog& dialog) {
    titles << dialog.windowTitle();
    EXPECT_FALSE(dialog.styleSheet().isEmpty());
    EXPECT_EQ(dialog.parent(), &card);
    // The cast relies on the label editor being the only dialog opened here; its starting colours
    // are recorded for each opening.
    seen.push_back(static_cast<LabelColormapDialog&>(dialog).label_colors());
    return int(QDialog::Rejected);
  };
  QAction* custom = label_action(card, QString::fromUtf8("Custom\u2026"));
  custom->trigger();  // nothing chosen yet: the defaults for 8
  label_action(card, "4 labels")->trigger();
  // Clearing the log here makes the next check cover only the cancelled dialog.
  spy.clear();
  custom->trigger();                        // right after the 4-label entry: those four
  EXPECT_EQ(spy.entries(), QStringList{});  // cancelled: nothing sent, nothing kept changes
  EXPECT_EQ(card._label_colors, palette_head(4));
  card.color_button->color_dialog()->accept();  // a continuous choice
  custom->trigger();                            // back to the defaults for 8
  ASSERT_EQ(seen.size(), 3u);
  // With no label colours kept, as at the start or after a continuous choice, the editor opens
  // with the defaults for 8 labels.
  EXPECT_EQ(seen[0], default_label_colors(8));
  EXPECT_EQ(seen[1], palette_head(4));
  EXPECT_EQ(seen[2], default_label_colors(8));
  EXPECT_EQ(titles, (QStringList{"Edit Label Colormap", "Edit Label Colormap", "Edit Label Colormap"}));
}

TEST(ColormapRowTest, ConfirmedCustomDialogSendsItsColours) {
  ScopedInspectingDialogs seam;
  ScanCard card(4, "vol");
  CardSpy spy(&card);
  seam->on_exec = [&](QDialog& dialog) {
    auto& editor = static_cast<LabelColormapDialog&>(dialog);
    // Lowering the count to 3 before accepting makes the editor report the first three defaults,
    // which the card sends with its index, 4.
    editor.count_spinbox->setValue(3);
    return int(QDialog::Accepted);
  };
  label_action(card, QString::fromUtf8("Custom\u2026"))->trigger();
  ASSERT_EQ(spy.calls("colormap_changed").size(), 1);
  EXPECT_EQ(spy.calls("colormap_changed")[0][0].toInt(), 4);
  const ColormapChoice choice = choice_of(spy.calls("colormap_changed")[0]);
  EXPECT_EQ(choice.mode, "label");
  EXPECT_EQ(choice.colors, palette_head(3));
}

TEST(ColormapRowTest, MenusAndColourDialogAreStyledEachTimeTheyOpen) {
  ScanCard card(0, "vol");
  // The menus and the colour dialog are checked against two palettes in turn, so a style built
  // only once would fail the second pass.
  QMenu* menus[] = {label_menu(card), card.colormap_bar->colormap_menu()};
  QWidget* dialog = card.color_button->color_dialog();
  const QPalette original = QApplication::palette();
  QPalette first = original;
  first.setColor(QPalette::Window, QColor("#123456"));
  QApplication::setPalette(first);
  // Emitting aboutToShow triggers the restyling without opening the menus.
  for (QMenu* menu : menus) emit menu->aboutToShow();
  dialog->show();
  for (QMenu* menu : menus) EXPECT_TRUE(menu->styleSheet().contains("#123456"));
  EXPECT_TRUE(dialog->styleSheet().contains("#123456"));
  dialog->hide();

  QPalette second = original;
  second.setColor(QPalette::Window, QColor("#654321"));
  QApplication::setPalette(second);
  for (QMenu* menu : menus) emit menu->aboutToShow();
  dialog->show();
  for (QMenu* menu : menus) {
    EXPECT_TRUE(menu->styleSheet().contains("#654321"));
    // The old colour must be gone, so each opening replaces the style rather than adding to it.
    EXPECT_FALSE(menu->styleSheet().contains("#123456"));
  }
  EXPECT_TRUE(dialog->styleSheet().contains("#654321"));
  dialog->hide();
  // The application palette is global, so it is restored for the tests that follow.
  QApplication::setPalette(original);
}

TEST(LabelColoursTest, DefaultsFollowThePaletteThenGoldenRatioHues) {
  // A count of zero or below still yields one colour, the first palette entry; counts up to 21
  // come straight from the palette.
  EXPECT_EQ(default_label_colors(0).size(), 1u);
  EXPECT_EQ(default_label_colors(-3), palette_head(1));
  EXPECT_EQ(default_label_colors(21), palette_head(21));
  const auto many = default_label_colors(23);
  ASSERT_EQ(many.size(), 23u);
  for (const int i : {21, 22}) {
    // Past the palette, colour i takes the hue frac(i * 0.61803398875) at saturation 0.85 and
    // value 0.95; for i = 21, 12.9787... gives a hue of about 0.979.
    const QColor expected = QColor::fromHsvF(float(std::fmod(i * 0.61803398875, 1.0)), 0.85f, 0.95f);
    EXPECT_NEAR(many[i][0], expected.redF(), 1e-6);
    EXPECT_NEAR(many[i][1], expected.greenF(), 1e-6);
    EXPECT_NEAR(many[i][2], expected.blueF(), 1e-6);
  }
}

TEST(LabelColoursTest, DiscreteMapHasTwoSharpStopsPerLabel) {
  // Three labels give six stops: each colour sits at the start of its third and again 0.000001
  // before the next boundary, so the colour changes sharply between labels.
  const auto map = build_discrete_colorbar_colormap({{0, 0, 0}, {2.0, -1.0, std::nan("")}, {0, 0, 1}});
  ASSERT_EQ(map.positions().size(), 6u);
  EXPECT_DOUBLE_EQ(map.positions()[0], 0.0);
  EXPECT_NEAR(map.positions()[1], 1.0 / 3.0 - 0.000001, 1e-12);
  EXPECT_DOUBLE_EQ(map.positions()[2], 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(map.positions()[5], 1.0);
  // 0.5 lies in the middle third, so it maps the middle entry, (2.0, -1.0, NaN), which shows as
  // 255, 0, 0.
  EXPECT_EQ(map.map(0.5), QColor(255, 0, 0));  // clipped; NaN reads as 0
  // Every stop is fully opaque.
  for (const auto& stop : map.stop_colors()) EXPECT_DOUBLE_EQ(stop[3], 1.0);
  // An empty list gives a plain black map with stops only at 0 and 1.
  const auto black = build_discrete_colorbar_colormap({});
  EXPECT_EQ(black.positions(), (std::vector<double>{0.0, 1.0}));
  EXPECT_EQ(black.map(0.7), QColor(0, 0, 0));
}

TEST(LabelColoursTest, DialogEditsCountResetAndSwatches) {
  // The scripted seam answers colour picks from its queue in order: first green, later nullopt for
  // a cancelled pick.
  ScopedScriptedDialogs scripted;
  LabelColormapDialog dialog(palette_head(3));
  EXPECT_EQ(dialog.windowTitle(), "Edit Label Colormap");
  EXPECT_GE(dialog.minimumWidth(), 320);
  EXPECT_EQ(dialog.count_spinbox->minimum(), 2);
  EXPECT_EQ(dialog.count_spinbox->maximum(), LabelColormapDialog::MAX_LABELS);
  EXPECT_EQ(dialog.count_spinbox->value(), 3);
  scripted->colors.push_back(QColor(0, 255, 0));
  auto* swatch = dialog.findChild<QPushButton*>("label_swatch_1");
  ASSERT_NE(swatch, nullptr);
  swatch->click();
  // Pending events are processed so the swatch's pick is applied before it is read.
  QTest::qWait(0);
  EXPECT_EQ(dialog.label_colors()[1], (LabelColor{0, 1, 0}));
  // Raising the count from 3 to 5 keeps the existing entries and fills the new ones from the
  // default palette.
  dialog.count_spinbox->setValue(5);
  EXPECT_EQ(dialog.label_colors().size(), 5u);
  EXPECT_EQ(dialog.label_colors()[1], (LabelColor{0, 1, 0}));  // edited colours stay
  EXPECT_EQ(dialog.label_colors()[4], DEFAULT_LABEL_PALETTE[4]);
  // Reset returns all five entries to the palette, which drops the green edit.
  dialog.reset_button->click();
  EXPECT_EQ(dialog.label_colors(), palette_head(5));
  scripted->colors.push_back(std::nullopt);  // a cancelled pick changes nothing
  dialog.findChild<QPushButton*>("label_swatch_0")->click();
  EXPECT_EQ(dialog.label_colors(), palette_head(5));
}

}  // namespace
}  // namespace kestrel::test
