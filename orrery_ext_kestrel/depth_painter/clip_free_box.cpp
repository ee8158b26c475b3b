// The free box: a box-shaped region cut out of the volume, shaped and turned with a box widget
// and dragged whole with the right mouse button.

#include <vtkCommand.h>
#include <vtkInteractorStyleUser.h>
#include <vtkWidgetEventTranslator.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "depth_painter/depth_painter.h"

namespace kestrel {
namespace {

constexpr double FREE_BOX_FRACTION = 0.4;
constexpr float FREE_BOX_PRIORITY = 0.8f;
constexpr float RIGHT_DRAG_OBSERVER_PRIORITY = 1.0f;

vtkBoxRepresentation* box_rep_of(vtkBoxWidget2* widget) {
  return widget ? vtkBoxRepresentation::SafeDownCast(widget->GetRepresentation()) : nullptr;
}

// The painter whose right-button drag holds an interactor's saved style. Boxes of several
// volumes share one interactor: only one may swap its style at a time, or the second would
// save the first's temporary style and the view would never get its own back.
struct RightDragClaim {
  vtkWeakPointer<vtkRenderWindowInteractor> interactor;
  StackPainter::Key owner = 0;
};
RightDragClaim right_drag_claim;

bool claimed_by_other(vtkRenderWindowInteractor* interactor, StackPainter::Key me) {
  return right_drag_claim.interactor && right_drag_claim.interactor.GetPointer() == interactor &&
         right_drag_claim.owner != me;
}

void release_claim(StackPainter::Key me) {
  if (right_drag_claim.owner == me) right_drag_claim = RightDragClaim{};
}

}  // namespace

Bounds6 DepthPainter::_initial_free_box_bounds() const {
  double b[6];
  scan_grid->get_vtk_image_data()->GetBounds(b);
  const double bx = (b[1] - b[0]) * FREE_BOX_FRACTION;
  const double by = (b[3] - b[2]) * FREE_BOX_FRACTION;
  const double bz = (b[5] - b[4]) * FREE_BOX_FRACTION;
  const double x_centre = b[1] + bx * 0.5;
  const double cy = (b[2] + b[3]) / 2.0;
  const double cz = (b[4] + b[5]) / 2.0;
  return {x_centre - bx / 2.0, x_centre + bx / 2.0, cy - by / 2.0, cy + by / 2.0, cz - bz / 2.0, cz + bz / 2.0};
}

void DepthPainter::_ensure_free_box_clipping_widget() {
  if (_free_box_clipping_widget) return;
  if (!_plane_widget_interactor) {
    qCWarning(logger).noquote() << "No interactor available for free box clipping widget";
    return;
  }
  Bounds6 initial = _initial_free_box_bounds();
  auto rep = vtkSmartPointer<vtkBoxRepresentation>::New();
  rep->SetPlaceFactor(1.0);
  rep->PlaceWidget(initial.data());
  rep->HandlesOn();

  auto widget = vtkSmartPointer<vtkBoxWidget2>::New();
  widget->SetInteractor(_plane_widget_interactor);
  widget->SetRepresentation(rep);
  widget->SetPriority(FREE_BOX_PRIORITY);
  // The right button belongs to the whole-box drag below; left to the widget it would scale the
  // box, take the interactor's focus and leave the drag half done.
  widget->GetEventTranslator()->RemoveTranslation(vtkCommand::RightButtonPressEvent);
  widget->GetEventTranslator()->RemoveTranslation(vtkCommand::RightButtonReleaseEvent);
  vtkBoxWidget2* raw = widget;
  _clipping_widget_observers.emplace_back(
      widget, vtkCommand::InteractionEvent, [this, raw](vtkObject*, unsigned long, void*) { _sync_crop(raw); },
      logger());
  widget->Off();
  _free_box_clipping_widget = widget;

  _free_box_observer_tags.clear();
  const auto observe = [this](unsigned long event, bool (DepthPainter::*handler)()) {
    const std::size_t slot = _free_box_observer_tags.size();
    _free_box_observer_tags.emplace_back(
        _plane_widget_interactor, event,
        [this, handler, slot](vtkObject*, unsigned long, void*) {
          // A press the box claimed, and its drag, are no other widget's: the axis box or the
          // plane would take the same press, hold the interactor's focus and keep the release
          // from ending the drag, leaving the view without its own style.
          if ((this->*handler)() && slot < _free_box_observer_tags.size())
            _free_box_observer_tags[slot].command()->SetAbortFlag(1);
        },
        logger(), RIGHT_DRAG_OBSERVER_PRIORITY);
  };
  observe(vtkCommand::RightButtonPressEvent, &DepthPainter::_on_rb_press);
  observe(vtkCommand::MouseMoveEvent, &DepthPainter::_on_rb_move);
  observe(vtkCommand::RightButtonReleaseEvent, &DepthPainter::_on_rb_release);
}

void DepthPainter::_sync_crop(vtkBoxWidget2* widget) {
  if (!_free_box_clipping_enabled) return;
  vtkBoxRepresentation* rep = box_rep_of(widget);
  if (!rep) return;
  const double* b = rep->GetBounds();
  _apply_free_box_crop_from_bounds(std::span<const double>(b, 6));
}

bool DepthPainter::_on_rb_press() {
  // A second press mid-drag belongs to the drag as well.
  if (_free_box_rb_active) return true;
  if (!_free_box_clipping_enabled) return false;
  vtkRenderWindowInteractor* interactor = _plane_widget_interactor;
  vtkBoxWidget2* widget = _free_box_clipping_widget;
  // Only a box the user can see takes a press; a hidden one still has a renderer to pick in.
  if (!interactor || !widget || !widget->GetEnabled()) return false;
  if (claimed_by_other(interactor, _mv_key)) return false;
  vtkBoxRepresentation* rep = box_rep_of(widget);
  if (!rep) return false;
  const int* position = interactor->GetEventPosition();
  if (rep->ComputeInteractionState(position[0], position[1]) == vtkBoxRepresentation::Outside) return false;

  _free_box_rb_active = true;
  right_drag_claim = RightDragClaim{interactor, _mv_key};
  double e[2] = {static_cast<double>(position[0]), static_cast<double>(position[1])};
  rep->StartWidgetInteraction(e);
  rep->SetInteractionState(_TRANSLATING);
  if (!_free_box_saved_style) _free_box_saved_style = interactor->GetInteractorStyle();
  // A style that moves no camera, so the drag neither turns nor pans the view.
  interactor->SetInteractorStyle(vtkSmartPointer<vtkInteractorStyleUser>::New());
  return true;
}

bool DepthPainter::_on_rb_move() {
  if (!_free_box_rb_active) return false;
  vtkBoxRepresentation* rep = box_rep_of(_free_box_clipping_widget);
  vtkRenderWindowInteractor* interactor = _plane_widget_interactor;
  if (!rep || !interactor) return true;
  const int* position = interactor->GetEventPosition();
  double e[2] = {static_cast<double>(position[0]), static_cast<double>(position[1])};
  rep->WidgetInteraction(e);
  _sync_crop(_free_box_clipping_widget);
  if (vtkRenderWindow* window = interactor->GetRenderWindow()) window->Render();
  return true;
}

bool DepthPainter::_on_rb_release() {
  if (!_free_box_rb_active) return false;
  _free_box_rb_active = false;
  vtkRenderWindowInteractor* interactor = _plane_widget_interactor;
  vtkBoxRepresentation* rep = box_rep_of(_free_box_clipping_widget);
  // The style comes back whatever happens below.
  struct RestoreStyle {
    DepthPainter* painter;
    ~RestoreStyle() { painter->_restore_free_box_style(); }
  } restore{this};
  if (rep && interactor) {
    const int* position = interactor->GetEventPosition();
    double e[2] = {static_cast<double>(position[0]), static_cast<double>(position[1])};
    rep->WidgetInteraction(e);
    _sync_crop(_free_box_clipping_widget);
    if (vtkRenderWindow* window = interactor->GetRenderWindow()) window->Render();
  }
  return true;
}

void DepthPainter::_restore_free_box_style() {
  if (_free_box_saved_style && _plane_widget_interactor) {
    try {
      _plane_widget_interactor->SetInteractorStyle(_free_box_saved_style);
    } catch (...) {
    }
    _free_box_saved_style = nullptr;
  }
  release_claim(_mv_key);
}

void DepthPainter::set_free_box_clipping_enabled(bool enabled) {
  _free_box_clipping_enabled = enabled;
  if (enabled) {
    _ensure_free_box_clipping_widget();
    if (vtkBoxRepresentation* rep = box_rep_of(_free_box_clipping_widget))
      _apply_free_box_crop_from_bounds(std::span<const double>(rep->GetBounds(), 6));
  } else {
    _free_box_rb_active = false;
    _restore_free_box_style();
    _disable_free_box_crop();
  }
  _update_clipping_widget_visibility();
}

void DepthPainter::_apply_free_box_crop_from_bounds(std::span<const double> bounds) {
  // Bounds may come from anchor files: refuse anything that is not a real box, keep the old one.
  if (bounds.size() != 6)
    throw std::invalid_argument("Free box bounds need six values (xmin, xmax, ymin, ymax, zmin, zmax)");
  if (!std::all_of(bounds.begin(), bounds.end(), [](double v) { return std::isfinite(v); }))
    throw std::invalid_argument("Free box bounds must be finite numbers");
  for (int a = 0; a < 3; ++a) {
    if (bounds[2 * a] > bounds[2 * a + 1])
      throw std::invalid_argument("Free box bounds need a minimum no larger than the maximum on each axis");
  }
  _free_box_crop_bounds = Bounds6{bounds[0], bounds[1], bounds[2], bounds[3], bounds[4], bounds[5]};
  _refresh_clipping();
}

void DepthPainter::_disable_free_box_crop() {
  _free_box_crop_bounds.reset();
  _refresh_clipping();
}

void DepthPainter::reset_free_box_clipping() {
  const Bounds6 initial = _initial_free_box_bounds();
  if (vtkBoxRepresentation* rep = box_rep_of(_free_box_clipping_widget)) {
    Bounds6 place = initial;
    rep->PlaceWidget(place.data());
  }
  if (_free_box_clipping_enabled) _apply_free_box_crop_from_bounds(initial);
}

}  // namespace kestrel
