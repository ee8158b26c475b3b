// The main window with a 256^3 16-bit volume at 640 x 480, against one raw GPU ray-cast mapper
// drawing the same image with a similar transfer function in the same run:
//  - from add_volume to the first finished frame of the 3D view;
//  - mean frame time while the camera turns 36 x 10 degrees.
// Run under xvfb-run; the ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkColorTransferFunction.h>
#include <vtkGPUVolumeRayCastMapper.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPiecewiseFunction.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkVolume.h>
#include <vtkVolumeProperty.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSurfaceFormat>
#include <QTest>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench/run_times.h"
#include "orrery/core/nd_array.h"
#include "scan_registry/scan_registry.h"
#include "ui/hub_window/kestrel_extension_widget.h"

namespace {

constexpr std::size_t kDim = 256;
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kTurns = 36;
constexpr double kTurnDegrees = 10.0;

using Clock = std::chrono::steady_clock;

// A soft 16-bit ball with a ripple, so rays cross varying opacity.
orrery::NdArray make_array() {
  // Fills the span x fastest, so index (z * kDim + y) * kDim + x; for example x = 1, y = 1, z = 0
  // lands at 257. This is the same order as VTK image scalars, which lets raw_image copy the
  // samples straight across.
  return orrery::NdArray::generate<std::uint16_t>({kDim, kDim, kDim}, [](std::span<std::uint16_t> out) {
    const double c = 0.5 * (kDim - 1);
    for (std::size_t z = 0; z < kDim; ++z)
      for (std::size_t y = 0; y < kDim; ++y)
        for (std::size_t x = 0; x < kDim; ++x) {
          const double dx = x - c, dy = y - c, dz = z - c;
          const double r = std::sqrt(dx * dx + dy * dy + dz * dz) / c;
          // At the centre r = 0, so v lies between 2000 and 4000 as sin(0.3x) swings the ripple
          // factor between 0.5 and 1.0. Outside the unit radius v is 0. The peak of 4000 fits in
          // 16 bits and matches the top of the colour and opacity ramps in raw_property.
          const double v = r < 1.0 ? 4000.0 * (1.0 - r) * (0.75 + 0.25 * std::sin(0.3 * x)) : 0.0;
          out[(z * kDim + y) * kDim + x] = static_cast<std::uint16_t>(v);
        }
  });
}

// A function-local static, built on first call and shared by the window scene and the raw scene,
// so both draw identical samples.
const orrery::NdArray& array() {
  static const orrery::NdArray a = make_array();
  return a;
}

// The same samples as a 16-bit VTK image, for the raw baseline.
vtkSmartPointer<vtkImageData> raw_image() {
  auto image = vtkSmartPointer<vtkImageData>::New();
  // Leaves spacing and origin at VTK's defaults (1 and 0), matching the Triple{1, 1, 1} spacing
  // and zero origin the window's grid gets in add_and_wait.
  image->SetDimensions(kDim, kDim, kDim);
  image->AllocateScalars(VTK_UNSIGNED_SHORT, 1);
  const auto source = array().view<std::uint16_t>();
  // The scalar buffer holds exactly kDim^3 values, the same count the array view yields.
  std::copy(source.begin(), source.end(), static_cast<std::uint16_t*>(image->GetScalarPointer()));
  return image;
}

// A threshold ramp and a grey colour ramp over the 16-bit range, as the painter builds them.
vtkSmartPointer<vtkVolumeProperty> raw_property() {
  auto property = vtkSmartPointer<vtkVolumeProperty>::New();
  vtkNew<vtkColorTransferFunction> colour;
  colour->AddRGBPoint(0, 0, 0, 0);
  colour->AddRGBPoint(4000, 1, 1, 1);
  vtkNew<vtkPiecewiseFunction> opacity;
  opacity->AddPoint(0, 0.0);
  // Opacity stays zero up to 400 (a tenth of the 4000 peak), so the faint rim and the empty
  // corners add nothing to the rays.
  opacity->AddPoint(400, 0.0);
  opacity->AddPoint(4000, 1.0);
  property->SetColor(colour);
  property->SetScalarOpacity(opacity);
  property->SetInterpolationTypeToLinear();
  return property;
}

void turn(vtkRenderer* renderer) {
  renderer->GetActiveCamera()->Azimuth(kTurnDegrees);
  // Refits the near and far planes after each turn, so the volume is not cut by a clipping range
  // left over from the previous angle.
  renderer->ResetCameraClippingRange();
}

// ---- the main window ----

struct WindowScene {
  std::unique_ptr<kestrel::KestrelExtensionWidget> window = std::make_unique<kestrel::KestrelExtensionWidget>();
  int frames_done = 0;
  vtkNew<vtkCallbackCommand> on_end;

  WindowScene() {
    window->viewport_3d->setFixedSize(kWidth, kHeight);
    window->resize(kWidth + 500, kHeight + 200);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) std::fprintf(stderr, "the window was never exposed\n");
    // Counts frames only after the empty window has painted once, so the first-frame measurement
    // does not include the window's own first paint.
    wait([&] { return window->viewport_3d->paint_render_count() > 0; });
    on_end->SetClientData(this);
    // Every EndEvent of the 3D render window bumps frames_done. This counter is the only signal
    // add_and_wait uses to know that a frame finished.
    on_end->SetCallback(
        [](vtkObject*, unsigned long, void* self, void*) { ++static_cast<WindowScene*>(self)->frames_done; });
    window->viewport_3d->GetRenderWindow()->AddObserver(vtkCommand::EndEvent, on_end);
  }
  ~WindowScene() { window->viewport_3d->GetRenderWindow()->RemoveObserver(on_end); }

  template <class Done>
  static void wait(Done done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  // Adds the volume and returns the seconds until the 3D view finished its first frame with it.
  double add_and_wait() {
    auto grid = std::make_shared<kestrel::ScanGrid>(array(), kestrel::Triple{1, 1, 1}, kestrel::Triple{0, 0, 0},
                                                    QStringLiteral("bench"));
    // The count is taken before the clock starts and before add_volume, so only a frame ending
    // after the add can end the wait.
    const int before = frames_done;
    const auto start = Clock::now();
    window->scan_registry->add_volume(grid);
    wait([&] { return frames_done > before; });
    return std::chrono::duration<double>(Clock::now() - start).count();
  }
  void remove_all() {
    while (window->scan_registry->get_volume_count() > 0) window->scan_registry->remove_volume(0);
    QCoreApplication::processEvents();
  }
};

// Built on first use, released before the application goes.
std::unique_ptr<WindowScene> g_window_scene;
WindowScene& window_scene() {
  if (!g_window_scene) g_window_scene = std::make_unique<WindowScene>();
  return *g_window_scene;
}

void BM_WindowAddToFirstFrame(benchmark::State& state) {
  WindowScene& scene = window_scene();
  for (auto _ : state) {
    // With UseManualTime only this value is reported, so the remove_all between the pauses never
    // enters the measurement.
    state.SetIterationTime(scene.add_and_wait());
    state.PauseTiming();
    scene.remove_all();
    state.ResumeTiming();
  }
}

void BM_WindowTurn(benchmark::State& state) {
  WindowScene& scene = window_scene();
  // Starts from an empty registry, so exactly one volume is drawn during the turns.
  scene.remove_all();
  scene.add_and_wait();
  vtkRenderWindow* rw = scene.window->viewport_3d->GetRenderWindow();
  // One render before the timed loop, so the first frame's upload is kept out of the per-turn
  // mean.
  rw->Render();
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < kTurns; ++i) {
      turn(scene.window->renderer_3d);
      // The window's own render path: transparent-surface settings, then the render.
      scene.window->_update_sheen_surface_renderer();
      rw->Render();
    }
    // Divides by the 36 turns to report a mean frame time. The 36 turns of 10 degrees make a full
    // circle, so each iteration ends facing where it began.
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count() / kTurns);
  }
  scene.remove_all();
}

// ---- the raw baseline ----

struct RawScene {
  vtkNew<vtkRenderer> renderer;
  vtkNew<vtkRenderWindow> window;
  // The image and property are built once and shared by every add. Each add makes a new mapper, so
  // every iteration pays the upload again.
  vtkSmartPointer<vtkImageData> image = raw_image();
  vtkSmartPointer<vtkVolumeProperty> property = raw_property();
  RawScene() {
    window->SetSize(kWidth, kHeight);
    window->AddRenderer(renderer);
    renderer->SetBackground(0, 0, 0);
  }
  vtkSmartPointer<vtkVolume> add() {
    vtkNew<vtkGPUVolumeRayCastMapper> mapper;
    mapper->SetInputData(image);
    auto volume = vtkSmartPointer<vtkVolume>::New();
    volume->SetMapper(mapper);
    volume->SetProperty(property);
    renderer->AddVolume(volume);
    renderer->ResetCamera();
    window->Render();
    return volume;
  }
};

std::unique_ptr<RawScene> g_raw_scene;
RawScene& raw_scene() {
  if (!g_raw_scene) g_raw_scene = std::make_unique<RawScene>();
  return *g_raw_scene;
}

void BM_RawAddToFirstFrame(benchmark::State& state) {
  RawScene& scene = raw_scene();
  for (auto _ : state) {
    const auto start = Clock::now();
    vtkSmartPointer<vtkVolume> volume = scene.add();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    state.PauseTiming();
    // Frees the old mapper's GPU resources against this window before the next add, so repeated
    // iterations do not stack up GPU memory.
    scene.renderer->RemoveVolume(volume);
    volume->GetMapper()->ReleaseGraphicsResources(scene.window);
    state.ResumeTiming();
  }
}

void BM_RawTurn(benchmark::State& state) {
  RawScene& scene = raw_scene();
  // add already renders once, so the first frame stays outside the timed turns, as at the warm-up
  // render of BM_WindowTurn.
  vtkSmartPointer<vtkVolume> volume = scene.add();
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < kTurns; ++i) {
      turn(scene.renderer);
      scene.window->Render();
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count() / kTurns);
  }
  scene.renderer->RemoveVolume(volume);
}

// The fixed iteration counts and manual time produce names like
// "BM_RawAddToFirstFrame/iterations:5/manual_time", which the ratio lines in main look up by exact
// string.
BENCHMARK(BM_RawAddToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_WindowAddToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_RawTurn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_WindowTurn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // Set before the QApplication and any window exist, so every GL surface made later is a 3.2 core
  // context with a 24-bit depth buffer and an 8-bit alpha buffer.
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setVersion(3, 2);
  format.setProfile(QSurfaceFormat::CoreProfile);
  format.setDepthBufferSize(24);
  format.setAlphaBufferSize(8);
  QSurfaceFormat::setDefaultFormat(format);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  kestrel::bench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  // Both scenes are torn down here, while the QApplication and its GL context still live.
  g_window_scene.reset();
  g_raw_scene.reset();
  // Prints a line only when both results are present, for example when a filter has left one of
  // the benchmarks unrun.
  const auto ratio = [&](const char* ours, const char* base) {
    if (const auto value = times.ratio(ours, base)) std::printf("%s / %s = %.2f\n", ours, base, *value);
  };
  ratio("BM_WindowAddToFirstFrame/iterations:5/manual_time", "BM_RawAddToFirstFrame/iterations:5/manual_time");
  ratio("BM_WindowTurn/iterations:3/manual_time", "BM_RawTurn/iterations:3/manual_time");
  benchmark::Shutdown();
  return 0;
}
