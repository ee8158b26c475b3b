/*
 * Moves key-frame data between anchor records and a FlightScene. snapshot_scene reads the camera
 * and each volume painter into a new anchor, while apply_anchor_to_view, preview_vol_states and
 * apply_preview_frame write records back and each end with one flight_render; preview_step plays
 * one frame per timer tick. Each camera or volume step runs in its own ignoring_failure, so one
 * failing volume does not stop the others.
 */
#include "ui/flight_planner/scene_ops.h"

#include <vtkCamera.h>

#include <set>
#include <stdexcept>

#include "kestrel_support/guard.h"
#include "ui/flight_planner/flight_scene.h"
#include "ui/flight_planner/volume_state_blend.h"
#include "ui/flight_planner/volume_state_target.h"

namespace kestrel {
namespace {

// Application defaults for members an anchor lacks.
CameraParams camera_of_anchor(const AnchorRecord& anchor) {
  // A default-constructed CameraParams supplies each member the anchor lacks, one member at a
  // time, so an anchor holding only a position keeps that position and takes everything else from
  // the defaults.
  const CameraParams defaults;
  CameraParams params;
  params.position = anchor.position().value_or(defaults.position);
  params.focal_point = anchor.focal_point().value_or(defaults.focal_point);
  params.view_up = anchor.view_up().value_or(defaults.view_up);
  params.clipping_range = anchor.clipping_range().value_or(defaults.clipping_range);
  params.view_angle = anchor.view_angle().value_or(defaults.view_angle);
  params.parallel_scale = anchor.parallel_scale().value_or(defaults.parallel_scale);
  params.parallel_projection = anchor.parallel_projection().value_or(defaults.parallel_projection);
  return params;
}

}  // namespace

AnchorRecord snapshot_scene(FlightScene* scene, const AnchorTiming& timing) {
  // The timing goes in first and the fixed camera values below are what the anchor keeps when the
  // scene is null, the camera is null or reading it throws, so the anchor is always complete.
  AnchorRecord anchor;
  anchor.set_dwell(timing.dwell);
  anchor.set_duration(timing.duration);
  anchor.set_easing(timing.easing);
  anchor.set_position({0.0, 0.0, 0.0});
  anchor.set_focal_point({0.0, 0.0, 0.0});
  anchor.set_view_up({0.0, 0.0, 1.0});
  anchor.set_clipping_range({0.1, 1000.0});
  anchor.set_view_angle(30.0);
  anchor.set_parallel_scale(1.0);
  anchor.set_parallel_projection(0);
  if (scene == nullptr) return anchor;

  ignoring_failure([&] {
    vtkCamera* camera = scene->flight_camera();
    if (camera == nullptr) return;
    Vec3 position, focal_point, view_up;
    std::array<double, 2> clipping_range;
    // All four vectors are read before any is stored, but the angle, scale and projection are read
    // inside their set calls, so a throw there keeps the vectors taken from the camera and the
    // later members at the fixed values.
    camera->GetPosition(position.data());
    camera->GetFocalPoint(focal_point.data());
    camera->GetViewUp(view_up.data());
    camera->GetClippingRange(clipping_range.data());
    anchor.set_position(position);
    anchor.set_focal_point(focal_point);
    anchor.set_view_up(view_up);
    anchor.set_clipping_range(clipping_range);
    anchor.set_view_angle(camera->GetViewAngle());
    anchor.set_parallel_scale(camera->GetParallelScale());
    anchor.set_parallel_projection(camera->GetParallelProjection() != 0 ? 1 : 0);
  });

  VolumeStates states;
  // Each painter is captured under its own guard, so one that throws is left out while the others
  // stay; insert_or_assign lets a repeated index keep its last capture.
  for (int index : scene->flight_volume_indices()) {
    ignoring_failure([&] {
      const std::unique_ptr<VolumeStateTarget> painter = scene->flight_volume(index);
      if (painter) states.insert_or_assign(index, _capture_volume_state(*painter));
    });
  }
  anchor.set_volume_states(std::move(states));
  return anchor;
}

void apply_camera_params(vtkCamera& camera, const CameraParams& p) {
  if (!is_finite(p)) throw std::invalid_argument("camera values must be finite numbers");
  camera.SetPosition(p.position.data());
  camera.SetFocalPoint(p.focal_point.data());
  // VTK finds the view-up's length from its squares and puts (0, 1, 0) in place of one that
  // underflows, such as (1e-200, 0, 0).
  const Vec3 view_up = vec_rescaled(p.view_up);
  camera.SetViewUp(view_up.data());
  camera.SetClippingRange(p.clipping_range[0], p.clipping_range[1]);
  camera.SetViewAngle(p.view_angle);
  camera.SetParallelScale(p.parallel_scale);
  camera.SetParallelProjection(p.parallel_projection);
}

void apply_anchor_to_view(FlightScene* scene, const AnchorRecord& anchor) {
  if (scene == nullptr) return;
  ignoring_failure([&] {
    if (vtkCamera* camera = scene->flight_camera()) apply_camera_params(*camera, camera_of_anchor(anchor));
  });
  for (const auto& [index, record] : anchor.volume_states()) {
    ignoring_failure([&] {
      if (const std::unique_ptr<VolumeStateTarget> painter = scene->flight_volume(index)) {
        // Blending a record with itself at t = 0.0 writes exactly that record's values, switched
        // members included.
        _apply_volume_state_at(*painter, record, record, 0.0);
      }
    });
  }
  scene->flight_render();
}

void preview_vol_states(FlightScene* scene, const VolumeStates& volume_states) {
  if (scene == nullptr) return;
  for (const auto& [index, record] : volume_states) {
    ignoring_failure([&] {
      if (const std::unique_ptr<VolumeStateTarget> painter = scene->flight_volume(index)) {
        _apply_volume_state_at(*painter, record, record, 0.0);
      }
    });
  }
  scene->flight_render();
}

void apply_volume_states_between(FlightScene& scene, const VolumeStates& vs0, const VolumeStates& vs1, double te) {
  // With no start states nothing changes, even when vs1 names volumes.
  if (vs0.empty()) return;
  // The set visits each index of either map once, ascending: for vs0 {1: r1, 2: r2} and vs1 {2:
  // q2, 3: q3}, volume 1 gets (r1, r1, te), volume 2 gets (r2, q2, te) and volume 3 is skipped.
  std::set<int> indices;
  for (const auto& entry : vs0) indices.insert(entry.first);
  for (const auto& entry : vs1) indices.insert(entry.first);
  for (int index : indices) {
    const auto start = vs0.find(index);
    // A volume that only the end states describe keeps its current state.
    if (start == vs0.end() || start->second.empty()) continue;
    const auto end = vs1.find(index);
    const VolumeStateRecord& s1 = end == vs1.end() ? start->second : end->second;
    ignoring_failure([&] {
      if (const std::unique_ptr<VolumeStateTarget> painter = scene.flight_volume(index)) {
        _apply_volume_state_at(*painter, start->second, s1, te);
      }
    });
  }
}

void apply_preview_frame(FlightScene* scene, const PreviewFrame& frame) {
  if (scene == nullptr) return;
  ignoring_failure([&] {
    if (vtkCamera* camera = scene->flight_camera()) apply_camera_params(*camera, frame.cam_params);
  });
  // Null shared states read as this empty map, which makes the volume step do nothing; the static
  // is built once and never changes.
  static const VolumeStates no_states;
  ignoring_failure([&] {
    apply_volume_states_between(*scene, frame.vs0 ? *frame.vs0 : no_states, frame.vs1 ? *frame.vs1 : no_states,
                                frame.te);
  });
  scene->flight_render();
}

void apply_anchor_states_between(FlightScene& scene, const AnchorRecord& a0, const AnchorRecord& a1, double te) {
  apply_volume_states_between(scene, a0.volume_states(), a1.volume_states(), te);
}

PreviewTick preview_step(FlightScene* scene, const std::vector<PreviewFrame>& frames, std::size_t& index) {
  // The index is the caller's counter and moves only after a frame is shown, so the next tick
  // takes the following frame.
  if (index >= frames.size() || scene == nullptr) return PreviewTick::finished;
  apply_preview_frame(scene, frames[index]);
  ++index;
  return PreviewTick::shown;
}

}  // namespace kestrel
