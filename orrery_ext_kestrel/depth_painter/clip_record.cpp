// The clip record of one volume and its one road into the pipelines: the joint ray caster, the
// binary mapper (planes and cropping), the surface mapper and the surface's box filter.

#include <vtkBox.h>
#include <vtkImplicitBoolean.h>
#include <vtkPlaneCollection.h>

#include <algorithm>
#include <cmath>

#include "depth_painter/depth_painter.h"
#include "stack_painter/exclude_box.h"

namespace kestrel {
namespace {

// The OpenGL poly-data mapper honours no more clipping planes than this and drops the rest.
constexpr std::size_t SURFACE_MAPPER_PLANE_LIMIT = 6;

WorldPlane world_plane_of(vtkPlane* plane) {
  WorldPlane result;
  plane->GetOrigin(result.origin.data());
  plane->GetNormal(result.normal.data());
  return result;
}

vtkSmartPointer<vtkPlane> vtk_plane_of(const WorldPlane& plane) {
  auto result = vtkSmartPointer<vtkPlane>::New();
  result->SetOrigin(plane.origin[0], plane.origin[1], plane.origin[2]);
  result->SetNormal(plane.normal[0], plane.normal[1], plane.normal[2]);
  return result;
}

template <class Step>
bool ignoring_failure(Step&& step) noexcept {
  try {
    step();
    return true;
  } catch (...) {
    return false;
  }
}

// Gives the mapper these planes. With the count unchanged the mapper keeps its plane objects
// and only their values move, so a drag does not mark the mapper (and its buffers) modified.
void apply_mapper_planes(vtkAbstractMapper* mapper, std::vector<vtkSmartPointer<vtkPlane>>& held,
                         const std::vector<WorldPlane>& planes) {
  const int present = mapper->GetClippingPlanes() ? mapper->GetClippingPlanes()->GetNumberOfItems() : 0;
  if (held.size() == planes.size() && present == static_cast<int>(planes.size())) {
    for (std::size_t i = 0; i < planes.size(); ++i) {
      held[i]->SetOrigin(planes[i].origin[0], planes[i].origin[1], planes[i].origin[2]);
      held[i]->SetNormal(planes[i].normal[0], planes[i].normal[1], planes[i].normal[2]);
    }
    return;
  }
  held.clear();
  mapper->RemoveAllClippingPlanes();
  for (const WorldPlane& plane : planes) {
    held.push_back(vtk_plane_of(plane));
    mapper->AddClippingPlane(held.back());
  }
  mapper->Modified();
}

}  // namespace

double DepthPainter::_spacing_margin() const {
  try {
    const Triple& spacing = scan_grid->spacing();
    const double smallest = std::min({spacing[0], spacing[1], spacing[2]});
    // fmax also turns a NaN spacing into the floor.
    return std::fmax(smallest, 1e-6);
  } catch (...) {
    return 1e-6;
  }
}

std::vector<WorldPlane> DepthPainter::_active_keep_planes_world() const {
  std::vector<WorldPlane> planes;
  if (_clipping_plane_enabled && _clipping_plane) planes.push_back(world_plane_of(_clipping_plane));
  if (_axis_clipping_enabled) {
    for (const auto& plane : _axis_clipping_planes) {
      if (plane) planes.push_back(world_plane_of(plane));
    }
  }
  return planes;
}

std::optional<Bounds6> DepthPainter::_active_exclude_box_world() const {
  if (_free_box_clipping_enabled && _free_box_crop_bounds) return _free_box_crop_bounds;
  return std::nullopt;
}

void DepthPainter::_refresh_clipping() {
  const std::vector<WorldPlane> keep_planes = _active_keep_planes_world();
  const std::optional<Bounds6> exclude_box = _active_exclude_box_world();
  // A flat, inverted or non-finite box removes nothing; given to VTK's cropping as it is, it
  // would hide the whole binary volume.
  const std::optional<Bounds6> usable_box = usable_exclude_box(exclude_box);

  // The ray caster rewrites only its uniforms while the structure stays, so it always hears.
  if (_mv) _mv->set_clip(_mv_key, keep_planes, exclude_box);

  if (_applied_clip.binary_planes != keep_planes) {
    _applied_clip.binary_planes.reset();
    if (ignoring_failure([&] { apply_mapper_planes(_binary_mapper, _binary_clip_planes, keep_planes); }))
      _applied_clip.binary_planes = keep_planes;
  }

  if (_applied_clip.binary_crop != usable_box) {
    _applied_clip.binary_crop.reset();
    if (ignoring_failure([&] {
          if (usable_box) {
            _binary_mapper->CroppingOn();
            _binary_mapper->SetCroppingRegionPlanes(usable_box->data());
            _binary_mapper->SetCroppingRegionFlags(INVERTED_SUBVOLUME);
          } else {
            _binary_mapper->CroppingOff();
          }
          _binary_mapper->Modified();
        }))
      _applied_clip.binary_crop = usable_box;
  }

  // Planes past the mapper's limit are cut by the surface filter instead, so the surface shows
  // the same cut as the volumes.
  const std::size_t mapper_count = std::min(keep_planes.size(), SURFACE_MAPPER_PLANE_LIMIT);
  const std::vector<WorldPlane> surface_planes(keep_planes.begin(), keep_planes.begin() + mapper_count);
  const std::vector<WorldPlane> filter_planes(keep_planes.begin() + mapper_count, keep_planes.end());

  if (_applied_clip.surface_planes != surface_planes) {
    _applied_clip.surface_planes.reset();
    if (ignoring_failure([&] { apply_mapper_planes(_surface_mapper, _surface_clip_planes, surface_planes); }))
      _applied_clip.surface_planes = surface_planes;
  }

  const auto filter_state = std::make_pair(filter_planes, usable_box);
  if (_applied_clip.surface_filter != filter_state) {
    _applied_clip.surface_filter.reset();
    if (ignoring_failure([&] {
          vtkSmartPointer<vtkImplicitFunction> function;
          if (usable_box) {
            auto box = vtkSmartPointer<vtkBox>::New();
            box->SetBounds(usable_box->data());
            function = box;
          }
          if (!filter_planes.empty()) {
            // Kept where every function is positive: outside the box and on each plane's kept side.
            auto all = vtkSmartPointer<vtkImplicitBoolean>::New();
            all->SetOperationTypeToUnion();
            if (function) all->AddFunction(function);
            for (const WorldPlane& plane : filter_planes) all->AddFunction(vtk_plane_of(plane));
            function = all;
          }
          const bool filtering = function != nullptr;
          if (!function) {
            auto far_plane = vtkSmartPointer<vtkPlane>::New();
            far_plane->SetOrigin(-1e9, -1e9, -1e9);
            far_plane->SetNormal(1.0, 0.0, 0.0);
            function = far_plane;
          }
          _surface_freebox_clip_filter->SetClipFunction(function);
          _surface_freebox_clip_filter->InsideOutOff();
          _surface_freebox_clip_filter->Modified();
          // Without anything to cut, the surface skips the filter: a pass over every triangle
          // would cut nothing.
          if (filtering)
            _surface_mapper->SetInputConnection(_surface_freebox_clip_filter->GetOutputPort());
          else
            _surface_mapper->SetInputData(_surface_polydata);
        }))
      _applied_clip.surface_filter = filter_state;
  }
}

void DepthPainter::_update_clipping_widget_visibility() {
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

void DepthPainter::set_clipping_plane_visible(bool visible) {
  _clipping_plane_visible = visible;
  _update_clipping_widget_visibility();
}

}  // namespace kestrel
