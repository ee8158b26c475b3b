#pragma once
// A picture drawn through display levels and a colour lookup table. Values at or below the low
// level take the table's first colour, values at or above the high level its last; the picture
// is coloured when it is drawn (or asked for), so a run of changes between two frames costs one
// colouring. 8-bit pictures go through a 256-entry table made once per change of levels or map.

#include <QGraphicsItem>
#include <QImage>
#include <functional>
#include <utility>
#include <vector>

#include "orrery/graphics/colormap.h"
#include "orrery/graphics/image_plane.h"

namespace orrery {

class ImageItem : public QGraphicsItem {
 public:
  static constexpr int LOOKUP_SIZE = 256;
  static constexpr std::size_t MAX_EXTENT = 32768;  // per side

  explicit ImageItem(QGraphicsItem* parent = nullptr);

  // Shows `plane` at data coordinates (0, 0) to (width, height). With `auto_levels` the levels
  // become the picture's own minimum and maximum (finite values only). Throws
  // std::invalid_argument for a side longer than MAX_EXTENT.
  void set_image(ImagePlane plane, bool auto_levels = false);
  void clear();
  const ImagePlane& plane() const { return plane_; }

  void set_levels(double low, double high);
  std::pair<double, double> levels() const { return levels_; }

  // The table samples the map at LOOKUP_SIZE evenly spaced points.
  void set_colormap(const ColorMap& colormap);
  void set_lookup_table(std::vector<QRgb> table);  // throws std::invalid_argument when empty
  const std::vector<QRgb>& lookup_table() const { return lookup_; }

  // The coloured picture (width x height), made now if anything changed since.
  const QImage& image() const;

  // Told when the item's extent changes (the plot area refits its view).
  void set_bounds_listener(std::function<void()> listener) { bounds_listener_ = std::move(listener); }

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  QRgb color_of(double value) const;
  void colour_bytes(QImage& out) const;
  void colour_values(QImage& out) const;
  void changed();

  ImagePlane plane_;
  std::pair<double, double> levels_{0.0, 1.0};
  std::vector<QRgb> lookup_;
  std::function<void()> bounds_listener_;
  mutable QImage image_;
  mutable bool stale_ = true;
};

}  // namespace orrery
