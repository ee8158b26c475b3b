// One DICOM file: its frames as a volume, optionally stretched onto 8 bits. What the user should
// know of its values goes to the log: this path has no other way to say it.

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "orrery/utils/readers/dicom_image.h"
#include "orrery/utils/readers/file_readers.h"

namespace orrery::readers {

namespace {

NdArray stretch_to_u8(const NdArray& values) {
  const auto [min, max] = nd::minmax(values);
  const double width = max - min;
  const bool usable = std::isfinite(width) && width > 0.0;
  return visit_dtype(values.dtype(), [&](auto* tag) {
    using T = std::remove_pointer_t<decltype(tag)>;
    auto source = values.view<T>();
    return NdArray::generate<std::uint8_t>(values.shape(), [&](std::span<std::uint8_t> out) {
      for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = usable ? (static_cast<double>(source[i]) - min) / width * 255.0 : 0.0;
        out[i] = static_cast<std::uint8_t>(nd::truncate_to_range(t, 0, 255));
      }
    });
  });
}

}  // namespace

NdArray read_dicom(const QString& path, bool as_uint8) {
  DicomImage image = read_dicom_image(path);
  if (image.rescale_note) qCWarning(lc_file_io).noquote() << path + QStringLiteral(": ") + *image.rescale_note;
  return as_uint8 ? stretch_to_u8(image.voxels) : image.voxels;
}

}  // namespace orrery::readers
