// Frames per second of a rotating 1-million-triangle surface drawn in the Qt widget, against the
// same scene in a plain offscreen vtkRenderWindow of the same size (the baseline). The two are
// timed frame by frame in alternation, so load from other work on the machine falls on both.
// Run under xvfb-run; the closing line prints the widget's cost relative to the baseline.
#include <benchmark/benchmark.h>
#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkNew.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>

#include <QApplication>
#include <QSurfaceFormat>
#include <QTest>
#include <chrono>
#include <cstdio>

#include "qvtk/QVTKRenderWindowInteractor.h"

namespace {

constexpr int kSize = 500;

struct Totals {
  double widget_seconds = 0.0;
  double present_seconds = 0.0;  // part of widget_seconds: Qt's paint and composition
  double baseline_seconds = 0.0;
  long frames = 0;
} g_totals;

// 2 x 1000 x (502 - 2) = 1,000,000 triangles.
vtkSmartPointer<vtkRenderer> make_scene() {
  vtkNew<vtkSphereSource> sphere;
  sphere->SetThetaResolution(1000);
  sphere->SetPhiResolution(502);
  sphere->Update();
  vtkNew<vtkPolyDataMapper> mapper;
  mapper->SetInputConnection(sphere->GetOutputPort());
  vtkNew<vtkActor> actor;
  actor->SetMapper(mapper);
  actor->GetProperty()->SetColor(0.9, 0.6, 0.3);
  auto renderer = vtkSmartPointer<vtkRenderer>::New();
  renderer->AddActor(actor);
  renderer->SetBackground(0.1, 0.1, 0.1);
  renderer->ResetCamera();
  return renderer;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_WidgetAgainstOffscreenWindow(benchmark::State& state) {
  auto baseline_renderer = make_scene();
  vtkNew<vtkRenderWindow> baseline;
  baseline->SetOffScreenRendering(1);
  baseline->SetMultiSamples(0);
  baseline->SetSize(kSize, kSize);
  baseline->AddRenderer(baseline_renderer);
  baseline->Render();
  baseline->WaitForCompletion();

  auto widget_renderer = make_scene();
  QVTKRenderWindowInteractor view;
  view.resize(kSize, kSize);
  view.GetRenderWindow()->AddRenderer(widget_renderer);
  view.Initialize();
  view.show();
  if (!QTest::qWaitForWindowExposed(&view)) {
    state.SkipWithError("widget not exposed (run under xvfb-run)");
    return;
  }
  vtkGenericOpenGLRenderWindow* window = view.GetRenderWindow();
  QApplication::processEvents();

  double widget_seconds = 0.0, present_seconds = 0.0, baseline_seconds = 0.0;
  long frames = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    baseline_renderer->GetActiveCamera()->Azimuth(1.0);
    baseline->Render();
    baseline->WaitForCompletion();
    baseline_seconds += seconds_since(start);

    // What a timer-driven rotation costs in the widget: the render plus Qt's paint of the frame.
    start = std::chrono::steady_clock::now();
    widget_renderer->GetActiveCamera()->Azimuth(1.0);
    window->Render();
    window->WaitForCompletion();
    const auto rendered = std::chrono::steady_clock::now();
    QApplication::processEvents();
    window->MakeCurrent();
    window->WaitForCompletion();
    present_seconds += seconds_since(rendered);
    widget_seconds += seconds_since(start);
    ++frames;
  }
  state.counters["widget_fps"] = frames / widget_seconds;
  state.counters["offscreen_fps"] = frames / baseline_seconds;
  state.counters["widget_cost_%"] = (widget_seconds / baseline_seconds - 1.0) * 100.0;
  state.counters["present_%"] = present_seconds / baseline_seconds * 100.0;
  g_totals.widget_seconds += widget_seconds;
  g_totals.present_seconds += present_seconds;
  g_totals.baseline_seconds += baseline_seconds;
  g_totals.frames += frames;
}

BENCHMARK(BM_WidgetAgainstOffscreenWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  QSurfaceFormat::setDefaultFormat(QVTKRenderWindowInteractor::default_format());
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (g_totals.frames > 0 && g_totals.widget_seconds > 0.0 && g_totals.baseline_seconds > 0.0) {
    const double widget_fps = g_totals.frames / g_totals.widget_seconds;
    const double baseline_fps = g_totals.frames / g_totals.baseline_seconds;
    std::printf(
        "%ld frames each: widget %.2f fps, offscreen window %.2f fps, ratio %.3f (widget cost %.1f %%, of which "
        "Qt's paint and composition %.1f %%)\n",
        g_totals.frames, widget_fps, baseline_fps, widget_fps / baseline_fps,
        (g_totals.widget_seconds / g_totals.baseline_seconds - 1.0) * 100.0,
        g_totals.present_seconds / g_totals.baseline_seconds * 100.0);
  }
  benchmark::Shutdown();
  return 0;
}
