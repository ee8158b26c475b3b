/*
 * Decides whether an exclude box encloses any volume, and filters optional boxes through that
 * test.
 */
#include "stack_painter/exclude_box.h"

#include <cmath>

namespace kestrel {

bool is_usable_exclude_box(const Bounds6& box) noexcept {
  for (int axis = 0; axis < 3; ++axis) {
    const double low = box[2 * axis];
    const double high = box[2 * axis + 1];
    // A flat axis such as low = high = 2 fails low < high.
    if (!std::isfinite(low) || !std::isfinite(high) || !(low < high)) return false;
  }
  return true;
}

std::optional<Bounds6> usable_exclude_box(const std::optional<Bounds6>& box) noexcept {
  if (box && is_usable_exclude_box(*box)) return box;
  return std::nullopt;
}

}  // namespace kestrel
