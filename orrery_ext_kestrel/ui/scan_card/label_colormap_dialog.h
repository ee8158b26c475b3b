#pragma once
// A small editor of label colours: the number of labels, one swatch per label (a click picks
// its colour), reset to the default colours, OK and Cancel. Run it through the dialog seam.
// STAND-IN: only what the card needs; the full label colour-map editor replaces this file.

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
  // No colours start from the default colours for 8 labels.
  explicit LabelColormapDialog(const std::vector<LabelColor>& initial_colors = {}, QWidget* parent = nullptr);

  // One (red, green, blue) triple in 0..1 per label, label 0 first.
  std::vector<LabelColor> label_colors() const { return colors_; }

  QSpinBox* count_spinbox = nullptr;
  QPushButton* reset_button = nullptr;

 private:
  void set_count(int count);
  void reset_to_defaults();
  void pick_color(int label);
  void rebuild_swatches();

  std::vector<LabelColor> colors_;
  QGridLayout* swatch_grid_ = nullptr;
  QWidget* swatch_holder_ = nullptr;
};

}  // namespace kestrel
