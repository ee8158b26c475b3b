#pragma once
// Anchors and frames to and from the live scene, through FlightScene. A null scene (the
// editor has no main window) reads as defaults and writes nothing.

#include <cstddef>
#include <string>
#include <vector>

#include "ui/flight_planner/anchor_record.h"
#include "ui/flight_planner/frame_list.h"

class vtkCamera;

namespace kestrel {

class FlightScene;

// Timing of a new anchor, as the editor's controls hold it.
struct AnchorTiming {
  double dwell = 0.0;
  double duration = 2.0;
  std::string easing = "Linear";
};

// A new anchor of the current scene: timing, camera (defaults when there is none or reading it
// fails part way) and every painter's state (a painter whose capture fails is left out).
AnchorRecord snapshot_scene(FlightScene* scene, const AnchorTiming& timing);

// Camera from the anchor (absent members take the application defaults), every volume state
// applied as (record, record, 0.0), then one render. Errors per step and per volume are ignored.
void apply_anchor_to_view(FlightScene* scene, const AnchorRecord& anchor);

// Every record applied as (record, record, 0.0) to its volume, then one render.
void preview_vol_states(FlightScene* scene, const VolumeStates& volume_states);

// Sets the camera in the order position, focal point, view-up, clipping range, view angle,
// parallel scale, projection. Non-finite values are refused (std::invalid_argument) before
// anything changes.
void apply_camera_params(vtkCamera& camera, const CameraParams& params);

// Blends every volume named in either map: s0 = vs0's record (skipped when absent or empty),
// s1 = vs1's record or s0. Volumes without a painter are skipped; a failing volume is ignored.
// Renders nothing. The preview and the camera-path movie share it.
void apply_volume_states_between(FlightScene& scene, const VolumeStates& vs0, const VolumeStates& vs1, double te);

// The same for the states of two anchors (the movie's per-frame volume step).
void apply_anchor_states_between(FlightScene& scene, const AnchorRecord& a0, const AnchorRecord& a1, double te);

// One preview frame: camera, volumes, render. Failures are ignored step by step.
void apply_preview_frame(FlightScene* scene, const PreviewFrame& frame);

// One tick of the preview timer: shows frames[index] and advances index, or answers `finished`
// (index at or past the end, or no scene) without touching anything; the caller then stops the
// timer and clears the list. The scene keeps the last frame shown.
enum class PreviewTick { shown, finished };
PreviewTick preview_step(FlightScene* scene, const std::vector<PreviewFrame>& frames, std::size_t& index);

}  // namespace kestrel
