/*
 * Builds the file-command page as a grid. Four plain buttons each re-emit their own no-argument
 * signal. The movie split button emits export_movie_clicked with a preset key: from the menu it
 * sends the key of the row picked, and from the button's body it sends the first row of
 * MOVIE_PRESETS. All controls are created in the constructor, so the public pointers are set
 * before any caller can reach them.
 */
#include "ui/ribbon_tabs/file_tab_widget.h"

#include <QAction>
#include <QGridLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace kestrel {

FileTabWidget::FileTabWidget(QWidget* parent) : QWidget(parent), logger(lc_ribbon_tabs()) { _setup_ui(); }

void FileTabWidget::_setup_ui() {
  auto* grid = new QGridLayout(this);
  grid->setSpacing(3);
  grid->setContentsMargins(3, 3, 3, 3);

  // The lambda creates a button, ties its clicked to the given member signal and places it at
  // (row, column); the grid is captured by reference, which holds because the lambda runs only
  // inside this function.
  const auto make_button = [&](const char* text, const char* tool_tip, void (FileTabWidget::*signal)(), int row,
                               int column) {
    auto* button = new QPushButton(QString::fromUtf8(text));
    button->setToolTip(QString::fromUtf8(tool_tip));
    connect(button, &QPushButton::clicked, this, signal);
    grid->addWidget(button, row, column);
    return button;
  };
  load_button = make_button("📁 Load Volume...", "Load a volume from file", &FileTabWidget::load_volume_clicked, 0, 0);
  load_sequence_button = make_button("🖼️ Load Image Sequence...", "Load multiple image files as a volume",
                                     &FileTabWidget::load_image_sequence_clicked, 0, 1);
  camera_path_button = make_button("🎥 Create Advanced Movie...", "Create and customize camera path for movie export",
                                   &FileTabWidget::create_camera_path_clicked, 0, 2);
  snapshot_button =
      make_button("📷 Save Snapshot...", "Save current view as image", &FileTabWidget::save_snapshot_clicked, 1, 0);

  // With MenuButtonPopup the body and the arrow act separately: clicking the body emits clicked,
  // and the arrow opens the preset menu.
  movie_button = new QToolButton;
  movie_button->setText(QString::fromUtf8("🎬 Export Movie..."));
  movie_button->setToolTip(QStringLiteral("Export a preset camera-motion movie"));
  movie_button->setPopupMode(QToolButton::MenuButtonPopup);
  movie_button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  movie_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

  auto* menu = new QMenu(movie_button);
  // Each action captures its own key by value, so picking "Rock Left–Right" emits
  // export_movie_clicked("rock_lr") whatever the loop variable later holds.
  for (const MoviePreset& preset : MOVIE_PRESETS) {
    auto* action = new QAction(QString::fromUtf8(preset.label), movie_button);
    action->setToolTip(QString::fromUtf8(preset.tool_tip));
    const QString key = QString::fromLatin1(preset.key);
    connect(action, &QAction::triggered, this, [this, key] { emit export_movie_clicked(key); });
    menu->addAction(action);
  }
  menu->setToolTipsVisible(true);
  movie_button->setMenu(menu);

  // The body click exports the first preset, so with the current table that is "spin"; reordering
  // MOVIE_PRESETS changes what the body exports.
  const QString default_key = QString::fromLatin1(MOVIE_PRESETS.front().key);
  connect(movie_button, &QToolButton::clicked, this, [this, default_key] { emit export_movie_clicked(default_key); });
  grid->addWidget(movie_button, 1, 1);

  // Rows 0–1 and columns 0–2 hold the buttons, so stretch on the empty row 3 and column 3 keeps
  // them packed at the top-left instead of spread out.
  grid->setRowStretch(3, 1);
  grid->setColumnStretch(3, 1);
}

}  // namespace kestrel
