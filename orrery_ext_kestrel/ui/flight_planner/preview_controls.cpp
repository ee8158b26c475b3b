// "Preview", "Stop Preview" and "Generate Video": the frame list played in the main 3D view,
// and the anchors handed to the main window's camera-path movie export.
#include <QCheckBox>
#include <QTimer>
#include <exception>

#include "kestrel_support/dialogs.h"
#include "ui/flight_planner/flight_planner.h"
#include "ui/flight_planner/flight_scene.h"

namespace kestrel {

void FlightPlanner::_on_preview() {
  if (_anchors.empty()) {
    show_information(this, QStringLiteral("No anchors"), QStringLiteral("Add at least one anchor first."));
    return;
  }
  FlightScene* scene = _scene();
  if (scene == nullptr || scene->flight_camera() == nullptr) {
    show_warning(this, QStringLiteral("No 3D view"), QStringLiteral("Main 3D view not available."));
    return;
  }
  std::vector<PreviewFrame> frames;
  try {
    frames = _build_frame_list();
  } catch (const std::exception& failure) {
    // The path cannot be played (too long, for one); whatever was playing goes on as it was,
    // and the user is told why rather than left with a button that does nothing.
    qCWarning(lc_flight_planner_window, "Preview not started: %s", failure.what());
    show_warning(this, QStringLiteral("Preview Failed"), QString::fromUtf8(failure.what()));
    return;
  }
  _preview_frames = std::move(frames);
  _preview_index = 0;
  if (!_preview_frames.empty()) _preview_timer->start(_preview_interval_ms);
}

void FlightPlanner::_stop_preview() {
  _preview_timer->stop();
  _preview_frames.clear();
  _preview_index = 0;
}

void FlightPlanner::_on_generate() {
  if (_anchors.empty()) {
    show_information(this, QStringLiteral("No anchors"), QStringLiteral("Add at least one anchor first."));
    return;
  }
  FlightScene* scene = _scene();
  if (scene == nullptr) return;
  try {
    // The export renders and processes events between its frames: a preview still playing
    // would drive the same camera and volumes at once.
    _stop_preview();
    std::vector<AnchorRecord> anchors_to_send = _anchors;
    if (anchors_to_send.size() >= 2 && _loop_cb->isChecked()) anchors_to_send.push_back(anchors_to_send.front());
    scene->on_camera_path_generate(anchors_to_send, scene->flight_render_window());
  } catch (const std::exception& failure) {
    show_critical(this, QStringLiteral("Error"), QString::fromUtf8(failure.what()));
  }
}

}  // namespace kestrel
