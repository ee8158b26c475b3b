// Edits from the detail panel into the current anchor: timing, volume states with live preview,
// and re-capture of the camera or of every volume from the scene.
#include <vtkCamera.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <exception>
#include <memory>

#include "kestrel_support/dialogs.h"
#include "ui/flight_planner/flight_planner.h"
#include "ui/flight_planner/flight_scene.h"
#include "ui/flight_planner/reorder_list.h"
#include "ui/flight_planner/volume_state_blend.h"
#include "ui/flight_planner/volume_state_editor.h"
#include "ui/flight_planner/volume_state_target.h"

namespace kestrel {

// Copies the timing fields of the detail panel into the current anchor, then rewrites only that
// anchor's row of the list.
void FlightPlanner::_on_cam_prop_changed() {
  // While the panel is being filled from an anchor, its widget signals must not write values back
  // into the anchor.
  if (_detail_loading) return;
  AnchorRecord* anchor = _current_anchor();
  if (anchor == nullptr) return;
  anchor->set_dwell(_dwell_sp->value());
  anchor->set_duration(_duration_sp->value());
  anchor->set_easing(_easing_cb->currentText().toStdString());
  _update_list_item(_list->currentRow());
}

// Copies each open editor's state into the current anchor under its volume index, adding the index
// if the anchor had none, then previews the whole set in the scene.
void FlightPlanner::_on_vol_state_changed() {
  if (_detail_loading) return;
  AnchorRecord* anchor = _current_anchor();
  if (anchor == nullptr) return;
  VolumeStates& states = anchor->volume_states();
  // States for volume indices with no open editor are left as they were.
  for (const auto& [index, editor] : _vol_editors) states[index] = VolumeStateRecord(editor->save());
  _update_list_item(_list->currentRow());
  _preview_vol_states(states);
}

// Replaces the current anchor's camera fields with the flight camera's. The row is read first so
// the selection can be restored after the list is rebuilt.
void FlightPlanner::_recapture_camera() {
  const int row = _list->currentRow();
  AnchorRecord* anchor = _current_anchor();
  if (anchor == nullptr) return;
  FlightScene* scene = _scene();
  vtkCamera* camera = scene != nullptr ? scene->flight_camera() : nullptr;
  if (camera == nullptr) return;
  try {
    Vec3 position, focal_point, view_up;
    std::array<double, 2> clipping_range;
    camera->GetPosition(position.data());
    camera->GetFocalPoint(focal_point.data());
    camera->GetViewUp(view_up.data());
    camera->GetClippingRange(clipping_range.data());
    anchor->set_position(position);
    anchor->set_focal_point(focal_point);
    anchor->set_view_up(view_up);
    anchor->set_clipping_range(clipping_range);
    anchor->set_view_angle(camera->GetViewAngle());
    anchor->set_parallel_scale(camera->GetParallelScale());
    // Any nonzero projection flag is stored as 1.
    anchor->set_parallel_projection(camera->GetParallelProjection() != 0 ? 1 : 0);
    _load_anchor_to_detail(*anchor);
    _refresh_list();
    _list->setCurrentRow(row);
  } catch (const std::exception& failure) {
    show_warning(this, QStringLiteral("Capture Failed"), QString::fromUtf8(failure.what()));
  }
}

// Builds a new set of volume states from the scene's flight volumes and replaces the anchor's set
// with it, so a volume that has no target or fails to capture loses its old state.
void FlightPlanner::_recapture_volumes() {
  const int row = _list->currentRow();
  AnchorRecord* anchor = _current_anchor();
  if (anchor == nullptr) return;
  FlightScene* scene = _scene();
  if (scene == nullptr) return;
  static constexpr std::string_view kCarriedFlags[] = {
      VolumeStateRecord::INTERP_OPACITY, VolumeStateRecord::INTERP_THRESHOLD, VolumeStateRecord::INTERP_CLIP_PLANE,
      VolumeStateRecord::INTERP_AXIS_CLIP};
  VolumeStates captured;
  for (const int index : scene->flight_volume_indices()) {
    try {
      const std::unique_ptr<VolumeStateTarget> painter = scene->flight_volume(index);
      if (!painter) continue;
      VolumeStateRecord state = _capture_volume_state(*painter);
      const auto old = anchor->volume_states().find(index);
      for (const std::string_view flag : kCarriedFlags) {
        // A volume new to the anchor gets every flag on; a known one keeps its stored flag, on
        // when unset.
        const bool carried = old == anchor->volume_states().end() ? true : old->second.get_bool(flag).value_or(true);
        state.set_bool(flag, carried);
      }
      captured[index] = std::move(state);
    } catch (...) {
      // That volume stays out of the anchor; the others are captured.
    }
  }
  anchor->set_volume_states(std::move(captured));
  _load_anchor_to_detail(*anchor);
  // The row's volume count follows the new states at once, not at its next rewrite.
  _update_list_item(row);
}

}  // namespace kestrel
