// Frames per second of the movie export loop (render, read back, convert, encode) at 800 x 600
// with one 128^3 volume in the 3D view, against rendering the same frames alone and against
// encoding the same, already captured frames alone, all in one run. Run under xvfb-run; the
// closing lines print the export's cost relative to rendering alone.
#include <benchmark/benchmark.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageData.h>
#include <vtkRenderer.h>
#include <vtkWindowToImageFilter.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdio>

#include "depth_painter/depth_painter.h"
#include "orrery/core/nd_array.h"
#include "scan_grid/scan_grid.h"
#include "ui/hub_window/kestrel_extension_widget.h"

namespace {

// Number of one-degree azimuth steps in each pass of a round; the export's op list uses the same
// count, so every pass covers the same 60 frames.
constexpr int kFrames = 60;

// Seconds summed over every round, kept at file scope so that main() can print ratios after the
// benchmark returns. Each of capture and paint includes its own renders, so they are compared with
// render rather than reported as frame rates.
struct Totals {
  double render = 0, encode = 0, exported = 0, capture = 0, paint = 0;
  long rounds = 0;
} g_totals;

// Wall-clock seconds from start to now, on the monotonic clock.
double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A 128^3 16-bit sphere of radius 50 centred at voxel 64, brightest at the centre and falling to
// 1020 near its edge: at r = 0 the value is 1000 + 20 * 50 = 2000, and outside the sphere it is 0.
std::shared_ptr<kestrel::ScanGrid> phantom() {
  constexpr std::size_t n = 128;
  auto data = orrery::NdArray::generate<std::uint16_t>({n, n, n}, [](std::span<std::uint16_t> out) {
    for (std::size_t z = 0; z < n; ++z)
      for (std::size_t y = 0; y < n; ++y)
        for (std::size_t x = 0; x < n; ++x) {
          const double dx = x - 64.0, dy = y - 64.0, dz = z - 64.0;
          const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
          // x runs fastest: voxel (x, y, z) sits at (z * 128 + y) * 128 + x.
          out[(z * n + y) * n + x] = static_cast<std::uint16_t>(r < 50 ? 1000 + 20 * (50 - r) : 0);
        }
  });
  return std::make_shared<kestrel::ScanGrid>(data, kestrel::Triple{1, 1, 1}, kestrel::Triple{0, 0, 0});
}

void BM_ExportAgainstRenderAndEncode(benchmark::State& state) {
  kestrel::KestrelExtensionWidget window;
  window.resize(800 + kestrel::KestrelExtensionWidget::VOLUME_LIST_WIDTH + 40, 760);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) {
    state.SkipWithError("window not exposed (run under xvfb-run)");
    return;
  }
  // Pins the 3D view so that every rendered and captured frame is 800 x 600, whatever the layout
  // gives it.
  window.viewport_3d->setFixedSize(800, 600);
  QApplication::processEvents();
  // Puts the phantom in the first renderer slot before the camera is reset, so the camera fits the
  // sphere.
  window.volume_renderers[0] = std::make_unique<kestrel::DepthPainter>(phantom(), window.mv_renderer.get());
  window.renderer_3d->ResetCamera();
  vtkGenericOpenGLRenderWindow* render_window = window.viewport_3d->GetRenderWindow();
  vtkCamera* camera = window.renderer_3d->GetActiveCamera();
  render_window->Render();
  const QTemporaryDir folder;
  const std::vector<kestrel::MovieOp> ops(kFrames, kestrel::MovieOp{.kind = QStringLiteral("az"), .degrees = 1.0});

  for (auto _ : state) {
    // Rendering alone: the same camera steps, nothing read back.
    auto start = std::chrono::steady_clock::now();
    // Filled by the capture pass below and then reused by the encode-only pass.
    std::vector<kestrel::MovieFrame> frames;
    for (int i = 0; i < kFrames; ++i) {
      camera->Azimuth(1.0);
      window.renderer_3d->ResetCameraClippingRange();
      render_window->Render();
    }
    g_totals.render += seconds_since(start);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
      // Steps back by one degree, so the capture pass retraces in reverse the views that the
      // render-only pass just drew.
      camera->Azimuth(-1.0);
      render_window->Render();
      vtkNew<vtkWindowToImageFilter> capture;
      // The view was just rendered, so the filter reads what is already there. Reading the back
      // buffer takes the frame just drawn.
      capture->ShouldRerenderOff();
      capture->SetInput(render_window);
      capture->ReadFrontBufferOff();
      capture->Update();
      frames.push_back(*kestrel::frame_from_window_capture(capture->GetOutput(), true));
    }

    g_totals.capture += seconds_since(start);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
      camera->Azimuth(1.0);
      render_window->Render();
      // Lets Qt handle the repaint and other events that each render leaves, which is what
      // separates this pass from the render-only one.
      QApplication::processEvents();
    }
    g_totals.paint += seconds_since(start);

    // Encoding alone: the captured frames into a movie.
    start = std::chrono::steady_clock::now();
    {
      kestrel::MovieWriter writer(QDir(folder.path()).filePath(QStringLiteral("encode.mp4")));
      for (const auto& frame : frames) writer.append_frame(frame);
      writer.close();
    }
    g_totals.encode += seconds_since(start);

    // The whole export loop.
    start = std::chrono::steady_clock::now();
    window._record_preset_movie(camera, ops, QDir(folder.path()).filePath(QStringLiteral("export.mp4")));
    g_totals.exported += seconds_since(start);
    // Both files are deleted every round, so each round writes new files rather than into existing
    // ones.
    QFile::remove(QDir(folder.path()).filePath(QStringLiteral("export.mp4")));
    QFile::remove(QDir(folder.path()).filePath(QStringLiteral("encode.mp4")));
    ++g_totals.rounds;
  }
  // With Iterations(3) there are 3 rounds, giving 3 * 60 = 180 frames for each rate.
  const double frames_total = static_cast<double>(g_totals.rounds) * kFrames;
  state.counters["render_fps"] = frames_total / g_totals.render;
  state.counters["encode_fps"] = frames_total / g_totals.encode;
  state.counters["export_fps"] = frames_total / g_totals.exported;
}
BENCHMARK(BM_ExportAgainstRenderAndEncode)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // No rounds means the window was never exposed; the ratios are skipped rather than divided by
  // zero.
  if (g_totals.rounds > 0) {
    std::printf("export / render alone: %.3f x the time per frame\n", g_totals.exported / g_totals.render);
    std::printf("encode alone / render alone: %.3f x\n", g_totals.encode / g_totals.render);
    std::printf("render + capture / render alone: %.3f x\n", g_totals.capture / g_totals.render);
    std::printf("render + repaint / render alone: %.3f x\n", g_totals.paint / g_totals.render);
  }
  benchmark::Shutdown();
  return 0;
}
