// Where the editor hands anchors and frames to the interpolation engine and the main window's
// scene: snapshots, application, preset groups, the frame list and one preview tick.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QTimer>
#include <map>

#include "ui/flight_planner/flight_planner.h"
#include "ui/flight_planner/flight_scene.h"
#include "ui/flight_planner/preset_anchors.h"
#include "ui/flight_planner/scene_ops.h"

namespace kestrel {

AnchorRecord FlightPlanner::_snapshot_scene() const {
  const AnchorTiming timing{.dwell = _dwell_sp->value(),
                            .duration = _duration_sp->value(),
                            .easing = _easing_cb->currentText().toStdString()};
  return snapshot_scene(_scene(), timing);
}

void FlightPlanner::_apply_anchor_to_view(const AnchorRecord& anchor) { apply_anchor_to_view(_scene(), anchor); }

std::vector<AnchorRecord> FlightPlanner::_make_preset_anchors(const QString& preset) {
  return make_preset_anchors(
      preset.toStdString(), [this] { return _snapshot_scene(); }, _group_counter);
}

void FlightPlanner::_preview_vol_states(const VolumeStates& volume_states) {
  preview_vol_states(_scene(), volume_states);
}

std::vector<PreviewFrame> FlightPlanner::_build_frame_list() const {
  return build_frame_list(_anchors, _loop_cb->isChecked(), _preview_interval_ms);
}

void FlightPlanner::_preview_step() {
  if (preview_step(_scene(), _preview_frames, _preview_index) == PreviewTick::finished) _stop_preview();
}

void FlightPlanner::_on_volume_removed(int volume_index) {
  for (AnchorRecord& anchor : _anchors)
    anchor.set_volume_states(volume_states_after_removal(anchor.volume_states(), volume_index));
  // A preview under way plays on with the volumes where they now are; frames of one transition
  // keep sharing their states.
  std::map<const VolumeStates*, std::shared_ptr<const VolumeStates>> moved;
  for (PreviewFrame& frame : _preview_frames) {
    for (std::shared_ptr<const VolumeStates>* states : {&frame.vs0, &frame.vs1}) {
      if (!*states) continue;
      auto& replacement = moved[states->get()];
      if (!replacement)
        replacement = std::make_shared<const VolumeStates>(volume_states_after_removal(**states, volume_index));
      *states = replacement;
    }
  }
  for (int row = 0; row < static_cast<int>(_anchors.size()); ++row) _update_list_item(row);
  if (const AnchorRecord* anchor = _current_anchor()) _load_vol_editors(anchor->volume_states());
}

}  // namespace kestrel
