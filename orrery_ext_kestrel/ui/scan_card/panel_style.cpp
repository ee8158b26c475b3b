/*
 * Turns the application palette into a style sheet, so that menus, buttons, inputs, tooltips and
 * other panel widgets take the palette's colours. panel_style_sheet builds the text, and
 * _apply_dark_palette_stylesheet sets it on one widget. ShowEventThemeApplier reapplies it on
 * every Show event it sees, reading the palette afresh each time.
 */
#include "ui/scan_card/panel_style.h"

#include <QApplication>
#include <QEvent>
#include <utility>
#include <vector>

#include "kestrel_support/guard.h"
#include "ui/scan_card/scan_card_logging.h"

namespace kestrel {

namespace {

// Holds palette colours as #rrggbb names, filled in field order by panel_style_sheet.
struct Colors {
  QString bg, bg_alt, text, highlight, hi_text, mid, tooltip_bg, tooltip_text;
};

using Declarations = std::vector<std::pair<const char*, QString>>;

// Appends one rule, with the selector indented eight spaces and each declaration twelve, in the
// order given.
void add_rule(QString& sheet, const char* selector, const Declarations& declarations) {
  sheet += QStringLiteral("        ") + QLatin1String(selector) + QStringLiteral(" {\n");
  for (const auto& [property, value] : declarations)
    sheet +=
        QStringLiteral("            ") + QLatin1String(property) + QStringLiteral(": ") + value + QStringLiteral(";\n");
  sheet += QStringLiteral("        }\n");
}

}  // namespace

QString panel_style_sheet(const QPalette& palette) {
  const Colors c{palette.window().color().name(),          palette.alternateBase().color().name(),
                 palette.windowText().color().name(),      palette.highlight().color().name(),
                 palette.highlightedText().color().name(), palette.mid().color().name(),
                 palette.toolTipBase().color().name(),     palette.toolTipText().color().name()};
  const QString border = QStringLiteral("1px solid ") + c.mid;
  const QString transparent = QStringLiteral("transparent");

  QString sheet = QStringLiteral("\n");
  add_rule(sheet, "QMenu", {{"background-color", c.bg}, {"color", c.text}, {"border", border}});
  add_rule(sheet, "QMenu::item",
           {{"padding", QStringLiteral("2px 24px 2px 6px")}, {"background-color", transparent}, {"color", c.text}});
  add_rule(sheet, "QMenu::item:selected", {{"background-color", c.highlight}, {"color", c.hi_text}});
  add_rule(sheet, "QMenu::separator",
           {{"height", QStringLiteral("1px")}, {"background", c.mid}, {"margin", QStringLiteral("2px 4px")}});
  // In Qt style sheets, rules of equal specificity are decided by order, so the QLabel rule and
  // the other type rules after this catch-all override its colours.
  add_rule(sheet, "QWidget", {{"background-color", c.bg}, {"color", c.text}});
  add_rule(sheet, "QLabel", {{"background-color", transparent}, {"color", c.text}});
  add_rule(sheet, "QAbstractScrollArea, QScrollArea", {{"background-color", c.bg}});
  add_rule(sheet, "QScrollBar:vertical, QScrollBar:horizontal", {{"background", c.bg_alt}});
  add_rule(sheet, "QToolTip", {{"background-color", c.tooltip_bg}, {"color", c.tooltip_text}, {"border", border}});
  add_rule(
      sheet, "QPushButton",
      {{"background-color", c.bg_alt}, {"color", c.text}, {"border", border}, {"padding", QStringLiteral("3px 8px")}});
  add_rule(sheet, "QPushButton:hover", {{"background-color", c.highlight}, {"color", c.hi_text}});
  add_rule(sheet, "QLineEdit, QSpinBox, QDoubleSpinBox",
           {{"background-color", c.bg_alt}, {"color", c.text}, {"border", border}});
  add_rule(sheet, "QComboBox", {{"background-color", c.bg_alt}, {"color", c.text}, {"border", border}});
  add_rule(sheet, "QGroupBox", {{"color", c.text}, {"border", border}});
  add_rule(sheet, "QTabWidget::pane, QTabBar::tab", {{"background-color", c.bg}, {"color", c.text}});
  sheet += QStringLiteral("    ");
  return sheet;
}

// Does nothing for a null widget or when no application object exists.
void _apply_dark_palette_stylesheet(QWidget* widget) {
  if (widget == nullptr || QApplication::instance() == nullptr) return;
  widget->setStyleSheet(panel_style_sheet(QApplication::palette()));
}

ShowEventThemeApplier::ShowEventThemeApplier(QWidget* target_widget, QObject* parent)
    : QObject(parent), _target(target_widget) {}

// Ignores which object sent the event and styles _target. Returns false so the Show event still
// reaches its receiver.
bool ShowEventThemeApplier::eventFilter(QObject*, QEvent* event) {
  if (event != nullptr && event->type() == QEvent::Show && _target) {
    guarded(lc_scan_card(), QStringLiteral("Failed to style the dialog"),
            [this] { _apply_dark_palette_stylesheet(_target); });
  }
  return false;
}

}  // namespace kestrel
