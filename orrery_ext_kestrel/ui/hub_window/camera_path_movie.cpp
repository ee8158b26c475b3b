// The camera-path movie: the key-frame editor's anchors, or azimuth-elevation pairs, recorded
// frame by frame at 30 frames per second, with every volume given its state back afterwards.
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>

#include <QApplication>
#include <QStatusBar>
#include <QThread>
#include <cmath>
#include <functional>
#include <set>

#include "kestrel_support/dialogs.h"
#include "kestrel_support/guard.h"
#include "scan_registry/scan_registry.h"
#include "ui/flight_planner/camera_math.h"
#include "ui/flight_planner/frame_list.h"
#include "ui/flight_planner/preset_tables.h"
#include "ui/flight_planner/scene_ops.h"
#include "ui/flight_planner/volume_state_blend.h"
#include "ui/flight_planner/volume_state_record.h"
#include "ui/hub_window/kestrel_extension_widget.h"

namespace kestrel {

namespace {

constexpr int SAVED_MESSAGE_MS = 5000;
constexpr double DEFAULT_DURATION = 2.0;
static_assert(MovieWriter::MOVIE_FPS == PATH_FPS, "the movie records the frames the path's count counts");
// Longer paths are refused before anything is asked or written: a frame count taken from a
// file's word alone must not keep the window busy for days. The key-frame editor's own cap, so
// that what it previews it can also record.
constexpr auto MAX_MOVIE_FRAMES = static_cast<double>(MAX_PATH_FRAMES);
constexpr int PAIR_SEGMENT_FRAMES = 30;
constexpr int PREVIEW_PAUSE_MS = 50;

const QString FAILURE_PREFIX = QStringLiteral("Failed to export camera-path movie");

Vec3 required_vector(const std::optional<Vec3>& value, const char* key, std::size_t index) {
  if (!value) throw std::out_of_range("anchor " + std::to_string(index + 1) + " has no usable \"" + key + "\"");
  return *value;
}

// The frames the path takes, as every path command counts them; past the cap, more than the cap.
double planned_frames(const std::vector<AnchorRecord>& anchors) {
  try {
    return static_cast<double>(count_path_frames(anchors, false));
  } catch (const std::invalid_argument&) {
    return MAX_MOVIE_FRAMES + 1.0;
  }
}

// Keeps a run's volume states keyed as the window's volumes while it records: a volume removed
// meanwhile takes its states with it, and later volumes move one index down, as the window's
// own maps and the key-frame editor's anchors do. Otherwise the removed volume's states would
// land on the volume that took its index, for the rest of the movie and after it.
class VolumeListFollower {
 public:
  using Removed = std::function<void(int removed_index)>;
  using Added = std::function<void(int added_index)>;

  VolumeListFollower(ScanRegistry* registry, Removed removed, Added added = {}) : _registry(registry) {
    if (_registry == nullptr) return;
    _token = _registry->register_callback(
        [removed = std::move(removed), added = std::move(added)](const QString& event, std::optional<int> index) {
          if (!index) return;
          if (event == QStringLiteral("volume_removed") && removed) removed(*index);
          if (event == QStringLiteral("volume_added") && added) added(*index);
        });
  }
  ~VolumeListFollower() {
    if (_registry != nullptr) _registry->unregister_callback(_token);
  }
  VolumeListFollower(const VolumeListFollower&) = delete;
  VolumeListFollower& operator=(const VolumeListFollower&) = delete;

 private:
  ScanRegistry* _registry;
  ScanRegistry::ListenerToken _token = 0;
};

}  // namespace

// The values one export owns while it records.
struct KestrelExtensionWidget::CameraPathRun {
  KestrelExtensionWidget& window;
  MovieWriter& writer;
  vtkCamera* camera;
  vtkRenderWindow* capture_window;

  // Renders and records the picture as it now stands.
  void record_frame() const {
    ignoring_failure([&] { capture_window->Render(); });
    if (!window._append_view_frame(writer, capture_window, false)) return;
    QApplication::processEvents();
  }
};

void KestrelExtensionWidget::_record_anchor_transition(const CameraPathRun& run, const AnchorRecord& a0,
                                                       const AnchorRecord& a1, std::size_t index) {
  const Vec3 pos0 = required_vector(a0.position(), "position", index);
  const Vec3 fp0 = required_vector(a0.focal_point(), "focal_point", index);
  const Vec3 pos1 = required_vector(a1.position(), "position", index + 1);
  const Vec3 fp1 = required_vector(a1.focal_point(), "focal_point", index + 1);
  const auto distance = [](const Vec3& pos, const Vec3& fp) {
    const double d = vec_norm(vec_sub(pos, fp));
    return d < 1e-8 ? 1.0 : d;
  };
  const double dist0 = distance(pos0, fp0);
  const double dist1 = distance(pos1, fp1);
  const Quat q0 = anchor_quat(a0);
  const Quat q1 = anchor_quat(a1);
  const std::string easing = a0.easing().value_or("Linear");
  const auto frames = transition_frame_count(
      timing_member(a0, AnchorRecord::DURATION, index).value_or(DEFAULT_DURATION), MovieWriter::MOVIE_FPS);

  for (std::int64_t f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f + 1) / static_cast<double>(frames);
    const double te = _apply_easing(t, easing);
    const Vec3 fp_t = vec_lerp(fp0, fp1, te);
    const double dist_t = dist0 + (dist1 - dist0) * te;
    const CameraAxes axes = _quat_to_vectors(_slerp(q0, q1, te));
    const Vec3 pos_t = vec_add(fp_t, vec_scale(axes.forward, -dist_t));
    ignoring_failure([&] {
      run.camera->SetPosition(pos_t.data());
      run.camera->SetFocalPoint(fp_t.data());
      run.camera->SetViewUp(axes.up.data());
    });
    apply_anchor_states_between(*this, a0, a1, te);
    run.record_frame();
  }

  std::optional<double> dwell;
  try {
    dwell = timing_member(a0, AnchorRecord::DWELL, index);
  } catch (...) {
    // A dwell that cannot be read means no hold.
  }
  for (auto f = movie_hold_frame_count(dwell.value_or(0.0), MovieWriter::MOVIE_FPS); f > 0; --f) {
    apply_anchor_states_between(*this, a0, a1, 1.0);
    run.record_frame();
  }
}

void KestrelExtensionWidget::_record_final_hold(const CameraPathRun& run, const AnchorRecord& last, std::size_t index) {
  const double dwell = timing_member(last, AnchorRecord::DWELL, index).value_or(FINAL_HOLD_DWELL);
  for (auto f = std::max<std::int64_t>(1, hold_frame_count(dwell, MovieWriter::MOVIE_FPS)); f > 0; --f) {
    apply_anchor_states_between(*this, last, last, 1.0);
    run.record_frame();
  }
}

void KestrelExtensionWidget::_record_angle_pairs(const CameraPathRun& run, const std::vector<AnglePair>& pairs) {
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i + 1 == pairs.size()) {
      for (int f = 0; f < PAIR_SEGMENT_FRAMES; ++f) run.record_frame();
      break;
    }
    const AnglePair& from = pairs[i];
    const AnglePair& to = pairs[i + 1];
    double last_az = 0.0;
    double last_el = 0.0;
    for (int f = 0; f < PAIR_SEGMENT_FRAMES; ++f) {
      const double t = static_cast<double>(f + 1) / PAIR_SEGMENT_FRAMES;
      const double target_az = from.azimuth + (to.azimuth - from.azimuth) * t;
      const double target_el = from.elevation + (to.elevation - from.elevation) * t;
      ignoring_failure([&] {
        run.camera->Azimuth(target_az - last_az);
        run.camera->Elevation(target_el - last_el);
      });
      last_az = target_az;
      last_el = target_el;
      run.record_frame();
    }
  }
}

void KestrelExtensionWidget::_export_camera_path(bool empty, const std::function<void(const CameraPathRun&)>& record,
                                                 vtkRenderWindow* render_window, double frames) {
  try {
    if (_refuse_if_recording()) return;
    if (empty) {
      show_warning(this, QStringLiteral("No anchors"), QStringLiteral("No anchors defined for camera path"));
      return;
    }
    if (frames > MAX_MOVIE_FRAMES)
      throw std::runtime_error("the camera path would take more than " + std::to_string(MAX_PATH_FRAMES) + " frames");
    const QString folder = dialogs().existing_directory(this, QStringLiteral("Select folder to save movie"), QString());
    if (folder.isEmpty()) return;
    const QString out_path = first_free_movie_path(folder, QStringLiteral("camera_path_movie_") + _movie_time_stamp(),
                                                   QStringLiteral(".mp4"));

    if (_movie_support_missing()) return;
    // A writer that receives no frame removes its file when it goes.
    std::unique_ptr<MovieWriter> writer = _open_movie(out_path);
    std::vector<std::pair<int, VolumeStateRecord>> original_states;
    const auto capture = [&](int index) {
      DepthPainter* painter = _painter_at(index);
      if (!painter) return;
      try {
        original_states.emplace_back(index, _capture_volume_state(*painter));
      } catch (...) {
        // That volume keeps whatever the path gives it.
      }
    };
    for (const auto& entry : volume_renderers) capture(entry.first);
    // A volume added while recording gets its own state back too, as its card shows it.
    const VolumeListFollower follower(
        scan_registry.get(),
        [&](int removed) {
          std::erase_if(original_states, [&](const auto& entry) { return entry.first == removed; });
          for (auto& entry : original_states) entry.first -= entry.first > removed ? 1 : 0;
        },
        capture);
    vtkCamera* camera = renderer_3d ? renderer_3d->GetActiveCamera() : nullptr;
    if (!camera) {
      show_warning(this, QStringLiteral("No camera"), QStringLiteral("3D camera not available"));
      return;
    }
    vtkRenderWindow* capture_window = render_window ? render_window : viewport_3d->GetRenderWindow();
    ignoring_failure([&] { renderer_3d->ResetCameraClippingRange(); });
    ignoring_failure([&] { capture_window->Render(); });

    std::exception_ptr failure;
    {
      const RecordingFlag recording(_recording_movie);
      try {
        record(CameraPathRun{*this, *writer, camera, capture_window});
      } catch (...) {
        failure = std::current_exception();
      }
    }
    // Closing writes the trailer without which the file cannot play: its failure is the
    // export's failure, reported once the volumes have their states back.
    try {
      writer->close();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    for (const auto& [index, state] : original_states) {
      const auto painter = volume_renderers.find(index);
      if (painter == volume_renderers.end() || !painter->second) continue;
      ignoring_failure([&] { _apply_volume_state_at(*painter->second, state, state, 0.0); });
    }
    _refresh_all_views();
    if (failure) rethrow_recording_failure(failure, *writer);

    status_bar->showMessage(QStringLiteral("Saved movie to ") + out_path, SAVED_MESSAGE_MS);
    show_information(this, QStringLiteral("Movie Saved"), QStringLiteral("Movie saved to:\n") + out_path);
  } catch (...) {
    _report_movie_failure(FAILURE_PREFIX);
  }
}

void KestrelExtensionWidget::on_camera_path_generate(const std::vector<AnchorRecord>& path,
                                                     vtkRenderWindow* render_window) {
  // Records without a camera pose are no anchors; a list of them is not a camera path.
  const bool anchor_mode = !path.empty() && path.front().has(AnchorRecord::POSITION);
  // The run's own anchors, whose states follow the volume list as the recording goes on.
  std::vector<AnchorRecord> anchors = path;
  const VolumeListFollower follower(scan_registry.get(), [&](int removed) {
    for (AnchorRecord& anchor : anchors)
      anchor.set_volume_states(volume_states_after_removal(anchor.volume_states(), removed));
  });
  _export_camera_path(
      anchors.empty(),
      [&](const CameraPathRun& run) {
        if (!anchor_mode) throw std::invalid_argument("the anchors hold no camera position");
        for (std::size_t i = 0; i < anchors.size(); ++i) {
          if (i + 1 < anchors.size())
            _record_anchor_transition(run, anchors[i], anchors[i + 1], i);
          else
            _record_final_hold(run, anchors[i], i);
        }
      },
      render_window, anchor_mode ? planned_frames(anchors) : 0.0);
}

void KestrelExtensionWidget::on_camera_path_generate(const std::vector<AnglePair>& pairs,
                                                     vtkRenderWindow* render_window) {
  _export_camera_path(
      pairs.empty(), [&](const CameraPathRun& run) { _record_angle_pairs(run, pairs); }, render_window,
      static_cast<double>(pairs.size()) * PAIR_SEGMENT_FRAMES);
}

void KestrelExtensionWidget::on_camera_path_preview(const std::vector<AnglePair>& pairs) {
  try {
    if (pairs.empty() || !renderer_3d) return;
    vtkCamera* camera = renderer_3d->GetActiveCamera();
    if (!camera) return;
    for (const AnglePair& pair : pairs) {
      ignoring_failure([&] {
        camera->Azimuth(pair.azimuth);
        camera->Elevation(pair.elevation);
      });
      viewport_3d->GetRenderWindow()->Render();
      QApplication::processEvents();
      QThread::msleep(PREVIEW_PAUSE_MS);
    }
  } catch (...) {
    // A preview that cannot go on stops where it is.
  }
}

}  // namespace kestrel
