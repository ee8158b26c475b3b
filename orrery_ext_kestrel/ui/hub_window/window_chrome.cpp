// Background colour, the status bar's progress bar, the window icon, closing, and the drag
// feedback of the window as a drop target.
#include <dlfcn.h>
#include <vtkRenderer.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QIcon>
#include <QMimeData>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <algorithm>
#include <array>
#include <memory>

#include "kestrel_support/guard.h"
#include "ui/hub_window/kestrel_extension_widget.h"

namespace kestrel {

namespace {

constexpr int PROGRESS_BAR_WIDTH = 100;
constexpr int PROGRESS_BAR_MAX_HEIGHT = 21;
// Processing events paints the window, and every paint composes the whole window again with its
// GL view (milliseconds on a software renderer). A loop of many short steps lets Qt process
// events at most this often.
constexpr qint64 PROGRESS_EVENTS_INTERVAL_MS = 100;

// Event processing is application-wide, and so is its clock.
QElapsedTimer& since_progress_events() {
  static QElapsedTimer clock;
  return clock;
}

// This module's own library file, found from the address of one of its functions.
QString module_file_path() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&module_file_path), &info) == 0 || !info.dli_fname)
    throw std::runtime_error("the module's library file could not be found");
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
}

}  // namespace

void KestrelExtensionWidget::_process_progress_events() {
  if (_progress_in_loop) {
    _process_progress_events_in_loop();
    return;
  }
  QApplication::processEvents();
  since_progress_events().start();
}

void KestrelExtensionWidget::_process_progress_events_in_loop() {
  QElapsedTimer& since_last = since_progress_events();
  if (since_last.isValid() && since_last.elapsed() < PROGRESS_EVENTS_INTERVAL_MS) return;
  QApplication::processEvents();
  since_last.start();
}

void KestrelExtensionWidget::_on_background_color_changed(const QString& color) {
  try {
    std::array<double, 3> rgb{0.5, 0.5, 0.5};
    if (color == QStringLiteral("Black"))
      rgb = {0.0, 0.0, 0.0};
    else if (color == QStringLiteral("White"))
      rgb = {1.0, 1.0, 1.0};
    try {
      renderer_3d->SetBackground(rgb[0], rgb[1], rgb[2]);
    } catch (...) {
    }
    _refresh_all_views();
  } catch (...) {
  }
}

namespace {

QProgressBar* make_progress_bar() {
  auto* bar = new QProgressBar;
  bar->setMaximum(100);
  bar->setMinimum(0);
  bar->setTextVisible(true);
  bar->setMaximumHeight(PROGRESS_BAR_MAX_HEIGHT);
  bar->setMinimumWidth(PROGRESS_BAR_WIDTH);
  bar->setMaximumWidth(PROGRESS_BAR_WIDTH);
  return bar;
}

// The status bar repaints its message at once and the bar its value, each paint composing the
// whole window with its GL view: their paints wait for the event processing that follows instead.
template <typename Change>
void change_without_immediate_paint(QStatusBar* status_bar, Change&& change) {
  const bool enabled = status_bar->updatesEnabled();
  status_bar->setUpdatesEnabled(false);
  change();
  status_bar->setUpdatesEnabled(enabled);
}

}  // namespace

// A status bar that grew with the bar would shrink the 3D view above it, which then renders
// again at every load step: the bar's height is kept from the start.
void KestrelExtensionWidget::_reserve_progress_bar_height() {
  std::unique_ptr<QProgressBar> probe(make_progress_bar());
  status_bar->addPermanentWidget(probe.get());
  const int height = status_bar->sizeHint().height();
  status_bar->removeWidget(probe.get());
  status_bar->setMinimumHeight(std::max(status_bar->minimumHeight(), height));
}

QProgressBar* KestrelExtensionWidget::_show_progress_bar(const QString& message) {
  if (!_progress_bar) {
    QProgressBar* bar = make_progress_bar();
    _progress_bar = bar;
    // Added once: the status bar keeps one entry per add, and a hide removes only one of them,
    // so a second add would leave an entry pointing at the deleted bar.
    status_bar->addPermanentWidget(bar);
  }
  _progress_bar->show();
  change_without_immediate_paint(status_bar, [&] {
    _progress_bar->setValue(0);
    status_bar->showMessage(message);
  });
  _process_progress_events();
  return _progress_bar;
}

void KestrelExtensionWidget::_update_progress_bar(int value, const std::optional<QString>& message) {
  if (!_progress_bar) return;
  change_without_immediate_paint(status_bar, [&] {
    _progress_bar->setValue(value);
    if (message && !message->isEmpty()) status_bar->showMessage(*message);
  });
  _process_progress_events();
}

void KestrelExtensionWidget::_update_progress_bar_in_loop(int value, const QString& message) {
  QScopedValueRollback<bool> in_loop(_progress_in_loop, true);
  _update_progress_bar(value, message);
}

void KestrelExtensionWidget::_hide_progress_bar() {
  if (!_progress_bar) return;
  QProgressBar* bar = _progress_bar;
  _progress_bar = nullptr;
  status_bar->removeWidget(bar);
  // The window no longer refers to it; a later show builds a fresh one.
  bar->deleteLater();
}

QString KestrelExtensionWidget::_icon_path() {
  const QDir module_folder = QFileInfo(module_file_path()).absoluteDir();
  return QDir::cleanPath(module_folder.absoluteFilePath(QStringLiteral("../icon.png")));
}

void KestrelExtensionWidget::_set_window_icon() {
  try {
    const QString path = _icon_path();
    if (QFileInfo::exists(path)) {
      setWindowIcon(QIcon(path));
      qCInfo(logger).noquote() << QStringLiteral("Extension icon set from: ") + path;
    } else {
      qCWarning(logger).noquote() << QStringLiteral("Icon file not found at: ") + path;
    }
  } catch (const std::exception& failure) {
    qCWarning(logger).noquote() << QStringLiteral("Failed to set window icon: ") + QString::fromUtf8(failure.what());
  } catch (...) {
    qCWarning(logger).noquote() << QStringLiteral("Failed to set window icon: unknown error");
  }
}

void KestrelExtensionWidget::closeEvent(QCloseEvent* event) {
  guarded(logger, QStringLiteral("Releasing the 3D view failed"), [this] { viewport_3d->Finalize(); });
  event->accept();
}

void KestrelExtensionWidget::dragEnterEvent(QDragEnterEvent* event) {
  try {
    const QMimeData* mime = event->mimeData();
    if (mime && mime->hasUrls()) {
      status_bar->showMessage(QStringLiteral("Drop file to load volume"));
      event->acceptProposedAction();
    } else if (mime && mime->hasText() && mime->text().startsWith(QStringLiteral("ws."))) {
      status_bar->showMessage(QStringLiteral("Drop workspace variable to load"));
      event->acceptProposedAction();
    } else {
      event->ignore();
    }
  } catch (...) {
    event->ignore();
  }
}

void KestrelExtensionWidget::dragLeaveEvent(QDragLeaveEvent* event) {
  try {
    status_bar->clearMessage();
  } catch (...) {
  }
  event->accept();
}

}  // namespace kestrel
