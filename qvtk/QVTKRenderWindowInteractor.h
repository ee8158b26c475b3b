#pragma once
// The 3D view widget: a QOpenGLWidget that hosts a vtkGenericOpenGLRenderWindow and its
// interactor. VTK draws into the widget's framebuffer through Qt's context; Qt input becomes VTK
// interactor events; interactor timers are QTimers.
//
// Rendering rules:
// - nothing renders before the context exists or after it has been finalised
//   (vtkGenericOpenGLRenderWindow::SetReadyForRendering is the switch);
// - one render per frame: GetRenderWindow()->Render() from outside paintGL renders at once (into
//   VTK's framebuffers in the widget's context, where window captures read it) and schedules a
//   repaint that only presents that frame; paintGL renders by itself only when the frame is
//   stale (first show, resize, expose).

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <QMetaObject>
#include <QOpenGLWidget>
#include <QPoint>
#include <memory>
#include <optional>
#include <vector>

class vtkRenderWindowInteractor;

#include "qvtk/qt_render_window.h"

namespace qvtk {
class QtTimerInteractor;
class ObserverTag;
}  // namespace qvtk

class QVTKRenderWindowInteractor : public QOpenGLWidget {
  Q_OBJECT

 public:
  // A right-button press that moves farther than this (Manhattan distance, in widget pixels)
  // counts as a drag; exactly this far is still a click.
  static constexpr int RIGHT_DRAG_THRESHOLD = 6;

  explicit QVTKRenderWindowInteractor(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
  ~QVTKRenderWindowInteractor() override;

  vtkGenericOpenGLRenderWindow* GetRenderWindow() const;
  vtkRenderWindowInteractor* GetInteractor() const;

  // Initialises the VTK interactor; it renders only once the context exists.
  void Initialize();
  // Returns at once: the Qt event loop drives the interactor.
  void Start();
  // Releases VTK's graphics resources now; the widget stops rendering until it is painted again.
  void Finalize();
  // Renders now (see the rendering rules above).
  void Render();

  // The surface format the widget asks for: OpenGL 3.2 core, depth, stencil and alpha.
  static QSurfaceFormat default_format();

  // Number of VTK renders started by paintGL itself (stale frames); for diagnostics and tests.
  int paint_render_count() const { return _paint_renders; }

 signals:
  // After the right button's release reached VTK; `dragged` tells whether the pointer moved
  // farther than RIGHT_DRAG_THRESHOLD since the press. A view that shows a context menu on a
  // right click opens it here when `dragged` is false.
  void right_button_released(const QPoint& global_pos, bool dragged);

 protected:
  // Hook for subclasses, called where right_button_released is emitted (the default emits it).
  virtual void _on_right_button_released(const QPoint& global_pos, bool dragged);

  void initializeGL() override;
  void resizeGL(int w, int h) override;
  void paintGL() override;

  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void _install_observers();
  void _on_make_current_requested();
  bool _is_context_current() const;
  void _on_frame_rendered();
  void _on_cursor_changed(int vtk_cursor);
  void _on_context_about_to_be_destroyed();
  void _release_graphics_resources();
  bool _prepare_context();
  void _sync_size();
  bool _present_frame();
  void _make_opaque();
  QSize _device_size() const;
  // Widget position (logical pixels) to VTK display coordinates (device pixels, origin bottom left).
  QPoint _to_display(const QPointF& pos) const;
  void _set_event_position(const QPointF& pos, Qt::KeyboardModifiers modifiers, int repeat);
  void _forward_mouse(QMouseEvent* event, bool press, int repeat);
  // A press or double click: starts tracking a right-button drag, then goes to VTK.
  void _press(QMouseEvent* event, int repeat);

  // Declared first so that the observers below go before the window and interactor do.
  vtkSmartPointer<qvtk::QtRenderWindow> _render_window;
  vtkSmartPointer<qvtk::QtTimerInteractor> _interactor;
  std::vector<std::unique_ptr<qvtk::ObserverTag>> _observers;

  QMetaObject::Connection _context_connection;
  bool _in_paint = false;
  bool _vtk_rendering = false;
  bool _frame_fresh = false;
  int _paint_renders = 0;
  int _wheel_accum_x = 0;
  int _wheel_accum_y = 0;
  std::optional<QPoint> _right_pressed_pos;
  bool _right_dragged = false;
};
