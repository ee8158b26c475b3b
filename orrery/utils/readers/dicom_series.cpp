// NOT YET AVAILABLE: reading DICOM series; replaced by the series reader.
#include <stdexcept>

#include "orrery/utils/readers/file_readers.h"

namespace orrery::readers {

DicomSeries read_dicom_series(const std::vector<QString>&) {
  throw std::runtime_error("Reading DICOM series is not available yet");
}

}  // namespace orrery::readers
