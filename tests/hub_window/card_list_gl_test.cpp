// Cards in the window's volume list, placed in the list column the way the scene routing
// places them: they fit the list beside its vertical scroll bar.
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "support/fixtures.h"
#include "ui/drag_column/drag_column.h"
#include "ui/hub_window/kestrel_extension_widget.h"
#include "ui/scan_card/scan_card.h"

namespace {

using kestrel::KestrelExtensionWidget;
using kestrel::ScanCard;

class CardListGl : public kestrel::test::GlTest {};

TEST_F(CardListGl, FourCardsFitTheListWithoutAHorizontalScrollBar) {
  KestrelExtensionWidget window;
  window.resize(1300, 820);
  // The names include an HTML fragment and a very long name. The label must keep the third one's
  // markup characters exactly as written, and the fourth makes the widest card.
  const QStringList names{"head_phantom", "head_labels", "<b>bold</b> name",
                          "a_rather_long_volume_name_from_a_scanner_export_2026_001"};
  for (int i = 0; i < names.size(); ++i) {
    auto* card = new ScanCard(i, names[i]);
    window.volume_list_container->add_widget(card);
    // Each card is both placed in the list column and recorded in scan_cards, which the loop below
    // walks to check the buttons.
    window.scan_cards[i] = card;
  }
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kestrel::test::hang_limit_ms));
  // The first frame of the 3D view comes after the window's first layout.
  ASSERT_TRUE(kestrel::test::wait_until([&] { return window.viewport_3d->paint_render_count() > 0; }));

  // The scroll area sits two parent levels above the list container; qobject_cast gives null if
  // that nesting is different.
  auto* scroll = qobject_cast<QScrollArea*>(window.volume_list_container->parentWidget()->parentWidget());
  ASSERT_NE(scroll, nullptr);
  EXPECT_TRUE(scroll->verticalScrollBar()->isVisible()) << "four unfolded cards are taller than the list";
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
  const QRect viewport = scroll->viewport()->rect();
  for (const auto& [index, card] : window.scan_cards) {
    SCOPED_TRACE(card->volume_name.toStdString());
    for (QWidget* button :
         {static_cast<QWidget*>(card->visibility_button), static_cast<QWidget*>(card->save_to_ws_button),
          static_cast<QWidget*>(card->remove_button)}) {
      // Each button's rectangle is mapped into viewport coordinates. Both edges must lie within
      // the viewport's width, so no button is clipped by the vertical scroll bar or pushed out to
      // the right.
      const QRect in_viewport(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
      EXPECT_GE(in_viewport.left(), viewport.left());
      EXPECT_LE(in_viewport.right(), viewport.right());
    }
  }
  EXPECT_EQ(window.scan_cards[2]->display_name_label->text(), "<b>bold</b> name");

  // A screenshot is saved only when this environment variable names a folder; otherwise nothing is
  // written.
  const QString shots = qEnvironmentVariable("KESTREL_SCREENSHOT_DIR");
  if (!shots.isEmpty()) window.grab().save(QDir(shots).filePath("window_four_cards.png"));
}

}  // namespace
