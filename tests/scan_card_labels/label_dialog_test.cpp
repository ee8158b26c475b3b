// The label colour-map dialog: its rows, the count box, reset and picking a colour.
#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "support/fixtures.h"
#include "ui/scan_card/label_colormap_dialog.h"
#include "ui/scan_card/label_colormaps.h"

namespace kestrel {
namespace {

using test::ScopedScriptedDialogs;

// Copies entries [from, to) of the default palette, so palette(0, 8) is the first eight defaults.
std::vector<LabelColor> palette(std::size_t from, std::size_t to) {
  return {DEFAULT_LABEL_PALETTE.begin() + std::ptrdiff_t(from), DEFAULT_LABEL_PALETTE.begin() + std::ptrdiff_t(to)};
}

// Checks that each colour has one row: a "Label i:" text in column 0 and, in column 1, its swatch
// button, blank, 48 by 22 and styled with the colour's hex name.
void expect_rows_match(const LabelColormapDialog& dialog) {
  ASSERT_EQ(dialog._color_buttons.size(), dialog._colors.size());
  // Only "at least", because a QGridLayout's row count does not shrink when rows are taken out
  // after the count is lowered.
  EXPECT_EQ(dialog._grid->rowCount() >= int(dialog._colors.size()), true);
  for (std::size_t i = 0; i < dialog._colors.size(); ++i) {
    auto* label = qobject_cast<QLabel*>(dialog._grid->itemAtPosition(int(i), 0)->widget());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Label %1:").arg(i));
    QPushButton* swatch = dialog._color_buttons[i];
    EXPECT_EQ(dialog._grid->itemAtPosition(int(i), 1)->widget(), swatch);
    EXPECT_TRUE(swatch->text().isEmpty());
    EXPECT_EQ(swatch->size(), QSize(48, 22));
    // Converts the stored 0..1 channels the same way the swatch does, to get the hex name its
    // style sheet must hold.
    const QColor c =
        QColor::fromRgbF(float(dialog._colors[i][0]), float(dialog._colors[i][1]), float(dialog._colors[i][2]));
    EXPECT_EQ(swatch->styleSheet(), QStringLiteral("background-color: %1; border: 1px solid #888;").arg(c.name()));
  }
}

TEST(LabelDialog, StartsFromTheGivenColoursOrEightDefaults) {
  LabelColormapDialog fresh;
  EXPECT_EQ(fresh.windowTitle(), "Edit Label Colormap");
  EXPECT_EQ(fresh.minimumWidth(), 320);
  EXPECT_EQ(fresh.count_spinbox->minimum(), 2);
  EXPECT_EQ(fresh.count_spinbox->maximum(), 255);
  EXPECT_EQ(fresh.count_spinbox->value(), 8);
  EXPECT_EQ(fresh.label_colors(), palette(0, 8));
  expect_rows_match(fresh);

  // A single colour: the box shows its minimum of 2, but the list and the rows stay at one entry.
  LabelColormapDialog one({{0.2, 0.4, 0.6}});
  EXPECT_EQ(one.count_spinbox->value(), 2);  // its minimum
  EXPECT_EQ(one.label_colors().size(), 1u);  // until the count changes
  expect_rows_match(one);

  // With 300 colours the box caps at 255, yet all 300 still get a row.
  LabelColormapDialog many(std::vector<LabelColor>(300, LabelColor{0.5, 0.5, 0.5}));
  EXPECT_EQ(many.count_spinbox->value(), 255);
  EXPECT_EQ(many._color_buttons.size(), 300u);
}

TEST(LabelDialog, CountChangesKeepLowerLabelsAndGiveNewOnesTheirDefaults) {
  LabelColormapDialog dialog;
  // A custom colour at label 3 checks that lowering the count to 5 keeps the labels below it.
  dialog._colors[3] = {0.1, 0.2, 0.3};
  dialog.count_spinbox->setValue(5);
  EXPECT_EQ(dialog.label_colors().size(), 5u);
  EXPECT_EQ(dialog.label_colors()[3], (LabelColor{0.1, 0.2, 0.3}));
  // Going back up to 8 gives labels 5 to 7 their defaults again, not any earlier colours.
  dialog.count_spinbox->setValue(8);
  EXPECT_EQ(palette(5, 8), std::vector<LabelColor>(dialog._colors.begin() + 5, dialog._colors.end()));
  dialog.count_spinbox->setValue(30);
  std::vector<LabelColor> expected = default_label_colors(30);  // rows 21 to 29 are generated hues
  expected[3] = {0.1, 0.2, 0.3};
  EXPECT_EQ(dialog.label_colors(), expected);
  QTest::qWait(0);  // the old rows go at the next turn of the event loop
  expect_rows_match(dialog);
}

// Typing a count must not pass through the digits on the way: 20 over 12 is not 2 first.
TEST(LabelDialog, TypingACountKeepsTheColoursPicked) {
  LabelColormapDialog dialog;
  dialog.count_spinbox->setValue(12);
  // Labels 2 to 11 get non-default colours so that a pass through a count of 2 would show:
  // shrinking to 2 drops them, and growing back would give defaults.
  for (std::size_t i = 2; i < 12; ++i) dialog._colors[i] = {0.0, 0.0, double(i) / 20.0};
  const std::vector<LabelColor> picked = dialog._colors;
  dialog.show();
  dialog.count_spinbox->setFocus();
  dialog.count_spinbox->selectAll();
  // Typing over the selected "12" shows 2 and then 20 in the box.
  QTest::keyClicks(dialog.count_spinbox, "20");
  EXPECT_EQ(dialog.label_colors().size(), 12u);  // nothing applied while typing
  // Return commits the typed count, which only then resizes the list.
  QTest::keyClick(dialog.count_spinbox, Qt::Key_Return);
  ASSERT_EQ(dialog.label_colors().size(), 20u);
  EXPECT_EQ(std::vector<LabelColor>(dialog._colors.begin(), dialog._colors.begin() + 12), picked);
  // Arrow keys still apply at once.
  QTest::keyClick(dialog.count_spinbox, Qt::Key_Up);
  EXPECT_EQ(dialog.label_colors().size(), 21u);
}

TEST(LabelDialog, ResetGivesTheDefaultsForTheCurrentCount) {
  LabelColormapDialog dialog(std::vector<LabelColor>(12, LabelColor{0.3, 0.3, 0.3}));
  // Called directly, without a button; the count stays at 12 and only the colours change.
  dialog._on_reset_defaults();
  EXPECT_EQ(dialog.label_colors(), palette(0, 12));
  EXPECT_EQ(dialog.count_spinbox->value(), 12);
}

TEST(LabelDialog, PickingRecoloursOneSwatchAndCancelChangesNothing) {
  ScopedScriptedDialogs scripted;
  LabelColormapDialog dialog;
  QPushButton* swatch = dialog._color_buttons[3];
  // The scripted answer must be queued before the click that opens the picker.
  scripted->colors.push_back(QColor(0, 128, 255));
  swatch->click();
  EXPECT_EQ(scripted->asked.back().title, "Select color for label 3");
  const QColor chosen(0, 128, 255);
  // The stored colour uses QColor's own floating-point channels, so the match is exact.
  EXPECT_EQ(dialog.label_colors()[3], (LabelColor{chosen.redF(), chosen.greenF(), chosen.blueF()}));
  EXPECT_EQ(dialog._color_buttons[3], swatch);  // restyled, not rebuilt
  // #0080ff is the hex name of QColor(0, 128, 255).
  EXPECT_TRUE(swatch->styleSheet().contains("#0080ff"));
  EXPECT_EQ(dialog.label_colors()[2], DEFAULT_LABEL_PALETTE[2]);

  const auto before = dialog.label_colors();
  // An empty answer is a cancelled picker, so every colour must stay as before.
  scripted->colors.push_back(std::nullopt);
  dialog._color_buttons[0]->click();
  EXPECT_EQ(dialog.label_colors(), before);
}

}  // namespace
}  // namespace kestrel
