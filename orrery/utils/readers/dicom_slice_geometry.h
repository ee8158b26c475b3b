#pragma once
// Where the files of a DICOM series lie: the direction their slices stack along, and each file's
// position along it.

#include <array>
#include <optional>
#include <vector>

#include "orrery/utils/readers/dicom_image.h"

namespace orrery::readers {

using Vector = std::array<double, 3>;

// The slice normal (row direction x column direction) of the first file with a usable
// orientation; else the line the positions lie on; else the z axis.
Vector slice_normal(const std::vector<DicomImage>& images);

// Each file's position along the normal; none for a file without a usable position.
std::vector<std::optional<double>> slice_locations(const std::vector<DicomImage>& images, const Vector& normal);

}  // namespace orrery::readers
