/*
 * Reroutes VTK's camera orientation widget through three static handlers bound in the constructor.
 * Hover and press actions run inside _without_rendering, which mutes the interactor and the scene
 * renderer, and then ask for one render only when the hover key changed or a click landed. A
 * release that moved the camera starts a QTimer-driven turn: each step sets the camera by elapsed
 * time and asks for one render. The turn ends at the final pose, on a new press, or when the
 * widget is disabled. Renders go through request_render when it is set, and through Render()
 * otherwise.
 */
#include "ui/hub_window/orientation_gizmo.h"

#include <vtkCamera.h>
#include <vtkCameraInterpolator.h>
#include <vtkCameraOrientationRepresentation.h>
#include <vtkCommand.h>
#include <vtkEvent.h>
#include <vtkObjectFactory.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkWidgetCallbackMapper.h>
#include <vtkWidgetEvent.h>
#include <vtkWidgetEventTranslator.h>

#include <QTimer>
#include <algorithm>
#include <array>

namespace kestrel {

namespace {

struct Pose {
  std::array<double, 3> position{}, focal{}, up{};
  bool operator==(const Pose&) const = default;
};

Pose pose_of(vtkCamera* camera) {
  Pose pose;
  camera->GetPosition(pose.position.data());
  camera->GetFocalPoint(pose.focal.data());
  camera->GetViewUp(pose.up.data());
  return pose;
}

}  // namespace

vtkStandardNewMacro(OrientationGizmo);

OrientationGizmo::OrientationGizmo() {
  // VTK's own animation renders every frame inside the release handler; the turn below
  // replaces it.
  AnimateOff();
  // The same bindings as VTK's widget, with this widget's handlers in place of its own.
  const auto bind = [this](unsigned long vtk_event, unsigned long widget_event,
                           vtkWidgetCallbackMapper::CallbackType handler) {
    EventTranslator->RemoveTranslation(vtk_event);
    CallbackMapper->SetCallbackMethod(vtk_event, vtkEvent::NoModifier, 0, 0, nullptr, widget_event, this, handler);
  };
  bind(vtkCommand::LeftButtonPressEvent, vtkWidgetEvent::Select, &OrientationGizmo::_on_select);
  bind(vtkCommand::LeftButtonReleaseEvent, vtkWidgetEvent::EndSelect, &OrientationGizmo::_on_end_select);
  bind(vtkCommand::MouseMoveEvent, vtkWidgetEvent::Rotate, &OrientationGizmo::_on_move);
}

// The timer goes first, before the base widget is torn down, because its timeout lambda calls
// _turn_step on this object.
OrientationGizmo::~OrientationGizmo() { _turn_timer.reset(); }

bool OrientationGizmo::is_turning() const { return _turn_timer && _turn_timer->isActive(); }

void OrientationGizmo::SetEnabled(int enabling) {
  // Disabling stops a running turn so the timer no longer moves the camera behind a widget that is
  // off.
  if (!enabling) _stop_turn();
  vtkCameraOrientationWidget::SetEnabled(enabling);
}

OrientationGizmo::HoverKey OrientationGizmo::_hover_key() const {
  auto* rep = vtkCameraOrientationRepresentation::SafeDownCast(WidgetRep);
  if (!rep) return {};
  // _on_move compares the key taken before and after VTK's move action, and asks for a render only
  // when the state, axis or direction changed.
  return {static_cast<int>(rep->GetInteractionStateAsEnum()), rep->GetPickedAxis(), rep->GetPickedDir()};
}

template <class Body>
void OrientationGizmo::_without_rendering(Body&& body) {
  // The hover test picks with VTK's hardware selector, which renders the whole window; the
  // scene's renderer sits those renders out, only the gizmo's own small renderer is drawn.
  vtkRenderer* scene = ParentRenderer;
  // Saving the old flags and restoring them, rather than switching them back on, leaves an already
  // hidden scene or an already muted interactor as it was.
  const vtkTypeBool scene_drawn = scene ? scene->GetDraw() : 0;
  if (scene) scene->DrawOff();
  vtkRenderWindowInteractor* interactor = Interactor;
  const vtkTypeBool render_enabled = interactor ? interactor->GetEnableRender() : 0;
  if (interactor) interactor->EnableRenderOff();
  body();
  if (interactor) interactor->SetEnableRender(render_enabled);
  if (scene) scene->SetDraw(scene_drawn);
}

void OrientationGizmo::_request_render() {
  if (request_render) {
    // The copy keeps the callable alive even if the call reassigns request_render.
    const std::function<void()> request = request_render;
    request();
  } else {
    Render();
  }
}

void OrientationGizmo::_on_move(vtkAbstractWidget* widget) {
  auto* self = static_cast<OrientationGizmo*>(widget);
  if (self->WidgetState == WidgetStateType::Active) {
    MoveAction(widget);
    return;
  }
  const HoverKey before = self->_hover_key();
  self->_without_rendering([widget] { MoveAction(widget); });
  if (self->_hover_key() != before) self->_request_render();
}

void OrientationGizmo::_on_select(vtkAbstractWidget* widget) {
  auto* self = static_cast<OrientationGizmo*>(widget);
  // Only a press on a hot, hovered handle is rerouted. The turn stops first so that a new choice
  // starts from where the camera now stands.
  if (self->WidgetState != WidgetStateType::Hot) {
    SelectAction(widget);
    return;
  }
  self->_stop_turn();
  self->_without_rendering([widget] { SelectAction(widget); });
  self->_request_render();
}

void OrientationGizmo::_on_end_select(vtkAbstractWidget* widget) {
  auto* self = static_cast<OrientationGizmo*>(widget);
  vtkCamera* camera = self->ParentRenderer ? self->ParentRenderer->GetActiveCamera() : nullptr;
  if (self->WidgetState != WidgetStateType::Active || !camera) {
    EndSelectAction(widget);
    return;
  }
  // If VTK's release action changed the pose, the timed turn starts; if not, only the gizmo needs
  // redrawing.
  const Pose before = pose_of(camera);
  self->_without_rendering([widget] { EndSelectAction(widget); });
  if (pose_of(camera) != before)
    self->_start_turn();
  else
    self->_request_render();
}

void OrientationGizmo::_start_turn() {
  // The timer is built and connected once. Running one step right after starting the clock draws
  // the first frame without waiting 16 ms.
  if (!_turn_timer) {
    _turn_timer = std::make_unique<QTimer>();
    _turn_timer->setInterval(TURN_STEP_MS);
    QObject::connect(_turn_timer.get(), &QTimer::timeout, [this] { _turn_step(); });
  }
  _turn_clock.start();
  _turn_timer->start();
  _turn_step();
}

void OrientationGizmo::_turn_step() {
  vtkCamera* camera = ParentRenderer ? ParentRenderer->GetActiveCamera() : nullptr;
  if (!camera) {
    _stop_turn();
    return;
  }
  // The interpolator holds the start pose at 0 and the axis view at the last frame.
  const double last_frame = static_cast<double>(GetAnimatorTotalFrames() - 1);
  // The frame follows elapsed time, not tick count. With 100 animator frames, 150 ms gives 0.5 ×
  // 99 = 49.5, and a late tick past 300 ms clamps to the final pose.
  const double fraction = std::clamp(static_cast<double>(_turn_clock.elapsed()) / TURN_DURATION_MS, 0.0, 1.0);
  CameraInterpolator->InterpolateCamera(fraction * last_frame, camera);
  camera->OrthogonalizeViewUp();
  camera->ComputeViewPlaneNormal();
  // Each step refits the camera to the scene's bounds along the new direction.
  ParentRenderer->ResetCamera();
  // Stopping before the render request means is_turning is already false when the last frame is
  // drawn.
  if (fraction >= 1.0) _stop_turn();
  _request_render();
}

void OrientationGizmo::_stop_turn() {
  if (_turn_timer) _turn_timer->stop();
}

}  // namespace kestrel
