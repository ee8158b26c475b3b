// Proves that the suite really renders under Xvfb with Mesa.
#include "support/fixtures.h"

#include <vtkActor.h>
#include <vtkNew.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

namespace {

// Uses the shared GlTest fixture, so this test runs only with the suite's rendering set-up.
class RenderSmoke : public kestrel::test::GlTest {};

TEST_F(RenderSmoke, RedSphereFillsTheCentrePixel) {
  vtkNew<vtkSphereSource> sphere;
  sphere->SetThetaResolution(32);
  sphere->SetPhiResolution(32);
  vtkNew<vtkPolyDataMapper> mapper;
  mapper->SetInputConnection(sphere->GetOutputPort());
  vtkNew<vtkActor> actor;
  actor->SetMapper(mapper);
  actor->GetProperty()->SetColor(1, 0, 0);
  // Full ambient and no diffuse light make the sphere one flat, pure red whatever the light
  // direction, so the centre pixel can be compared with (255, 0, 0).
  actor->GetProperty()->SetAmbient(1.0);
  actor->GetProperty()->SetDiffuse(0.0);
  vtkNew<vtkRenderer> renderer;
  renderer->SetBackground(0, 0, 0);
  renderer->AddActor(actor);
  vtkNew<vtkRenderWindow> window;
  window->SetSize(200, 200);
  window->AddRenderer(renderer);
  window->Render();

  // In the 200 by 200 window, (100, 100) falls inside the sphere's image and (2, 2) falls in the
  // black background corner.
  const auto centre = kestrel::test::read_pixel(window, 100, 100);
  const auto corner = kestrel::test::read_pixel(window, 2, 2);
  EXPECT_TRUE(kestrel::test::is_close(centre, {255, 0, 0})) << kestrel::test::to_string(centre);
  EXPECT_TRUE(kestrel::test::is_close(corner, {0, 0, 0})) << kestrel::test::to_string(corner);
}

}  // namespace
