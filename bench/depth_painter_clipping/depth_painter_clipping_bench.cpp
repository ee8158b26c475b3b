// Frame time while a clipping plane is dragged across a 256^3 ray-cast volume and a surface of
// about a million triangles, against the same frames with no clipping. Every dragged frame runs
// the full widget path (interaction callback, clip refresh of every consumer) before it renders.
// Figures are printed as ratios against the unclipped frames of the same run.
#include <benchmark/benchmark.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImplicitPlaneRepresentation.h>
#include <vtkNew.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include <algorithm>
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

// A rippled ball: the ripples give the isosurface its million triangles.
std::shared_ptr<kestrel::ScanGrid> make_grid(double ripple) {
  auto data = orrery::NdArray::generate<std::uint8_t>({kDim, kDim, kDim}, [&](std::span<std::uint8_t> out) {
    const double c = 0.5 * (kDim - 1);
    std::size_t i = 0;
    for (std::size_t z = 0; z < kDim; ++z)
      for (std::size_t y = 0; y < kDim; ++y)
        for (std::size_t x = 0; x < kDim; ++x) {
          const double dx = x - c, dy = y - c, dz = z - c;
          const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
          const double bump = ripple * std::sin(0.6 * x) * std::sin(0.6 * y) * std::sin(0.6 * z);
          const double v = 255.0 * std::clamp(1.0 - (r + bump) / (0.9 * c), 0.0, 1.0);
          out[i++] = static_cast<std::uint8_t>(v);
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
    volume = std::make_unique<kestrel::DepthPainter>(make_grid(0.0), caster.get());
    volume->update_render_state({.low = 60.0, .high = 255.0, .opacity = 0.3});
    surface = std::make_unique<kestrel::DepthPainter>(make_grid(9.0), caster.get());
    surface->update_render_step(1);
    surface->update_render_mode("opaque_surface");
    surface->update_render_state({.low = 100.0, .high = 255.0, .iso = 100.0, .opacity = 1.0});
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

// Sweeps x from 40 to 215 and back; one step per frame.
double sweep(int frame) {
  const int period = 70;
  const int k = frame % (2 * period);
  return 40.0 + 2.5 * (k < period ? k : 2 * period - k);
}

void BM_FramesUnclipped(benchmark::State& state) {
  Scene& s = scene();
  for (auto* p : {s.volume.get(), s.surface.get()}) p->set_clipping_plane_enabled(false);
  s.window->Render();
  for (auto _ : state) s.window->Render();
}

void BM_FramesDraggingAPlane(benchmark::State& state) {
  Scene& s = scene();
  for (auto* p : {s.volume.get(), s.surface.get()}) p->set_clipping_plane_enabled(true);
  s.window->Render();
  int frame = 0;
  for (auto _ : state) {
    const double x = sweep(frame++);
    for (auto* p : {s.volume.get(), s.surface.get()}) {
      auto* rep = vtkImplicitPlaneRepresentation::SafeDownCast(p->_clipping_plane_widget->GetRepresentation());
      rep->SetNormal(1.0, 0.2, 0.1);
      rep->SetOrigin(x, 127.5, 127.5);
      p->_on_plane_interaction();
    }
    s.window->Render();
  }
  for (auto* p : {s.volume.get(), s.surface.get()}) p->set_clipping_plane_enabled(false);
}

// The same cut held still: the cost of drawing a clipped scene, without any refresh.
void BM_FramesClippedStill(benchmark::State& state) {
  Scene& s = scene();
  for (auto* p : {s.volume.get(), s.surface.get()}) {
    p->set_clipping_plane_enabled(true);
    auto* rep = vtkImplicitPlaneRepresentation::SafeDownCast(p->_clipping_plane_widget->GetRepresentation());
    rep->SetNormal(1.0, 0.2, 0.1);
    rep->SetOrigin(127.5, 127.5, 127.5);
    p->_on_plane_interaction();
  }
  s.window->Render();
  for (auto _ : state) s.window->Render();
  for (auto* p : {s.volume.get(), s.surface.get()}) p->set_clipping_plane_enabled(false);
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

BENCHMARK(BM_FramesUnclipped)->Unit(benchmark::kMillisecond)->MinTime(8.0)->UseRealTime();
BENCHMARK(BM_FramesClippedStill)->Unit(benchmark::kMillisecond)->MinTime(8.0)->UseRealTime();
BENCHMARK(BM_FramesDraggingAPlane)->Unit(benchmark::kMillisecond)->MinTime(8.0)->UseRealTime();
BENCHMARK(BM_PlaneInteractionOnly)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("surface triangles: %lld\n", static_cast<long long>(scene().triangles()));
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto base = reporter.times.find("BM_FramesUnclipped/min_time:8.000/real_time");
  const auto still = reporter.times.find("BM_FramesClippedStill/min_time:8.000/real_time");
  const auto dragged = reporter.times.find("BM_FramesDraggingAPlane/min_time:8.000/real_time");
  if (base != reporter.times.end() && dragged != reporter.times.end() && base->second > 0.0)
    std::printf("\nDragging a plane / unclipped frames: %.3f\n", dragged->second / base->second);
  if (still != reporter.times.end() && dragged != reporter.times.end() && still->second > 0.0)
    std::printf("Dragging a plane / the same cut held still: %.3f\n", dragged->second / still->second);
  return 0;
}
