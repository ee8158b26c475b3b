// The card laid out in a list: its name shown as plain text, its colour bar inside its view
// whatever the order of building and showing.
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include "orrery/graphics/colorbar_item.h"
#include "orrery/graphics/colormap_menu.h"
#include "orrery/graphics/graphics_layout_widget.h"
#include "ui/scan_card/scan_card.h"

namespace {

using kestrel::ScanCard;

// Builds ScanCard objects and checks that their layout holds. The name label uses plain text, so
// markup and ampersands appear literally, and a long name leaves the card's minimum width
// unchanged. band_colours grabs the colour-bar view as an image and samples it at four points
// across the bar's geometry. The last test uses it to compare the shown bands with the four-label
// map, after placing the card in a QScrollArea that is shown either before or after the card is
// added.
TEST(CardLayout, NamesAreShownAsPlainText) {
  for (const QString name : {QString("<b>bold</b>"), QString("<img src=\"/tmp/x.png\">"), QString("a & b")}) {
    ScanCard card(0, name);
    EXPECT_EQ(card.display_name_label->textFormat(), Qt::PlainText) << name.toStdString();
    EXPECT_EQ(card.display_name_label->text(), name);
  }
}

// A 1-character and a 40-character name must give the same minimum width, so the label's text
// cannot set the card's width.
TEST(CardLayout, ALongNameDoesNotWidenTheCard) {
  ScanCard short_name(0, "a");
  ScanCard long_name(1, QString(40, QChar('W')));
  EXPECT_EQ(long_name.minimumSizeHint().width(), short_name.minimumSizeHint().width());
}

// The colour bar's four bands, sampled at their middles in what the bar's view shows.
std::vector<QColor> band_colours(ScanCard& card) {
  const QImage shown = card.colormap_bar_widget->grab().toImage();
  const QRectF bar = card.colormap_bar->geometry();
  std::vector<QColor> colours;
  for (int band = 0; band < 4; ++band) {
    // Band centres sit at 1/8, 3/8, 5/8 and 7/8 of the bar; for a bar at left 0 and 400 wide, band
    // 1 samples x = 400 * 1.5 / 4 = 150.
    const int x = static_cast<int>(bar.left() + bar.width() * (band + 0.5) / 4.0);
    // x is clamped to the last column of the grabbed image, and the sample row is the image's
    // middle row.
    colours.push_back(shown.pixelColor(std::min(x, shown.width() - 1), shown.height() / 2));
  }
  return colours;
}

TEST(CardLayout, TheColourBarFitsItsViewWhateverTheOrderOfBuildingAndShowing) {
  // Both orders are run: laid out while hidden and then shown, and added to a list already on
  // screen.
  for (const bool built_hidden : {true, false}) {
    SCOPED_TRACE(built_hidden ? "laid out before the list is shown" : "built into a shown list");
    QScrollArea list;
    list.setWidgetResizable(true);
    list.resize(400, 500);
    if (!built_hidden) list.show();
    auto* card = new ScanCard(0, "labels");
    card->_apply_default_label_colormap(4);
    list.setWidget(card);
    if (built_hidden) list.show();
    // The short wait lets pending resize and layout events run before the geometry is read.
    QTest::qWait(50);

    const QRectF bar = card->colormap_bar->geometry();
    const int view_width = card->colormap_bar_widget->viewport()->width();
    EXPECT_GE(bar.left(), 0.0);
    // Half a pixel of slack allows for the bar's fractional geometry against the viewport's
    // whole-pixel width.
    EXPECT_LE(bar.right(), view_width + 0.5) << "the whole map is inside the view";
    EXPECT_GE(bar.width(), view_width - 2.0) << "and fills it";
    const std::vector<QColor> bands = band_colours(*card);
    const std::vector<QColor> expected{Qt::black, Qt::red, Qt::blue, Qt::yellow};
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      // Each channel may differ from the expected colour by up to 40.
      EXPECT_NEAR(bands[i].red(), expected[i].red(), 40);
      EXPECT_NEAR(bands[i].green(), expected[i].green(), 40);
      EXPECT_NEAR(bands[i].blue(), expected[i].blue(), 40);
    }
  }
}

}  // namespace
