// A dropped folder of 500 files of which only the last loads, walked by the main window with 0, 3
// and 6 volumes of 64^3 already in its scene: with the window on screen (its 3D view drawn) against
// the same walk with the window never shown. Every file the window tries shows and hides the status
// bar's progress bar. Figures are ratios of the two at each number of volumes. Needs a display with
// OpenGL (run under xvfb-run).
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench/run_times.h"
#include "kestrel_support/dialogs.h"
#include "orrery/core/nd_array.h"
#include "orrery/utils/readers/file_readers.h"
#include "scan_registry/scan_registry.h"
#include "ui/hub_window/kestrel_extension_widget.h"

namespace {

constexpr int kFiles = 500;
constexpr std::size_t kOpenSide = 64;
// Long enough for the window to render and paint what the last step asked for.
constexpr int kSettleMs = 1000;

// Any box is a fault of the set-up: say so instead of blocking on it.
class NoBoxes : public kestrel::DialogSeam {
 public:
  QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                                      QMessageBox::StandardButtons, QMessageBox::StandardButton) override {
    std::fprintf(stderr, "unexpected box: %s: %s\n", qPrintable(title), qPrintable(text));
    return QMessageBox::Ok;
  }
};

void write_small_stack(const QString& path) {
  TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
  if (!tif) std::abort();
  std::uint8_t row[32];
  for (int page = 0; page < 32; ++page) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t{32});
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t{32});
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t{8});
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t{1});
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    for (std::uint32_t y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) row[x] = static_cast<std::uint8_t>(page * 4 + x + static_cast<int>(y));
      TIFFWriteScanline(tif, row, y, 0);
    }
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
}

// 499 notes the loader refuses, then one small TIFF stack.
const QString& folder() {
  static QTemporaryDir dir;
  static const bool written = [] {
    for (int i = 0; i < kFiles - 1; ++i) {
      QFile note(QDir(dir.path()).filePath(QStringLiteral("note%1.txt").arg(i, 3, 10, QLatin1Char('0'))));
      if (!note.open(QIODevice::WriteOnly)) std::abort();
      note.write("not a volume");
    }
    write_small_stack(QDir(dir.path()).filePath(QStringLiteral("zz_volume.tif")));
    return true;
  }();
  static const QString path = written ? dir.path() : QString();
  return path;
}

std::shared_ptr<kestrel::ScanGrid> open_volume(int k) {
  auto data =
      orrery::NdArray::generate<std::uint8_t>({kOpenSide, kOpenSide, kOpenSide}, [k](std::span<std::uint8_t> out) {
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>((i * (7 + k)) % 251);
      });
  return std::make_shared<kestrel::ScanGrid>(data, kestrel::Triple{1.0, 1.0, 1.0},
                                             kestrel::Triple{110.0 * k, 0.0, 0.0});
}

// The window with `open` volumes of 64^3 in its scene, shown with its 3D view or never shown.
struct Scene {
  std::unique_ptr<kestrel::KestrelExtensionWidget> window;
  explicit Scene(bool shown) {
    window = std::make_unique<kestrel::KestrelExtensionWidget>();
    window->resize(1250, 700);
    if (!shown) return;
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) qWarning("the window was not exposed");
  }
  void open_volumes(int count) {
    while (window->scan_registry->get_volume_count() > count) window->_on_unload_volume();
    while (window->scan_registry->get_volume_count() < count)
      window->scan_registry->add_volume(open_volume(window->scan_registry->get_volume_count()));
    window->_default_view();
    QTest::qWait(kSettleMs);
  }
  // Drags the folder over the window and drops it; true when the walk loaded its last file.
  bool drop_folder() {
    const int before = window->scan_registry->get_volume_count();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(folder())});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    QApplication::sendEvent(window.get(), &drop);
    return drop.isAccepted() && window->scan_registry->get_volume_count() == before + 1;
  }
};

// One window of each kind for the whole run; main() closes them before the application ends.
std::map<bool, std::unique_ptr<Scene>>& scenes() {
  static std::map<bool, std::unique_ptr<Scene>> instances;
  return instances;
}

void walk(benchmark::State& state, bool shown) {
  if (!kestrel::KestrelExtensionWidget::opengl_available()) {
    state.SkipWithError("no OpenGL: run under xvfb-run");
    return;
  }
  auto& scene = scenes()[shown];
  if (!scene) scene = std::make_unique<Scene>(shown);
  const int open = static_cast<int>(state.range(0));
  folder();
  scene->open_volumes(open);
  bool loaded = true;
  for (auto _ : state) {
    loaded = scene->drop_folder() && loaded;
    state.PauseTiming();
    scene->window->_on_unload_volume();
    // The unload's own render and paints run here, not inside the next timed walk.
    QTest::qWait(kSettleMs);
    state.ResumeTiming();
  }
  if (!loaded) state.SkipWithError("the walk did not load the last file");
}

void BM_Baseline_WalkWindowNotShown(benchmark::State& state) { walk(state, false); }
void BM_WindowFolderWalk(benchmark::State& state) { walk(state, true); }

}  // namespace

BENCHMARK(BM_Baseline_WalkWindowNotShown)->Arg(0)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowFolderWalk)->Arg(0)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  orrery::install_file_readers();
  kestrel::set_dialogs(std::make_unique<NoBoxes>());
  benchmark::Initialize(&argc, argv);
  kestrel::bench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  for (const char* open : {"0", "3", "6"})
    if (const auto value = times.ratio(std::string("BM_WindowFolderWalk/") + open,
                                       std::string("BM_Baseline_WalkWindowNotShown/") + open))
      std::printf("ratio shown / not shown, %s volumes open: %.2f\n", open, *value);
  scenes().clear();
  kestrel::set_dialogs(nullptr);
  benchmark::Shutdown();
  return 0;
}
