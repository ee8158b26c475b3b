// Cost of the key-frame preview against one plain render of the same scene: ten 48^3 volumes
// ray-cast together at 640 x 480. Figures are printed as ratios against the plain render:
// building the whole frame list of a five-anchor path, and applying one interpolated frame
// (camera and ten volume states, half of them clipped by a plane) without rendering, and a
// whole preview tick (apply, then render).
//
// Reading camera-path files of a few MB, each against a plain parse of the same bytes into an
// unordered JSON document: the reading must stay linear in the text, so each ratio stays
// near a small constant whatever the file's shape. The largest accepted file and the largest
// refused one also go through the editor's whole "Load Path" (read, check, anchors replaced,
// rows rebuilt, first anchor shown, the window repainted), against the same plain parse.
//
// "Load Path" from disk: a good path of 333,333 anchors, and a large file of text that is no
// camera path (1200 MB unless KESTREL_BENCH_REFUSED_MB says otherwise), which must be refused
// without being read whole. Each reports the rise of the process's peak resident memory
// during one load. Files that go wrong late, of the same size: anchors as the editor saves them
// with a break at the very end (once at the editor's default timing, once at the shortest), and
// one text that never closes; each must be refused early, in memory that does not grow with it.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <vtkCamera.h>
#include <vtkNew.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QWidget>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "bench/run_times.h"
#include "depth_painter/depth_painter.h"
#include "kestrel_support/dialogs.h"
#include "orrery/core/nd_array.h"
#include "scan_grid/scan_grid.h"
#include "stack_painter/stack_painter.h"
#include "ui/flight_planner/camera_path_file.h"
#include "ui/flight_planner/flight_planner.h"
#include "ui/flight_planner/flight_scene.h"
#include "ui/flight_planner/frame_list.h"
#include "ui/flight_planner/painter_state_target.h"
#include "ui/flight_planner/preset_tables.h"
#include "ui/flight_planner/reorder_list.h"
#include "ui/flight_planner/scene_ops.h"
#include "ui/flight_planner/volume_state_blend.h"

namespace {

using namespace kestrel;

constexpr int kVolumes = 10;
constexpr std::size_t kDim = 48;

std::shared_ptr<ScanGrid> ball(double origin_x) {
  auto data = orrery::NdArray::generate<std::uint8_t>({kDim, kDim, kDim}, [](std::span<std::uint8_t> out) {
    const double c = 0.5 * (kDim - 1);
    std::size_t i = 0;
    for (std::size_t z = 0; z < kDim; ++z)
      for (std::size_t y = 0; y < kDim; ++y)
        for (std::size_t x = 0; x < kDim; ++x) {
          const double r = std::sqrt((x - c) * (x - c) + (y - c) * (y - c) + (z - c) * (z - c)) / c;
          out[i++] = static_cast<std::uint8_t>(r < 1.0 ? 255.0 * (1.0 - r) : 0.0);
        }
  });
  return std::make_shared<ScanGrid>(data, Triple{1.0, 1.0, 1.0}, Triple{origin_x, 0.0, 0.0});
}

class Scene final : public FlightScene {
 public:
  Scene() {
    window->SetSize(640, 480);
    window->AddRenderer(renderer);
    caster = std::make_unique<StackPainter>(renderer);
    for (int i = 0; i < kVolumes; ++i) {
      painters.push_back(std::make_unique<DepthPainter>(ball(30.0 * i), caster.get()));
      painters.back()->update_render_state({.low = 40.0, .high = 255.0, .opacity = 0.3});
    }
    renderer->ResetCamera();
    renderer->ResetCameraClippingRange();
    window->Render();
    window->Render();
  }
  ~Scene() override {
    for (auto& painter : painters) painter->dispose();
    renderer->RemoveAllViewProps();
  }

  vtkCamera* flight_camera() override { return renderer->GetActiveCamera(); }
  vtkRenderWindow* flight_render_window() override { return window; }
  std::vector<int> flight_volume_indices() override {
    std::vector<int> indices;
    for (int i = 0; i < kVolumes; ++i) indices.push_back(i);
    return indices;
  }
  std::unique_ptr<VolumeStateTarget> flight_volume(int index) override {
    if (index < 0 || index >= kVolumes) return nullptr;
    return std::make_unique<PainterStateTarget>(*painters[static_cast<std::size_t>(index)]);
  }
  std::optional<QString> flight_volume_name(int) override { return std::nullopt; }
  void flight_render() noexcept override {}
  void on_camera_path_generate(const std::vector<AnchorRecord>&, vtkRenderWindow*) override {}

  // Five anchors orbiting the scene, each volume's opacity and thresholds changing, every
  // second volume clipped by a turning plane.
  std::vector<AnchorRecord> path(bool clipped = true) {
    std::vector<AnchorRecord> anchors;
    vtkCamera* camera = renderer->GetActiveCamera();
    for (int a = 0; a < 5; ++a) {
      for (int i = 0; i < kVolumes; ++i) {
        DepthPainter& painter = *painters[static_cast<std::size_t>(i)];
        painter.render_state.opacity = 0.2 + 0.1 * a;
        painter.render_state.lower = 30.0 + 5 * a;
        painter._clipping_plane_enabled = clipped && i % 2 == 0;
        painter._clipping_plane->SetNormal(1.0, 0.2 * a, 0.0);
      }
      camera->Azimuth(30);
      anchors.push_back(snapshot_scene(this, {.duration = 2.0}));
    }
    return anchors;
  }

  vtkNew<vtkRenderer> renderer;
  vtkNew<vtkRenderWindow> window;
  std::unique_ptr<StackPainter> caster;
  std::vector<std::unique_ptr<DepthPainter>> painters;
};

Scene& scene() {
  static Scene instance;
  return instance;
}

void BM_PlainRender(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    s.renderer->GetActiveCamera()->Azimuth(1.0);
    s.window->Render();
  }
}

void BM_BuildFrameList(benchmark::State& state) {
  const std::vector<AnchorRecord> anchors = scene().path();
  std::size_t frames = 0;
  for (auto _ : state) {
    const std::vector<PreviewFrame> list = build_frame_list(anchors, true, PREVIEW_INTERVAL_MS);
    frames = list.size();
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["frames"] = static_cast<double>(frames);
}

void BM_ApplyOneFrame(benchmark::State& state) {
  Scene& s = scene();
  const std::vector<PreviewFrame> list = build_frame_list(s.path(), true, PREVIEW_INTERVAL_MS);
  std::size_t k = 0;
  for (auto _ : state) {
    apply_preview_frame(&s, list[k]);  // the scene's render is a no-op here
    k = (k + 1) % list.size();
  }
  // shows that the frames really reached the painters
  state.counters["opacity0"] = s.painters[0]->render_state.opacity;
  state.counters["plane0"] = s.painters[0]->_clipping_plane_enabled ? 1.0 : 0.0;
}

// A preview tick as played: the frame applied, then the render. The render's cost follows what
// the frame shows (clipped halves, other thresholds), so this ratio is not the engine's overhead;
// BM_ApplyOneFrame is.
void apply_and_render(benchmark::State& state, bool clipped) {
  Scene& s = scene();
  const std::vector<PreviewFrame> list = build_frame_list(s.path(clipped), true, PREVIEW_INTERVAL_MS);
  std::size_t k = 0;
  for (auto _ : state) {
    apply_preview_frame(&s, list[k]);
    s.window->Render();
    k = (k + 1) % list.size();
  }
}

void BM_ApplyAndRender(benchmark::State& state) { apply_and_render(state, true); }
void BM_ApplyAndRenderUnclipped(benchmark::State& state) { apply_and_render(state, false); }

// The shapes of file that once took time quadratic in their size.
std::string repeated(std::size_t n, const std::function<std::string(std::size_t)>& item) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += (i == 0 ? "" : ",") + item(i);
  return text;
}

const std::map<std::string, std::string>& path_files() {
  static const std::map<std::string, std::string> files{
      // refused: 60 frames each, past the frame cap
      {"empty_anchors_1e6", "[" + repeated(1'000'000, [](std::size_t) { return std::string("{}"); }) + "]"},
      // 3 frames each, within the cap; a camera off its focal point
      {"short_anchors_333333",
       "[" + repeated(333'333, [](std::size_t) { return std::string("{\"duration\": 0, \"position\": [0, -1, 0]}"); }) +
           "]"},
      {"members_1e5",
       "[{" + repeated(100'000, [](std::size_t i) { return "\"m" + std::to_string(i) + "\": " + std::to_string(i); }) +
           ", \"position\": [0, -1, 0]}]"},
      {"volume_states_1e5",
       "[{\"position\": [0, -1, 0], \"volume_states\": {" +
           repeated(100'000, [](std::size_t i) { return "\"" + std::to_string(i) + "\": {\"opacity\": 0.5}"; }) +
           "}}]"},
  };
  return files;
}

void BM_ParsePlain(benchmark::State& state, const std::string& shape) {
  const std::string& text = path_files().at(shape);
  for (auto _ : state) {
    const nlohmann::json document = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(document.size());
  }
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

void BM_LoadPath(benchmark::State& state, const std::string& shape) {
  const std::string& text = path_files().at(shape);
  std::size_t anchors = 0;
  for (auto _ : state) {
    try {
      anchors = camera_path_from_text(text).size();
    } catch (const std::runtime_error&) {
      anchors = 0;  // refused, as the frame cap asks
    }
  }
  state.counters["anchors"] = static_cast<double>(anchors);
}

// The editor's parent: a camera and no volumes, so a load costs the editor's own work.
class CameraOnlyScene final : public QWidget, public FlightScene {
 public:
  CameraOnlyScene() {
    camera->SetPosition(0, -10, 0);
    camera->SetViewUp(0, 0, 1);
  }
  vtkCamera* flight_camera() override { return camera; }
  vtkRenderWindow* flight_render_window() override { return nullptr; }
  std::vector<int> flight_volume_indices() override { return {}; }
  std::unique_ptr<VolumeStateTarget> flight_volume(int) override { return nullptr; }
  std::optional<QString> flight_volume_name(int) override { return std::nullopt; }
  void flight_render() noexcept override {}
  void on_camera_path_generate(const std::vector<AnchorRecord>&, vtkRenderWindow*) override {}

  vtkNew<vtkCamera> camera;
};

// Answers the open dialog with one file and keeps the last message box's title and text.
class PathDialogs final : public DialogSeam {
 public:
  QString path;
  QString title, text;
  QString open_file_name(QWidget*, const QString&, const QString&, const QString&) override { return path; }
  QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon, const QString& box_title, const QString& box_text,
                                      QMessageBox::StandardButtons, QMessageBox::StandardButton) override {
    title = box_title;
    text = box_text;
    return QMessageBox::Ok;
  }
};

// Writes one of the path files to disk; false (the benchmark skipped) when it cannot.
bool write_path_file(benchmark::State& state, const QString& path, const std::string& shape) {
  QFile file(path);
  const std::string& text = path_files().at(shape);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) < 0) {
    state.SkipWithError("cannot write the path file");
    return false;
  }
  return true;
}

// "Load Path" in a shown editor, timed until the window has repainted. Each load starts from an
// editor with one anchor of its own, as a user's would.
void BM_EditorLoadPath(benchmark::State& state, const std::string& shape) {
  const QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath("path.json");
  if (!write_path_file(state, path, shape)) return;
  auto seam = std::make_unique<PathDialogs>();
  PathDialogs* dialogs = seam.get();
  dialogs->path = path;
  auto previous = set_dialogs(std::move(seam));
  {
    CameraOnlyScene scene;
    auto* planner = new FlightPlanner(&scene);
    planner->resize(900, 600);
    planner->show();
    QApplication::processEvents();
    double held = 0.0;
    for (auto _ : state) {
      state.PauseTiming();
      planner->_remove_all();
      planner->_add_anchor();
      QApplication::processEvents();
      const std::size_t before = mallinfo2().uordblks;
      state.ResumeTiming();
      planner->_load_anchors();
      QApplication::processEvents();
      state.PauseTiming();
      held = static_cast<double>(mallinfo2().uordblks) - static_cast<double>(before);
      state.ResumeTiming();
    }
    // what the loaded path keeps on the heap (anchors, rows), per anchor
    state.counters["B_per_anchor"] = held / std::max<double>(1.0, static_cast<double>(planner->_anchors.size()));
    state.counters["anchors"] = static_cast<double>(planner->_anchors.size());
    state.counters["rows"] = static_cast<double>(planner->_list->count());
    state.SetLabel(dialogs->title.toStdString());  // "Loaded" or "Load Failed"
    delete planner;
  }
  set_dialogs(std::move(previous));
}

// The peak resident memory is reset before each load, so each load's own peak is seen.
std::int64_t status_kb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::strtoll(line.c_str() + prefix.size(), nullptr, 10);
  }
  return -1;
}

void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Times load_camera_path on a file and reports the largest rise of the peak resident memory.
void time_file_load(benchmark::State& state, const QString& path) {
  double rise_mb = 0.0;
  std::string outcome;
  for (auto _ : state) {
    state.PauseTiming();
    // Heap an earlier load freed but the allocator kept resident would hide this load's rise.
    malloc_trim(0);
    reset_peak_memory();
    const std::int64_t before = status_kb("VmRSS");
    state.ResumeTiming();
    try {
      outcome = "loaded " + std::to_string(load_camera_path(path).size());
    } catch (const std::runtime_error& error) {
      outcome = error.what();
    }
    state.PauseTiming();
    rise_mb = std::max(rise_mb, static_cast<double>(status_kb("VmHWM") - before) / 1024.0);
    state.ResumeTiming();
  }
  state.counters["peak_rise_MB"] = rise_mb;
  state.SetLabel(outcome.substr(0, 160));
}

void BM_LoadPathFile(benchmark::State& state, const std::string& shape) {
  const QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath("path.json");
  if (write_path_file(state, path, shape)) time_file_load(state, path);
}

void BM_RefuseLargeTextFile(benchmark::State& state) {
  const char* wanted = std::getenv("KESTREL_BENCH_REFUSED_MB");
  const std::int64_t megabytes = wanted != nullptr ? std::atoll(wanted) : 1200;
  const QTemporaryDir dir;  // removed with the file when the benchmark ends
  const QString path = QDir(dir.path()).filePath("notes.json");
  {
    QFile file(path);
    std::string block;
    while (block.size() < (1u << 20)) block += "These are notes, not a camera path; line after line of them.\n";
    block.resize(1u << 20);
    if (!file.open(QIODevice::WriteOnly)) {
      state.SkipWithError("cannot write the text file");
      return;
    }
    for (std::int64_t i = 0; i < megabytes; ++i) {
      if (file.write(block.data(), static_cast<qint64>(block.size())) < 0) {
        state.SkipWithError("cannot write the text file");
        return;
      }
    }
  }
  state.counters["file_MB"] = static_cast<double>(megabytes);
  time_file_load(state, path);
}

// Writes head, then `block` repeated until the file holds about `megabytes` MB, then tail; false
// (the benchmark skipped) when it cannot.
bool write_large_file(benchmark::State& state, const QString& path, const std::string& head, const std::string& block,
                      const std::string& tail, std::int64_t megabytes) {
  QFile file(path);
  std::string chunk;
  while (chunk.size() < (1u << 20)) chunk += block;
  const std::int64_t chunks = std::max<std::int64_t>(1, (megabytes << 20) / static_cast<std::int64_t>(chunk.size()));
  bool written = file.open(QIODevice::WriteOnly) && file.write(head.data(), static_cast<qint64>(head.size())) >= 0;
  for (std::int64_t i = 0; written && i < chunks; ++i)
    written = file.write(chunk.data(), static_cast<qint64>(chunk.size())) >= 0;
  written = written && file.write(tail.data(), static_cast<qint64>(tail.size())) >= 0 && file.flush();
  if (!written) state.SkipWithError("cannot write the large file");
  state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
  return written;
}

std::int64_t refused_file_megabytes() {
  const char* wanted = std::getenv("KESTREL_BENCH_REFUSED_MB");
  return wanted != nullptr ? std::atoll(wanted) : 1200;
}

// One anchor as "Save Path" writes it, with one volume's state, indented as inside the file.
std::string saved_anchor_text(double duration) {
  AnchorRecord anchor = snapshot_scene(nullptr, {.duration = duration});
  anchor.set_position({12.5, -240.25, 33.0});
  anchor.set_clipping_range({101.5, 482.75});
  nlohmann::ordered_json state = {{"visible", true},
                                  {"opacity", 0.35},
                                  {"threshold_low", 40.0},
                                  {"threshold_high", 255.0},
                                  {"clip_plane_enabled", false},
                                  {"clip_plane_origin", {23.5, 23.5, 23.5}},
                                  {"clip_plane_normal", {1.0, 0.0, 0.0}},
                                  {"axis_clip_enabled", false},
                                  {"axis_clip_bounds", {0.0, 47.0, 0.0, 47.0, 0.0, 47.0}},
                                  {"free_box_clip_enabled", false},
                                  {"free_box_crop_bounds", nullptr},
                                  {"interp_opacity", true},
                                  {"interp_threshold", true},
                                  {"interp_clip_plane", true},
                                  {"interp_axis_clip", true},
                                  {"interp_free_box_clip", true}};
  anchor.volume_states().emplace(0, VolumeStateRecord(std::move(state)));
  const std::string text = camera_path_to_text({anchor});
  return text.substr(2, text.size() - 4);  // without "[\n" and "\n]"
}

// A large file of anchors as the editor saves them that breaks at its very end. `duration` 2.0
// is the editor's default (60 frames an anchor); 0.1 gives the fewest frames an anchor can have,
// so the most anchors are read before the frame cap is passed.
void refuse_broken_anchors(benchmark::State& state, double duration) {
  const QTemporaryDir dir;  // removed with the file when the benchmark ends
  const QString path = QDir(dir.path()).filePath("broken_path.json");
  const std::string anchor = saved_anchor_text(duration);
  if (write_large_file(state, path, "[\n" + anchor, ",\n" + anchor, ",\n  x", refused_file_megabytes()))
    time_file_load(state, path);
}

void BM_RefuseBrokenAnchorsFile(benchmark::State& state) { refuse_broken_anchors(state, 2.0); }
void BM_RefuseBrokenShortAnchorsFile(benchmark::State& state) { refuse_broken_anchors(state, 0.1); }

// One text that opens and never closes.
void BM_RefuseUnclosedTextFile(benchmark::State& state) {
  const QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath("unclosed.json");
  if (write_large_file(state, path, "[{\"note\": \"", std::string(4096, 'a'), "", refused_file_megabytes()))
    time_file_load(state, path);
}

#define PATH_FILE_BENCHMARKS(shape)                                                                            \
  BENCHMARK_CAPTURE(BM_ParsePlain, shape, #shape)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime(); \
  BENCHMARK_CAPTURE(BM_LoadPath, shape, #shape)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
PATH_FILE_BENCHMARKS(empty_anchors_1e6)
PATH_FILE_BENCHMARKS(short_anchors_333333)
PATH_FILE_BENCHMARKS(members_1e5)
PATH_FILE_BENCHMARKS(volume_states_1e5)

BENCHMARK_CAPTURE(BM_EditorLoadPath, empty_anchors_1e6, "empty_anchors_1e6")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_EditorLoadPath, short_anchors_333333, "short_anchors_333333")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();

BENCHMARK_CAPTURE(BM_LoadPathFile, short_anchors_333333, "short_anchors_333333")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();
BENCHMARK(BM_RefuseLargeTextFile)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_RefuseBrokenAnchorsFile)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_RefuseBrokenShortAnchorsFile)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_RefuseUnclosedTextFile)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK(BM_PlainRender)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_BuildFrameList)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_ApplyOneFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_ApplyAndRender)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ApplyAndRenderUnclipped)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  kestrel::bench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  times.print_all_against("BM_PlainRender/min_time:2.000/real_time",
                          "Ratios against one plain render of the same scene:");
  bool titled = false;
  for (const auto& [shape, text] : path_files()) {
    const std::string suffix = "/" + shape + "/min_time:1.000/real_time";
    if (const auto ratio = times.ratio("BM_LoadPath" + suffix, "BM_ParsePlain" + suffix)) {
      if (!titled) std::printf("\nReading a camera-path file against a plain parse of the same bytes:\n");
      titled = true;
      std::printf("  %-52s %.3f\n", shape.c_str(), *ratio);
    }
  }
  titled = false;
  for (const auto& [shape, text] : path_files()) {
    const std::string suffix = "/" + shape + "/min_time:1.000/real_time";
    if (const auto ratio = times.ratio("BM_EditorLoadPath" + suffix, "BM_ParsePlain" + suffix)) {
      if (!titled) std::printf("\n\"Load Path\" through the editor against a plain parse of the same bytes:\n");
      titled = true;
      std::printf("  %-52s %.3f\n", shape.c_str(), *ratio);
    }
  }
  const std::string plain = "BM_ParsePlain/short_anchors_333333/min_time:1.000/real_time";
  const std::pair<const char*, std::string> from_disk[] = {
      {"good path, 333,333 anchors", "BM_LoadPathFile/short_anchors_333333/min_time:1.000/real_time"},
      {"large text file, refused", "BM_RefuseLargeTextFile/iterations:2/real_time"},
      {"large file of anchors broken at its end, refused", "BM_RefuseBrokenAnchorsFile/iterations:1/real_time"},
      {"the same with the shortest anchors, refused", "BM_RefuseBrokenShortAnchorsFile/iterations:1/real_time"},
      {"large file of one unclosed text, refused", "BM_RefuseUnclosedTextFile/iterations:1/real_time"},
  };
  titled = false;
  for (const auto& [what, name] : from_disk) {
    if (const auto ratio = times.ratio(name, plain)) {
      if (!titled) std::printf("\n\"Load Path\" from disk against a plain parse of the 333,333-anchor path:\n");
      titled = true;
      std::printf("  %-52s %.3f\n", what, *ratio);
    }
  }
  return 0;
}
