// The axis-aligned clipping box: six faces, each dragged on its own and held inside the volume
// (widened by the spacing margin), turned into six inward keep planes.

#include <vtkCommand.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "depth_painter/depth_painter.h"

namespace kestrel {
namespace {

constexpr float AXIS_BOX_PRIORITY = 0.85f;

// Null both for a missing widget and for one whose representation is not a box representation, so
// callers treat the two alike.
vtkBoxRepresentation* box_rep_of(vtkBoxWidget2* widget) {
  return widget ? vtkBoxRepresentation::SafeDownCast(widget->GetRepresentation()) : nullptr;
}

// Bounds come in VTK's GetBounds order: xmin, xmax, ymin, ymax, zmin, zmax.
Bounds6 image_bounds_of(ScanGrid& grid) {
  Bounds6 b{};
  grid.get_vtk_image_data()->GetBounds(b.data());
  return b;
}

}  // namespace

// Fewer than six numbers are ignored without an error, and any beyond six are not read.
void DepthPainter::_update_axis_clipping_planes_from_bounds(std::span<const double> bounds) {
  if (bounds.size() < 6) return;
  _update_axis_clipping_planes_from_bounds(Bounds6{bounds[0], bounds[1], bounds[2], bounds[3], bounds[4], bounds[5]});
}

// Planes 2·axis and 2·axis+1 are that axis's low and high faces. Each passes through the box
// centre moved onto its face, with its normal pointing into the box. Example: x bounds 0 to 100
// with a margin of 0.5 give a plane at x = -0.5 with normal +x and one at x = 100.5 with normal
// -x.
void DepthPainter::_update_axis_clipping_planes_from_bounds(const Bounds6& bounds) {
  // Non-finite bounds throw before any plane changes, so the six planes are never left half
  // updated.
  if (!std::all_of(bounds.begin(), bounds.end(), [](double v) { return std::isfinite(v); }))
    throw std::invalid_argument("Clipping bounds must be finite numbers");
  const double eps = _spacing_margin();
  const double lo[3] = {bounds[0] - eps, bounds[2] - eps, bounds[4] - eps};
  const double hi[3] = {bounds[1] + eps, bounds[3] + eps, bounds[5] + eps};
  const double centre[3] = {0.5 * (lo[0] + hi[0]), 0.5 * (lo[1] + hi[1]), 0.5 * (lo[2] + hi[2])};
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

// Builds the widget once, lazily. Without an interactor it only warns, so _axis_clipping_widget
// stays null and the methods that read its representation skip it.
void DepthPainter::_ensure_axis_clipping_widget() {
  if (_axis_clipping_widget) return;
  if (!_plane_widget_interactor) {
    qCWarning(logger).noquote() << "No interactor available for axis clipping widget";
    return;
  }
  Bounds6 bounds = image_bounds_of(*scan_grid);
  auto rep = vtkSmartPointer<vtkBoxRepresentation>::New();
  rep->SetPlaceFactor(1.0);
  // With a place factor of 1 the box fits the image bounds exactly, and the planes are set to
  // match before the widget exists.
  rep->PlaceWidget(bounds.data());
  rep->SetSnapToAxes(true);
  rep->HandlesOn();
  _update_axis_clipping_planes_from_bounds(bounds);

  auto widget = vtkSmartPointer<vtkBoxWidget2>::New();
  widget->SetInteractor(_plane_widget_interactor);
  widget->SetRepresentation(rep);
  widget->SetPriority(AXIS_BOX_PRIORITY);
  // The raw pointer lets the start handler name the widget that began the interaction.
  vtkBoxWidget2* raw = widget;
  _clipping_widget_observers.emplace_back(
      widget, vtkCommand::StartInteractionEvent,
      [this, raw](vtkObject*, unsigned long, void*) { _on_start_interaction(raw); }, logger());
  _clipping_widget_observers.emplace_back(
      widget, vtkCommand::InteractionEvent, [this](vtkObject*, unsigned long, void*) { _on_box_interaction(); },
      logger());
  // The widget starts off. Showing it is left to _update_clipping_widget_visibility, which
  // set_axis_clipping_enabled calls after this.
  widget->Off();
  _axis_clipping_widget = widget;
  _clipping_widget_image_bounds = bounds;
}

// Runs on each drag step. It reads the box as the representation left it, clamps it to the image
// bounds widened by the margin, places it back and rebuilds the planes from the clamped box.
void DepthPainter::_on_box_interaction() {
  vtkBoxRepresentation* rep = box_rep_of(_axis_clipping_widget);
  if (!rep) return;
  const Bounds6 vb = image_bounds_of(*scan_grid);
  const double eps = _spacing_margin();
  const int state = rep->GetInteractionState();
  Bounds6 b{};
  std::copy_n(rep->GetBounds(), 6, b.begin());

  // Only a single-face drag gets this step. Faces come in low/high pairs per axis, so face 3 is
  // axis 1's high face.
  if (state >= vtkBoxRepresentation::MoveF0 && state <= vtkBoxRepresentation::MoveF5) {
    const int face = state - vtkBoxRepresentation::MoveF0;
    const int axis = face / 2;
    double& lo = b[2 * axis];
    double& hi = b[2 * axis + 1];
    if (face % 2 == 0) {
      // Example: with image x from 0 to 100 and a margin of 0.5, a low face dragged to -3 becomes
      // -0.5. Dragged to 120 against a high face at 80, it becomes 80.
      lo = std::max(lo, vb[2 * axis] - eps);
      lo = std::min(lo, hi);  // may meet the opposite face, never pass it
    } else {
      hi = std::min(hi, vb[2 * axis + 1] + eps);
      hi = std::max(hi, lo);
    }
  }
  // Every edge is clamped again whatever the interaction. A whole-box move that crosses the
  // widened image is cut per edge, not shifted back, so the box shrinks.
  for (int a = 0; a < 3; ++a) {
    b[2 * a] = std::max(b[2 * a], vb[2 * a] - eps);
    b[2 * a + 1] = std::min(b[2 * a + 1], vb[2 * a + 1] + eps);
  }
  // Placing the clamped box back makes the handles show the same box the planes use.
  rep->PlaceWidget(b.data());
  _update_axis_clipping_planes_from_bounds(b);
  _refresh_clipping();
}

// The flag is stored before _refresh_clipping reads it. The widget is built only on enabling;
// disabling keeps any existing widget.
void DepthPainter::set_axis_clipping_enabled(bool enabled) {
  _axis_clipping_enabled = enabled;
  if (enabled) _ensure_axis_clipping_widget();
  _refresh_clipping();
  _update_clipping_widget_visibility();
}

// Box and planes go back to the image bounds; the plane update adds the margin on its own.
void DepthPainter::reset_axis_clipping() {
  Bounds6 bounds = image_bounds_of(*scan_grid);
  if (vtkBoxRepresentation* rep = box_rep_of(_axis_clipping_widget)) rep->PlaceWidget(bounds.data());
  _update_axis_clipping_planes_from_bounds(bounds);
  _refresh_clipping();
}

// Gives the box as shown, without the plane margin, or none when no widget was ever built.
std::optional<Bounds6> DepthPainter::get_axis_clipping_bounds() const {
  vtkBoxRepresentation* rep = box_rep_of(_axis_clipping_widget);
  if (!rep) return std::nullopt;
  Bounds6 b{};
  std::copy_n(rep->GetBounds(), 6, b.begin());
  return b;
}

}  // namespace kestrel
