// Clip state into the joint ray caster and the painter's own mappers. The interactive clipping
// widgets are not built yet: this file holds only what the render modes rely on (the refresh
// hook, the axis planes, widget visibility and disposal), ready for the widgets to drive.

#include <vtkBox.h>
#include <vtkPlaneCollection.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "depth_painter/depth_painter.h"
#include "stack_painter/exclude_box.h"

namespace kestrel {
namespace {

// Copies the plane's origin and normal into a plain value that the ray caster and mappers can
// share.
WorldPlane world_plane_of(vtkPlane* plane) {
  WorldPlane result;
  plane->GetOrigin(result.origin.data());
  plane->GetNormal(result.normal.data());
  return result;
}

// Each call makes a new vtkPlane, so the mappers never share plane objects with the widgets.
vtkSmartPointer<vtkPlane> vtk_plane_of(const WorldPlane& plane) {
  auto result = vtkSmartPointer<vtkPlane>::New();
  result->SetOrigin(plane.origin.data());
  result->SetNormal(plane.normal.data());
  return result;
}

// Any exception is swallowed, so each pipeline step is tried on its own. A failing step may leave
// its mapper half updated.
template <class Step>
void ignoring_failure(Step&& step) noexcept {
  try {
    step();
  } catch (...) {
  }
}

}  // namespace

// The free plane comes first, then the axis planes in their stored order. Null axis entries are
// skipped.
std::vector<WorldPlane> DepthPainter::_clip_keep_planes() const {
  std::vector<WorldPlane> planes;
  if (_clipping_plane_enabled && _clipping_plane) planes.push_back(world_plane_of(_clipping_plane));
  if (_axis_clipping_enabled) {
    for (const auto& plane : _axis_clipping_planes) {
      if (plane) planes.push_back(world_plane_of(plane));
    }
  }
  return planes;
}

std::optional<Bounds6> DepthPainter::_clip_exclude_box() const {
  if (_free_box_clipping_enabled && _free_box_crop_bounds) return _free_box_crop_bounds;
  return std::nullopt;
}

// Every call rebuilds the clip state of all pipelines from the current flags and planes, with no
// check for change.
void DepthPainter::_refresh_clipping() {
  const std::vector<WorldPlane> keep_planes = _clip_keep_planes();
  const std::optional<Bounds6> exclude_box = _clip_exclude_box();
  // A flat, inverted or non-finite box removes nothing; given to VTK's cropping as it is, it
  // would hide the whole binary volume.
  const std::optional<Bounds6> usable_box = usable_exclude_box(exclude_box);

  // The ray caster gets the exclude box unfiltered, while the binary mapper and surface filter get
  // only usable_box. _mv may be absent.
  if (_mv) _mv->set_clip(_mv_key, keep_planes, exclude_box);

  ignoring_failure([&] {
    // New plane objects replace the old ones on every call.
    _binary_mapper->RemoveAllClippingPlanes();
    for (const WorldPlane& plane : keep_planes) _binary_mapper->AddClippingPlane(vtk_plane_of(plane));
  });
  ignoring_failure([&] {
    if (usable_box) {
      _binary_mapper->CroppingOn();
      _binary_mapper->SetCroppingRegionPlanes(usable_box->data());
      _binary_mapper->SetCroppingRegionFlags(INVERTED_SUBVOLUME);
    } else {
      _binary_mapper->CroppingOff();
    }
    _binary_mapper->Modified();
  });
  // The surface mapper gets every keep plane, with no count limit applied here.
  ignoring_failure([&] {
    _surface_mapper->RemoveAllClippingPlanes();
    for (const WorldPlane& plane : keep_planes) _surface_mapper->AddClippingPlane(vtk_plane_of(plane));
    _surface_mapper->Modified();
  });
  // vtkBox is negative inside the box and positive outside, so with InsideOutOff the filter keeps
  // the surface outside the box. The fallback plane keeps every point with x > −1e9, so in
  // practice it cuts nothing.
  ignoring_failure([&] {
    if (usable_box) {
      auto box = vtkSmartPointer<vtkBox>::New();
      box->SetBounds(usable_box->data());
      _surface_freebox_clip_filter->SetClipFunction(box);
    } else {
      auto far_plane = vtkSmartPointer<vtkPlane>::New();
      far_plane->SetOrigin(-1e9, -1e9, -1e9);
      far_plane->SetNormal(1.0, 0.0, 0.0);
      _surface_freebox_clip_filter->SetClipFunction(far_plane);
    }
    _surface_freebox_clip_filter->InsideOutOff();
    _surface_freebox_clip_filter->Modified();
  });
}

void DepthPainter::_update_clipping_widget_visibility() {
  // All three widgets share one visibility flag, and each also needs its own enabled flag.
  const bool may_show = _visible && _is_3d_actor_mode() && _clipping_plane_visible;
  const auto apply = [may_show](vtkAbstractWidget* widget, bool enabled) {
    if (!widget) return;
    if (may_show && enabled)
      widget->On();
    else
      widget->Off();
  };
  apply(_clipping_plane_widget, _clipping_plane_enabled);
  apply(_axis_clipping_widget, _axis_clipping_enabled);
  apply(_free_box_clipping_widget, _free_box_clipping_enabled);
}

// Each axis gets a pair of planes: 2·axis at the minimum − eps with a +axis normal, and 2·axis+1
// at the maximum + eps with a −axis normal, so both keep the inside. Example: x bounds [10,20]
// with a smallest spacing of 0.5 put the planes at 9.5 and 20.5. All six _axis_clipping_planes
// entries must be non-null.
void DepthPainter::_update_axis_clipping_planes_from_bounds(const Bounds6& bounds) {
  if (!std::all_of(bounds.begin(), bounds.end(), [](double v) { return std::isfinite(v); }))
    throw std::invalid_argument("Clipping bounds must be finite numbers");
  const Triple& spacing = scan_grid->spacing();
  double eps = std::min({spacing[0], spacing[1], spacing[2]});
  // This floor also catches a NaN spacing, since the comparison fails for it.
  if (!(eps > 1e-6)) eps = 1e-6;

  const double lo[3] = {bounds[0] - eps, bounds[2] - eps, bounds[4] - eps};
  const double hi[3] = {bounds[1] + eps, bounds[3] + eps, bounds[5] + eps};
  const double centre[3] = {(lo[0] + hi[0]) / 2.0, (lo[1] + hi[1]) / 2.0, (lo[2] + hi[2]) / 2.0};
  for (int axis = 0; axis < 3; ++axis) {
    double origin[3] = {centre[0], centre[1], centre[2]};
    double normal[3] = {0.0, 0.0, 0.0};
    origin[axis] = lo[axis];
    normal[axis] = 1.0;
    _axis_clipping_planes[2 * axis]->SetOrigin(origin);
    _axis_clipping_planes[2 * axis]->SetNormal(normal);
    origin[axis] = hi[axis];
    normal[axis] = -1.0;
    _axis_clipping_planes[2 * axis + 1]->SetOrigin(origin);
    _axis_clipping_planes[2 * axis + 1]->SetNormal(normal);
  }
}

// Widgets are switched off, disabled and detached from the interactor, and their enabled flags are
// cleared. This does not call _refresh_clipping, so the mappers keep their last clip until the
// next refresh.
void DepthPainter::_dispose_clipping_widgets() {
  // The saved style goes back only if a right-button drag had swapped it out.
  if (_free_box_saved_style) {
    ignoring_failure([&] {
      if (_plane_widget_interactor) _plane_widget_interactor->SetInteractorStyle(_free_box_saved_style);
    });
    _free_box_saved_style = nullptr;
    _free_box_rb_active = false;
  }
  _free_box_observer_tags.clear();  // each removes itself from the interactor

  const auto release = [](auto& widget, bool& enabled) {
    if (!widget) return;
    ignoring_failure([&] { widget->Off(); });
    ignoring_failure([&] { widget->SetEnabled(0); });
    ignoring_failure([&] { widget->SetInteractor(nullptr); });
    widget = nullptr;
    enabled = false;
  };
  release(_clipping_plane_widget, _clipping_plane_enabled);
  release(_axis_clipping_widget, _axis_clipping_enabled);
  release(_free_box_clipping_widget, _free_box_clipping_enabled);
  _free_box_crop_bounds.reset();
}

}  // namespace kestrel
