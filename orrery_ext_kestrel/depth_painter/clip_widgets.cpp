// The clipping widgets on a new display image, and taking them down with their observers.

#include <vtkImplicitPlaneRepresentation.h>

#include <algorithm>
#include <cmath>

#include "depth_painter/depth_painter.h"
#include "kestrel_support/guard.h"

namespace kestrel {
namespace {

double clamp_into(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// A face on or beyond the old image face follows the image to its new face; a face inside the
// old image stays where the user left it, within the new image.
Bounds6 box_in_new_image(const double* box, const Bounds6& old_image, const Bounds6& image, double eps) {
  Bounds6 b{};
  for (int a = 0; a < 3; ++a) {
    const double lo = image[2 * a];
    const double hi = image[2 * a + 1];
    b[2 * a] = box[2 * a] <= old_image[2 * a] + eps ? lo : clamp_into(box[2 * a], lo, hi);
    b[2 * a + 1] = box[2 * a + 1] >= old_image[2 * a + 1] - eps ? hi : clamp_into(box[2 * a + 1], lo, hi);
    if (b[2 * a] > b[2 * a + 1]) b[2 * a] = b[2 * a + 1];
  }
  return b;
}

}  // namespace

void DepthPainter::_follow_clipping_widgets_to_image(vtkImageData* image, bool axes_moved) {
  Bounds6 bounds{};
  image->GetBounds(bounds.data());
  const std::optional<Bounds6> old_bounds = _clipping_widget_image_bounds;
  _clipping_widget_image_bounds = bounds;
  if (axes_moved) {
    // Other anatomy lies under a kept placement: it would cut the mirrored or exchanged volume,
    // or hide it whole. The free box is the user's own region and stays.
    _place_clipping_plane_widget_at_rest(bounds);
    if (auto* rep = vtkBoxRepresentation::SafeDownCast(
            _axis_clipping_widget ? _axis_clipping_widget->GetRepresentation() : nullptr)) {
      rep->PlaceWidget(bounds.data());
      _update_axis_clipping_planes_from_bounds(bounds);
    }
    return;
  }
  // A new contrast, or any image of the same extent: the user's cut stays as it is.
  if (old_bounds == bounds) return;
  // Widgets placed without a record of their image are placed on the whole new image.
  const bool whole = !old_bounds;

  if (_clipping_plane_widget) {
    if (auto* rep = vtkImplicitPlaneRepresentation::SafeDownCast(_clipping_plane_widget->GetRepresentation())) {
      double origin[3];
      double normal[3];
      rep->GetOrigin(origin);
      rep->GetNormal(normal);
      rep->PlaceWidget(bounds.data());
      if (!whole) {
        for (int a = 0; a < 3; ++a) origin[a] = clamp_into(origin[a], bounds[2 * a], bounds[2 * a + 1]);
        rep->SetNormal(normal);
        rep->SetOrigin(origin);
      }
      rep->GetPlane(_clipping_plane);
      if (!whole) _apply_plane_face_margin();
    }
  }
  if (_axis_clipping_widget) {
    if (auto* rep = vtkBoxRepresentation::SafeDownCast(_axis_clipping_widget->GetRepresentation())) {
      Bounds6 box = whole ? bounds : box_in_new_image(rep->GetBounds(), *old_bounds, bounds, _spacing_margin());
      rep->PlaceWidget(box.data());
      _update_axis_clipping_planes_from_bounds(box);
    }
  }
}

void DepthPainter::_dispose_widget(vtkInteractorObserver* widget) {
  if (!widget) return;
  ignoring_failure([&] { widget->Off(); });
  ignoring_failure([&] { widget->SetEnabled(0); });
  ignoring_failure([&] { widget->SetInteractor(nullptr); });
}

void DepthPainter::_dispose_clipping_widgets() {
  if (_free_box_saved_style && _plane_widget_interactor) _restore_free_box_style();
  _free_box_rb_active = false;
  // Each observer removes itself from the interactor (or widget) as it goes.
  _free_box_observer_tags.clear();
  _clipping_widget_observers.clear();

  _dispose_widget(_clipping_plane_widget);
  _clipping_plane_widget = nullptr;
  _clipping_plane_enabled = false;
  _dispose_widget(_axis_clipping_widget);
  _axis_clipping_widget = nullptr;
  _axis_clipping_enabled = false;
  _dispose_widget(_free_box_clipping_widget);
  _free_box_clipping_widget = nullptr;
  _free_box_clipping_enabled = false;
  _free_box_crop_bounds.reset();
}

DepthPainter::ClippingTeardown::~ClippingTeardown() {
  try {
    owner->_dispose_clipping_widgets();
  } catch (...) {
  }
}

}  // namespace kestrel
