// Captured pictures of the 3D view turned into movie frames, and output names.
#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <cmath>
#include <stdexcept>

#include "ui/hub_window/movie_export.h"

namespace kestrel {

namespace {

// VTK's scalar types hold values a plain cast to a byte could not represent; such values are
// clamped instead (NaN gives 0).
std::uint8_t to_byte(double value) {
  // Written as !(value > 0.0) so that NaN, zero and negatives all give 0. For example, 300.7 gives
  // 255 and 12.9 truncates to 12.
  if (!(value > 0.0)) return 0;
  if (value >= 255.0) return 255;
  return static_cast<std::uint8_t>(value);
}

// Integer round-up to the next multiple of 16: 1000 gives 1015 / 16 * 16 = 1008, and 1008 stays
// 1008.
int round_up_to_block(int size) { return (size + MOVIE_BLOCK - 1) / MOVIE_BLOCK * MOVIE_BLOCK; }

}  // namespace

std::optional<MovieFrame> frame_from_window_capture(vtkImageData* image, bool pad_to_block) {
  if (!image) throw std::invalid_argument("no captured image");
  vtkDataArray* scalars = image->GetPointData() ? image->GetPointData()->GetScalars() : nullptr;
  // A capture without scalars is not an error: _append_view_frame then appends nothing and returns
  // false.
  if (!scalars) return std::nullopt;
  int dims[3] = {0, 0, 0};
  image->GetDimensions(dims);
  const int width = dims[0];
  const int height = dims[1];
  const int components = scalars->GetNumberOfComponents();
  if (width <= 0 || height <= 0 || components <= 0) throw std::runtime_error("the captured picture is empty");
  // Guards the reads below, which reach tuple (height - 1) * width + (width - 1) at most.
  if (scalars->GetNumberOfTuples() < static_cast<vtkIdType>(width) * height)
    throw std::runtime_error("the captured picture holds fewer pixels than its size");

  MovieFrame frame;
  frame.width = pad_to_block ? round_up_to_block(width) : width;
  frame.height = pad_to_block ? round_up_to_block(height) : height;
  // The buffer is zero-filled first, so padding at the right and bottom, and any channel beyond
  // the component count, stays black.
  frame.rgb.assign(static_cast<std::size_t>(frame.width) * frame.height * 3, 0);
  // Fewer than three components keep what there is; the rest of the pixel stays black.
  const int kept = std::min(components, 3);
  // Unsigned-char data is read straight from the raw buffer. Every other scalar type goes through
  // GetComponent and to_byte, one value at a time.
  const auto* bytes = scalars->GetDataType() == VTK_UNSIGNED_CHAR
                          ? static_cast<const std::uint8_t*>(scalars->GetVoidPointer(0))
                          : nullptr;
  for (int row = 0; row < height; ++row) {
    // VTK stores the bottom row first, so output row r reads source row height - 1 - r. With
    // height 4, output row 1 reads source row 2.
    const vtkIdType source_row = static_cast<vtkIdType>(height - 1 - row) * width;
    // Output rows step by the padded width and source rows by the captured width, so the padding
    // sits at the right end of each row.
    std::uint8_t* out = frame.rgb.data() + static_cast<std::size_t>(row) * frame.width * 3;
    for (int column = 0; column < width; ++column) {
      const vtkIdType tuple = source_row + column;
      for (int c = 0; c < kept; ++c) {
        // Tuples are strided by the full component count, so a fourth component such as alpha is
        // skipped.
        out[column * 3 + c] = bytes ? bytes[tuple * components + c] : to_byte(scalars->GetComponent(tuple, c));
      }
    }
  }
  return frame;
}

MovieFrame frame_from_widget_image(const QImage& image) {
  // RGBA8888 fixes the byte order to R, G, B, A whatever format the grab came in, so the loop
  // copies the first three bytes of every four.
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  if (rgba.isNull() || rgba.width() <= 0 || rgba.height() <= 0)
    throw std::runtime_error("the 3D view could not be grabbed");
  MovieFrame frame;
  frame.width = rgba.width();
  frame.height = rgba.height();
  frame.rgb.resize(static_cast<std::size_t>(frame.width) * frame.height * 3);
  for (int row = 0; row < frame.height; ++row) {
    const uchar* in = rgba.constScanLine(row);
    std::uint8_t* out = frame.rgb.data() + static_cast<std::size_t>(row) * frame.width * 3;
    for (int column = 0; column < frame.width; ++column) {
      out[column * 3 + 0] = in[column * 4 + 0];
      out[column * 3 + 1] = in[column * 4 + 1];
      out[column * 3 + 2] = in[column * 4 + 2];
    }
  }
  return frame;
}

QString first_free_movie_path(const QString& folder, const QString& stem, const QString& suffix) {
  const QDir dir(folder);
  QString candidate = dir.filePath(stem + suffix);
  // Numbering starts at 1. With spin.mp4 and spin(1).mp4 present, the result is spin(2).mp4. Only
  // existing files are checked; nothing is reserved before the caller writes.
  for (int n = 1; QFileInfo::exists(candidate); ++n)
    candidate = dir.filePath(stem + QStringLiteral("(%1)").arg(n) + suffix);
  return candidate;
}

}  // namespace kestrel
