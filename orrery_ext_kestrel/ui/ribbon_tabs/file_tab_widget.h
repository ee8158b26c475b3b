#pragma once
// File operations tab widget with optimized grid layout.

#include <QString>
#include <QWidget>
#include <array>

#include "ui/ribbon_tabs/ribbon_logging.h"

class QPushButton;
class QToolButton;

namespace kestrel {

// A preset camera motion's key ("spin", "rock_lr", "rock_ud", "tour", "vspin"), as the movie
// export reads it.
using MoviePresetKey = QString;

struct MoviePreset {
  const char* key;
  const char* label;     // UTF-8
  const char* tool_tip;  // UTF-8
};

class FileTabWidget : public QWidget {
  Q_OBJECT

 public:
  // Menu order; the first row is what the button's body exports.
  static constexpr std::array<MoviePreset, 5> MOVIE_PRESETS{{
      {"spin", "Spin (360° horizontal)", "Rotate 360° around the vertical axis"},
      {"rock_lr", "Rock Left–Right", "Swing left and right and back to center"},
      {"rock_ud", "Tilt Up–Down", "Tilt up and down and back to center"},
      {"tour", "Up–Down–Left–Right Tour", "Pan right, left, up, down, then return"},
      {"vspin", "Vertical Spin (360°)", "Rotate 360° around the horizontal axis"},
  }};

  explicit FileTabWidget(QWidget* parent = nullptr);

  const QLoggingCategory& logger;
  QPushButton* load_button = nullptr;
  QPushButton* load_sequence_button = nullptr;
  QPushButton* camera_path_button = nullptr;
  QPushButton* snapshot_button = nullptr;
  QToolButton* movie_button = nullptr;

 signals:
  void load_volume_clicked();
  void load_image_sequence_clicked();
  void save_snapshot_clicked();
  void export_movie_clicked(const QString& preset_key);
  void create_camera_path_clicked();

 private:
  void _setup_ui();
};

}  // namespace kestrel
