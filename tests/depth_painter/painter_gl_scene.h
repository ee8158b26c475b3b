#pragma once
// A bare 200 x 200 GL scene for painters: black renderer, render window, interactor and the joint
// ray caster, with the pixel tests the painter GL tests share.

#include <vtkNew.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include <memory>

#include "stack_painter/stack_painter.h"
#include "support/fixtures.h"

namespace kestrel::test {

inline bool is_background(const Rgb& c) { return c[0] < 25 && c[1] < 25 && c[2] < 25; }
inline bool is_lit(const Rgb& c) { return c[0] > 60 || c[1] > 60 || c[2] > 60; }

class PainterSceneGl : public GlTest {
 protected:
  static constexpr int kSize = 200;

  void SetUp() override {
    GlTest::SetUp();
    if (IsSkipped()) return;
    renderer->SetBackground(0, 0, 0);
    window->SetSize(kSize, kSize);
    window->AddRenderer(renderer);
    interactor->SetRenderWindow(window);
    caster = std::make_unique<StackPainter>(renderer);
  }

  vtkNew<vtkRenderer> renderer;
  vtkNew<vtkRenderWindow> window;
  vtkNew<vtkRenderWindowInteractor> interactor;
  // Declared after the renderer it draws into, so it goes first.
  std::unique_ptr<StackPainter> caster;
};

}  // namespace kestrel::test
