#include "orrery/utils/readers/dicom_slice_geometry.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace orrery::readers {

namespace {

double dot(const Vector& a, const Vector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vector along(const Vector& start, double distance, const Vector& direction) {
  return {start[0] + distance * direction[0], start[1] + distance * direction[1], start[2] + distance * direction[2]};
}

std::optional<Vector> unit(const Vector& v) {
  const double length = std::hypot(v[0], v[1], v[2]);
  if (!std::isfinite(length) || length < 1e-6) return std::nullopt;
  return Vector{v[0] / length, v[1] / length, v[2] / length};
}

// Every position a file gives: each frame's, else the file's own.
std::vector<Vector> known_positions(const std::vector<DicomImage>& images) {
  std::vector<Vector> positions;
  for (const DicomImage& image : images) {
    if (!image.frame_positions.empty())
      positions.insert(positions.end(), image.frame_positions.begin(), image.frame_positions.end());
    else if (image.position)
      positions.push_back(*image.position);
  }
  return positions;
}

// Without orientations: the line through the positions, from the first one to the one farthest
// from it, pointing along its largest component so the order of the files does not flip it.
std::optional<Vector> line_of_positions(const std::vector<Vector>& positions) {
  if (positions.empty()) return std::nullopt;
  const Vector& start = positions.front();
  Vector farthest{0.0, 0.0, 0.0};
  double longest = 0.0;
  for (const Vector& position : positions) {
    const Vector step{position[0] - start[0], position[1] - start[1], position[2] - start[2]};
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

// Several stacks, echoes or time points in one file put several frames at each position; one
// volume cannot hold them.
void require_distinct_positions(const std::vector<Vector>& positions, const Vector& normal) {
  std::vector<double> locations;
  for (const Vector& position : positions) {
    const auto location = slice_location(position, normal);
    if (!location) return;  // such a file is not stacked by its positions
    locations.push_back(*location);
  }
  std::sort(locations.begin(), locations.end());
  const double mean_gap = (locations.back() - locations.front()) / static_cast<double>(locations.size() - 1);
  if (!std::isfinite(mean_gap)) return;
  std::size_t places = 1;
  for (std::size_t i = 1; i < locations.size(); ++i)
    if (locations[i] - locations[i - 1] > UNEVEN_GAP_SHARE * mean_gap) ++places;
  if (places < locations.size())
    throw std::runtime_error("its " + std::to_string(locations.size()) + " frames lie at only " +
                             std::to_string(places) + (places == 1 ? " position" : " positions") +
                             ": a file of several stacks, echoes or time points is not read");
}

}  // namespace

QString millimetres(double value) { return QString::number(value, 'g', 4) + QStringLiteral(" mm"); }

SliceStep unpositioned_step(const DicomImage& image) {
  if (image.slice_spacing) return {*image.slice_spacing, SliceStep::Source::SpacingBetweenSlices};
  if (image.slice_thickness && image.frames() > 1) return {*image.slice_thickness, SliceStep::Source::SliceThickness};
  return {};
}

QString step_text(const SliceStep& step) {
  const QString spacing = QStringLiteral("slice spacing ") + millimetres(step.value);
  switch (step.source) {
    case SliceStep::Source::SpacingBetweenSlices:
      return spacing + QStringLiteral(" from Spacing Between Slices");
    case SliceStep::Source::SliceThickness:
      return spacing + QStringLiteral(" from Slice Thickness");
    case SliceStep::Source::Assumed:
      break;
  }
  return spacing + QStringLiteral(" assumed");
}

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
  return line_of_positions(known_positions(images)).value_or(Vector{0.0, 0.0, 1.0});
}

std::optional<double> slice_location(const std::optional<Vector>& position, const Vector& normal) {
  if (!position) return std::nullopt;
  const double location = dot(*position, normal);
  return std::isfinite(location) ? std::optional<double>(location) : std::nullopt;
}

std::vector<std::optional<double>> slice_locations(const std::vector<DicomImage>& images, const Vector& normal) {
  std::vector<std::optional<double>> locations;
  for (const DicomImage& image : images) locations.push_back(slice_location(image.position, normal));
  return locations;
}

FramePlacement place_frames(const DicomImage& image, const Vector& normal) {
  const std::size_t frames = image.frames();
  if (frames == 1) return {.positions = {image.position}, .note = std::nullopt};
  std::vector<Vector> positions;
  if (image.frame_positions.size() == frames) {
    positions = image.frame_positions;
  } else if (image.position && image.frame_offsets.size() == frames) {
    // The first offset is the first frame's, which lies at the file's position: zero as a rule,
    // the position's own height where the offsets are given as heights.
    for (const double offset : image.frame_offsets)
      positions.push_back(along(*image.position, offset - image.frame_offsets.front(), normal));
  } else {
    const SliceStep step = unpositioned_step(image);
    FramePlacement placement{.positions = std::vector<std::optional<Vector>>(frames), .note = std::nullopt};
    // What the file gives in vain is said whatever the step; a file that gives nothing is only
    // told of when its step is not its own Spacing Between Slices.
    if (!image.unusable_frame_places.empty()) {
      QString found = image.unusable_frame_places.join(QStringLiteral("; "));
      found[0] = found[0].toUpper();
      placement.note = found + QStringLiteral(": ") + step_text(step) + QStringLiteral(".");
    } else if (step.source != SliceStep::Source::SpacingBetweenSlices) {
      placement.note = QStringLiteral("The frames carry no positions and no slice spacing: ") + step_text(step) +
                       QStringLiteral(".");
    }
    if (image.position)
      for (std::size_t frame = 0; frame < frames; ++frame)
        placement.positions[frame] = along(*image.position, step.value * static_cast<double>(frame), normal);
    return placement;
  }
  require_distinct_positions(positions, normal);
  return {.positions = {positions.begin(), positions.end()}, .note = std::nullopt};
}

}  // namespace orrery::readers
