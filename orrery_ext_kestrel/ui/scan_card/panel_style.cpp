#include "ui/scan_card/panel_style.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>

#include "kestrel_support/guard.h"
#include "ui/scan_card/scan_card_logging.h"

namespace kestrel {

void _apply_dark_palette_stylesheet(QWidget* widget) {
  if (widget == nullptr || QApplication::instance() == nullptr) return;
  const QPalette palette = QApplication::palette();
  const QString window = palette.color(QPalette::Window).name();
  const QString alternate = palette.color(QPalette::AlternateBase).name();
  const QString text = palette.color(QPalette::WindowText).name();
  const QString highlight = palette.color(QPalette::Highlight).name();
  const QString highlighted_text = palette.color(QPalette::HighlightedText).name();
  const QString mid = palette.color(QPalette::Mid).name();
  const QString tip_base = palette.color(QPalette::ToolTipBase).name();
  const QString tip_text = palette.color(QPalette::ToolTipText).name();

  const QString sheet =
      QStringLiteral(
          "QMenu { background-color: %1; color: %3; border: 1px solid %6; }"
          "QMenu::item { padding: 4px 18px; background: transparent; }"
          "QMenu::item:selected { background-color: %4; color: %5; }"
          "QMenu::separator { height: 1px; background: %6; margin: 3px 6px; }"
          "QWidget { background-color: %1; color: %3; }"
          "QLabel { background: transparent; color: %3; }"
          "QScrollArea { background-color: %1; border: 1px solid %6; }"
          "QScrollBar { background-color: %2; }"
          "QScrollBar::handle { background-color: %6; border-radius: 3px; }"
          "QToolTip { background-color: %7; color: %8; border: 1px solid %6; }"
          "QPushButton { background-color: %2; color: %3; border: 1px solid %6; padding: 3px 8px; }"
          "QPushButton:hover { border-color: %4; }"
          "QPushButton:pressed { background-color: %4; color: %5; }"
          "QLineEdit, QSpinBox, QDoubleSpinBox { background-color: %2; color: %3; border: 1px solid %6; }"
          "QComboBox { background-color: %2; color: %3; border: 1px solid %6; padding: 1px 4px; }"
          "QComboBox QAbstractItemView { background-color: %1; color: %3; selection-background-color: %4; }"
          "QGroupBox { border: 1px solid %6; margin-top: 6px; }"
          "QTabWidget::pane { border: 1px solid %6; }")
          .arg(window, alternate, text, highlight, highlighted_text, mid, tip_base, tip_text);
  widget->setStyleSheet(sheet);
}

ShowEventThemeApplier::ShowEventThemeApplier(QWidget* target_widget, QObject* parent)
    : QObject(parent), target_(target_widget) {}

bool ShowEventThemeApplier::eventFilter(QObject*, QEvent* event) {
  if (event->type() == QEvent::Show && target_) {
    guarded(lc_scan_card(), QStringLiteral("Failed to style the dialog"),
            [this] { _apply_dark_palette_stylesheet(target_); });
  }
  return false;
}

}  // namespace kestrel
