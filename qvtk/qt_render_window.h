#pragma once
// Internal: the widget's render window. A render asked for while the window cannot render (no
// context yet, or finalised after a close) is reported instead of being lost, so the widget
// can draw it at its next paint.

#include <vtkGenericOpenGLRenderWindow.h>

#include <functional>

namespace qvtk {

class QtRenderWindow : public vtkGenericOpenGLRenderWindow {
 public:
  static QtRenderWindow* New();
  vtkTypeMacro(QtRenderWindow, vtkGenericOpenGLRenderWindow)

      void Render() override;

  // Called for each render skipped because the window was not ready for rendering.
  std::function<void()> on_render_skipped;

 protected:
  QtRenderWindow() = default;
  ~QtRenderWindow() override = default;

 private:
  QtRenderWindow(const QtRenderWindow&) = delete;
  void operator=(const QtRenderWindow&) = delete;
};

}  // namespace qvtk
