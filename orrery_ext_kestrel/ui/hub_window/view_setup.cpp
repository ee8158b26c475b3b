// The 3D scene: renderer, orientation widget, joint ray caster, transparent-surface pass and the
// trackball style whose right button pans.
#include <vtkCameraOrientationWidget.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkObjectFactory.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include "kestrel_support/guard.h"
#include "scan_registry/scan_registry.h"
#include "stack_painter/stack_painter.h"
#include "ui/hub_window/kestrel_extension_widget.h"

namespace kestrel {

// Defines New() for the style, which the vtkSmartPointer<_RightPanInteractor>::New() call during
// setup relies on.
vtkStandardNewMacro(KestrelExtensionWidget::_RightPanInteractor);

void KestrelExtensionWidget::_RightPanInteractor::_on_right_press() {
  try {
    // A right press is handed to the middle-button handler, so the right button acts as the middle
    // one.
    OnMiddleButtonDown();
  } catch (...) {
  }
}

void KestrelExtensionWidget::_RightPanInteractor::_on_right_release() {
  try {
    OnMiddleButtonUp();
  } catch (...) {
  }
}

void KestrelExtensionWidget::RenderInteractor::initializeGL() {
  // The base class runs first so that the widget's context exists before it is queried.
  QVTKRenderWindowInteractor::initializeGL();
  guarded(_owner->logger, QStringLiteral("Reading the view's 3D texture limit failed"), [this] {
    // Qt makes the context current before it calls this.
    QOpenGLContext* own = context();
    // glGetIntegerv reads the current context, so the query is skipped unless this widget's own
    // context is current.
    if (!own || QOpenGLContext::currentContext() != own) return;
    GLint size = 0;
    own->functions()->glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &size);
    // A non-positive answer leaves any earlier stored limit unchanged.
    if (size <= 0) return;
    // True only when no limit was stored before, so the check of already loaded volumes is queued
    // once, not at every context initialisation.
    const bool learnt = !_owner->_max_3d_texture_size;
    _owner->_max_3d_texture_size = size;
    // Volumes loaded before now were not checked; the box waits until painting is over.
    if (learnt && _owner->scan_registry->get_volume_count() > 0)
      QMetaObject::invokeMethod(
          _owner,
          [owner = _owner] {
            // Queued, so this runs from the event loop after initializeGL has returned.
            guarded(owner->logger, QStringLiteral("Checking the loaded volumes against the view failed"),
                    [owner] { owner->_warn_of_volumes_view_cannot_draw(); });
          },
          Qt::QueuedConnection);
  });
}

void KestrelExtensionWidget::_setup_vtk_3d_view() {
  renderer_3d = vtkSmartPointer<vtkRenderer>::New();
  renderer_3d->SetBackground(0.0, 0.0, 0.0);
  vtkGenericOpenGLRenderWindow* render_window = viewport_3d->GetRenderWindow();
  // The renderer is attached to the window before the orientation widget and painter are given it.
  render_window->AddRenderer(renderer_3d);

  cam_orient_manipulator->SetParentRenderer(renderer_3d);
  cam_orient_manipulator->On();

  mv_renderer = std::make_unique<StackPainter>(renderer_3d);

  render_window->SetAlphaBitPlanes(1);
  render_window->SetMultiSamples(0);
  // Transparency is handled by the layering controller created next, not by the renderer's depth
  // peeling.
  renderer_3d->SetUseDepthPeeling(false);

  _veil_layering = std::make_unique<VeilLayeringController>(render_window, renderer_3d,
                                                            [this] { return _sheen_transparent_surface_actors(); });
  renderer_3d->ResetCameraScreenSpace();
  viewport_3d->Initialize();

  _vtk_right_pan_style = vtkSmartPointer<_RightPanInteractor>::New();
  render_window->GetInteractor()->SetInteractorStyle(_vtk_right_pan_style);

  // This matches the orientation widget switched on above, so the first toggle turns it off.
  _trackball_visible = true;
  // No outline exists yet, so the first outline toggle builds one from the first volume.
  _bounding_box_actor = nullptr;
}

}  // namespace kestrel
