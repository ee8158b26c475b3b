#pragma once
// One DICOM file read through DCMTK after the element-stream walk: its frames as an array
// (frames, rows, columns) and the geometry a series needs, from the top level or, in enhanced
// multi-frame files, from the functional groups. Only uncompressed grey-scale pixel data is read;
// the pixel data must hold every byte the header declares.

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orrery/core/nd_array.h"

namespace orrery::readers {

struct DicomImage {
  NdArray voxels;                             // (frames, rows, columns); float32 when a frame was rescaled
  std::array<double, 2> pixel_spacing{1, 1};  // (x, y): column spacing, row spacing
  bool unusable_pixel_spacing = false;        // Pixel Spacing given, but not as two positive numbers
  // Image Position (Patient) of the first pixel: the file's, else its first frame's.
  std::optional<std::array<double, 3>> position;
  // Each frame's Image Position (Patient) from the functional groups; empty unless every frame has
  // one and the Per-frame items, if any, are one per frame.
  std::vector<std::array<double, 3>> frame_positions;
  std::vector<double> frame_offsets;  // Grid Frame Offset Vector, when it holds a number per frame
  // What the file gives to place its frames that cannot place them, and why ("the Grid Frame Offset
  // Vector holds 3 values for 12 frames"); empty when nothing given is left unused.
  QStringList unusable_frame_places;
  std::optional<double> slice_spacing;    // Spacing Between Slices, when positive
  std::optional<double> slice_thickness;  // Slice Thickness, when positive
  // Image Orientation (Patient): the row direction's cosines, then the column direction's.
  std::optional<std::array<double, 6>> orientation;
  std::optional<std::int32_t> instance_number;
  std::string series_uid;  // Series Instance UID; empty when the file has none
  // Said when a rescale the file gives could not be used and stored values were kept.
  std::optional<QString> rescale_note;

  std::size_t frames() const { return voxels.shape()[0]; }
};

// Throws std::runtime_error with the reason (the caller names the file).
DicomImage read_dicom_image(const QString& path);

}  // namespace orrery::readers
