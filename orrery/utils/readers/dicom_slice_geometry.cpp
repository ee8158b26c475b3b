#include "orrery/utils/readers/dicom_slice_geometry.h"

#include <algorithm>
#include <cmath>

namespace orrery::readers {

namespace {

double dot(const Vector& a, const Vector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

std::optional<Vector> unit(const Vector& v) {
  const double length = std::hypot(v[0], v[1], v[2]);
  if (!std::isfinite(length) || length < 1e-6) return std::nullopt;
  return Vector{v[0] / length, v[1] / length, v[2] / length};
}

// Without orientations: the line through the positions, from the first file with one to the one
// farthest from it, pointing along its largest component so the order of the files does not
// flip it.
std::optional<Vector> line_of_positions(const std::vector<DicomImage>& images) {
  const auto first = std::find_if(images.begin(), images.end(), [](const DicomImage& i) { return i.position; });
  if (first == images.end()) return std::nullopt;
  const Vector& start = *first->position;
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

}  // namespace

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

std::vector<std::optional<double>> slice_locations(const std::vector<DicomImage>& images, const Vector& normal) {
  std::vector<std::optional<double>> locations;
  for (const DicomImage& image : images) {
    std::optional<double> location;
    if (image.position) location = dot(*image.position, normal);
    locations.push_back(location && std::isfinite(*location) ? location : std::nullopt);
  }
  return locations;
}

}  // namespace orrery::readers
