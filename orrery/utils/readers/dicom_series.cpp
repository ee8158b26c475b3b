// A DICOM series: every file read on the single-file path, then stacked in slice order. Files
// are named and listed in any order (slice10 before slice2, by instance UID, positions counting
// down), so the order comes from the files: their positions along the slice normal, else their
// instance numbers, else their names. A file of several frames places each frame (see
// place_frames), and its frames stack among the slices as single-frame files do. The origin is
// the first slice's position and the slice spacing the mean gap between neighbouring positions,
// so a series counting down loads as the same volume as the same series counting up. A series
// whose slices do not all carry a position still loads, and its warning says which order and
// spacing were used in their place.

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>

#include "orrery/utils/readers/dicom_image.h"
#include "orrery/utils/readers/dicom_slice_geometry.h"
#include "orrery/utils/readers/file_readers.h"

namespace orrery::readers {

namespace {

[[noreturn]] void fail(const QString& path, const std::string& reason) {
  throw std::runtime_error(QFileInfo(path).fileName().toStdString() + ": " + reason);
}

struct FrameRef {
  std::size_t image;
  std::size_t frame;
};

// How the frames stack: the frames of the files given, first slice first, the slice spacing, the
// first slice's position, and what the user should know about them.
struct Stacking {
  std::vector<FrameRef> order;
  double spacing = 1.0;
  std::optional<Vector> origin;
  std::vector<QString> warnings;
};

struct PlacedFrame {
  FrameRef frame;
  Vector position;
  double location;  // along the normal
};

std::vector<std::size_t> given_order(std::size_t count) {
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  return order;
}

// Every frame has a position: the frames stack along the normal, ties in the order given.
Stacking stack_by_positions(const std::vector<DicomImage>& images, std::vector<PlacedFrame> placed) {
  std::stable_sort(placed.begin(), placed.end(),
                   [](const PlacedFrame& a, const PlacedFrame& b) { return a.location < b.location; });
  Stacking stacking;
  for (const PlacedFrame& frame : placed) stacking.order.push_back(frame.frame);
  stacking.spacing = images[placed.front().frame.image].slice_spacing.value_or(1.0);
  stacking.origin = placed.front().position;
  if (placed.size() < 2) return stacking;
  std::vector<double> gaps;
  for (std::size_t i = 1; i < placed.size(); ++i) gaps.push_back(placed[i].location - placed[i - 1].location);
  const double mean = (placed.back().location - placed.front().location) / static_cast<double>(gaps.size());
  if (!std::isfinite(mean) || mean <= 0) return stacking;
  stacking.spacing = mean;
  const auto [smallest, largest] = std::minmax_element(gaps.begin(), gaps.end());
  if (*largest - *smallest > UNEVEN_GAP_SHARE * mean)
    stacking.warnings.push_back(QStringLiteral("The slices are unevenly spaced: the gaps between neighbouring slices "
                                               "range from %1 to %2; the volume uses their mean, %3.")
                                    .arg(millimetres(*smallest), millimetres(*largest), millimetres(mean)));
  return stacking;
}

// The step along the normal from one slice to the next that the positions present give, files
// stacked in `order`: every two neighbouring files with a position, over the slices between
// them, must give the same step, or the positions do not say what lies between them.
std::optional<double> step_of_positions(const std::vector<DicomImage>& images,
                                        const std::vector<std::optional<double>>& locations,
                                        const std::vector<std::size_t>& order) {
  struct Known {
    double location;
    std::size_t slice;
  };
  std::vector<Known> known;
  std::size_t slice = 0;
  for (const std::size_t index : order) {
    if (locations[index]) known.push_back({*locations[index], slice});
    slice += images[index].frames();
  }
  if (known.size() < 2) return std::nullopt;
  const auto step_between = [](const Known& a, const Known& b) {
    return (b.location - a.location) / static_cast<double>(b.slice - a.slice);
  };
  const double step = step_between(known.front(), known.back());
  if (!std::isfinite(step) || step == 0) return std::nullopt;
  for (std::size_t i = 1; i < known.size(); ++i)
    if (std::abs(step_between(known[i - 1], known[i]) - step) > UNEVEN_GAP_SHARE * std::abs(step)) return std::nullopt;
  return step;
}

// "no file carries a position", "1 of 4 files carries no position", "3 of 4 files carry no position".
QString lacking(std::size_t missing, std::size_t total, const QString& some, const QString& none) {
  if (missing == total) return QStringLiteral("no file carries ") + some;
  return QStringLiteral("%1 of %2 files %3 ").arg(missing).arg(total).arg(missing == 1 ? "carries" : "carry") + none;
}

// Not every file has a position: the files stack by instance number when all have one, else in
// the order given (their names' order). The positions present give the spacing, and the
// direction, when they agree on one step from slice to slice.
Stacking stack_without_all_positions(const std::vector<DicomImage>& images,
                                     const std::vector<std::optional<double>>& locations, const Vector& normal) {
  Stacking stacking;
  std::vector<std::size_t> order = given_order(images.size());
  const auto numbered = static_cast<std::size_t>(
      std::count_if(images.begin(), images.end(), [](const DicomImage& i) { return i.instance_number.has_value(); }));
  const bool by_number = numbered == images.size();
  if (by_number)
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return *images[a].instance_number < *images[b].instance_number;
    });
  const std::optional<double> step = step_of_positions(images, locations, order);
  const bool reversed = step && *step < 0;
  if (reversed) std::reverse(order.begin(), order.end());
  const auto positioned = static_cast<std::size_t>(
      std::count_if(locations.begin(), locations.end(), [](const auto& l) { return l.has_value(); }));

  const DicomImage& first = images[order.front()];
  stacking.origin = first.position;
  QString spacing_text;
  if (step) {
    stacking.spacing = std::abs(*step);
    spacing_text = QStringLiteral("slice spacing %1 from the %2 positions present")
                       .arg(millimetres(stacking.spacing))
                       .arg(positioned);
    // The first slice's position follows from the first known one and the spacing.
    std::size_t slice = 0;
    for (const std::size_t index : order) {
      if (stacking.origin) break;
      if (images[index].position) {
        const Vector& known = *images[index].position;
        const double back = stacking.spacing * static_cast<double>(slice);
        stacking.origin = Vector{known[0] - back * normal[0], known[1] - back * normal[1], known[2] - back * normal[2]};
      }
      slice += images[index].frames();
    }
  } else {
    const SliceStep fallback = unpositioned_step(first);
    stacking.spacing = fallback.value;
    spacing_text = step_text(fallback);
    if (positioned >= 2) spacing_text += QStringLiteral(" (the positions present do not give one spacing)");
  }
  for (const std::size_t index : order)
    for (std::size_t frame = 0; frame < images[index].frames(); ++frame) stacking.order.push_back({index, frame});
  // One file has no order to take and no neighbour to space from.
  const std::size_t total = images.size();
  if (total < 2) return stacking;

  QString subject = lacking(total - positioned, total, QStringLiteral("a position"), QStringLiteral("no position"));
  if (!by_number)
    subject = positioned == 0 && numbered == 0
                  ? QStringLiteral("no file carries a position or an instance number")
                  : subject + QStringLiteral(" and ") +
                        lacking(total - numbered, total, QStringLiteral("an instance number"),
                                QStringLiteral("no instance number"));
  subject[0] = subject[0].toUpper();
  QString order_text =
      by_number ? QStringLiteral("ordered by instance number") : QStringLiteral("ordered by file name");
  if (reversed)
    order_text += by_number ? QStringLiteral(", highest first as the positions present run")
                            : QStringLiteral(", last first as the positions present run");
  stacking.warnings.push_back(subject + QStringLiteral(": ") + order_text + QStringLiteral("; ") + spacing_text +
                              QStringLiteral("."));
  return stacking;
}

// The files' notes, one or none per file, once per text: a lone file's as it stands, otherwise with
// the file named, or with the number of files that share it.
std::vector<QString> file_notes(const std::vector<QString>& paths, const std::vector<std::optional<QString>>& of_file) {
  std::vector<std::pair<QString, std::vector<std::size_t>>> notes;
  for (std::size_t index = 0; index < of_file.size(); ++index) {
    const auto& note = of_file[index];
    if (!note) continue;
    auto same = std::find_if(notes.begin(), notes.end(), [&](const auto& n) { return n.first == *note; });
    if (same == notes.end()) {
      notes.emplace_back(*note, std::vector<std::size_t>{});
      same = std::prev(notes.end());
    }
    same->second.push_back(index);
  }
  std::vector<QString> lines;
  for (auto& [text, files] : notes) {
    if (paths.size() == 1) {
      lines.push_back(text);
      continue;
    }
    const QString subject = files.size() == 1 ? QFileInfo(paths[files.front()]).fileName()
                                              : QStringLiteral("%1 of %2 files").arg(files.size()).arg(paths.size());
    lines.push_back(subject + QStringLiteral(": ") + text.front().toLower() + text.mid(1));
  }
  return lines;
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
    const Shape& shape = images.back().voxels.shape();
    const Shape& first = images.front().voxels.shape();
    if (shape[1] != first[1] || shape[2] != first[2])
      fail(path, std::to_string(shape[1]) + " rows and " + std::to_string(shape[2]) +
                     " columns, where the first file, " + QFileInfo(paths.front()).fileName().toStdString() + ", has " +
                     std::to_string(first[1]) + " rows and " + std::to_string(first[2]) + " columns");
    slices += shape[0];
  }

  const Vector normal = slice_normal(images);
  std::vector<FramePlacement> placements;
  std::vector<PlacedFrame> placed;
  bool every_frame_placed = true;
  for (std::size_t index = 0; index < images.size(); ++index) {
    try {
      placements.push_back(place_frames(images[index], normal));
    } catch (const std::exception& failure) {
      fail(paths[index], failure.what());
    }
    const auto& positions = placements.back().positions;
    for (std::size_t frame = 0; frame < positions.size() && every_frame_placed; ++frame) {
      const auto location = slice_location(positions[frame], normal);
      if (location)
        placed.push_back({.frame = {index, frame}, .position = *positions[frame], .location = *location});
      else
        every_frame_placed = false;
    }
  }
  Stacking stacking = every_frame_placed ? stack_by_positions(images, std::move(placed))
                                         : stack_without_all_positions(images, slice_locations(images, normal), normal);
  DicomSeries series;

  const Shape& plane = images.front().voxels.shape();
  const std::size_t plane_size = plane[1] * plane[2];
  series.voxels = NdArray::generate<float>({slices, plane[1], plane[2]}, [&](std::span<float> out) {
    auto next = out.begin();
    for (const FrameRef& ref : stacking.order) {
      const DicomImage& image = images[ref.image];
      visit_dtype(image.voxels.dtype(), [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        const auto frame = image.voxels.view<T>().subspan(ref.frame * plane_size, plane_size);
        next = std::transform(frame.begin(), frame.end(), next, [](T v) { return static_cast<float>(v); });
      });
    }
  });

  series.warnings = std::move(stacking.warnings);
  // Where the frames are not all placed, the warning on the files' order says what spacing was used.
  if (every_frame_placed || images.size() == 1) {
    std::vector<std::optional<QString>> frame_notes;
    for (const FramePlacement& placement : placements) frame_notes.push_back(placement.note);
    for (QString& note : file_notes(paths, frame_notes)) series.warnings.push_back(std::move(note));
  }
  std::vector<std::optional<QString>> rescale_notes;
  for (const DicomImage& image : images) rescale_notes.push_back(image.rescale_note);
  for (QString& note : file_notes(paths, rescale_notes)) series.warnings.push_back(std::move(note));
  const DicomImage& first = images[stacking.order.front().image];
  // The in-plane spacing is the first slice's; when it has none usable, say that 1 mm stands in.
  if (first.unusable_pixel_spacing)
    series.warnings.push_back(
        QStringLiteral("The Pixel Spacing does not hold two positive numbers: in-plane spacing 1 mm assumed."));
  std::set<std::string> series_uids;
  for (const DicomImage& image : images)
    if (!image.series_uid.empty()) series_uids.insert(image.series_uid);
  if (series_uids.size() > 1)
    series.warnings.push_back(
        QStringLiteral("The files come from %1 different series; they were stacked as one volume.")
            .arg(series_uids.size()));

  series.spacing = {first.pixel_spacing[0], first.pixel_spacing[1], stacking.spacing};
  if (stacking.origin) series.origin = *stacking.origin;
  return series;
}

}  // namespace orrery::readers
