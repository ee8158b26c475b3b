/*
 * Holds a picture plane, display levels and a lookup table, and marks the cached picture stale on
 * any change. image rebuilds the picture on the next request, mapping each value through
 * table_index into the table; 8-bit arrays take a per-byte shortcut. paint draws the cached
 * picture over the bounds, which equal the plane's width and height in data units.
 */
#include "orrery/graphics/image_item.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace orrery {

namespace {

// The table index for `value` between the levels; NaN and every non-finite fraction read as the
// first entry. Equal levels split the values at the level.
int table_index(double value, double low, double high, int entries) {
  double t = 0.0;
  if (high != low) {
    // Example: levels 0 and 10, value 5, 256 entries: t = 0.5 and the index is int(0.5 * 255 +
    // 0.5) = 128.
    t = (value - low) / (high - low);
  } else {
    // When the levels are equal, values at or above the level take the last entry and values below
    // it the first.
    t = value >= high ? 1.0 : 0.0;
  }
  // Zero, negative fractions and NaN all give index 0; t at or above 1, infinity included, gives
  // the last entry.
  if (!(t > 0.0)) return 0;  // also NaN
  if (t >= 1.0) return entries - 1;
  // Adding 0.5 before the cast rounds to the nearest entry instead of truncating.
  return static_cast<int>(t * (entries - 1) + 0.5);
}

}  // namespace

// Starting with the gray ramp's table means color_of never indexes an empty table.
ImageItem::ImageItem(QGraphicsItem* parent) : QGraphicsItem(parent) { set_colormap(ColorMap()); }

void ImageItem::set_image(ImagePlane plane, bool auto_levels) {
  // The check runs before plane_ is touched, so a too-large plane leaves the item as it was.
  if (plane.width > MAX_EXTENT || plane.height > MAX_EXTENT)
    throw std::invalid_argument("A picture of " + std::to_string(plane.width) + " x " + std::to_string(plane.height) +
                                " is larger than an image can be");
  const bool resized = plane.width != plane_.width || plane.height != plane_.height;
  // Qt must be told before boundingRect changes, and it changes as soon as plane_ is replaced.
  if (resized) prepareGeometryChange();
  plane_ = std::move(plane);
  if (auto_levels && !plane_.empty()) {
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (std::size_t y = 0; y < plane_.height; ++y)
      for (std::size_t x = 0; x < plane_.width; ++x) {
        const double v = plane_.value(x, y);
        if (!std::isfinite(v)) continue;
        low = std::min(low, v);
        high = std::max(high, v);
      }
    // When no value is finite, low stays above high and the previous levels remain.
    if (low <= high) levels_ = {low, high};
  }
  changed();
  // The listener runs only when the size changes, and after the item is already marked stale, so a
  // refit sees the new extent.
  if (resized && bounds_listener_) bounds_listener_();
}

void ImageItem::clear() { set_image(ImagePlane{}); }

void ImageItem::set_levels(double low, double high) {
  levels_ = {low, high};
  changed();
}

void ImageItem::set_colormap(const ColorMap& colormap) {
  std::vector<QRgb> table(LOOKUP_SIZE);
  for (int i = 0; i < LOOKUP_SIZE; ++i)
    table[static_cast<std::size_t>(i)] = colormap.map(double(i) / (LOOKUP_SIZE - 1)).rgba();
  set_lookup_table(std::move(table));
}

void ImageItem::set_lookup_table(std::vector<QRgb> table) {
  if (table.empty()) throw std::invalid_argument("A lookup table needs at least one colour");
  lookup_ = std::move(table);
  changed();
}

QRgb ImageItem::color_of(double value) const {
  const int entries = static_cast<int>(lookup_.size());
  return lookup_[static_cast<std::size_t>(table_index(value, levels_.first, levels_.second, entries))];
}

void ImageItem::changed() {
  stale_ = true;
  update();
}

void ImageItem::colour_bytes(QImage& out) const {
  QRgb by_byte[256];
  // Each possible byte is coloured once, which costs 256 table_index calls instead of one per
  // pixel. Bytes count as raw level values: with levels 0 and 255 and a 256-entry table, byte v
  // picks entry v.
  for (int v = 0; v < 256; ++v) by_byte[v] = color_of(v);
  // offset counts elements, and for an 8-bit array an element is one byte.
  const auto* data = static_cast<const std::uint8_t*>(plane_.array.data()) + plane_.offset;
  for (std::size_t y = 0; y < plane_.height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(static_cast<int>(y)));
    const std::uint8_t* source = data + y * plane_.y_stride;
    // Rows whose elements are adjacent use the plain index; otherwise x steps by x_stride bytes.
    if (plane_.x_stride == 1) {
      for (std::size_t x = 0; x < plane_.width; ++x) row[x] = by_byte[source[x]];
    } else {
      for (std::size_t x = 0; x < plane_.width; ++x) row[x] = by_byte[source[x * plane_.x_stride]];
    }
  }
}

void ImageItem::colour_values(QImage& out) const {
  for (std::size_t y = 0; y < plane_.height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(static_cast<int>(y)));
    for (std::size_t x = 0; x < plane_.width; ++x) row[x] = color_of(plane_.value(x, y));
  }
}

const QImage& ImageItem::image() const {
  if (!stale_) return image_;
  // Cleared first, so later calls with no change in between return the cached picture.
  stale_ = false;
  if (plane_.empty()) {
    image_ = QImage();
    return image_;
  }
  const QSize size(static_cast<int>(plane_.width), static_cast<int>(plane_.height));
  // The previous buffer is reused when its size and format still match; the loops below overwrite
  // every pixel.
  if (image_.size() != size || image_.format() != QImage::Format_ARGB32) image_ = QImage(size, QImage::Format_ARGB32);
  if (plane_.array.dtype() == DType::UInt8)
    colour_bytes(image_);
  else
    colour_values(image_);
  return image_;
}

QRectF ImageItem::boundingRect() const {
  return QRectF(0.0, 0.0, static_cast<double>(plane_.width), static_cast<double>(plane_.height));
}

void ImageItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  try {
    const QImage& picture = image();
    if (!picture.isNull()) painter->drawImage(boundingRect(), picture);
  } catch (...) {
    // No exception may leave a paint event; a picture that cannot be coloured is not drawn.
  }
}

}  // namespace orrery
