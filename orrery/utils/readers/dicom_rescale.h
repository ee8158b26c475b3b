#pragma once
// The rescale from stored pixel values to the values they stand for (Hounsfield units in CT):
// value = stored x Rescale Slope + Rescale Intercept. Classic files keep the pair at the top level;
// enhanced files keep it in the Pixel Value Transformation of each frame's functional groups, or of
// the Shared ones.

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>

#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

#include "orrery/core/nd_array.h"
#include "orrery/utils/readers/dicom_functional_groups.h"

namespace orrery::readers {

struct Rescale {
  double slope = 1.0;
  double intercept = 0.0;
  bool is_identity() const { return slope == 1.0 && intercept == 0.0; }
};

struct FrameRescales {
  std::vector<Rescale> frames;  // one per frame; the identity where none is given or it is unusable
  std::optional<QString> note;  // why a rescale given was not used
};

// Each frame's own Pixel Value Transformation, else the Shared one, else the top-level pair. A
// slope of 0, a value that is not a finite number, or values beyond 32-bit floats for pixels of
// `stored` type make a rescale unusable: those frames keep their stored values, and the note says so.
FrameRescales read_rescales(DcmItem& data_set, const FunctionalGroups& groups, std::size_t frames, DType stored);

// The stored values (frames, rows, columns) as float32, each frame by its own rescale.
NdArray rescaled(const NdArray& stored, const std::vector<Rescale>& frames);

}  // namespace orrery::readers
