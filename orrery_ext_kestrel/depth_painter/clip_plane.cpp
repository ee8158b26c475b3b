// The clipping plane: a freely turned plane that keeps the half its normal points to, moved in
// the 3D view with an implicit-plane widget.

#include <vtkCommand.h>
#include <vtkImplicitPlaneRepresentation.h>
#include <vtkProperty.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "depth_painter/depth_painter.h"

namespace kestrel {
namespace {

// This is above the free box's 0.8, so where both widgets could take an event, this plane widget
// is asked first.
constexpr float PLANE_WIDGET_PRIORITY = 0.9f;

Vec3 centre_of(const double b[6]) { return {(b[0] + b[1]) * 0.5, (b[2] + b[3]) * 0.5, (b[4] + b[5]) * 0.5}; }

vtkImplicitPlaneRepresentation* plane_rep_of(vtkImplicitPlaneWidget2* widget) {
  return widget ? vtkImplicitPlaneRepresentation::SafeDownCast(widget->GetRepresentation()) : nullptr;
}

}  // namespace

// Built at most once, and only with an interactor. The widget spans the image bounds, with its
// origin at the centre and its normal along +x, and outline translation and scaling are turned
// off. It starts Off; _update_clipping_widget_visibility decides when it shows.
void DepthPainter::_ensure_clipping_plane_widget() {
  if (_clipping_plane_widget) return;
  if (!_plane_widget_interactor) {
    qCWarning(logger).noquote() << "No interactor available for clipping plane widget";
    return;
  }
  double bounds[6];
  scan_grid->get_vtk_image_data()->GetBounds(bounds);

  auto rep = vtkSmartPointer<vtkImplicitPlaneRepresentation>::New();
  rep->SetPlaceFactor(1.0);
  rep->PlaceWidget(bounds);
  Vec3 centre = centre_of(bounds);
  rep->SetOrigin(centre.data());
  rep->SetNormal(1.0, 0.0, 0.0);
  rep->DrawPlaneOn();
  rep->OutlineTranslationOff();
  rep->ScaleEnabledOff();
  rep->GetPlaneProperty()->SetOpacity(0.25);
  rep->GetPlaneProperty()->SetColor(0.9, 0.35, 0.2);
  rep->GetSelectedPlaneProperty()->SetOpacity(0.4);
  rep->GetSelectedPlaneProperty()->SetColor(1.0, 0.55, 0.3);
  // Copies the widget's plane into _clipping_plane, so clipping matches the widget before any
  // drag.
  rep->GetPlane(_clipping_plane);

  auto widget = vtkSmartPointer<vtkImplicitPlaneWidget2>::New();
  widget->SetInteractor(_plane_widget_interactor);
  widget->SetRepresentation(rep);
  widget->SetPriority(PLANE_WIDGET_PRIORITY);
  _clipping_widget_observers.emplace_back(
      widget, vtkCommand::InteractionEvent, [this](vtkObject*, unsigned long, void*) { _on_plane_interaction(); },
      logger());
  widget->Off();
  _clipping_plane_widget = widget;
  // These recorded bounds let _follow_clipping_widgets_to_image tell whether a later image changed
  // extent.
  _clipping_widget_image_bounds = Bounds6{bounds[0], bounds[1], bounds[2], bounds[3], bounds[4], bounds[5]};
}

// When the origin sits on an image face and the normal points into the volume, the origin is
// pushed one spacing margin outside that face so the face voxels stay kept. Only _clipping_plane
// moves; the widget still shows the plane on the face.
void DepthPainter::_apply_plane_face_margin() {
  const double eps = _spacing_margin();
  double b[6];
  scan_grid->get_vtk_image_data()->GetBounds(b);
  double o[3];
  double n[3];
  _clipping_plane->GetOrigin(o);
  _clipping_plane->GetNormal(n);
  for (int i = 0; i < 3; ++i) {
    const double lo = b[2 * i];
    const double hi = b[2 * i + 1];
    // The widget holds its origin inside its box in single precision, a hair inside the face
    // the user pushed it onto; that hair still counts as on the face.
    const double hair = 4.0 * std::numeric_limits<float>::epsilon() * std::max({1.0, std::fabs(lo), std::fabs(hi)});
    if (o[i] <= lo + hair && n[i] > 0.0)
      o[i] = lo - eps;
    else if (o[i] >= hi - hair && n[i] < 0.0)
      o[i] = hi + eps;
  }
  _clipping_plane->SetOrigin(o);
}

void DepthPainter::_on_plane_interaction() {
  vtkImplicitPlaneRepresentation* rep = plane_rep_of(_clipping_plane_widget);
  if (!rep) return;
  // The order matters: read the widget's plane, then add the face margin, then push the plane to
  // the pipelines.
  rep->GetPlane(_clipping_plane);
  _apply_plane_face_margin();
  _refresh_clipping();
}

// Disabling keeps the widget; _refresh_clipping drops the plane because only an enabled plane
// becomes a keep plane.
void DepthPainter::set_clipping_plane_enabled(bool enabled) {
  _clipping_plane_enabled = enabled;
  if (enabled) _ensure_clipping_plane_widget();
  _refresh_clipping();
  _update_clipping_widget_visibility();
}

// The reset uses the current image extent. Without a widget, this only refreshes.
void DepthPainter::reset_clipping_plane() {
  Bounds6 bounds{};
  scan_grid->get_vtk_image_data()->GetBounds(bounds.data());
  _place_clipping_plane_widget_at_rest(bounds);
  _refresh_clipping();
}

// Without a widget, _clipping_plane is left as it was.
void DepthPainter::_place_clipping_plane_widget_at_rest(Bounds6 bounds) {
  vtkImplicitPlaneRepresentation* rep = plane_rep_of(_clipping_plane_widget);
  if (!rep) return;
  rep->PlaceWidget(bounds.data());
  Vec3 centre = centre_of(bounds.data());
  rep->SetOrigin(centre.data());
  rep->SetNormal(1.0, 0.0, 0.0);
  rep->GetPlane(_clipping_plane);
}

// The widget's values are returned when it exists, without the face margin. Otherwise the values
// come from _clipping_plane, which may carry the margin.
std::pair<Vec3, Vec3> DepthPainter::get_clipping_plane_params() const {
  Vec3 origin{};
  Vec3 normal{};
  if (vtkImplicitPlaneRepresentation* rep = plane_rep_of(_clipping_plane_widget)) {
    rep->GetOrigin(origin.data());
    rep->GetNormal(normal.data());
  } else {
    _clipping_plane->GetOrigin(origin.data());
    _clipping_plane->GetNormal(normal.data());
  }
  return {origin, normal};
}

}  // namespace kestrel
