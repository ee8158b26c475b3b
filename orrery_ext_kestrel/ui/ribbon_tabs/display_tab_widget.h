#pragma once
// Display settings tab widget with optimized form layout.

#include <QString>
#include <QWidget>

#include "ui/ribbon_tabs/ribbon_logging.h"

class QComboBox;

namespace kestrel {

class DisplayTabWidget : public QWidget {
  Q_OBJECT

 public:
  explicit DisplayTabWidget(QWidget* parent = nullptr);

  const QLoggingCategory& logger;
  QComboBox* bg_combo = nullptr;

 signals:
  void background_color_changed(const QString& color_name);
  // Part of the page's interface for the window; no control of this page emits them yet.
  void lighting_mode_changed(const QString& mode);
  void bounding_box_toggled(bool on);
  void axes_toggled(bool on);
  void linked_slices_toggled(bool on);

 private:
  void _setup_ui();
};

}  // namespace kestrel
