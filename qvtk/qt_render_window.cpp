/*
 * Render draws only when the window is ready; otherwise it runs on_render_skipped under guarded
 * and returns.
 */
#include "qvtk/qt_render_window.h"

#include <vtkObjectFactory.h>

#include "qvtk/guard.h"

namespace qvtk {

vtkStandardNewMacro(QtRenderWindow);

void QtRenderWindow::Render() {
  if (!GetReadyForRendering()) {
    if (on_render_skipped) {
      // Runs a copy, so the callable survives if it replaces or clears on_render_skipped while
      // running.
      const std::function<void()> report = on_render_skipped;
      guarded("Skipped render", report);
    }
    return;
  }
  vtkGenericOpenGLRenderWindow::Render();
}

}  // namespace qvtk
