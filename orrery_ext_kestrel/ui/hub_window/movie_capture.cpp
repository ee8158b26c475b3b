// One rendered picture of the 3D view into an open movie.
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkRenderWindow.h>
#include <vtkWindowToImageFilter.h>

#include <QImage>
#include <QPixmap>

#include "skin_shading/vtk_error_trap.h"
#include "ui/hub_window/kestrel_extension_widget.h"

namespace kestrel {

bool KestrelExtensionWidget::_append_view_frame(MovieWriter& writer, vtkRenderWindow* render_window,
                                                bool pad_to_block) {
  // A view that no longer draws (its window closed, its graphics context lost) would leave a
  // stale picture in every later frame: that ends the recording instead.
  if (auto* view = vtkGenericOpenGLRenderWindow::SafeDownCast(render_window); view && !view->GetReadyForRendering())
    throw std::runtime_error("the 3D view stopped drawing: its window was closed or lost its graphics context");
  try {
    if (!render_window) throw std::runtime_error("no render window to capture");
    vtkNew<vtkWindowToImageFilter> capture;
    VtkErrorTrap errors;
    errors.watch_chain(capture);
    capture->SetInput(render_window);
    capture->ReadFrontBufferOff();
    // The caller has just rendered this frame; VTK's default would render it a second time.
    capture->ShouldRerenderOff();
    capture->Update();
    errors.throw_if_failed();
    const std::optional<MovieFrame> frame = frame_from_window_capture(capture->GetOutput(), pad_to_block);
    if (!frame) return false;
    writer.append_frame(*frame);
    return true;
  } catch (...) {
    // The widget's own picture stands in for a capture that failed, the append included.
  }
  if (!viewport_3d) throw std::runtime_error("the 3D view is not available for capture");
  writer.append_frame(frame_from_widget_image(viewport_3d->grab().toImage()));
  return true;
}

}  // namespace kestrel
