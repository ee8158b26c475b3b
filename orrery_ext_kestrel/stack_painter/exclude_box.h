#pragma once
// The one rule for exclude boxes that every clipping path follows.

#include <optional>

#include "stack_painter/clip_types.h"

namespace kestrel {

// True when the box encloses some volume: every value finite and min < max on each axis.
bool is_usable_exclude_box(const Bounds6& box) noexcept;

// The box itself when it is usable, otherwise no box. A flat or inverted box removes nothing;
// handed to VTK's cropping as it is, it would make the mapper draw nothing of the whole volume.
std::optional<Bounds6> usable_exclude_box(const std::optional<Bounds6>& box) noexcept;

}  // namespace kestrel
