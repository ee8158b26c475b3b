// The preset movie command: a fixed camera motion of the 3D view recorded frame by frame.
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>

#include <QApplication>
#include <QDateTime>
#include <QStatusBar>
#include <QThread>

#include "kestrel_support/dialogs.h"
#include "ui/hub_window/kestrel_extension_widget.h"

namespace kestrel {

namespace {

constexpr int SAVED_MESSAGE_MS = 5000;
constexpr int BUSY_MESSAGE_MS = 3000;

struct SavedCamera {
  std::array<double, 3> position{};
  std::array<double, 3> focal_point{};
  std::array<double, 3> view_up{};
};

SavedCamera save_camera(vtkCamera* camera) {
  SavedCamera saved;
  camera->GetPosition(saved.position.data());
  camera->GetFocalPoint(saved.focal_point.data());
  camera->GetViewUp(saved.view_up.data());
  return saved;
}

// Elevation can tilt the view-up off a right angle with the view direction, so it is
// re-orthogonalized. A kind other than these three leaves the camera still, yet the caller still
// records its frame.
void apply_op(vtkCamera* camera, const MovieOp& op) {
  if (op.kind == QStringLiteral("az")) {
    camera->Azimuth(op.degrees);
  } else if (op.kind == QStringLiteral("el")) {
    camera->Elevation(op.degrees);
    camera->OrthogonalizeViewUp();
  } else if (op.kind == QStringLiteral("axis")) {
    KestrelExtensionWidget::_rotate_camera_about_axis(camera, op.axis, op.degrees);
  }
}

}  // namespace

QString KestrelExtensionWidget::_movie_time_stamp() {
  // Local time to the second: eight date digits, an underscore, then six time digits.
  return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

std::unique_ptr<MovieWriter> KestrelExtensionWidget::_open_movie(const QString& path) {
  // A writer factory, such as one a test sets, takes precedence. Otherwise the real writer opens
  // the file and throws if the file or the encoder is unavailable.
  return _movie_writer_factory ? _movie_writer_factory(path) : std::make_unique<MovieWriter>(path);
}

bool KestrelExtensionWidget::_refuse_if_recording() {
  if (!_recording_movie) return false;
  if (status_bar) status_bar->showMessage(QStringLiteral("A movie is already being recorded"), BUSY_MESSAGE_MS);
  return true;
}

bool KestrelExtensionWidget::_movie_support_missing() {
  const std::optional<std::string> missing = MovieWriter::missing_dependency();
  if (!missing) return false;
  show_critical(this, QStringLiteral("Missing dependency"),
                QStringLiteral("The movie writer and the array support are required to export a movie:\n") +
                    QString::fromStdString(*missing));
  return true;
}

// Must run inside a catch handler, where the bare throw rethrows the exception in flight.
// Non-standard exceptions keep "unknown error", and the outer catch swallows any failure of the
// log or the dialog so that noexcept holds.
void KestrelExtensionWidget::_report_movie_failure(const QString& prefix) noexcept {
  try {
    QString reason = QStringLiteral("unknown error");
    try {
      throw;
    } catch (const std::exception& failure) {
      reason = QString::fromUtf8(failure.what());
    } catch (...) {
    }
    qCCritical(logger).noquote() << prefix + QStringLiteral(": ") + reason;
    show_critical(this, QStringLiteral("Error"), prefix + QStringLiteral(":\n") + reason);
  } catch (...) {
  }
}

void KestrelExtensionWidget::_on_export_movie(const QString& preset) {
  try {
    if (_refuse_if_recording()) return;
    const QString folder = dialogs().existing_directory(this, QStringLiteral("Select folder to save movie"), QString());
    // A cancelled folder dialog ends the command silently, before the dependency check.
    if (folder.isEmpty()) return;
    if (_movie_support_missing()) return;
    vtkCamera* camera = renderer_3d ? renderer_3d->GetActiveCamera() : nullptr;
    if (!camera) {
      show_warning(this, QStringLiteral("No camera"), QStringLiteral("3D camera not available"));
      return;
    }
    const std::vector<MovieOp> ops = _build_movie_ops(preset, camera);
    if (ops.empty()) {
      show_warning(this, QStringLiteral("Unknown preset"), QStringLiteral("Unknown movie preset: ") + preset);
      return;
    }
    // For preset "spin" the base name is movie_spin_ followed by the stamp, with the .mp4
    // extension.
    const QString out_path = first_free_movie_path(
        folder, QStringLiteral("movie_") + preset + QStringLiteral("_") + _movie_time_stamp(), QStringLiteral(".mp4"));
    _record_preset_movie(camera, ops, out_path);
    status_bar->showMessage(QStringLiteral("Saved movie to ") + out_path, SAVED_MESSAGE_MS);
    show_information(this, QStringLiteral("Movie Saved"), QStringLiteral("Movie saved to:\n") + out_path);
  } catch (...) {
    _report_movie_failure(QStringLiteral("Failed to export movie"));
  }
}

void KestrelExtensionWidget::_record_preset_movie(vtkCamera* camera, const std::vector<MovieOp>& ops,
                                                  const QString& out_path) {
  // The RecordingFlag on _recording_movie spans the whole recording, including the processEvents
  // calls that let other commands arrive meanwhile.
  const RecordingFlag recording(_recording_movie);
  const SavedCamera saved = save_camera(camera);
  renderer_3d->ResetCameraClippingRange();
  viewport_3d->GetRenderWindow()->Render();
  status_bar->showMessage(QStringLiteral("Recording movie... 0%"));
  // Lets the status text and the first render show before the writer opens.
  QApplication::processEvents();

  const std::unique_ptr<MovieWriter> writer = _open_movie(out_path);
  std::exception_ptr failure;
  try {
    // Progress counts ops: with 90 ops, finishing index 44 shows 45 / 90 × 100 = 50%.
    const auto frames = static_cast<double>(ops.size());
    for (std::size_t i = 0; i < ops.size(); ++i) {
      apply_op(camera, ops[i]);
      renderer_3d->ResetCameraClippingRange();
      viewport_3d->GetRenderWindow()->Render();
      // A frame that was not appended skips the progress update and the pause, but the camera step
      // already taken stays.
      if (!_append_view_frame(*writer, viewport_3d->GetRenderWindow(), true)) continue;
      const int percent = static_cast<int>((static_cast<double>(i + 1) / frames) * 100.0);
      status_bar->showMessage(QStringLiteral("Recording movie... %1%").arg(percent));
      QApplication::processEvents();
      QThread::msleep(1);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Closing writes the trailer without which the file cannot play: its failure is the
  // command's failure, reported after the camera is back.
  try {
    writer->close();
  } catch (...) {
    // The first failure wins, so an encoding error stays the reported one even when closing then
    // fails too.
    if (!failure) failure = std::current_exception();
  }
  // Restoring the camera swallows its own errors so they cannot replace the recording failure.
  try {
    camera->SetPosition(saved.position.data());
    camera->SetFocalPoint(saved.focal_point.data());
    camera->SetViewUp(saved.view_up.data());
    renderer_3d->ResetCameraClippingRange();
    viewport_3d->GetRenderWindow()->Render();
  } catch (...) {
  }
  // Rethrown only once the camera is back; the text says so when no movie was kept.
  if (failure) rethrow_recording_failure(failure, *writer);
}

}  // namespace kestrel
