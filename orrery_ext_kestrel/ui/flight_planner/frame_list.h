#pragma once
// The frames of a camera path: per transition between two anchors, the camera moving along the
// interpolated orientation at the interpolated distance, then the hold frames at the end anchor.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "stack_painter/clip_types.h"
#include "ui/flight_planner/anchor_record.h"
#include "ui/flight_planner/camera_math.h"

namespace kestrel {

struct CameraParams {
  Vec3 position{0.0, 0.0, 1.0};
  Vec3 focal_point{0.0, 0.0, 0.0};
  Vec3 view_up{0.0, 1.0, 0.0};
  std::array<double, 2> clipping_range{0.1, 1000.0};
  double view_angle = 30.0;
  double parallel_scale = 1.0;
  int parallel_projection = 0;
  bool operator==(const CameraParams&) const = default;
};

// One frame of the preview. The state maps are shared between the frames of one transition.
struct PreviewFrame {
  CameraParams cam_params;
  std::shared_ptr<const VolumeStates> vs0;
  std::shared_ptr<const VolumeStates> vs1;
  double te = 0.0;
};

// round(1000 / interval), ties to even; throws std::invalid_argument for an interval below 1.
int preview_fps(int interval_ms);
// max(1, round(max(0.1, duration) * fps)) frames of a transition, ties to even.
// Throws std::invalid_argument for a duration that is not finite or a count past the path cap.
std::int64_t transition_frame_count(double duration, int fps);
// max(0, trunc(dwell * fps)) hold frames; the same refusals.
std::int64_t hold_frame_count(double dwell, int fps);
// Frames of the transition that starts at `anchor` and of the hold after it; the same refusals,
// also for a timing member that is present but not a finite number.
std::int64_t anchor_frame_count(const AnchorRecord& anchor, int fps);
// Frames a second of every path command: the preview at PREVIEW_INTERVAL_MS and the movie.
inline constexpr int PATH_FPS = 30;
// The dwell of a path's final hold when its last anchor has none.
inline constexpr double FINAL_HOLD_DWELL = 0.5;
// Below this a dwell gives no hold after a transition.
inline constexpr double HOLD_EPSILON = 1e-6;

// A timing member as the movie reads it: a number, or a text holding one. Nullopt when absent;
// throws std::runtime_error naming the anchor (from 1) when present but not a finite number.
std::optional<double> timing_member(const AnchorRecord& anchor, std::string_view key, std::size_t index);
// The movie's hold after a transition: none up to HOLD_EPSILON, else at least one frame.
std::int64_t movie_hold_frame_count(double dwell, int fps);

// The frames of a path, the one count that load, save, preview and movie all check against
// MAX_PATH_FRAMES: every transition with the hold after it, then the final hold at the last
// anchor, as the movie records them (the preview plays the same frames but the final hold).
// `loop` closes the path back to its first anchor, as the editor hands it to the movie. Each
// anchor's duration and dwell must fit the cap on their own too, also where the path does not
// play them (the last anchor's duration without the loop). A timing that cannot be read counts
// at its default; the command that plays it reports it. Throws std::invalid_argument for a path
// past the cap.
std::int64_t count_path_frames(const std::vector<AnchorRecord>& anchors, bool loop, int fps = PATH_FPS);
// The refusal of a path longer than MAX_PATH_FRAMES frames.
[[noreturn]] void refuse_path_length();

// The camera of a transition at eased parameter te.
class TransitionCamera {
 public:
  // Throws as anchor_quat does; a malformed lens member throws std::invalid_argument.
  TransitionCamera(const AnchorRecord& a0, const AnchorRecord& a1);
  CameraParams at(double te) const;

 private:
  Vec3 _fp0, _fp1;
  double _d0, _d1;
  Quat _q0, _q1;
  std::array<double, 2> _cr0, _cr1;
  double _va0, _va1;
  double _parallel_scale;
  int _parallel_projection;
};

// Orientation of an anchor's camera. Throws std::out_of_range naming a missing position,
// focal_point or view_up, std::invalid_argument for one that is not 3 numbers.
Quat anchor_quat(const AnchorRecord& anchor);

// The hold camera at an anchor: its stored pose and lens.
CameraParams anchor_camera(const AnchorRecord& anchor);

// Whether every number a camera would be given is finite.
bool is_finite(const CameraParams& params);

// Throws std::invalid_argument naming the anchors between which the frames cannot be computed
// in finite numbers (coordinates so far apart that their difference or distance overflows),
// for every transition the frame list can build, the loop's closing one included. A transition
// whose members cannot be read is left to the commands that build its frames.
void check_frames_finite(const std::vector<AnchorRecord>& anchors);

// The whole preview of a path. Throws (nothing built) for a missing camera member, a timing
// that is not finite, or a path of more than MAX_PATH_FRAMES frames.
std::vector<PreviewFrame> build_frame_list(const std::vector<AnchorRecord>& anchors, bool loop, int interval_ms);

}  // namespace kestrel
