// With KESTREL_SCREENSHOT_DIR set, writes pictures of the label dialog and of a card with a label
// map under a dark host palette, for a person to look at; otherwise checks only that both paint.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QPixmap>
#include <QSpinBox>
#include <QTest>
#include <cstdlib>

#include "orrery/graphics/colorbar_item.h"
#include "orrery/graphics/colormap_menu.h"
#include "ui/scan_card/label_colormap_dialog.h"
#include "ui/scan_card/label_colormaps.h"
#include "ui/scan_card/panel_style.h"
#include "ui/scan_card/scan_card.h"

namespace kestrel {
namespace {

// A dark host palette that sets every role the style sheet reads, plus Base, Text and the button
// roles.
QPalette dark_palette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor("#2b2b2b"));
  p.setColor(QPalette::WindowText, QColor("#e6e6e6"));
  p.setColor(QPalette::Base, QColor("#1e1e1e"));
  p.setColor(QPalette::AlternateBase, QColor("#353535"));
  p.setColor(QPalette::Text, QColor("#e6e6e6"));
  p.setColor(QPalette::Button, QColor("#3a3a3a"));
  p.setColor(QPalette::ButtonText, QColor("#e6e6e6"));
  p.setColor(QPalette::Highlight, QColor("#2f65ca"));
  p.setColor(QPalette::HighlightedText, QColor("#ffffff"));
  p.setColor(QPalette::Mid, QColor("#5a5a5a"));
  p.setColor(QPalette::ToolTipBase, QColor("#202020"));
  p.setColor(QPalette::ToolTipText, QColor("#f0f0f0"));
  return p;
}

// Grabs the widget as it now looks; the non-null check is the only assertion, and the picture is
// written, under the given name, only when KESTREL_SCREENSHOT_DIR names a directory.
void save(QWidget& widget, const char* name) {
  const QPixmap shot = widget.grab();
  EXPECT_FALSE(shot.isNull());
  if (const char* dir = std::getenv("KESTREL_SCREENSHOT_DIR")) shot.save(QString::fromUtf8(dir) + "/" + name);
}

TEST(Screenshots, LabelDialogAndADarkCard) {
  const QPalette original = QApplication::palette();
  // Set before the widgets are built so they start under the dark palette; the original is
  // restored at the end.
  QApplication::setPalette(dark_palette());

  LabelColormapDialog dialog(default_label_colors(12));
  _apply_dark_palette_stylesheet(&dialog);
  dialog.resize(360, 420);
  dialog.show();
  // Lets the events queued by show() run before the grab.
  QTest::qWait(0);
  save(dialog, "label_dialog.png");

  ScanCard card(0, QStringLiteral("segmentation_labels"));
  // Gives the card a default label map for eight labels before it is painted.
  card._apply_default_label_colormap(8);
  // Width fixed at 420, height taken from the card's own size hint.
  card.resize(420, card.sizeHint().height());
  card.show();
  QTest::qWait(0);
  save(card, "card_dark.png");

  QApplication::setPalette(original);
}

}  // namespace
}  // namespace kestrel
