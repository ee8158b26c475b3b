#pragma once
// Where the frames of a DICOM series lie: the direction their slices stack along, where each
// file's frames lie along it, and each file's position along it.

#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "orrery/utils/readers/dicom_image.h"

namespace orrery::readers {

using Vector = std::array<double, 3>;

// Gaps that differ by more than this share of the mean gap are uneven, and frames closer than
// this share of it lie at one position; positions are written as decimal text, so equal gaps
// differ only in their last digits.
inline constexpr double UNEVEN_GAP_SHARE = 0.01;

QString millimetres(double value);

// The step between slices that no position places: the Spacing Between Slices, else, for a file
// of several frames, its Slice Thickness, else 1 mm.
struct SliceStep {
  enum class Source { SpacingBetweenSlices, SliceThickness, Assumed };
  double value = 1.0;
  Source source = Source::Assumed;
};
SliceStep unpositioned_step(const DicomImage& image);
// "slice spacing 2.5 mm from Slice Thickness", "slice spacing 1 mm assumed".
QString step_text(const SliceStep& step);

// The slice normal (row direction x column direction) of the first file with a usable
// orientation; else the line the positions lie on; else the z axis.
Vector slice_normal(const std::vector<DicomImage>& images);

// A position's place along the normal; none without a position or when it is not finite.
std::optional<double> slice_location(const std::optional<Vector>& position, const Vector& normal);
// Each file's position along the normal; none for a file without a usable position.
std::vector<std::optional<double>> slice_locations(const std::vector<DicomImage>& images, const Vector& normal);

// Where each frame of one file lies: its own position, else its Grid Frame Offset added to the
// file's position along the normal, else the file's position and a step of `unpositioned_step`.
struct FramePlacement {
  std::vector<std::optional<Vector>> positions;  // one per frame; none where nothing places the frames
  // Said when the frames' spacing had to be taken or assumed: what the file gave that could not
  // place them, or that it gave nothing.
  std::optional<QString> note;
};
// Throws std::runtime_error when frames of the file lie at one position.
FramePlacement place_frames(const DicomImage& image, const Vector& normal);

}  // namespace orrery::readers
