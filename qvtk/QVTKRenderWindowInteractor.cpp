// Life cycle and rendering of the 3D view widget; input translation is in
// QVTKRenderWindowInteractor_input.cpp.
#include "qvtk/QVTKRenderWindowInteractor.h"

#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkNew.h>
#include <vtkOpenGLFramebufferObject.h>
#include <vtkOpenGLState.h>
#include <vtkRenderWindowInteractor.h>

#include <QCursor>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QResizeEvent>
#include <QScopedValueRollback>

#include "qvtk/guard.h"
#include "qvtk/observer_tag.h"
#include "qvtk/qt_render_window.h"
#include "qvtk/qt_timer_interactor.h"

Q_LOGGING_CATEGORY(lc_qvtk, "qvtk")

QVTKRenderWindowInteractor::QVTKRenderWindowInteractor(QWidget* parent, Qt::WindowFlags flags)
    : QOpenGLWidget(parent, flags),
      _render_window(vtkSmartPointer<qvtk::QtRenderWindow>::New()),
      _interactor(vtkSmartPointer<qvtk::QtTimerInteractor>::New()) {
  setFormat(default_format());
  setUpdateBehavior(QOpenGLWidget::NoPartialUpdate);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  // On X11 the context-menu event comes with the right-button press and would swallow a right
  // drag; a view that wants a menu opens it from right_button_released instead.
  setContextMenuPolicy(Qt::PreventContextMenu);

  // Nothing may render until initializeGL has made a context.
  _render_window->SetReadyForRendering(false);
  _render_window->SetOwnContext(false);
  // VTK keeps each frame in its own display framebuffer; paintGL alone copies it into Qt's.
  _render_window->SetFrameBlitModeToNoBlit();
  _render_window->SetMultiSamples(0);
  _render_window->SetInteractor(_interactor);
  _interactor->SetRenderWindow(_render_window);
  vtkNew<vtkInteractorStyleTrackballCamera> style;
  _interactor->SetInteractorStyle(style);
  _install_observers();
  // A render asked for while the window cannot render (a finalised window on screen again, or
  // one not painted yet) is drawn at the next paint instead of being lost.
  _render_window->on_render_skipped = [this] {
    _frame_fresh = false;
    if (isVisible()) update();
  };
  connect(this, &QOpenGLWidget::resized, this, [this] { qvtk::guarded("Resize", [this] { _sync_size(); }); });
  _interactor->Initialize();
}

QVTKRenderWindowInteractor::~QVTKRenderWindowInteractor() {
  // QOpenGLWidget's destructor deletes the context, which emits aboutToBeDestroyed: this object
  // is gone by then, so the connection must go first.
  disconnect(_context_connection);
  qvtk::guarded("Widget destruction", [this] {
    if (isValid() && _render_window->GetReadyForRendering()) {
      makeCurrent();
      _release_graphics_resources();
      doneCurrent();
    }
  });
  // The render window may outlive the widget (anything may hold it): it must never render again.
  _render_window->SetReadyForRendering(false);
  _render_window->SetIsCurrent(false);
  _render_window->on_render_skipped = nullptr;
  _observers.clear();
}

QSurfaceFormat QVTKRenderWindowInteractor::default_format() {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setVersion(3, 2);
  format.setProfile(QSurfaceFormat::CoreProfile);
  format.setDepthBufferSize(24);
  format.setStencilBufferSize(8);
  format.setAlphaBufferSize(8);
  format.setRedBufferSize(8);
  format.setGreenBufferSize(8);
  format.setBlueBufferSize(8);
  format.setSamples(0);
  return format;
}

vtkGenericOpenGLRenderWindow* QVTKRenderWindowInteractor::GetRenderWindow() const { return _render_window; }

vtkRenderWindowInteractor* QVTKRenderWindowInteractor::GetInteractor() const { return _interactor; }

void QVTKRenderWindowInteractor::Initialize() { _interactor->Initialize(); }

void QVTKRenderWindowInteractor::Start() { _interactor->Start(); }

void QVTKRenderWindowInteractor::Render() { _render_window->Render(); }

void QVTKRenderWindowInteractor::Finalize() {
  if (isValid() && _render_window->GetReadyForRendering()) {
    makeCurrent();
    _release_graphics_resources();
  }
  _render_window->SetReadyForRendering(false);
  _frame_fresh = false;
}

void QVTKRenderWindowInteractor::_install_observers() {
  vtkObject* window = _render_window;
  auto add = [&](unsigned long event, qvtk::ObserverTag::Callback callback) {
    _observers.push_back(std::make_unique<qvtk::ObserverTag>(window, event, std::move(callback)));
  };
  add(vtkCommand::WindowMakeCurrentEvent, [this](void*) { _on_make_current_requested(); });
  add(vtkCommand::WindowIsCurrentEvent, [this](void* data) {
    if (data) *static_cast<bool*>(data) = _is_context_current();
  });
  add(vtkCommand::WindowSupportsOpenGLEvent, [this](void* data) {
    if (data) *static_cast<int*>(data) = context() != nullptr ? 1 : 0;
  });
  add(vtkCommand::WindowIsDirectEvent, [](void* data) {
    if (data) *static_cast<int*>(data) = 1;
  });
  add(vtkCommand::WindowFrameEvent, [this](void*) { _on_frame_rendered(); });
  add(vtkCommand::StartEvent, [this](void*) { _vtk_rendering = true; });
  add(vtkCommand::EndEvent, [this](void*) { _vtk_rendering = false; });
  add(vtkCommand::CursorChangedEvent, [this](void* data) {
    if (data) _on_cursor_changed(*static_cast<int*>(data));
  });
}

bool QVTKRenderWindowInteractor::_is_context_current() const {
  QOpenGLContext* own = context();
  return own != nullptr && QOpenGLContext::currentContext() == own;
}

void QVTKRenderWindowInteractor::_on_make_current_requested() {
  QOpenGLContext* own = context();
  if (!own) return;  // no context yet: the is-current answer is false and VTK skips its work
  if (QOpenGLContext::currentContext() != own) {
    makeCurrent();
    return;
  }
  // VTK asks again and again inside a render; re-binding Qt's framebuffer there would leave VTK's
  // cached framebuffer bindings wrong.
  if (_in_paint || _vtk_rendering) return;
  // Between frames: a render that starts now must target the widget's framebuffer.
  QOpenGLFunctions* gl = own->functions();
  GLint bound = 0;
  gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  const GLuint target = defaultFramebufferObject();
  if (static_cast<GLuint>(bound) != target) gl->glBindFramebuffer(GL_FRAMEBUFFER, target);
}

void QVTKRenderWindowInteractor::_on_frame_rendered() {
  if (_in_paint) return;
  // Rendered from outside paintGL (timer, snapshot, movie frame, interaction): the frame is
  // complete in VTK's display framebuffer, the next paint only presents it.
  _frame_fresh = true;
  update();
}

void QVTKRenderWindowInteractor::_on_cursor_changed(int vtk_cursor) {
  switch (vtk_cursor) {
    case VTK_CURSOR_ARROW:
      setCursor(Qt::ArrowCursor);
      break;
    case VTK_CURSOR_SIZENE:
    case VTK_CURSOR_SIZESW:
      setCursor(Qt::SizeBDiagCursor);
      break;
    case VTK_CURSOR_SIZENW:
    case VTK_CURSOR_SIZESE:
      setCursor(Qt::SizeFDiagCursor);
      break;
    case VTK_CURSOR_SIZENS:
      setCursor(Qt::SizeVerCursor);
      break;
    case VTK_CURSOR_SIZEWE:
      setCursor(Qt::SizeHorCursor);
      break;
    case VTK_CURSOR_SIZEALL:
      setCursor(Qt::SizeAllCursor);
      break;
    case VTK_CURSOR_HAND:
      setCursor(Qt::PointingHandCursor);
      break;
    case VTK_CURSOR_CROSSHAIR:
      setCursor(Qt::CrossCursor);
      break;
    default:
      unsetCursor();
      break;
  }
}

void QVTKRenderWindowInteractor::_on_context_about_to_be_destroyed() {
  qvtk::guarded("Context release", [this] {
    // Qt is tearing the context down (re-parenting into another top-level window, or the end of
    // the widget): VTK's GL objects must go while the context still exists.
    if (_render_window->GetReadyForRendering()) {
      makeCurrent();
      _release_graphics_resources();
    }
    _render_window->SetReadyForRendering(false);
    _frame_fresh = false;
  });
}

void QVTKRenderWindowInteractor::_release_graphics_resources() {
  _render_window->Finalize();
  _frame_fresh = false;
}

void QVTKRenderWindowInteractor::initializeGL() {
  qvtk::guarded("initializeGL", [this] {
    disconnect(_context_connection);
    _context_connection = connect(
        context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] { _on_context_about_to_be_destroyed(); },
        Qt::DirectConnection);
    _prepare_context();
  });
}

bool QVTKRenderWindowInteractor::_prepare_context() {
  if (_render_window->GetReadyForRendering()) return true;
  QOpenGLContext* own = context();
  if (!own || QOpenGLContext::currentContext() != own) return false;
  QOpenGLFunctions* gl = own->functions();
  // Qt leaves GL_LESS; VTK's passes expect GL_LEQUAL. Odd-width images need byte alignment.
  gl->glDepthFunc(GL_LEQUAL);
  gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  _render_window->SetOwnContext(false);
  _render_window->SetFrameBlitModeToNoBlit();
  _render_window->OpenGLInitContext();
  _render_window->SetReadyForRendering(true);
  _frame_fresh = false;
  _sync_size();
  return true;
}

QSize QVTKRenderWindowInteractor::_device_size() const { return size() * devicePixelRatioF(); }

void QVTKRenderWindowInteractor::_sync_size() {
  const QSize device = _device_size();
  if (device.isEmpty()) return;
  const int* current = _render_window->GetSize();
  const int* event_size = _interactor->GetSize();
  if (current[0] == device.width() && current[1] == device.height() && event_size[0] == device.width() &&
      event_size[1] == device.height())
    return;
  _render_window->SetSize(device.width(), device.height());
  _interactor->UpdateSize(device.width(), device.height());
  _frame_fresh = false;
  _interactor->ConfigureEvent();
}

void QVTKRenderWindowInteractor::showEvent(QShowEvent* event) {
  QOpenGLWidget::showEvent(event);
  // Shown again after a close finalised the window: the frame Qt kept is stale, and the next
  // paint re-initialises VTK in the widget's context and renders the scene as it is now.
  _frame_fresh = false;
  update();
}

void QVTKRenderWindowInteractor::resizeGL(int, int) {
  qvtk::guarded("resizeGL", [this] { _sync_size(); });
}

void QVTKRenderWindowInteractor::resizeEvent(QResizeEvent* event) {
  QOpenGLWidget::resizeEvent(event);
  qvtk::guarded("Resize", [this] { _sync_size(); });
}

bool QVTKRenderWindowInteractor::_present_frame() {
  vtkOpenGLFramebufferObject* display = _render_window->GetDisplayFramebuffer();
  if (!display || display->GetFBOIndex() == 0) return false;
  const int* shown = display->GetLastSize();
  const int* size = _render_window->GetSize();
  if (shown[0] != size[0] || shown[1] != size[1]) return false;
  vtkOpenGLState* state = _render_window->GetState();
  state->Reset();
  state->Push();
  _render_window->BlitDisplayFramebuffer();
  state->Pop();
  return true;
}

void QVTKRenderWindowInteractor::paintGL() {
  qvtk::guarded("paintGL", [this] {
    QScopedValueRollback<bool> in_paint(_in_paint, true);
    if (!_prepare_context()) {
      QOpenGLFunctions* gl = context()->functions();
      gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
      gl->glClear(GL_COLOR_BUFFER_BIT);
      return;
    }
    _sync_size();
    const bool fresh = _frame_fresh;
    _frame_fresh = false;
    bool presented = fresh && _present_frame();
    if (!presented) {
      ++_paint_renders;
      _render_window->Render();
      presented = _present_frame();
    }
    if (presented) _make_opaque();
  });
}

void QVTKRenderWindowInteractor::_make_opaque() {
  // VTK clears its background with alpha 0; the view is opaque, and grab() or a composited
  // window would otherwise show what lies behind it (the context has alpha whatever is asked).
  QOpenGLFunctions* gl = context()->functions();
  GLboolean mask[4];
  GLfloat clear[4];
  gl->glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  gl->glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  const GLboolean scissor = gl->glIsEnabled(GL_SCISSOR_TEST);
  gl->glDisable(GL_SCISSOR_TEST);
  gl->glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
  gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  gl->glClear(GL_COLOR_BUFFER_BIT);
  gl->glColorMask(mask[0], mask[1], mask[2], mask[3]);
  gl->glClearColor(clear[0], clear[1], clear[2], clear[3]);
  if (scissor) gl->glEnable(GL_SCISSOR_TEST);
}
