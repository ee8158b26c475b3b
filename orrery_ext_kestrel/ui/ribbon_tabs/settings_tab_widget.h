/*
 * Declares the settings page: three control pointers, filled in by _setup_ui during construction,
 * and three signals that each carry the new value of one control (text, checked state, or
 * megabytes).
 */
#pragma once
// Settings tab widget with grouped controls.

#include <QString>
#include <QWidget>

#include "ui/ribbon_tabs/ribbon_logging.h"

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace kestrel {

class SettingsTabWidget : public QWidget {
  Q_OBJECT

 public:
  explicit SettingsTabWidget(QWidget* parent = nullptr);

  const QLoggingCategory& logger;
  QComboBox* quality_combo = nullptr;
  QCheckBox* gpu_checkbox = nullptr;
  QSpinBox* cache_spin = nullptr;

 signals:
  void rendering_quality_changed(const QString& quality);
  void gpu_toggled(bool enabled);
  void cache_size_changed(int megabytes);

 private:
  void _setup_ui();
};

}  // namespace kestrel
