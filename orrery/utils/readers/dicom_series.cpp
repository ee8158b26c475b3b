// A DICOM series: every file read on the single-file path, then stacked in slice order. Files
// are named and listed in any order (slice10 before slice2, by instance UID, positions counting
// down), so the order comes from the files: their positions along the slice normal, else their
// instance numbers, else the order given. The origin is the first slice's position and the
// slice spacing the mean gap between neighbouring positions, so a series counting down loads as
// the same volume as the same series counting up.

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>

#include "orrery/utils/readers/dicom_image.h"
#include "orrery/utils/readers/file_readers.h"

namespace orrery::readers {

namespace {

using Vector = std::array<double, 3>;

// Gaps that differ by more than this share of the mean gap are reported as uneven; positions
// are written as decimal text, so equal gaps differ only in their last digits.
constexpr double UNEVEN_GAP_SHARE = 0.01;

[[noreturn]] void fail(const QString& path, const std::string& reason) {
  throw std::runtime_error(QFileInfo(path).fileName().toStdString() + ": " + reason);
}

double dot(const Vector& a, const Vector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

std::optional<Vector> unit(const Vector& v) {
  const double length = std::hypot(v[0], v[1], v[2]);
  if (!std::isfinite(length) || length < 1e-6) return std::nullopt;
  return Vector{v[0] / length, v[1] / length, v[2] / length};
}

// Without orientations: the line through the positions, from the first to the one farthest
// from it, pointing along its largest component so the order of the files does not flip it.
std::optional<Vector> line_of_positions(const std::vector<DicomImage>& images) {
  if (!images.front().position) return std::nullopt;
  const Vector& start = *images.front().position;
  Vector farthest{0.0, 0.0, 0.0};
  double longest = 0.0;
  for (const DicomImage& image : images) {
    if (!image.position) continue;
    const Vector step{(*image.position)[0] - start[0], (*image.position)[1] - start[1],
                      (*image.position)[2] - start[2]};
    const double length = std::hypot(step[0], step[1], step[2]);
    if (std::isfinite(length) && length > longest) {
      longest = length;
      farthest = step;
    }
  }
  auto direction = unit(farthest);
  if (!direction) return std::nullopt;
  const auto largest = std::max_element(direction->begin(), direction->end(),
                                        [](double a, double b) { return std::abs(a) < std::abs(b); });
  if (*largest < 0)
    for (double& component : *direction) component = -component;
  return direction;
}

// The slice normal (row direction x column direction) of the first file with a usable
// orientation; else the line the positions lie on; else the z axis.
Vector slice_normal(const std::vector<DicomImage>& images) {
  for (const DicomImage& image : images) {
    if (!image.orientation) continue;
    const auto& c = *image.orientation;
    const auto row = unit({c[0], c[1], c[2]});
    const auto column = unit({c[3], c[4], c[5]});
    if (!row || !column) continue;
    const auto& r = *row;
    const auto& k = *column;
    if (const auto normal = unit({r[1] * k[2] - r[2] * k[1], r[2] * k[0] - r[0] * k[2], r[0] * k[1] - r[1] * k[0]}))
      return *normal;
  }
  return line_of_positions(images).value_or(Vector{0.0, 0.0, 1.0});
}

// Each file's position along the normal, when every file has a usable one.
std::optional<std::vector<double>> slice_locations(const std::vector<DicomImage>& images, const Vector& normal) {
  std::vector<double> locations;
  for (const DicomImage& image : images) {
    if (!image.position) return std::nullopt;
    const double location = dot(*image.position, normal);
    if (!std::isfinite(location)) return std::nullopt;
    locations.push_back(location);
  }
  return locations;
}

// The slice order as indices into the files given; ties keep the order given.
std::vector<std::size_t> slice_order(const std::vector<DicomImage>& images,
                                     const std::optional<std::vector<double>>& locations) {
  std::vector<std::size_t> order(images.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (locations) {
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return (*locations)[a] < (*locations)[b]; });
  } else if (std::all_of(images.begin(), images.end(), [](const DicomImage& i) { return i.instance_number; })) {
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return *images[a].instance_number < *images[b].instance_number;
    });
  }
  return order;
}

QString millimetres(double value) { return QString::number(value, 'g', 4) + QStringLiteral(" mm"); }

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

  const auto locations = slice_locations(images, slice_normal(images));
  const std::vector<std::size_t> order = slice_order(images, locations);
  DicomSeries series;

  const Shape& plane = images.front().voxels.shape();
  const std::size_t plane_size = plane[1] * plane[2];
  series.voxels = NdArray::generate<float>({slices, plane[1], plane[2]}, [&](std::span<float> out) {
    std::size_t offset = 0;
    for (const std::size_t index : order) {
      const DicomImage& image = images[index];
      visit_dtype(image.voxels.dtype(), [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        auto values = image.voxels.view<T>();
        std::transform(values.begin(), values.end(), out.begin() + static_cast<std::ptrdiff_t>(offset),
                       [](T v) { return static_cast<float>(v); });
      });
      offset += image.voxels.shape()[0] * plane_size;
    }
  });

  const DicomImage& first = images[order.front()];
  double slice_spacing = first.slice_spacing.value_or(1.0);
  if (locations && order.size() >= 2) {
    std::vector<double> gaps;
    for (std::size_t i = 1; i < order.size(); ++i) gaps.push_back((*locations)[order[i]] - (*locations)[order[i - 1]]);
    const double mean = ((*locations)[order.back()] - (*locations)[order.front()]) / static_cast<double>(gaps.size());
    if (std::isfinite(mean) && mean > 0) {
      slice_spacing = mean;
      const auto [smallest, largest] = std::minmax_element(gaps.begin(), gaps.end());
      if (*largest - *smallest > UNEVEN_GAP_SHARE * mean)
        series.warnings.push_back(QStringLiteral("The slices are unevenly spaced: the gaps between neighbouring slices "
                                                 "range from %1 to %2; the volume uses their mean, %3.")
                                      .arg(millimetres(*smallest), millimetres(*largest), millimetres(mean)));
    }
  }
  std::set<std::string> series_uids;
  for (const DicomImage& image : images)
    if (!image.series_uid.empty()) series_uids.insert(image.series_uid);
  if (series_uids.size() > 1)
    series.warnings.push_back(
        QStringLiteral("The files come from %1 different series; they were stacked as one volume.")
            .arg(series_uids.size()));

  series.spacing = {first.pixel_spacing[0], first.pixel_spacing[1], slice_spacing};
  if (first.position) series.origin = *first.position;
  return series;
}

}  // namespace orrery::readers
