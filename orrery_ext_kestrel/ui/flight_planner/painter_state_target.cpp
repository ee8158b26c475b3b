/*
 * Forwards each VolumeStateTarget call to one DepthPainter. The getters read the painter's flags
 * and render_state directly. Visibility and the render state go through the painter's own setters,
 * while the three clipping toggles write its flags in place. The clipping-plane calls and
 * image_bounds throw std::runtime_error when the painter lacks the plane, volume or image.
 * axis_clipping_bounds instead answers nullopt whenever the box widget cannot supply bounds.
 */
#include "ui/flight_planner/painter_state_target.h"

#include <vtkBoxRepresentation.h>
#include <vtkImageData.h>

#include <stdexcept>

#include "depth_painter/depth_painter.h"

namespace kestrel {

bool PainterStateTarget::visible() const { return _painter._visible; }
void PainterStateTarget::set_visible(bool visible) { _painter.set_visible(visible); }

double PainterStateTarget::opacity() const { return _painter.render_state.opacity; }
double PainterStateTarget::threshold_low() const { return _painter.render_state.lower; }
double PainterStateTarget::threshold_high() const { return _painter.render_state.upper; }

void PainterStateTarget::update_render_state(double low, double high, double opacity) {
  // Bundles the three values into the painter's update struct; opacity(), threshold_low() and
  // threshold_high() read them back from render_state's opacity, lower and upper.
  _painter.update_render_state({.low = low, .high = high, .opacity = opacity});
}

bool PainterStateTarget::clipping_plane_enabled() const { return _painter._clipping_plane_enabled; }
void PainterStateTarget::set_clipping_plane_enabled(bool enabled) { _painter._clipping_plane_enabled = enabled; }

WorldPlane PainterStateTarget::clipping_plane() const {
  if (!_painter._clipping_plane) throw std::runtime_error("the painter has no clipping plane");
  WorldPlane plane;
  // GetOrigin and GetNormal each copy three doubles into the plane's arrays.
  _painter._clipping_plane->GetOrigin(plane.origin.data());
  _painter._clipping_plane->GetNormal(plane.normal.data());
  return plane;
}

void PainterStateTarget::set_clipping_plane(const WorldPlane& plane) {
  if (!_painter._clipping_plane) throw std::runtime_error("the painter has no clipping plane");
  _painter._clipping_plane->SetOrigin(plane.origin[0], plane.origin[1], plane.origin[2]);
  _painter._clipping_plane->SetNormal(plane.normal[0], plane.normal[1], plane.normal[2]);
}

bool PainterStateTarget::axis_clipping_enabled() const { return _painter._axis_clipping_enabled; }
void PainterStateTarget::set_axis_clipping_enabled(bool enabled) { _painter._axis_clipping_enabled = enabled; }

// Read from the box widget's representation until the painter offers the box's bounds itself.
std::optional<Bounds6> PainterStateTarget::axis_clipping_bounds() const {
  if (!_painter._axis_clipping_widget) return std::nullopt;
  // SafeDownCast yields null for a representation of another type, which becomes nullopt here
  // rather than a throw.
  auto* representation = vtkBoxRepresentation::SafeDownCast(_painter._axis_clipping_widget->GetRepresentation());
  if (representation == nullptr) return std::nullopt;
  const double* bounds = representation->GetBounds();
  if (bounds == nullptr) return std::nullopt;
  Bounds6 result;
  // Copies the six values in VTK's bounds order: xmin, xmax, ymin, ymax, zmin, zmax.
  for (int i = 0; i < 6; ++i) result[i] = bounds[i];
  return result;
}

Bounds6 PainterStateTarget::image_bounds() const {
  if (!_painter.scan_grid) throw std::runtime_error("the painter has no volume");
  // The smart pointer keeps the image alive while its bounds are read.
  vtkSmartPointer<vtkImageData> image = _painter.scan_grid->get_vtk_image_data();
  if (!image) throw std::runtime_error("the volume has no image");
  Bounds6 result;
  image->GetBounds(result.data());
  return result;
}

void PainterStateTarget::update_axis_clipping_planes_from_bounds(const Bounds6& bounds) {
  _painter._update_axis_clipping_planes_from_bounds(bounds);
}

bool PainterStateTarget::free_box_clipping_enabled() const { return _painter._free_box_clipping_enabled; }
void PainterStateTarget::set_free_box_clipping_enabled(bool enabled) { _painter._free_box_clipping_enabled = enabled; }
// Passed through as stored: nullopt while the painter holds no box.
std::optional<Bounds6> PainterStateTarget::free_box_crop_bounds() const { return _painter._free_box_crop_bounds; }

// Stores and refreshes as the painter's own crop-from-bounds step does.
void PainterStateTarget::apply_free_box_crop_from_bounds(const Bounds6& bounds) {
  // The bounds are stored before the refresh so that the refresh works from the new box.
  _painter._free_box_crop_bounds = bounds;
  _painter._refresh_clipping();
}

void PainterStateTarget::refresh_clipping() { _painter._refresh_clipping(); }

}  // namespace kestrel
