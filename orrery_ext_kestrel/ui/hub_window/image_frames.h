#pragma once
// What the window's loaders need of image files, without the window: file-name parts, natural
// order, 8-bit grey frames gathered into one (z, y, x) buffer, and the resolution a file records.

#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "orrery/core/nd_array.h"

class QImage;

namespace kestrel::volume_io {

// The last component of a path, extension included.
QString base_name(const QString& path);

// A file name split at its last dot; leading dots do not start an extension ("a.b.tif" gives
// ("a.b", ".tif"), ".hidden" gives (".hidden", "")).
struct NameParts {
  QString stem;
  QString extension;  // dot included, as written
};
NameParts split_name(const QString& path);

// "<folder>/<stem>" of a path, or "<stem>" when the path names no folder; names the volume of a
// series or stack after its first file.
QString series_volume_name(const QString& first_path);

// Natural order: runs of digits compare by value (img2 before img10); other text compares
// without regard to case first, then by code point, so the order is total and the same in
// every locale.
bool natural_less(const QString& a, const QString& b);
QStringList natural_sorted(QStringList paths);

// Code-point order of names, as the file system's bytes would sort (B.tif before a.tif).
bool code_point_less(const QString& a, const QString& b);

// Equally sized 8-bit grey frames in one contiguous (z, y, x) buffer; no per-frame arrays and no
// stacking copy, so the finished volume costs one byte per voxel.
class GreyFrameStack {
 public:
  // Makes room for `frames` more frames, so the buffer is allocated once when the count is right.
  void expect_frames(std::size_t frames);
  // Converts the frame to 8-bit grey and appends it. Throws std::invalid_argument when its size
  // differs from the first frame's.
  void append(const QImage& frame);
  std::size_t frame_count() const { return frames_; }
  bool empty() const { return frames_ == 0; }
  // The frames as a uint8 (frames, rows, columns) array; the stack is left empty.
  orrery::NdArray take();

 private:
  void reserve_frames(std::size_t frames);

  std::vector<std::uint8_t> values_;
  std::size_t frames_ = 0;
  std::size_t rows_ = 0;
  std::size_t columns_ = 0;
  std::size_t expected_before_first_ = 0;
};

// A frame whose declared size the 3D view cannot draw; its text names the file and the limit.
class FrameTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Appends every frame of an image file to `stack`, in frame order. A frame count larger than the
// frames an animation really holds ends the file early; a TIFF file whose pages do not pass the
// host reader's checks is refused whole, and so is a file that changes while it is read. Grey TIFF
// pages that Qt does not decode are read with the host's TIFF reader. `after_frame(index, count)`
// runs after each frame. Throws std::runtime_error with the reason when the file cannot be read,
// also when a frame needs more memory than the machine has free, and FrameTooLarge, before
// decoding, for a frame wider or taller than `max_side` when given and for a file of more frames
// than that (a TIFF file's pages are all checked before the first is decoded). Returns the frame count (1
// when the reader reports none).
using FrameReport = std::function<void(int index, int count)>;
int read_image_frames(const QString& path, GreyFrameStack& stack, const FrameReport& after_frame = {},
                      std::optional<int> max_side = std::nullopt);

// The horizontal and vertical resolution in dots per inch that the file records (TIFF resolution
// tags, PNG pHYs, JPEG JFIF density, BMP pixels per metre), or none when it records none. Never
// throws.
std::optional<std::array<double, 2>> recorded_dpi(const QString& path);

// The element type a volume record is given: 8-bit data as it is (no copy), every other numeric
// type as 32-bit floats.
orrery::NdArray volume_values(const orrery::NdArray& array);

}  // namespace kestrel::volume_io
