#include "orrery/utils/readers/dicom_geometry_tags.h"

#include <QString>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace orrery::readers {

namespace {

// An Integer String value, or nothing when it is absent, not a whole number or out of range.
std::optional<std::int32_t> find_integer(DcmItem& item, const DcmTagKey& key) {
  OFString text;
  if (item.findAndGetOFString(key, text).bad() || text.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
    return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// The first N values of an element, when all of them are finite numbers.
template <std::size_t N>
std::optional<std::array<double, N>> find_numbers(DcmItem* item, const DcmTagKey& key) {
  if (!item) return std::nullopt;
  std::array<double, N> values{};
  for (std::size_t i = 0; i < N; ++i) {
    const auto value = find_number(*item, key, i);
    if (!value) return std::nullopt;
    values[i] = *value;
  }
  return values;
}

std::optional<double> find_positive(DcmItem* item, const DcmTagKey& key) {
  if (!item) return std::nullopt;
  const auto value = find_number(*item, key);
  return value && *value > 0 ? value : std::nullopt;
}

// Where a value for the whole file is looked for, in this order: the top level, the Shared
// Functional Groups, the first frame's Per-frame Functional Groups.
std::array<DcmItem*, 3> places(DcmItem& data_set, const FunctionalGroups& groups, const DcmTagKey& sequence) {
  return {&data_set, groups.shared(sequence), groups.frame(0, sequence)};
}

void read_pixel_spacing(const std::array<DcmItem*, 3>& measures, DicomImage& image) {
  bool given = false;
  for (DcmItem* place : measures) {
    if (!place) continue;
    const auto spacing = find_numbers<2>(place, DCM_PixelSpacing);
    if (spacing && (*spacing)[0] > 0 && (*spacing)[1] > 0) {
      image.pixel_spacing = {(*spacing)[1], (*spacing)[0]};
      return;
    }
    given = given || place->tagExistsWithValue(DCM_PixelSpacing);
  }
  image.unusable_pixel_spacing = given;
}

std::optional<double> first_positive(const std::array<DcmItem*, 3>& items, const DcmTagKey& key) {
  for (DcmItem* item : items)
    if (const auto value = find_positive(item, key)) return value;
  return std::nullopt;
}

QString count_of(std::size_t count, const char* one, const char* many) {
  return QStringLiteral("%1 ").arg(count) + QLatin1String(count == 1 ? one : many);
}

// The Grid Frame Offset Vector, when it gives one number per frame; when it is given but cannot
// place the frames, `unusable` hears why. The whole value is split here: the library looks up each
// value of a list from its start.
std::vector<double> frame_offsets(DcmItem& data_set, std::size_t frames, QStringList& unusable) {
  DcmElement* element = nullptr;
  if (data_set.findAndGetElement(DCM_GridFrameOffsetVector, element).bad() || !element || element->getLength() == 0)
    return {};
  const unsigned long count = element->getVM();
  if (count != frames) {
    unusable.push_back(QStringLiteral("the Grid Frame Offset Vector holds %1 for %2")
                           .arg(count_of(count, "value", "values"), count_of(frames, "frame", "frames")));
    return {};
  }
  const QString not_numbers = QStringLiteral("the Grid Frame Offset Vector holds a value that is not a number");
  OFString text;
  if (element->getOFStringArray(text).bad()) {
    unusable.push_back(not_numbers);
    return {};
  }
  std::vector<double> offsets;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\\', start);
    if (end == OFString_npos) end = text.size();
    OFBool parsed = OFFalse;
    const double offset = OFStandard::atof(text.substr(start, end - start).c_str(), &parsed);
    if (!parsed || !std::isfinite(offset)) {
      unusable.push_back(not_numbers);
      return {};
    }
    offsets.push_back(offset);
    start = end + 1;
  }
  return offsets.size() == frames ? offsets : std::vector<double>{};
}

// Each frame's Plane Position, when every frame has one; when they are given but cannot place the
// frames, `unusable` hears why. Items that do not match the frames one to one say nothing of
// which frame lies where.
std::vector<std::array<double, 3>> frame_positions(const FunctionalGroups& groups, std::size_t frames,
                                                   QStringList& unusable) {
  if (const auto items = groups.per_frame_items(); items && *items != frames) {
    unusable.push_back(QStringLiteral("the Per-frame Functional Groups Sequence holds %1 for %2")
                           .arg(count_of(*items, "item", "items"), count_of(frames, "frame", "frames")));
    return {};
  }
  std::vector<std::array<double, 3>> positions;
  for (std::size_t frame = 0; frame < frames; ++frame)
    if (const auto position =
            find_numbers<3>(groups.of_frame(frame, DCM_PlanePositionSequence), DCM_ImagePositionPatient))
      positions.push_back(*position);
  if (positions.size() == frames) return positions;
  if (!positions.empty())
    unusable.push_back(
        QStringLiteral("the Plane Position is given for %1 of %2 frames").arg(positions.size()).arg(frames));
  return {};
}

}  // namespace

std::optional<double> find_number(DcmItem& item, const DcmTagKey& key, unsigned long position) {
  Float64 value = 0;
  if (item.findAndGetFloat64(key, value, position).good() && std::isfinite(value)) return value;
  return std::nullopt;
}

void read_geometry_tags(DcmItem& data_set, const FunctionalGroups& groups, std::size_t frames, DicomImage& image) {
  const auto measures = places(data_set, groups, DCM_PixelMeasuresSequence);
  read_pixel_spacing(measures, image);
  image.slice_spacing = first_positive(measures, DCM_SpacingBetweenSlices);
  image.slice_thickness = first_positive(measures, DCM_SliceThickness);

  for (DcmItem* place : places(data_set, groups, DCM_PlaneOrientationSequence)) {
    image.orientation = find_numbers<6>(place, DCM_ImageOrientationPatient);
    if (image.orientation) break;
  }

  image.frame_positions = frame_positions(groups, frames, image.unusable_frame_places);
  image.position = find_numbers<3>(&data_set, DCM_ImagePositionPatient);
  if (!image.position)
    image.position = find_numbers<3>(groups.of_frame(0, DCM_PlanePositionSequence), DCM_ImagePositionPatient);
  image.frame_offsets = frame_offsets(data_set, frames, image.unusable_frame_places);
  if (!image.frame_offsets.empty() && !image.position)
    image.unusable_frame_places.push_back(
        QStringLiteral("the Grid Frame Offset Vector has no Image Position to start from"));

  image.instance_number = find_integer(data_set, DCM_InstanceNumber);
  OFString series;
  if (data_set.findAndGetOFString(DCM_SeriesInstanceUID, series).good()) image.series_uid = series.c_str();
}

}  // namespace orrery::readers
