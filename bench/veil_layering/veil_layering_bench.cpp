// Frame rate of a rotating, 1-million-triangle transparent surface drawn by VTK's own passes and
// by the single-layer pass, and what swapping opacity in the depth pass costs (every change of
// opacity makes the mapper upload its geometry again). Run under xvfb-run.
#include <benchmark/benchmark.h>
#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkNew.h>
#include <vtkOpenGLRenderWindow.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

#include <memory>

#include "veil_layering/veil_layering.h"

namespace {

// The sphere uses 1000 theta and 502 phi steps. StaticOn tells the mapper not to check its input
// pipeline for changes on each render. Depth peeling is off and the window has alpha bit planes
// and no multisampling.
struct Scene {
  Scene() {
    sphere->SetThetaResolution(1000);
    sphere->SetPhiResolution(502);  // 2 * 1000 * 500 = 1,000,000 triangles
    sphere->Update();
    mapper->SetInputConnection(sphere->GetOutputPort());
    mapper->StaticOn();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(0.9, 0.6, 0.3);
    window->SetSize(300, 300);
    window->SetMultiSamples(0);
    window->SetAlphaBitPlanes(1);
    window->AddRenderer(renderer);
    renderer->AddActor(actor);
    renderer->SetUseDepthPeeling(false);
    renderer->TwoSidedLightingOn();
    renderer->ResetCamera();
  }
  vtkIdType triangles() { return sphere->GetOutput()->GetNumberOfPolys(); }

  vtkNew<vtkSphereSource> sphere;
  vtkNew<vtkPolyDataMapper> mapper;
  vtkNew<vtkActor> actor;
  vtkNew<vtkRenderWindow> window;
  vtkNew<vtkRenderer> renderer;
};

// One Scene is built on first use and shared by every mode of the benchmark, so the
// million-triangle sphere is generated once per process.
Scene& scene() {
  static Scene instance;
  return instance;
}

enum Mode { kOpaqueReference, kVtkPasses, kSheenPass, kSheenPassAlwaysSwap };

void BM_RotateSurface(benchmark::State& state) {
  Scene& s = scene();
  const auto mode = static_cast<Mode>(state.range(0));
  // Opacity is set on every run because the actor is shared and the previous mode may have left
  // 0.5 in place.
  s.actor->GetProperty()->SetOpacity(mode == kOpaqueReference ? 1.0 : 0.5);
  // Only the two sheen modes create a controller. It is destroyed when this function returns, so
  // the next mode renders without it.
  std::unique_ptr<kestrel::VeilLayeringController> controller;
  if (mode == kSheenPass || mode == kSheenPassAlwaysSwap) {
    controller = std::make_unique<kestrel::VeilLayeringController>(s.window, s.renderer,
                                                                   [&s] { return kestrel::ActorList{s.actor.Get()}; });
    controller->set_draw_options({.always_swap_opacity = mode == kSheenPassAlwaysSwap});
  }
  auto* gl_window = vtkOpenGLRenderWindow::SafeDownCast(s.window);
  s.window->Render();  // shaders and geometry upload happen outside the timing
  for (auto _ : state) {
    s.renderer->GetActiveCamera()->Azimuth(2.0);
    s.window->Render();
    // Waiting for the GPU to finish makes each timed frame include its drawing. A window that is
    // not OpenGL gives null and skips the wait.
    if (gl_window) gl_window->WaitForCompletion();
  }
  // kIsRate divides the iteration count by the elapsed time, giving frames per second.
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["triangles"] = static_cast<double>(s.triangles());
}

BENCHMARK(BM_RotateSurface)
    ->ArgName("mode")
    ->Arg(kOpaqueReference)
    ->Arg(kVtkPasses)
    ->Arg(kSheenPass)
    ->Arg(kSheenPassAlwaysSwap)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
