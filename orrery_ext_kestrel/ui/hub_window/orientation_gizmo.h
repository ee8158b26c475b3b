#pragma once
// The camera orientation widget of the 3D view, made to share the event loop: VTK's widget
// renders the whole scene on every mouse move over the view and animates a click on an axis
// with one synchronous render per frame. Here a bare move renders nothing unless the hover
// highlight changed, and then through the owner's render request; a click turns the camera
// in steps driven by a timer, each step one requested render, so no event waits on more
// than one frame. Dragging the gizmo itself renders as VTK does, like any camera drag.

#include <vtkCameraOrientationWidget.h>

#include <QElapsedTimer>
#include <functional>
#include <memory>

class QTimer;

namespace kestrel {

class OrientationGizmo : public vtkCameraOrientationWidget {
 public:
  static OrientationGizmo* New();
  vtkTypeMacro(OrientationGizmo, vtkCameraOrientationWidget)

      // How long the turn to a clicked axis takes, whatever the frame rate.
      static constexpr int TURN_DURATION_MS = 300;
  static constexpr int TURN_STEP_MS = 16;

  // Asks the owner for a render; without it the gizmo renders at once, as VTK's widget does.
  std::function<void()> request_render;

  bool is_turning() const;
  void SetEnabled(int enabling) override;

 protected:
  OrientationGizmo();
  ~OrientationGizmo() override;

 private:
  OrientationGizmo(const OrientationGizmo&) = delete;
  void operator=(const OrientationGizmo&) = delete;

  struct HoverKey {
    int state = 0;
    int axis = -1;
    int direction = -1;
    bool operator==(const HoverKey&) const = default;
  };
  HoverKey _hover_key() const;

  static void _on_select(vtkAbstractWidget* widget);
  static void _on_end_select(vtkAbstractWidget* widget);
  static void _on_move(vtkAbstractWidget* widget);

  // Runs one of VTK's actions with the interactor's renders off and the scene left out of its picks.
  template <class Body>
  void _without_rendering(Body&& body);
  void _request_render();
  void _start_turn();
  void _turn_step();
  void _stop_turn();

  std::unique_ptr<QTimer> _turn_timer;
  QElapsedTimer _turn_clock;
};

}  // namespace kestrel
