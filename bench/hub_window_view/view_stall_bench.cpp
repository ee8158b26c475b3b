// How long the 3D view keeps the event loop busy with two 128^3 volumes at 800 x 600: per bare
// mouse move over the scene, and per step of a click on the orientation widget's axis (press,
// release and each event-loop pass of the turn that follows). Figures are ratios against one
// full render of the same scene in the same run ("frames").
#include <benchmark/benchmark.h>
#include <vtkCallbackCommand.h>
#include <vtkCameraOrientationRepresentation.h>
#include <vtkCameraOrientationWidget.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkNew.h>
#include <vtkRenderer.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>
#include <algorithm>
#include <memory>
#include <optional>

#include "orrery/core/nd_array.h"
#include "scan_grid/scan_grid.h"
#include "ui/hub_window/kestrel_extension_widget.h"
#include "ui/hub_window/orientation_gizmo.h"

namespace {

constexpr std::size_t kDim = 128;

// Fills the volume with a repeating (i * 7) % 251 byte pattern, not a ball shape. The x origin
// sets where the volume sits, so origins 0 and 140 leave a 12-unit gap after the first volume's
// 128 voxels.
std::shared_ptr<kestrel::ScanGrid> ball(double origin_x) {
  auto data = orrery::NdArray::generate<std::uint8_t>({kDim, kDim, kDim}, [](std::span<std::uint8_t> out) {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>((i * 7) % 251);
  });
  return std::make_shared<kestrel::ScanGrid>(data, kestrel::Triple{1.0, 1.0, 1.0}, kestrel::Triple{origin_x, 0.0, 0.0});
}

struct Scene {
  std::unique_ptr<kestrel::KestrelExtensionWidget> window;
  kestrel::KestrelExtensionWidget::RenderInteractor* view = nullptr;
  double frame_ms = 0.0;

  Scene() {
    window = std::make_unique<kestrel::KestrelExtensionWidget>();
    for (int i = 0; i < 2; ++i)
      window->volume_renderers[i] = std::make_unique<kestrel::DepthPainter>(ball(140.0 * i), window->mv_renderer.get());
    window->resize(1250, 700);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) qWarning("the window was not exposed");
    view = window->viewport_3d;
    view->resize(800, 600);
    window->_default_view();
    // Lets the window finish its first layout and renders before the reference frame is timed.
    QTest::qWait(1500);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 3; ++i) view->GetRenderWindow()->Render();
    // Mean time of three renders in milliseconds: nanoseconds / 1e6 / 3.
    frame_ms = clock.nsecsElapsed() / 3e6;
  }
  // Delivers one mouse event synchronously and returns how many milliseconds the view took to
  // handle it.
  double send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(at), QPointF(view->mapToGlobal(at)), button, held, Qt::NoModifier);
    QElapsedTimer clock;
    clock.start();
    QApplication::sendEvent(view, &event);
    return clock.nsecsElapsed() / 1e6;
  }
  // Scans the view's top-right 150 x 150 corner in 3-pixel steps with real mouse moves, and
  // returns the first point where the orientation representation reports hovering over an axis.
  std::optional<QPoint> handle() {
    auto* rep = vtkCameraOrientationRepresentation::SafeDownCast(window->cam_orient_manipulator->GetRepresentation());
    for (int y = 6; y < 150; y += 3)
      for (int x = view->width() - 150; x < view->width() - 6; x += 3) {
        send(QEvent::MouseMove, {x, y}, Qt::NoButton, Qt::NoButton);
        if (rep->GetInteractionStateAsEnum() == vtkCameraOrientationRepresentation::InteractionStateType::Hovering &&
            rep->GetPickedAxis() >= 0)
          return QPoint(x, y);
      }
    return std::nullopt;
  }
};

// Built on first use and shared by every benchmark, so all figures come from one window and one
// reference frame.
Scene& scene() {
  static Scene instance;
  return instance;
}

void BM_FullRender(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) s.view->GetRenderWindow()->Render();
  // Reports the frame time measured at construction, not the times of this loop.
  state.counters["frame_ms"] = s.frame_ms;
}
BENCHMARK(BM_FullRender)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BareMove(benchmark::State& state) {
  Scene& s = scene();
  double worst = 0.0;
  int i = 0;
  for (auto _ : state) {
    // x cycles through 100..499 at y = 300; only the slowest single move is kept.
    worst = std::max(worst, s.send(QEvent::MouseMove, {100 + (i++ % 400), 300}, Qt::NoButton, Qt::NoButton));
  }
  // Drains the events that the moves left before the scene is used again.
  QTest::qWait(50);
  state.counters["worst_frames"] = worst / s.frame_ms;
}
BENCHMARK(BM_BareMove)->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_OrientationClick(benchmark::State& state) {
  Scene& s = scene();
  auto* gizmo = kestrel::OrientationGizmo::SafeDownCast(s.window->cam_orient_manipulator);
  double worst = 0.0;
  // Full renders in one event-loop pass: the scene renderer's start events.
  int renders = 0, most_renders = 0;
  vtkNew<vtkCallbackCommand> count;
  count->SetClientData(&renders);
  count->SetCallback([](vtkObject*, unsigned long, void* n, void*) { ++*static_cast<int*>(n); });
  const unsigned long tag = s.window->renderer_3d->AddObserver(vtkCommand::StartEvent, count);
  // Each step keeps the worst time and the highest render count, then starts the count again for
  // the next step.
  const auto step = [&](double ms) {
    worst = std::max(worst, ms);
    most_renders = std::max(most_renders, renders);
    renders = 0;
  };
  for (auto _ : state) {
    state.PauseTiming();
    const std::optional<QPoint> at = s.handle();
    // Lets the renders caused by the hover scan finish; the reset below keeps them out of the
    // press's count.
    QTest::qWait(300);
    renders = 0;
    state.ResumeTiming();
    if (!at) {
      state.SkipWithError("no axis handle found");
      return;
    }
    step(s.send(QEvent::MouseButtonPress, *at, Qt::LeftButton, Qt::LeftButton));
    step(s.send(QEvent::MouseButtonRelease, *at, Qt::LeftButton, Qt::NoButton));
    // Each pass of the event loop during the turn: at most one render.
    while (gizmo && gizmo->is_turning()) {
      QElapsedTimer pass;
      pass.start();
      // Each pass handles at most 5 ms of events, so the loop times one event-loop pass at a time
      // until the turn ends. A null gizmo skips the loop.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      step(pass.nsecsElapsed() / 1e6);
    }
    QTest::qWait(50);
  }
  s.window->renderer_3d->RemoveObserver(tag);
  state.counters["worst_stall_frames"] = worst / s.frame_ms;
  state.counters["most_renders_per_pass"] = most_renders;
}
BENCHMARK(BM_OrientationClick)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // Uses the X11 platform plugin, so the window needs an X display.
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
