#pragma once
// Volumes in the research formats: NIfTI (.nii, .nii.gz), NRRD (.nrrd) and MetaImage (.mha, .mhd),
// read through ITK after our own header checks.

#include <QString>
#include <optional>

#include "orrery/core/nd_array.h"
#include "scan_grid/scan_grid.h"

namespace kestrel::research {

struct ResearchVolume {
  orrery::NdArray data;  // (z, y, x), the file's element type
  Triple spacing;        // (x, y, z), in ITK's physical space (LPS)
  Triple origin;
};

// Whether `extension` (as volume_file_extension gives it) names one of these formats.
bool is_research_extension(const QString& extension);

// Reads the whole volume or throws std::runtime_error with the reason.
ResearchVolume read_research_volume(const QString& file_path, const QString& extension);

}  // namespace kestrel::research
