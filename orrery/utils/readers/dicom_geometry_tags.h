#pragma once
// The elements that say where a DICOM file's pixels lie. Classic files keep them at the top level;
// enhanced multi-frame files (Enhanced CT and MR, ophthalmic OCT) keep them in the Shared and
// Per-frame Functional Groups; RT Dose keeps its frame positions in the Grid Frame Offset Vector.

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>

#include <cstddef>
#include <optional>

#include "orrery/utils/readers/dicom_functional_groups.h"
#include "orrery/utils/readers/dicom_image.h"

namespace orrery::readers {

// A number of a decimal or binary element, when present and finite.
std::optional<double> find_number(DcmItem& item, const DcmTagKey& key, unsigned long position = 0);

// Fills the image's spacings, positions, orientation, instance number and series from a data set
// of `frames` frames and its functional groups.
void read_geometry_tags(DcmItem& data_set, const FunctionalGroups& groups, std::size_t frames, DicomImage& image);

}  // namespace orrery::readers
