#pragma once
// An orthogonal slice view of one volume: the picture of one plane of its 8-bit display array,
// with a slider choosing the plane, a label "index/highest" and the orientation's name. The
// picture is read in place from the display array (a strided plane, never copied) and coloured
// through the image item's levels and lookup table; every redraw puts the levels back to the
// volume's data range.

#include <QWidget>
#include <memory>
#include <optional>
#include <variant>

#include "orrery/core/nd_array.h"
#include "orrery/graphics/colormap.h"
#include "orrery/graphics/image_plane.h"

class QLabel;
class QSlider;

namespace orrery {
class GraphicsLayoutWidget;
class ImageItem;
class PlotArea;
}  // namespace orrery

namespace kestrel {

class ScanGrid;

class PlaneScope : public QWidget {
  Q_OBJECT

 public:
  static constexpr int AXIAL = 0;     // fixes the last array axis: "X-Y"
  static constexpr int SAGITTAL = 1;  // fixes the first: "Y-Z"
  static constexpr int CORONAL = 2;   // fixes the middle one: "X-Z"

  // A colour table (rows of 3 or 4 components in 0..1) or a ready colour map.
  using ColormapArgument = std::variant<std::monostate, orrery::NdArray, orrery::ColorMap>;

  // Throws when the "gray" map cannot be found or the volume has no display array.
  PlaneScope(std::shared_ptr<ScanGrid> scan_grid, int orientation, QWidget* parent = nullptr);

  void set_slice_index(int index);  // ignored outside 0.._max_slice_index
  int get_slice_index() const { return _slice_index; }
  // Levels [level - window / 2, level + window / 2] until the next redraw.
  void set_window_level(double window, double level);
  void reset_view();
  // A name (looked up in "matplotlib", then "colorcet", then the default source) wins over
  // `colormap`; failures are logged and keep the colour map shown.
  void set_colormap(const std::optional<QString>& colormap_name = std::nullopt, const ColormapArgument& colormap = {});
  // Shows another volume from its middle slice and fits the view.
  void update_scan_grid(std::shared_ptr<ScanGrid> scan_grid);

  int _get_max_slice_index() const;
  QString _get_orientation_name() const;
  // The picture of _slice_index; throws std::invalid_argument for an unknown orientation and
  // std::out_of_range for an index outside the volume.
  orrery::ImagePlane _extract_slice() const;
  void _update_image();

  std::shared_ptr<ScanGrid> scan_grid;
  int orientation;
  orrery::GraphicsLayoutWidget* graphics_widget = nullptr;
  orrery::PlotArea* plot_item = nullptr;
  orrery::ImageItem* image_item = nullptr;
  QSlider* slice_slider = nullptr;
  QLabel* slice_label = nullptr;

 signals:
  void slice_changed(int index);

 public slots:
  void _on_slice_changed(int value);

 private:
  void _setup_ui();
  void _show_index();
  void _apply_colormap(const std::optional<QString>& colormap_name, const ColormapArgument& colormap);

  int _slice_index = 0;
  int _max_slice_index = 0;
  int _slice_changes = 0;  // counts _on_slice_changed runs, to see whether the slider reported one
};

}  // namespace kestrel
