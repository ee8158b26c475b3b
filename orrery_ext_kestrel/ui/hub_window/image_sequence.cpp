// Loading several chosen files as one volume: a DICOM series, or a stack of image frames.
#include <QSet>
#include <QStatusBar>
#include <algorithm>
#include <cmath>

#include "kestrel_support/dialogs.h"
#include "kestrel_support/guard.h"
#include "orrery/utils/readers/file_readers.h"
#include "scan_registry/scan_registry.h"
#include "ui/hub_window/image_frames.h"
#include "ui/hub_window/io_failures.h"
#include "ui/hub_window/kestrel_extension_widget.h"

namespace kestrel {

namespace {

const QString DICOM_EXTENSION = QStringLiteral(".dcm");

bool is_dicom_name(const QString& path) { return path.endsWith(DICOM_EXTENSION, Qt::CaseInsensitive); }

// A DICOM series when every file ends in ".dcm", or when two or more files are chosen and one
// of them has that extension.
bool is_dicom_selection(const QStringList& paths) {
  QSet<QString> extensions;
  for (const QString& path : paths) extensions.insert(volume_io::split_name(path).extension.toLower());
  return std::all_of(paths.begin(), paths.end(), is_dicom_name) ||
         (extensions.contains(DICOM_EXTENSION) && paths.size() >= 2);
}

}  // namespace

void KestrelExtensionWidget::_on_load_image_sequence() {
  QStringList paths;
  try {
    paths = dialogs().open_file_names(this, QStringLiteral("Load Image Sequence"), QString(),
                                      QString::fromLatin1(IMAGE_SEQUENCE_FILTER));
  } catch (...) {
    log_current_exception(logger, QStringLiteral("The Load Image Sequence dialog failed"));
    return;
  }
  if (paths.isEmpty()) return;

  try {
    for (const QString& path : paths) volume_io::require_regular_file(path);
    QString series_failure;
    if (is_dicom_selection(paths) && _load_dicom_series(paths, series_failure)) return;
    try {
      _load_image_stack(paths);
    } catch (...) {
      if (series_failure.isEmpty()) throw;
      // The images fail on the first .dcm file whatever is wrong with the series; the series'
      // reason names the file at fault. Images chosen with a .dcm may have been meant as images.
      QString text = series_failure;
      if (!std::all_of(paths.begin(), paths.end(), is_dicom_name))
        text += QStringLiteral("\nRead as images: ") + volume_io::current_failure_text();
      throw std::runtime_error(text.toStdString());
    }
  } catch (...) {
    const QString text = volume_io::current_failure_text();
    try {
      _hide_progress_bar();
      // The load's last progress text has no time-out: left up, it would say the load still runs.
      status_bar->clearMessage();
      qCCritical(logger).noquote() << QStringLiteral("Failed to load image sequence: ") + text;
      show_critical(this, QStringLiteral("Error"), QStringLiteral("Failed to load image sequence:\n") + text);
      status_bar->showMessage(QStringLiteral("Failed to load image sequence"), IO_MESSAGE_MS);
    } catch (...) {
    }
  }
}

// Returns false, without a message, when the files cannot be read as a series, with the reason
// in `failure`: the caller then reads them as images.
bool KestrelExtensionWidget::_load_dicom_series(const QStringList& paths, QString& failure) {
  std::shared_ptr<ScanGrid> volume;
  std::vector<QString> warnings;
  try {
    _show_progress_bar(QStringLiteral("Loading DICOM series..."));
    _update_progress_bar(30, QStringLiteral("Reading DICOM files..."));
    // The reader orders the slices by their positions or instance numbers: the dialog lists
    // names, not slices. Files with neither stack in their names' natural order, as images do.
    const QStringList by_name = volume_io::natural_sorted(paths);
    const std::vector<QString> files(by_name.begin(), by_name.end());
    _update_progress_bar(60, QStringLiteral("Processing DICOM data..."));
    orrery::readers::DicomSeries series = orrery::readers::read_dicom_series(files);
    warnings = std::move(series.warnings);
    _update_progress_bar(90, QStringLiteral("Creating volume..."));
    const QString name = volume_io::series_volume_name(paths.front());
    volume =
        std::make_shared<ScanGrid>(series.voxels.astype(orrery::DType::Float32), series.spacing, series.origin, name);
  } catch (...) {
    failure = volume_io::current_failure_text();
    _hide_progress_bar();
    return false;
  }
  scan_registry->add_volume(volume);
  _hide_progress_bar();
  status_bar->showMessage(QStringLiteral("Loaded DICOM series as volume: ") + volume->name(), IO_MESSAGE_MS);
  if (!warnings.empty()) {
    QStringList lines;
    for (const QString& warning : warnings) {
      qCWarning(logger).noquote() << volume->name() + QStringLiteral(": ") + warning;
      lines << warning;
    }
    // The volume is loaded either way: a failing box must not report it as a failed load.
    try {
      show_warning(this, QStringLiteral("DICOM Series"),
                   QStringLiteral("Loaded DICOM series as volume: ") + volume->name() + QStringLiteral("\n\n") +
                       lines.join(QLatin1Char('\n')));
    } catch (...) {
      log_current_exception(logger, QStringLiteral("Showing the DICOM series warnings failed"));
    }
  }
  return true;
}

void KestrelExtensionWidget::_load_image_stack(const QStringList& chosen) {
  const QStringList paths = volume_io::natural_sorted(chosen);
  const auto n = static_cast<int>(paths.size());
  std::array<double, 2> in_plane{1.0, 1.0};
  volume_io::GreyFrameStack slices;
  // One frame per file is the common case; multi-frame files make room for themselves.
  slices.expect_frames(static_cast<std::size_t>(n));

  _show_progress_bar(QStringLiteral("Loading %1 images...").arg(n));
  for (int i = 0; i < n; ++i) {
    const QString& path = paths[i];
    const double fraction = static_cast<double>(i) / n * 100.0;
    _update_progress_bar_in_loop(
        static_cast<int>(std::trunc(fraction)),
        QStringLiteral("Loading image %1 of %2: %3").arg(i + 1).arg(n).arg(volume_io::base_name(path)));
    try {
      volume_io::read_image_frames(path, slices, {}, _max_3d_texture_size);
    } catch (const volume_io::FrameTooLarge&) {
      throw;  // names the file already
    } catch (const std::runtime_error& failure) {
      // One bad file among hundreds is hard to find unless the reason names it.
      const QString unreadable = QStringLiteral("Unable to read image data");
      const QString reason = QString::fromUtf8(failure.what());
      QString text = unreadable + QStringLiteral(" from ") + volume_io::base_name(path);
      if (!reason.isEmpty() && reason != unreadable) text += QStringLiteral(": ") + reason;
      throw std::runtime_error(text.toStdString());
    }
    if (const auto dpi = volume_io::recorded_dpi(path)) in_plane = {1.0 / (*dpi)[0], 1.0 / (*dpi)[1]};
  }
  _update_progress_bar(100, QStringLiteral("Creating volume..."));
  if (slices.empty()) {
    _hide_progress_bar();
    throw std::invalid_argument("No image slices found in selection");
  }
  // 8-bit frames go to the record as they are: it takes any numeric type, and a float copy would
  // cost four more bytes per voxel.
  auto volume = std::make_shared<ScanGrid>(slices.take(), Triple{in_plane[0], in_plane[1], 1.0}, Triple{0.0, 0.0, 0.0},
                                           volume_io::series_volume_name(paths.front()));
  scan_registry->add_volume(volume);
  _hide_progress_bar();
  status_bar->showMessage(QStringLiteral("Loaded image sequence as volume: ") + volume->name(), IO_MESSAGE_MS);
}

}  // namespace kestrel
