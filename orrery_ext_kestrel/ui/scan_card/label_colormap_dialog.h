#pragma once
// The modal editor of a label colour list: the number of labels (2 to 255), one row per label
// with a colour swatch (a click picks its colour), reset to the default colours, OK and Cancel.
// The caller runs it through the dialog seam and reads label_colors() after OK.

#include <QDialog>
#include <vector>

#include "ui/scan_card/colormap_choice.h"

class QGridLayout;
class QPushButton;
class QSpinBox;

namespace kestrel {

class LabelColormapDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int MAX_LABELS = 255;

  // No colours (or an empty list) start from the default colours for 8 labels.
  explicit LabelColormapDialog(const std::vector<LabelColor>& initial_colors = {}, QWidget* parent = nullptr);

  // A copy of the colours being edited, label 0 first.
  std::vector<LabelColor> label_colors() const { return _colors; }

  QSpinBox* count_spinbox = nullptr;
  QPushButton* reset_button = nullptr;

  // ---- internal (reachable for tests) ----
  void _on_count_changed(int count);
  void _on_reset_defaults();
  void _pick_color(int idx);
  void _rebuild_grid();
  static void _apply_button_color(QPushButton* btn, const LabelColor& color);

  std::vector<LabelColor> _colors;
  std::vector<QPushButton*> _color_buttons;
  QWidget* _grid_container = nullptr;
  QGridLayout* _grid = nullptr;
};

}  // namespace kestrel
