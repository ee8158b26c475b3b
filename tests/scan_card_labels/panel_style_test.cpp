// The palette style sheet: its exact text, and that it follows the host palette.
#include "ui/scan_card/panel_style.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPalette>

namespace kestrel {
namespace {

// Builds a palette from the eight roles the sheet reads, each given as a hex string in the order
// of the parameters.
QPalette palette_of(const char* bg, const char* bg_alt, const char* text, const char* highlight, const char* hi_text,
                    const char* mid, const char* tip_bg, const char* tip_text) {
  QPalette p;
  p.setColor(QPalette::Window, QColor(bg));
  p.setColor(QPalette::AlternateBase, QColor(bg_alt));
  p.setColor(QPalette::WindowText, QColor(text));
  p.setColor(QPalette::Highlight, QColor(highlight));
  p.setColor(QPalette::HighlightedText, QColor(hi_text));
  p.setColor(QPalette::Mid, QColor(mid));
  p.setColor(QPalette::ToolTipBase, QColor(tip_bg));
  p.setColor(QPalette::ToolTipText, QColor(tip_text));
  return p;
}

TEST(PanelStyle, SheetIsTheFifteenRulesWithThePaletteColours) {
  const QPalette dark =
      palette_of("#202020", "#2a2a2a", "#eeeeee", "#3355aa", "#ffffff", "#555555", "#101010", "#f0f0f0");
  // The comparison is exact, leading newline and indentation included, so any whitespace change to
  // the sheet fails here.
  const QString sheet = panel_style_sheet(dark);
  // Roles map as follows: Window gives backgrounds, AlternateBase scroll bars, buttons and inputs,
  // WindowText text, Highlight and HighlightedText selected items and hover, Mid borders and
  // separators, and the ToolTip roles tool tips.
  const QString expected = QStringLiteral(R"(
        QMenu {
            background-color: #202020;
            color: #eeeeee;
            border: 1px solid #555555;
        }
        QMenu::item {
            padding: 2px 24px 2px 6px;
            background-color: transparent;
            color: #eeeeee;
        }
        QMenu::item:selected {
            background-color: #3355aa;
            color: #ffffff;
        }
        QMenu::separator {
            height: 1px;
            background: #555555;
            margin: 2px 4px;
        }
        QWidget {
            background-color: #202020;
            color: #eeeeee;
        }
        QLabel {
            background-color: transparent;
            color: #eeeeee;
        }
        QAbstractScrollArea, QScrollArea {
            background-color: #202020;
        }
        QScrollBar:vertical, QScrollBar:horizontal {
            background: #2a2a2a;
        }
        QToolTip {
            background-color: #101010;
            color: #f0f0f0;
            border: 1px solid #555555;
        }
        QPushButton {
            background-color: #2a2a2a;
            color: #eeeeee;
            border: 1px solid #555555;
            padding: 3px 8px;
        }
        QPushButton:hover {
            background-color: #3355aa;
            color: #ffffff;
        }
        QLineEdit, QSpinBox, QDoubleSpinBox {
            background-color: #2a2a2a;
            color: #eeeeee;
            border: 1px solid #555555;
        }
        QComboBox {
            background-color: #2a2a2a;
            color: #eeeeee;
            border: 1px solid #555555;
        }
        QGroupBox {
            color: #eeeeee;
            border: 1px solid #555555;
        }
        QTabWidget::pane, QTabBar::tab {
            background-color: #202020;
            color: #eeeeee;
        }
    )");
  EXPECT_EQ(sheet, expected);
}

TEST(PanelStyle, FollowsALightAndADarkHostPaletteAndReplacesTheOldSheet) {
  // The application palette is global, so it is saved here and put back before the test ends.
  const QPalette original = QApplication::palette();
  QMenu menu;
  // A sheet set beforehand, with the word "dotted" in it, shows whether the call replaces the
  // sheet or adds to it.
  menu.setStyleSheet("QMenu { border: 7px dotted red; }");
  QWidget dialog;
  // As an event filter on the dialog, the applier sets the sheet when the dialog is shown; hiding
  // the dialog after each pass lets the next pass show it again.
  ShowEventThemeApplier applier(&dialog);
  dialog.installEventFilter(&applier);

  const QPalette light =
      palette_of("#f5f5f5", "#ffffff", "#111111", "#2a82da", "#fefefe", "#a0a0a0", "#ffffdc", "#000000");
  const QPalette dark =
      palette_of("#202020", "#2a2a2a", "#eeeeee", "#3355aa", "#ffffff", "#555555", "#101010", "#f0f0f0");
  // Light first, then dark, so the dark pass must overwrite the sheet the light pass set.
  for (const QPalette* palette : {&light, &dark}) {
    QApplication::setPalette(*palette);
    _apply_dark_palette_stylesheet(&menu);
    EXPECT_EQ(menu.styleSheet(), panel_style_sheet(*palette));
    EXPECT_FALSE(menu.styleSheet().contains("dotted"));
    dialog.show();
    EXPECT_EQ(dialog.styleSheet(), panel_style_sheet(*palette));
    dialog.hide();
  }
  // After the loop the menu keeps the last, dark sheet; restoring the palette does not redo it.
  EXPECT_TRUE(menu.styleSheet().contains("background-color: #202020"));
  QApplication::setPalette(original);

  // The filter never swallows the event.
  QEvent show(QEvent::Show);
  // Returning false lets the dialog still handle its own show event.
  EXPECT_FALSE(applier.eventFilter(&dialog, &show));
  // Called with null; the test only needs it to return normally.
  _apply_dark_palette_stylesheet(nullptr);
}

}  // namespace
}  // namespace kestrel
