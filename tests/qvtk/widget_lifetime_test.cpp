// Widget lifetimes without a display: never shown, and a render window that outlives its widget.
#include <gtest/gtest.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderWindowInteractor.h>

#include "qvtk/QVTKRenderWindowInteractor.h"
#include "scene.h"

namespace {

TEST(QvtkWidgetLifetime, NeverShownWidgetNeitherRendersNorCrashes) {
  auto view = std::make_unique<QVTKRenderWindowInteractor>();
  kestrel::test::SphereScene scene(view.get());
  view->Initialize();
  view->GetRenderWindow()->Render();
  view->GetInteractor()->Render();
  view->Start();
  EXPECT_EQ(scene.renders, 0);
  EXPECT_FALSE(view->GetRenderWindow()->GetReadyForRendering());
  view->Finalize();
  view.reset();

  // The window outlives the widget here (the scene holds it): it stays inert.
  scene.window->Render();
  EXPECT_EQ(scene.renders, 0);
  EXPECT_FALSE(scene.window->IsCurrent());
}

}  // namespace
