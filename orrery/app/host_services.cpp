/*
 * Defines the host's logging category and its one-call startup setup. install_host_services runs
 * three steps in order: the message handler, the file readers, then the Fusion style with a dark
 * palette. Because the handler goes first, anything the later steps log already uses the host's
 * line format.
 */
#include "orrery/app/host_services.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QStyleFactory>

#include "orrery/app/host_logging.h"
#include "orrery/core/logging.h"
#include "orrery/utils/readers/file_readers.h"

namespace orrery {

Q_LOGGING_CATEGORY(lc_host, "orrery.host")

void apply_host_palette(QApplication& app) {
  // QStyleFactory::create returns null when Fusion is unavailable; the current style then stays,
  // and the palette is still applied.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);

  const QColor window(53, 53, 56);
  const QColor base(35, 35, 38);
  const QColor text(222, 222, 222);
  const QColor disabled_text(128, 128, 128);
  const QColor highlight(42, 130, 218);

  QPalette palette;
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::AlternateBase, window);
  palette.setColor(QPalette::ToolTipBase, QColor(66, 66, 70));
  palette.setColor(QPalette::ToolTipText, text);
  palette.setColor(QPalette::PlaceholderText, disabled_text);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Button, window);
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::BrightText, QColor(255, 80, 80));
  // The bevel shades are derived from the window colour, so they follow it if it changes: a factor
  // of 150 or 125 gives a lighter shade, and darker() gives a darker one.
  palette.setColor(QPalette::Light, window.lighter(150));
  palette.setColor(QPalette::Midlight, window.lighter(125));
  palette.setColor(QPalette::Mid, window.darker(125));
  palette.setColor(QPalette::Dark, window.darker(150));
  palette.setColor(QPalette::Shadow, QColor(20, 20, 20));
  palette.setColor(QPalette::Link, highlight.lighter(130));
  palette.setColor(QPalette::Highlight, highlight);
  palette.setColor(QPalette::HighlightedText, Qt::white);
  // setColor without a colour group sets every group, so only these text roles and Highlight get a
  // separate disabled colour; the other roles look the same when disabled.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(QPalette::Disabled, role, disabled_text);
  palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
  app.setPalette(palette);
}

void install_host_services(QApplication& app) {
  install_message_handler();
  install_file_readers();
  apply_host_palette(app);
}

}  // namespace orrery
