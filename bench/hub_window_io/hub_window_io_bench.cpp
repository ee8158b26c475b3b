// Loading volumes through the main window, each figure against a baseline of the same run:
//  - a 256^3 16-bit TIFF stack through the window's Load Volume command vs a bare libtiff read
//    of the same file into memory (ratio printed at the end), with the host reader alone and the
//    reader plus the volume record's conversion as steps in between (the rest is the scene: the
//    painter, its pipelines, slice widgets and starting thresholds);
//  - peak resident bytes per voxel while an 8-bit 256^3 stack is loaded through the window, by
//    the Load Volume command (host TIFF reader) and by the Load Image Sequence command (image
//    frames), each measured in a fresh process from the resident-set high-water mark; and the
//    same for the volume record alone (no scene), from either reader.

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/run_times.h"
#include "kestrel_support/dialogs.h"
#include "orrery/utils/readers/file_readers.h"
#include "scan_registry/scan_registry.h"
#include "ui/hub_window/image_frames.h"
#include "ui/hub_window/kestrel_extension_widget.h"

namespace {

constexpr std::uint32_t kSide = 256;
constexpr double kVoxels = double(kSide) * kSide * kSide;

// Answers every file dialog with one path; everything else is cancelled.
class FixedPathDialogs : public kestrel::DialogSeam {
 public:
  QString path;
  QString open_file_name(QWidget*, const QString&, const QString&, const QString&) override { return path; }
  QStringList open_file_names(QWidget*, const QString&, const QString&, const QString&) override { return {path}; }
  QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                                      QMessageBox::StandardButtons, QMessageBox::StandardButton) override {
    std::fprintf(stderr, "unexpected box: %s: %s\n", qPrintable(title), qPrintable(text));
    return QMessageBox::Ok;
  }
};

FixedPathDialogs* install_dialogs() {
  auto seam = std::make_unique<FixedPathDialogs>();
  FixedPathDialogs* raw = seam.get();
  kestrel::set_dialogs(std::move(seam));
  return raw;
}

void write_stack(const QString& path, int bits) {
  TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
  if (!tif) std::abort();
  std::vector<std::uint8_t> row(kSide * static_cast<std::size_t>(bits / 8));
  std::uint32_t state = 12345;
  for (std::uint32_t p = 0; p < kSide; ++p) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSide);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSide);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t{1});
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t{32});
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    for (std::uint32_t y = 0; y < kSide; ++y) {
      for (auto& byte : row) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
      }
      if (bits == 16)  // keep 16-bit values within 12 bits, as scanners write them
        for (std::size_t k = 1; k < row.size(); k += 2) row[k] &= 0x0F;
      TIFFWriteScanline(tif, row.data(), y, 0);
    }
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
}

const QString& stack_path(int bits) {
  static QTemporaryDir dir;
  static std::map<int, QString> paths;
  auto it = paths.find(bits);
  if (it == paths.end()) {
    const QString path = QDir(dir.path()).filePath(QStringLiteral("stack%1.tif").arg(bits));
    write_stack(path, bits);
    it = paths.emplace(bits, path).first;
  }
  return it->second;
}

// The file's pages into one buffer, strip by strip: what any reader has to do at least.
void BM_Baseline_BareLibtiffRead16(benchmark::State& state) {
  const QString& path = stack_path(16);
  for (auto _ : state) {
    // A fresh buffer each time, as every reader needs one.
    std::unique_ptr<std::uint16_t[]> values(new std::uint16_t[static_cast<std::size_t>(kVoxels)]);
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    auto* out = reinterpret_cast<std::uint8_t*>(values.get());
    std::size_t offset = 0;
    do {
      for (tstrip_t strip = 0; strip < TIFFNumberOfStrips(tif); ++strip) {
        const tmsize_t read = TIFFReadEncodedStrip(tif, strip, out + offset, -1);
        offset += static_cast<std::size_t>(read);
      }
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    benchmark::DoNotOptimize(values.get());
    benchmark::ClobberMemory();
  }
}

// Where the load path's time goes: the host's TIFF reader alone, then the reader with the volume
// record's 8-bit display conversion (ScanGrid::load_from_file).
void BM_Step_HostTiffReader16(benchmark::State& state) {
  const QString& path = stack_path(16);
  for (auto _ : state) benchmark::DoNotOptimize(orrery::readers::read_tiff_stack(path).stack->data());
}

void BM_Step_LoadFromFile16(benchmark::State& state) {
  const QString& path = stack_path(16);
  for (auto _ : state) benchmark::DoNotOptimize(kestrel::ScanGrid::load_from_file(path)->raw_scan_grid().data());
}

void BM_WindowLoadVolume16(benchmark::State& state) {
  FixedPathDialogs* dialogs = install_dialogs();
  dialogs->path = stack_path(16);
  kestrel::KestrelExtensionWidget window;
  for (auto _ : state) {
    window._on_load_volume();
    state.PauseTiming();
    if (window.scan_registry->get_volume_count() != 1) state.SkipWithError("the load failed");
    window._on_unload_volume();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  kestrel::set_dialogs(nullptr);
}

long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return -1;
}

// Child mode: loads the 8-bit stack once by `command` and prints the peak resident growth per
// voxel. "volume" and "sequence" run the window's commands (the scene included); "record" and
// "frames" build only the volume record, from the host reader or from the image frames.
int measure_peak(const QString& command, const QString& path) {
  FixedPathDialogs* dialogs = install_dialogs();
  dialogs->path = path;
  kestrel::KestrelExtensionWidget window;
  QCoreApplication::processEvents();
  // Restart the high-water mark at the resident size now.
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = status_kib("VmRSS");
  std::shared_ptr<kestrel::ScanGrid> record;
  if (command == "volume") {
    window._on_load_volume();
  } else if (command == "sequence") {
    window._on_load_image_sequence();
  } else if (command == "record") {
    record = kestrel::ScanGrid::load_from_file(path);
  } else {
    kestrel::volume_io::GreyFrameStack frames;
    kestrel::volume_io::read_image_frames(path, frames);
    record = std::make_shared<kestrel::ScanGrid>(frames.take());
  }
  const long peak = status_kib("VmHWM");
  if (!record && window.scan_registry->get_volume_count() != 1) return 2;
  std::printf("%.3f\n", double(peak - before) * 1024.0 / kVoxels);
  return 0;
}

void peak_in_child(benchmark::State& state, const char* command) {
  const QString& path = stack_path(8);
  double per_voxel = -1.0;
  for (auto _ : state) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--peak", command, path});
    child.waitForFinished(-1);
    bool ok = false;
    per_voxel = QString::fromUtf8(child.readAllStandardOutput()).trimmed().toDouble(&ok);
    if (!ok || child.exitCode() != 0) state.SkipWithError("the measuring process failed");
  }
  state.counters["peak_bytes_per_voxel"] = per_voxel;
}

void BM_PeakMemory8_LoadVolume(benchmark::State& state) { peak_in_child(state, "volume"); }
void BM_PeakMemory8_ImageSequence(benchmark::State& state) { peak_in_child(state, "sequence"); }
void BM_PeakMemory8_RecordFromHostReader(benchmark::State& state) { peak_in_child(state, "record"); }
void BM_PeakMemory8_RecordFromFrames(benchmark::State& state) { peak_in_child(state, "frames"); }

}  // namespace

BENCHMARK(BM_Baseline_BareLibtiffRead16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step_HostTiffReader16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step_LoadFromFile16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowLoadVolume16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemory8_LoadVolume)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeakMemory8_ImageSequence)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeakMemory8_RecordFromHostReader)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeakMemory8_RecordFromFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  orrery::install_file_readers();
  if (argc == 4 && std::strcmp(argv[1], "--peak") == 0)
    return measure_peak(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
  benchmark::Initialize(&argc, argv);
  kestrel::bench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  // The load path's times as ratios of the bare read.
  for (const char* name : {"BM_Step_HostTiffReader16", "BM_Step_LoadFromFile16", "BM_WindowLoadVolume16"})
    if (const auto value = times.ratio(name, "BM_Baseline_BareLibtiffRead16"))
      std::printf("ratio %s / bare libtiff read: %.2f\n", name, *value);
  benchmark::Shutdown();
  return 0;
}
