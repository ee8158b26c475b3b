#pragma once
// A main window with the host's real file readers, scripted dialogs and captured logs, and
// writers for the image files the loaders read.

#include <tiffio.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProgressBar>
#include <QStatusBar>
#include <QString>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "orrery/core/logging.h"
#include "orrery/utils/readers/file_readers.h"
#include "scan_registry/scan_registry.h"
#include "support/fixtures.h"
#include "support/signal_log.h"
#include "ui/hub_window/kestrel_extension_widget.h"

namespace kestrel::test {

// A fresh folder per call, inside the test program's temporary folder.
inline QString fresh_dir(const QString& name) {
  static int serial = 0;
  const QString path = QDir(temp_dir()).filePath(QStringLiteral("%1_%2").arg(name).arg(++serial));
  QDir().mkpath(path);
  return path;
}

// Grey 8-bit or 16-bit TIFF pages; page p, row y, column x holds value(p, y, x).
inline void write_tiff(const QString& path, int pages, int height, int width, int bits,
                       const std::function<int(int, int, int)>& value, std::optional<float> dpi = std::nullopt) {
  TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
  ASSERT_NE(tif, nullptr);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * static_cast<std::size_t>(bits / 8));
  for (int p = 0; p < pages; ++p) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t{1});
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t{16});
    if (dpi) {
      TIFFSetField(tif, TIFFTAG_XRESOLUTION, *dpi);
      TIFFSetField(tif, TIFFTAG_YRESOLUTION, *dpi);
      TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    if (pages > 1) TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int v = value(p, y, x);
        if (bits == 8) {
          row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(v);
        } else {
          const auto v16 = static_cast<std::uint16_t>(v);
          std::memcpy(&row[static_cast<std::size_t>(x) * 2], &v16, 2);
        }
      }
      ASSERT_EQ(TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0), 1);
    }
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
}

// Removes the resolution chunk that Qt writes into every PNG (its default is 96 dpi).
inline void strip_png_resolution(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QByteArray bytes = file.readAll();
  file.close();
  const qsizetype at = bytes.indexOf("pHYs");
  if (at < 4) return;
  bytes.remove(at - 4, 4 + 4 + 9 + 4);  // length, type, data, checksum
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// A grey image of `height` x `width` whose pixel (y, x) is value(y, x), written by Qt in the
// format of the path's extension; `dpi` is recorded when given (a PNG then records none).
inline void write_image(const QString& path, int height, int width, const std::function<int(int, int)>& value,
                        std::optional<int> dpi = std::nullopt, QImage::Format format = QImage::Format_Grayscale8) {
  QImage image(width, height, QImage::Format_Grayscale8);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.scanLine(y)[x] = static_cast<uchar>(value(y, x));
  image = image.convertToFormat(format);
  if (dpi) {
    const int per_metre = static_cast<int>(*dpi / 0.0254 + 0.5);
    image.setDotsPerMeterX(per_metre);
    image.setDotsPerMeterY(per_metre);
  }
  QImageWriter writer(path);
  ASSERT_TRUE(writer.write(image)) << writer.errorString().toStdString();
  writer.device()->close();
  if (!dpi && path.endsWith(".png")) strip_png_resolution(path);
}

// Every (progress value, status text) pair the window shows while `run` runs; the value is -1
// while no progress bar is up. `repainted` holds the texts that were still up when Qt next
// processed events, which is when the window paints them: a text missing there never reached
// the screen before the work that followed it.
struct ProgressTrail {
  std::vector<std::pair<int, QString>> steps;
  std::vector<QString> repainted;
  std::vector<int> values() const {
    std::vector<int> out;
    for (const auto& step : steps) out.push_back(step.first);
    return out;
  }
};
inline ProgressTrail record_progress(KestrelExtensionWidget& window, const std::function<void()>& run) {
  ProgressTrail trail;
  // Calls still queued when it goes are dropped with it.
  QObject event_processing;
  const auto connection = QObject::connect(window.status_bar, &QStatusBar::messageChanged, [&](const QString& text) {
    if (text.isEmpty()) return;
    trail.steps.emplace_back(window._progress_bar ? window._progress_bar->value() : -1, text);
    QMetaObject::invokeMethod(
        &event_processing,
        [&trail, &window, text] {
          const bool still_up = window.status_bar->currentMessage() == text;
          if (still_up && (trail.repainted.empty() || trail.repainted.back() != text)) trail.repainted.push_back(text);
        },
        Qt::QueuedConnection);
  });
  run();
  QObject::disconnect(connection);
  return trail;
}

// The main window with scripted dialogs, the host's real readers and a log capture.
class IoWindowTest : public ::testing::Test {
 protected:
  IoWindowTest() {
    dialogs->on_message = [this](const ScriptedDialogs::Asked&) { status_under_boxes.push_back(status()); };
  }
  void SetUp() override { window = std::make_unique<KestrelExtensionWidget>(); }
  void TearDown() override { window.reset(); }

  int volume_count() const { return window->scan_registry->get_volume_count(); }
  std::shared_ptr<ScanGrid> last_volume() const { return window->scan_registry->get_volume(volume_count() - 1); }
  QString status() const { return window->status_bar->currentMessage(); }
  std::vector<orrery::LogRecord> errors() const { return logs.records(QtCriticalMsg, "orrery_ext_kestrel.ui"); }
  // The message boxes asked for, in order.
  std::vector<ScriptedDialogs::Asked> boxes() {
    std::vector<ScriptedDialogs::Asked> shown;
    for (const auto& asked : dialogs->asked)
      if (asked.kind == "message") shown.push_back(asked);
    return shown;
  }
  bool progress_bar_shown() const { return window->_progress_bar != nullptr; }

  orrery::ScopedReaderProvider readers{orrery::make_file_readers()};
  ScopedScriptedDialogs dialogs;
  orrery::ScopedLogCapture logs;
  std::unique_ptr<KestrelExtensionWidget> window;
  // The status bar's text behind each message box, in order.
  std::vector<QString> status_under_boxes;
};

}  // namespace kestrel::test
