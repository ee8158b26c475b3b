/*
 * Reads each frame's Rescale Slope and Intercept and applies them. read_rescales reads the Shared
 * Pixel Value Transformation, or the top-level pair, once through rescale_in. Each frame then uses
 * its own transformation when it has one, else that shared result. An unusable pair leaves the
 * identity in that frame's place, and its reason is counted once per frame. The counts become a
 * single note, and rescaled turns the stored values into float32 frame by frame with those pairs.
 */
#include "orrery/utils/readers/dicom_rescale.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "orrery/utils/readers/dicom_geometry_tags.h"

namespace orrery::readers {

namespace {

// The std::map in read_rescales orders the note's sentences by this declaration order.
enum class Unusable { SlopeZero, SlopeNotNumber, InterceptNotNumber, BeyondFloats };

QString reason_text(Unusable reason) {
  switch (reason) {
    case Unusable::SlopeZero:
      return QStringLiteral("The Rescale Slope is 0");
    case Unusable::SlopeNotNumber:
      return QStringLiteral("The Rescale Slope is not a number");
    case Unusable::InterceptNotNumber:
      return QStringLiteral("The Rescale Intercept is not a number");
    case Unusable::BeyondFloats:
      return QStringLiteral("The Rescale Slope and Intercept take the values beyond 32-bit floating point");
  }
  return {};
}

// The largest magnitude a stored value of this type can have.
double largest_stored(DType stored) {
  // For Int16 this is max(32768, 32767) = 32768, the most a stored value can reach in magnitude.
  return visit_dtype(stored, [](auto* tag) {
    using T = std::remove_pointer_t<decltype(tag)>;
    return std::max(std::abs(static_cast<double>(std::numeric_limits<T>::lowest())),
                    static_cast<double>(std::numeric_limits<T>::max()));
  });
}

struct Found {
  Rescale rescale;
  std::optional<Unusable> unusable;
};

// A pair given without one of its values takes that value from the identity.
Found rescale_in(DcmItem& place, double largest) {
  const auto slope = find_number(place, DCM_RescaleSlope);
  const auto intercept = find_number(place, DCM_RescaleIntercept);
  // A pair element present with a value that find_number rejects makes the pair unusable, while an
  // absent one falls back to 1 or 0; the returned Found keeps the identity Rescale.
  if (!slope && place.tagExistsWithValue(DCM_RescaleSlope)) return {.unusable = Unusable::SlopeNotNumber};
  if (!intercept && place.tagExistsWithValue(DCM_RescaleIntercept)) return {.unusable = Unusable::InterceptNotNumber};
  // A slope of 0 maps every voxel onto the intercept: the volume would be wiped.
  if (slope && *slope == 0.0) return {.unusable = Unusable::SlopeZero};
  const Rescale rescale{.slope = slope.value_or(1.0), .intercept = intercept.value_or(0.0)};
  // Worst-case magnitude after rescaling: UInt16 with slope 1e34 reaches about 6.6e38, above the
  // float maximum of about 3.4e38. The negated comparison also rejects a NaN reach.
  const double reach = std::abs(rescale.slope) * largest + std::abs(rescale.intercept);
  if (!(reach <= static_cast<double>(std::numeric_limits<float>::max()))) return {.unusable = Unusable::BeyondFloats};
  return {.rescale = rescale};
}

QString note_of(const std::map<Unusable, std::size_t>& counts, std::size_t frames) {
  QStringList sentences;
  for (const auto& [reason, count] : counts) {
    // When every frame failed for this reason, the sentence leaves out the "of N frames" count.
    if (count == frames)
      sentences << reason_text(reason) + QStringLiteral(", so the rescale was not used: the stored values are kept.");
    else
      sentences << reason_text(reason) + QStringLiteral(
                                             " for %1 of %2 frames, so their rescale was not used: their "
                                             "stored values are kept.")
                                             .arg(count)
                                             .arg(frames);
  }
  return sentences.join(QLatin1Char(' '));
}

}  // namespace

FrameRescales read_rescales(DcmItem& data_set, const FunctionalGroups& groups, std::size_t frames, DType stored) {
  const double largest = largest_stored(stored);
  // Most files give one rescale for all frames: it is read once.
  DcmItem* const shared = groups.shared(DCM_PixelValueTransformationSequence);
  // Frames without their own group reuse this result and its reason, so a bad shared pair is
  // counted once for each such frame.
  const Found common = rescale_in(shared ? *shared : data_set, largest);
  FrameRescales rescales;
  rescales.frames.reserve(frames);
  std::map<Unusable, std::size_t> unusable;  // frames per reason
  for (std::size_t frame = 0; frame < frames; ++frame) {
    DcmItem* own = groups.frame(frame, DCM_PixelValueTransformationSequence);
    const Found found = own ? rescale_in(*own, largest) : common;
    rescales.frames.push_back(found.rescale);
    if (found.unusable) ++unusable[*found.unusable];
  }
  if (!unusable.empty()) rescales.note = note_of(unusable, frames);
  return rescales;
}

NdArray rescaled(const NdArray& stored, const std::vector<Rescale>& frames) {
  // With one rescale per frame, 3 frames holding 60 stored values give 20 values per frame.
  const std::size_t frame_size = frames.empty() ? 0 : stored.size() / frames.size();
  return visit_dtype(stored.dtype(), [&](auto* tag) {
    using T = std::remove_pointer_t<decltype(tag)>;
    auto source = stored.view<T>();
    return NdArray::generate<float>(stored.shape(), [&](std::span<float> out) {
      for (std::size_t frame = 0; frame < frames.size(); ++frame) {
        const Rescale& r = frames[frame];
        for (std::size_t i = frame * frame_size; i < (frame + 1) * frame_size; ++i)
          out[i] = static_cast<float>(static_cast<double>(source[i]) * r.slope + r.intercept);
      }
    });
  });
}

}  // namespace orrery::readers
