// The slice picture: a strided plane of the display array, bounds-checked, and its levels.

#include <stdexcept>
#include <string>

#include "orrery/graphics/image_item.h"
#include "plane_scope/plane_scope.h"
#include "plane_scope/plane_scope_logging.h"
#include "scan_grid/scan_grid.h"

namespace kestrel {

orrery::ImagePlane PlaneScope::_extract_slice() const {
  const orrery::NdArray& volume = scan_grid->get_np_array();
  if (volume.ndim() != 3)
    throw std::invalid_argument("The display array is not three-dimensional: " + orrery::shape_text(volume.shape()));
  const std::size_t s0 = volume.shape()[0], s1 = volume.shape()[1], s2 = volume.shape()[2];
  const auto index = static_cast<std::size_t>(_slice_index);
  const auto check = [&](std::size_t extent) {
    if (_slice_index < 0 || index >= extent)
      throw std::out_of_range("Slice " + std::to_string(_slice_index) + " is outside a volume axis of " +
                              std::to_string(extent));
  };
  // Each plane is shown transposed: the picture's first index runs along the later array axis.
  if (orientation == AXIAL) {  // a2 fixed; x along a1, y along a0
    check(s2);
    return orrery::ImagePlane::of(volume, index, s1, s0, s2, s1 * s2);
  }
  if (orientation == SAGITTAL) {  // a0 fixed; x along a2, y along a1
    check(s0);
    return orrery::ImagePlane::of(volume, index * s1 * s2, s2, s1, 1, s2);
  }
  if (orientation == CORONAL) {  // a1 fixed; x along a2, y along a0
    check(s1);
    return orrery::ImagePlane::of(volume, index * s2, s2, s0, 1, s1 * s2);
  }
  throw std::invalid_argument("Invalid orientation: " + std::to_string(orientation));
}

void PlaneScope::_update_image() {
  bool picture_set = false;
  try {
    image_item->set_image(_extract_slice(), false);
    picture_set = true;
    const auto [low, high] = scan_grid->data_range();
    image_item->set_levels(low, high);
  } catch (const std::exception& failure) {
    qCCritical(lc_plane_scope).noquote() << QStringLiteral("Error updating image: ") +
                                                QString::fromUtf8(failure.what());
    // A slice that cannot be taken leaves an empty view rather than another volume's picture.
    if (!picture_set) image_item->clear();
  }
}

void PlaneScope::set_window_level(double window, double level) {
  image_item->set_levels(level - window / 2.0, level + window / 2.0);
}

}  // namespace kestrel
