// The 3D view's commands: default view, orientation widget on or off, outline of the first
// volume. Each ends with a render request and never reports a failure.
#include <vtkActor.h>
#include <vtkCameraOrientationWidget.h>
#include <vtkOutlineFilter.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <QDockWidget>

#include "scan_registry/scan_registry.h"
#include "ui/hub_window/kestrel_extension_widget.h"

namespace kestrel {

void KestrelExtensionWidget::_default_view() {
  try {
    // Each step on its own: a failing one is skipped and the next still runs.
    try {
      dock_3d->show();
    } catch (...) {
    }
    try {
      // Keeps the user's view direction and view-up; only re-fits the visible props.
      renderer_3d->ResetCamera();
    } catch (...) {
    }
    try {
      viewport_3d->setFocus();
      dock_3d->raise();
    } catch (...) {
    }
    _refresh_all_views();
  } catch (...) {
  }
}

void KestrelExtensionWidget::_toggle_trackball() {
  try {
    // The flag follows the widget only once the widget call went through.
    if (_trackball_visible) {
      cam_orient_manipulator->Off();
      _trackball_visible = false;
    } else {
      cam_orient_manipulator->On();
      _trackball_visible = true;
    }
    _refresh_all_views();
  } catch (...) {
  }
}

void KestrelExtensionWidget::_toggle_bounding_box() {
  try {
    if (_bounding_box_actor) {
      _bounding_box_actor->SetVisibility(!_bounding_box_actor->GetVisibility());
      _refresh_all_views();
      return;
    }
    if (scan_registry->get_volume_count() == 0) return;
    const std::shared_ptr<ScanGrid> volume = scan_registry->get_volume(0);
    if (!volume) return;
    vtkSmartPointer<vtkImageData> image = volume->get_vtk_image_data();
    if (!image) return;

    auto outline = vtkSmartPointer<vtkOutlineFilter>::New();
    outline->SetInputData(image);
    outline->Update();
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(outline->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(1.0, 1.0, 1.0);
    actor->GetProperty()->SetLineWidth(1.0);
    renderer_3d->AddActor(actor);
    _bounding_box_actor = actor;
    _refresh_all_views();
  } catch (...) {
  }
}

}  // namespace kestrel
