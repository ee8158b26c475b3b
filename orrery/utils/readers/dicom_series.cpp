// A DICOM series: every file read on the single-file path, stacked in the order given. The
// slice spacing is the distance from the first to the last file's position over the gaps
// between them; the origin is the first file's position.

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "orrery/utils/readers/dicom_image.h"
#include "orrery/utils/readers/file_readers.h"

namespace orrery::readers {

namespace {

[[noreturn]] void fail(const QString& path, const std::string& reason) {
  throw std::runtime_error(QFileInfo(path).fileName().toStdString() + ": " + reason);
}

double slice_spacing(const std::vector<DicomImage>& images) {
  const DicomImage& first = images.front();
  if (images.size() >= 2 && first.position && images.back().position) {
    const auto& a = *first.position;
    const auto& b = *images.back().position;
    const double distance = std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
    const double spacing = distance / static_cast<double>(images.size() - 1);
    if (std::isfinite(spacing) && spacing > 0) return spacing;
  }
  return first.slice_spacing.value_or(1.0);
}

}  // namespace

DicomSeries read_dicom_series(const std::vector<QString>& paths) {
  if (paths.empty()) throw std::runtime_error("No DICOM files given");
  std::vector<DicomImage> images;
  images.reserve(paths.size());
  std::size_t slices = 0;
  for (const QString& path : paths) {
    try {
      images.push_back(read_dicom_image(path));
    } catch (const std::exception& failure) {
      fail(path, failure.what());
    }
    const NdArray& voxels = images.back().voxels;
    const NdArray& first = images.front().voxels;
    if (voxels.shape()[1] != first.shape()[1] || voxels.shape()[2] != first.shape()[2])
      fail(path, "image of " + std::to_string(voxels.shape()[1]) + " x " + std::to_string(voxels.shape()[2]) +
                     " pixels differs from the series' " + std::to_string(first.shape()[1]) + " x " +
                     std::to_string(first.shape()[2]));
    slices += voxels.shape()[0];
  }

  const Shape& plane = images.front().voxels.shape();
  const std::size_t plane_size = plane[1] * plane[2];
  DicomSeries series;
  series.voxels = NdArray::generate<float>({slices, plane[1], plane[2]}, [&](std::span<float> out) {
    std::size_t offset = 0;
    for (const DicomImage& image : images) {
      visit_dtype(image.voxels.dtype(), [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        auto values = image.voxels.view<T>();
        std::transform(values.begin(), values.end(), out.begin() + static_cast<std::ptrdiff_t>(offset),
                       [](T v) { return static_cast<float>(v); });
      });
      offset += image.voxels.shape()[0] * plane_size;
    }
  });
  const DicomImage& first = images.front();
  series.spacing = {first.pixel_spacing[0], first.pixel_spacing[1], slice_spacing(images)};
  if (first.position) series.origin = *first.position;
  return series;
}

}  // namespace orrery::readers
