// Drops onto the window: a file or a folder of files (workspace names: workspace_io.cpp).
#include <QDropEvent>
#include <QMimeData>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "kestrel_support/dialogs.h"
#include "kestrel_support/guard.h"
#include "orrery/utils/readers/native_path.h"
#include "scan_grid/scan_grid.h"
#include "scan_registry/scan_registry.h"
#include "ui/hub_window/image_frames.h"
#include "ui/hub_window/io_failures.h"
#include "ui/hub_window/kestrel_extension_widget.h"

namespace kestrel {

namespace {

const QString WORKSPACE_PREFIX = QStringLiteral("ws.");
// Image files that the loader cannot read are read again as a stack of frames.
const QStringList IMAGE_STACK_FALLBACK_EXTENSIONS = {QStringLiteral(".tif"),  QStringLiteral(".tiff"),
                                                     QStringLiteral(".png"),  QStringLiteral(".jpg"),
                                                     QStringLiteral(".jpeg"), QStringLiteral(".bmp")};
// While a large folder is listed, the status text and the window are brought up to date this often.
constexpr int WALK_FEEDBACK_EVERY = 200;
// Files below this size hold small volumes (32 x 32 x 32 bytes is 32 KB), read in milliseconds.
constexpr std::uint64_t SHORT_TRY_BYTES = 64 * 1024;

QString join_path(const QString& folder, const QString& name) {
  return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Whether some reader takes the file up: the loader's, or the frame reader's after it.
bool has_reader(const QString& path) {
  return has_volume_reader(path) ||
         IMAGE_STACK_FALLBACK_EXTENSIONS.contains(volume_io::split_name(path).extension.toLower());
}

// A folder walk's try that cannot run long: a file that no reader takes up fails before anything
// is read, and a small file is read, and its volume added, in milliseconds. Folders hold hundreds
// of such files; their tries are the many short steps whose progress is painted at most every
// 100 ms. Any other try may read for long, so each of its steps is painted before it runs.
bool is_short_try(const QString& path, bool readable) {
  if (!readable) return true;
  try {
    return orrery::readers::regular_file_size(orrery::readers::native_path(path)) < SHORT_TRY_BYTES;
  } catch (const std::exception&) {
    return false;  // its try says what is wrong with it
  }
}

// Tries the files of a folder tree one after another until `try_file` takes one: a folder's own
// files in code-point order of their names first, then each subfolder, in the order the file
// system lists them, in the same way. Links to folders are not followed; folders that cannot be
// listed are skipped, and `on_unlisted` hears why. `on_listing` hears the running count of entries
// seen while large folders are listed. Names are listed as bytes: Qt's listing decodes them as
// UTF-8 and loses the bytes of names that are not, which the readers could otherwise still open.
class FolderWalk {
 public:
  FolderWalk(std::function<bool(const QString&)> try_file, std::function<void(int)> on_listing,
             std::function<void(const QString&, const std::error_code&)> on_unlisted)
      : try_file_(std::move(try_file)), on_listing_(std::move(on_listing)), on_unlisted_(std::move(on_unlisted)) {}

  bool run(const QString& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator entry(orrery::readers::native_path(folder).toStdString(), error);
    if (error) {
      on_unlisted_(folder, error);
      return false;
    }
    QStringList names;
    QStringList subfolders;
    for (; entry != fs::directory_iterator(); entry.increment(error)) {
      if (error) break;
      const QString name =
          orrery::readers::path_from_native(QByteArray::fromStdString(entry->path().filename().native()));
      std::error_code ignored;
      if (entry->is_directory(ignored) && !entry->is_symlink(ignored)) {
        subfolders << join_path(folder, name);
      } else {
        names << name;
      }
      if (++seen_ % WALK_FEEDBACK_EVERY == 0) on_listing_(seen_);
    }
    if (error) on_unlisted_(folder, error);
    std::sort(names.begin(), names.end(), volume_io::code_point_less);
    for (const QString& name : names)
      if (try_file_(join_path(folder, name))) return true;
    for (const QString& subfolder : subfolders)
      if (run(subfolder)) return true;
    return false;
  }

 private:
  std::function<bool(const QString&)> try_file_;
  std::function<void(int)> on_listing_;
  std::function<void(const QString&, const std::error_code&)> on_unlisted_;
  int seen_ = 0;
};

}  // namespace

void KestrelExtensionWidget::dropEvent(QDropEvent* event) {
  try {
    const QMimeData* mime = event->mimeData();
    try {
      status_bar->clearMessage();
    } catch (...) {
    }
    if (!mime) {
      event->ignore();
      return;
    }
    try {
      if (mime->hasUrls() && _drop_urls(event)) return;
    } catch (...) {
      // Falls through to the workspace branch, as if the drop had no URLs.
    }
    try {
      if (mime->hasText()) {
        const QString text = mime->text();
        if (text.startsWith(WORKSPACE_PREFIX) && _drop_workspace_variable(event, text)) return;
      }
    } catch (...) {
    }
    event->ignore();
  } catch (...) {
    log_current_exception(logger, QStringLiteral("Handling a drop failed"));
    event->ignore();
  }
}

// Returns whether the drop was handled (accepted or ignored here).
bool KestrelExtensionWidget::_drop_urls(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty()) {
    event->ignore();
    return true;
  }
  // One drop loads one volume: further URLs are not looked at.
  // The URL's encoded form keeps the bytes of names that are not UTF-8.
  const QUrl& url = urls.front();
  QString local_path = orrery::readers::local_path_from_url(url);
  if (local_path.isEmpty()) local_path = orrery::readers::local_path_from_url(QUrl(url.toString()));

  if (orrery::readers::is_directory(local_path)) return _drop_folder(event, local_path);

  try {
    _load_dropped_file(local_path);
    event->acceptProposedAction();
  } catch (...) {
    const QString text = volume_io::current_failure_text();
    qCCritical(logger).noquote() << QStringLiteral("Failed to load dropped file ") + local_path + QStringLiteral(": ") +
                                        text;
    // The load's last progress text has no time-out: left up, it would say the load still runs.
    status_bar->clearMessage();
    show_critical(this, QStringLiteral("Load Error"), QStringLiteral("Failed to load file:\n") + text);
    status_bar->showMessage(QStringLiteral("Failed to load file"), IO_MESSAGE_MS);
    event->ignore();
  }
  return true;
}

bool KestrelExtensionWidget::_drop_folder(QDropEvent* event, const QString& folder) {
  // Listing a large tree takes a while: say so, and keep the window painted meanwhile.
  const QString looking = QStringLiteral("Looking for volumes in ") + folder + QStringLiteral("...");
  status_bar->showMessage(looking);
  _process_progress_events();
  // Every try shows the bar again with its own text; a fresh bar per try instead costs the
  // shown window a widget, a status-bar layout and a restyle per file, many times the try itself.
  bool loaded = false;
  // The first refusal worth reading, by its path inside the folder: the text the file's own drop
  // would show, or why a folder could not be listed. A file that no reader takes up says only
  // that, and would hide the reason of a volume file beside it.
  QString first_refusal;
  const auto refuse = [&folder, &first_refusal](const QString& path, const QString& reason) {
    if (!first_refusal.isEmpty()) return;
    const QString inside = path.mid(join_path(folder, QString()).size());
    first_refusal = inside.isEmpty() ? reason : inside + QStringLiteral(": ") + reason;
  };
  {
    QScopedValueRollback<bool> one_bar(_walk_keeps_progress_bar, true);
    const auto remove_bar = qScopeGuard([this] { _hide_progress_bar(); });
    FolderWalk walk(
        [this, &refuse](const QString& path) {
          if (!orrery::readers::is_regular_file(path)) return false;
          const bool readable = has_reader(path);
          try {
            QScopedValueRollback<bool> short_steps(_progress_in_loop,
                                                   _progress_in_loop || is_short_try(path, readable));
            _load_dropped_file(path);
            return true;
          } catch (...) {
            // Not loadable: the next file is tried.
            if (readable) refuse(path, volume_io::current_failure_text());
            return false;
          }
        },
        [this, &looking](int seen) {
          status_bar->showMessage(looking + QStringLiteral(" (%1 entries)").arg(seen));
          _process_progress_events_in_loop();
        },
        [&refuse](const QString& unlisted, const std::error_code& error) {
          refuse(unlisted, QStringLiteral("Cannot open the folder: ") + QString::fromStdString(error.message()));
        });
    loaded = walk.run(folder);
  }
  if (loaded) {
    event->acceptProposedAction();
    return true;
  }
  // The walk's own texts have no time-out: once it has ended they would say it still runs.
  status_bar->clearMessage();
  const QString reason =
      first_refusal.isEmpty() ? QStringLiteral("No file of a volume format was found") : first_refusal;
  const QString text = QStringLiteral("No loadable files found in ") + folder + QLatin1Char('\n') + reason;
  show_warning(this, QStringLiteral("Load Failed"), text);
  event->acceptProposedAction();
  return true;
}

void KestrelExtensionWidget::_load_dropped_file(const QString& file_path) {
  volume_io::require_regular_file(file_path);
  const QString extension = volume_io::split_name(file_path).extension.toLower();
  const QString name = volume_io::base_name(file_path);

  try {
    _show_progress_bar(QStringLiteral("Loading ") + name + QStringLiteral("..."));
    std::shared_ptr<ScanGrid> volume = ScanGrid::load_from_file(file_path, _progress_callback());
    _update_progress_bar(100, QStringLiteral("Adding volume to manager..."));
    scan_registry->add_volume(volume);
    _end_dropped_file_progress();
    status_bar->showMessage(QStringLiteral("Loaded ") + volume->name(), IO_MESSAGE_MS);
    return;
  } catch (...) {
    _end_dropped_file_progress();
    // A file that changed while it was read is refused: another reader would read it again,
    // changed, and show that as loaded.
    if (!IMAGE_STACK_FALLBACK_EXTENSIONS.contains(extension) || volume_io::failure_is_file_change()) throw;
  }
  _load_image_stack_fallback(file_path);
}

void KestrelExtensionWidget::_load_image_stack_fallback(const QString& file_path) {
  const QString name = volume_io::base_name(file_path);
  _show_progress_bar(QStringLiteral("Loading image stack ") + name + QStringLiteral("..."));
  try {
    volume_io::GreyFrameStack frames;
    volume_io::read_image_frames(
        file_path, frames,
        [this](int index, int count) {
          if (count <= 1) return;
          const double fraction = static_cast<double>(index + 1) / count * 100.0;
          _update_progress_bar_in_loop(static_cast<int>(std::trunc(fraction)),
                                       QStringLiteral("Loading frame %1 of %2").arg(index + 1).arg(count));
        },
        _max_3d_texture_size);
    if (frames.empty()) throw std::runtime_error("No frames in image");
    auto volume = std::make_shared<ScanGrid>(frames.take(), Triple{1.0, 1.0, 1.0}, Triple{0.0, 0.0, 0.0}, name);
    scan_registry->add_volume(volume);
    _end_dropped_file_progress();
    status_bar->showMessage(QStringLiteral("Loaded image stack ") + name, IO_MESSAGE_MS);
  } catch (...) {
    _end_dropped_file_progress();
    throw;
  }
}

void KestrelExtensionWidget::_end_dropped_file_progress() {
  if (!_walk_keeps_progress_bar) _hide_progress_bar();
}

}  // namespace kestrel
