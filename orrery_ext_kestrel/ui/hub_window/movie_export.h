#pragma once
// What the movie commands share besides the writer: the per-frame camera steps of the preset
// motions, the conversion of captured pictures into movie frames, and output names.

#include <QString>
#include <array>
#include <optional>

#include "ui/hub_window/movie_writer.h"

class QImage;
class vtkImageData;

namespace kestrel {

// One camera step of a preset movie, applied before one frame: "az" and "el" turn by `degrees`;
// "axis" turns position and view-up by `degrees` about `axis` through the focal point.
struct MovieOp {
  QString kind;
  double degrees = 0.0;
  std::array<double, 3> axis{0.0, 0.0, 0.0};

  bool operator==(const MovieOp&) const = default;
};

// One point of an azimuth-elevation camera path, in degrees.
struct AnglePair {
  double azimuth = 0.0;
  double elevation = 0.0;
};

// Marks a recording as under way for as long as it lives.
class RecordingFlag {
 public:
  explicit RecordingFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~RecordingFlag() { flag_ = false; }
  RecordingFlag(const RecordingFlag&) = delete;
  RecordingFlag& operator=(const RecordingFlag&) = delete;

 private:
  bool& flag_;
};

// Preset movie frames are padded with black up to a multiple of this in width and height.
inline constexpr int MOVIE_BLOCK = 16;

// A window-to-image capture (rows bottom to top, any component count and scalar type) as a
// movie frame: flipped, reduced to red, green, blue, cast to bytes (saturating) and, when asked,
// padded with black at the right and bottom to multiples of MOVIE_BLOCK. None when the image
// holds no scalars.
std::optional<MovieFrame> frame_from_window_capture(vtkImageData* image, bool pad_to_block);
// A grab of the view widget as a movie frame, unflipped and unpadded.
MovieFrame frame_from_widget_image(const QImage& image);

// `folder/stem + suffix`, or the first of `folder/stem(1) + suffix`, `stem(2)`, ... that does not
// exist yet, so that a second export never overwrites the first.
QString first_free_movie_path(const QString& folder, const QString& stem, const QString& suffix);

}  // namespace kestrel
