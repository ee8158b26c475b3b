// Frame time while a clipping plane is dragged across a 256^3 ray-cast volume and a surface of
// about a million triangles, against the same frames of identical scenes rendered in turn: one
// unclipped, one with the cut held still. Every dragged frame runs the full widget path
// (interaction callback, clip refresh of every consumer) before it renders.
#include <benchmark/benchmark.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImplicitPlaneRepresentation.h>
#include <vtkNew.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "depth_painter/depth_painter.h"
#include "orrery/core/nd_array.h"
#include "scan_grid/scan_grid.h"
#include "stack_painter/stack_painter.h"

namespace {

constexpr std::size_t kDim = 256;

// A soft ball for the ray-cast volume.
std::shared_ptr<kestrel::ScanGrid> make_ball() {
  auto data = orrery::NdArray::generate<std::uint8_t>({kDim, kDim, kDim}, [&](std::span<std::uint8_t> out) {
    const double c = 0.5 * (kDim - 1);
    std::size_t i = 0;
    for (std::size_t z = 0; z < kDim; ++z)
      for (std::size_t y = 0; y < kDim; ++y)
        for (std::size_t x = 0; x < kDim; ++x) {
          const double dx = x - c, dy = y - c, dz = z - c;
          const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
          out[i++] = static_cast<std::uint8_t>(255.0 * std::clamp(1.0 - r / (0.9 * c), 0.0, 1.0));
        }
  });
  return std::make_shared<kestrel::ScanGrid>(data);
}

// A gyroid filling the volume: its isosurface has about a million triangles.
std::shared_ptr<kestrel::ScanGrid> make_gyroid() {
  auto data = orrery::NdArray::generate<std::uint8_t>({kDim, kDim, kDim}, [&](std::span<std::uint8_t> out) {
    const double k = 2.0 * 3.141592653589793 / 200.0;
    std::size_t i = 0;
    for (std::size_t z = 0; z < kDim; ++z)
      for (std::size_t y = 0; y < kDim; ++y)
        for (std::size_t x = 0; x < kDim; ++x) {
          const double g =
              std::sin(k * x) * std::cos(k * y) + std::sin(k * y) * std::cos(k * z) + std::sin(k * z) * std::cos(k * x);
          out[i++] = static_cast<std::uint8_t>(std::clamp(128.0 + 80.0 * g, 0.0, 255.0));
        }
  });
  return std::make_shared<kestrel::ScanGrid>(data);
}

struct Scene {
  vtkNew<vtkRenderer> renderer;
  vtkNew<vtkRenderWindow> window;
  vtkNew<vtkRenderWindowInteractor> interactor;
  std::unique_ptr<kestrel::StackPainter> caster;
  std::unique_ptr<kestrel::DepthPainter> volume;
  std::unique_ptr<kestrel::DepthPainter> surface;

  Scene() {
    window->SetSize(400, 300);
    window->AddRenderer(renderer);
    interactor->SetRenderWindow(window);
    caster = std::make_unique<kestrel::StackPainter>(renderer);
    volume = std::make_unique<kestrel::DepthPainter>(make_ball(), caster.get());
    volume->update_render_state({.low = 60.0, .high = 255.0, .opacity = 0.3});
    surface = std::make_unique<kestrel::DepthPainter>(make_gyroid(), caster.get());
    surface->update_render_step(1);
    surface->update_render_mode("opaque_surface");
    surface->update_render_state({.low = 128.0, .high = 255.0, .iso = 128.0, .opacity = 1.0});
    renderer->AddActor(surface->_surface_actor);
    for (auto* p : {volume.get(), surface.get()}) {
      p->_plane_widget_interactor = interactor;
      p->set_clipping_plane_visible(false);
    }
    renderer->ResetCamera();
    renderer->GetActiveCamera()->Azimuth(30);
    renderer->GetActiveCamera()->Elevation(20);
    renderer->ResetCameraClippingRange();
    window->Render();
    window->Render();
  }
  ~Scene() {
    volume->dispose();
    surface->dispose();
  }
  vtkIdType triangles() { return surface->_surface_mapper->GetInput()->GetNumberOfCells(); }
};

Scene& scene() {
  static Scene s;
  return s;
}

// Copies of the scene rendered in turn with the dragged one, so all see the same load: one
// never clipped, one with the same kind of cut held still.
Scene& plain_scene() {
  static Scene s;
  return s;
}
Scene& still_scene() {
  static Scene s;
  return s;
}

// Sweeps x from 40 to 215 and back; one step per frame.
double sweep(int frame) {
  const int period = 70;
  const int k = frame % (2 * period);
  return 40.0 + 2.5 * (k < period ? k : 2 * period - k);
}

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void drag_step(Scene& s, int frame) {
  const double x = sweep(frame);
  for (auto* p : {s.volume.get(), s.surface.get()}) {
    auto* rep = vtkImplicitPlaneRepresentation::SafeDownCast(p->_clipping_plane_widget->GetRepresentation());
    rep->SetNormal(1.0, 0.2, 0.1);
    rep->SetOrigin(x, 127.5, 127.5);
    p->_on_plane_interaction();
  }
}

// Frames of the three scenes in turn: unclipped, a cut held still at mid-sweep, and a plane
// dragged one interaction step per frame. The counters hold the mean frame times and the ratios
// of the dragged frames to the other two.
void BM_DraggedAgainstUnclippedFrames(benchmark::State& state) {
  Scene& plain = plain_scene();
  Scene& still = still_scene();
  Scene& dragged = scene();
  for (Scene* s : {&still, &dragged})
    for (auto* p : {s->volume.get(), s->surface.get()}) p->set_clipping_plane_enabled(true);
  drag_step(still, 35);
  drag_step(dragged, 0);
  for (Scene* s : {&plain, &still, &dragged}) s->window->Render();
  double plain_time = 0.0, still_time = 0.0, dragged_time = 0.0;
  int frame = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    plain.window->Render();
    const auto t1 = Clock::now();
    still.window->Render();
    const auto t2 = Clock::now();
    drag_step(dragged, ++frame);
    dragged.window->Render();
    const auto t3 = Clock::now();
    plain_time += seconds(t1 - t0);
    still_time += seconds(t2 - t1);
    dragged_time += seconds(t3 - t2);
  }
  state.counters["unclipped_ms"] = 1e3 * plain_time / frame;
  state.counters["still_ms"] = 1e3 * still_time / frame;
  state.counters["dragged_ms"] = 1e3 * dragged_time / frame;
  state.counters["dragged_vs_unclipped"] = dragged_time / plain_time;
  state.counters["dragged_vs_still"] = dragged_time / still_time;
  for (auto* p : {dragged.volume.get(), dragged.surface.get()}) p->set_clipping_plane_enabled(false);
}

// The clip refresh alone, for scale.
void BM_PlaneInteractionOnly(benchmark::State& state) {
  Scene& s = scene();
  s.surface->set_clipping_plane_enabled(true);
  int frame = 0;
  auto* rep = vtkImplicitPlaneRepresentation::SafeDownCast(s.surface->_clipping_plane_widget->GetRepresentation());
  for (auto _ : state) {
    rep->SetOrigin(sweep(frame++), 127.5, 127.5);
    s.surface->_on_plane_interaction();
  }
  s.surface->set_clipping_plane_enabled(false);
}

BENCHMARK(BM_DraggedAgainstUnclippedFrames)->Unit(benchmark::kMillisecond)->MinTime(30.0)->UseRealTime();
BENCHMARK(BM_PlaneInteractionOnly)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("surface triangles: %lld\n", static_cast<long long>(scene().triangles()));
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
