/*
 * Turns an ordered list of anchors into preview frames and counts path frames against
 * MAX_PATH_FRAMES. Each transition from anchor i to the next is sampled by a TransitionCamera. It
 * moves the focal point, distance, clipping range and view angle linearly and turns the
 * orientation by slerp between two pose quaternions. Preview readers throw on malformed or
 * non-finite timing, while the movie count falls back to defaults instead. build_frame_list runs
 * the count first, so an over-long path throws before any frame is built. check_frames_finite
 * tests only the two ends of each transition.
 */
#include "ui/flight_planner/frame_list.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include "ui/flight_planner/preset_tables.h"

namespace kestrel {
namespace {

using A = AnchorRecord;

// A count computed in double precision from a finite timing, checked before it becomes an
// integer (a product too large for a double is infinite and refused with the rest).
std::int64_t checked_count(double count, const char* what) {
  // The negated form also refuses NaN, because any comparison with NaN is false. Infinity fails
  // the test as well.
  if (!(count <= static_cast<double>(MAX_PATH_FRAMES))) {
    throw std::invalid_argument(std::string(what) + " asks for more than " + std::to_string(MAX_PATH_FRAMES) +
                                " frames");
  }
  // Callers pass a count already rounded or truncated, so this conversion drops nothing.
  return static_cast<std::int64_t>(count);
}

// A timing member: its default when absent; refused when present but not a finite number.
double timing_of(const AnchorRecord& anchor, std::string_view key, double fallback) {
  const nlohmann::ordered_json* value = anchor.find(key);
  if (value == nullptr) return fallback;
  // is_number accepts integers and floats alike; a string such as "2" is refused here.
  if (!value->is_number() || !std::isfinite(value->get<double>())) {
    throw std::invalid_argument("'" + std::string(key) + "' is not a finite number");
  }
  return value->get<double>();
}

// The key chooses the accessor; any key other than POSITION or FOCAL_POINT reads view_up.
Vec3 required_vec3(const AnchorRecord& anchor, std::string_view key) {
  // An absent member throws out_of_range and a malformed one throws invalid_argument.
  // check_frames_finite catches both as std::exception.
  if (!anchor.has(key)) throw std::out_of_range("anchor has no '" + std::string(key) + "'");
  const std::optional<Vec3> value = key == A::POSITION      ? anchor.position()
                                    : key == A::FOCAL_POINT ? anchor.focal_point()
                                                            : anchor.view_up();
  if (!value) throw std::invalid_argument("anchor member '" + std::string(key) + "' is not 3 numbers");
  return *value;
}

std::array<double, 2> clipping_range_of(const AnchorRecord& anchor) {
  if (!anchor.has(A::CLIPPING_RANGE)) return {0.1, 1000.0};
  const auto value = anchor.clipping_range();
  if (!value) throw std::invalid_argument("anchor member 'clipping_range' is not 2 numbers");
  return *value;
}

// Unlike timing_of, this does not test for finiteness; is_finite checks the resulting parameters.
double number_or(const AnchorRecord& anchor, std::string_view key, double fallback) {
  const nlohmann::ordered_json* value = anchor.find(key);
  if (value == nullptr) return fallback;
  if (!value->is_number()) throw std::invalid_argument("anchor member '" + std::string(key) + "' is not a number");
  return value->get<double>();
}

int projection_of(const AnchorRecord& anchor) {
  if (!anchor.has(A::PARALLEL_PROJECTION)) return 0;
  const std::optional<int> value = anchor.parallel_projection();
  if (!value) throw std::invalid_argument("anchor member 'parallel_projection' is not an integer");
  return *value;
}

std::string easing_of(const AnchorRecord& anchor) {
  const nlohmann::ordered_json* value = anchor.find(A::EASING);
  if (value == nullptr) return "Linear";
  // A non-string easing becomes its JSON text, for example 3 becomes "3", and is handed to
  // _apply_easing as it is.
  return value->is_string() ? value->get<std::string>() : value->dump();
}

}  // namespace

// Refusing intervals below 1 avoids dividing by zero. Examples: 40 ms gives 25 fps and 30 ms gives
// 33.3, rounded to 33. 3000 ms gives 0, which still yields one transition frame.
int preview_fps(int interval_ms) {
  if (interval_ms < 1) throw std::invalid_argument("the preview interval must be at least 1 ms");
  return static_cast<int>(std::nearbyint(1000.0 / interval_ms));
}

std::int64_t transition_frame_count(double duration, int fps) {
  if (!std::isfinite(duration)) throw std::invalid_argument("'duration' is not a finite number");
  // A duration below 0.1, including a negative one, is raised to 0.1. At 25 fps, 2.0 s gives 50
  // frames; 0.01 s gives 0.1 × 25 = 2.5, which rounds to even, giving 2. The result is never below
  // 1.
  const double frames = std::nearbyint(std::max(0.1, duration) * fps);
  return std::max<std::int64_t>(1, checked_count(frames, "'duration'"));
}

std::int64_t hold_frame_count(double dwell, int fps) {
  if (!std::isfinite(dwell)) throw std::invalid_argument("'dwell' is not a finite number");
  // Holds truncate rather than round. At 25 fps a 0.5 s dwell gives 12.5, so 12. Zero or negative
  // dwell gives no hold.
  const double frames = std::trunc(dwell * fps);
  if (frames <= 0.0) return 0;
  return checked_count(frames, "'dwell'");
}

std::int64_t anchor_frame_count(const AnchorRecord& anchor, int fps) {
  return transition_frame_count(timing_of(anchor, A::DURATION, 2.0), fps) +
         hold_frame_count(timing_of(anchor, A::DWELL, 0.0), fps);
}

void refuse_path_length() {
  throw std::invalid_argument("the path would have more than " + std::to_string(MAX_PATH_FRAMES) + " frames");
}

// index is used only in the message, where it is shown 1-based. A trimmed numeric string is
// accepted, for example " 1.5 " gives 1.5. An absent member gives nullopt; a present one that
// cannot be parsed, or is non-finite, throws runtime_error.
std::optional<double> timing_member(const AnchorRecord& anchor, std::string_view key, std::size_t index) {
  const nlohmann::ordered_json* value = anchor.find(key);
  if (value == nullptr) return std::nullopt;
  std::optional<double> number;
  if (value->is_number()) {
    number = value->get<double>();
  } else if (value->is_string()) {
    bool ok = false;
    const double parsed = QString::fromStdString(value->get<std::string>()).trimmed().toDouble(&ok);
    if (ok) number = parsed;
  }
  if (!number || !std::isfinite(*number))
    throw std::runtime_error("anchor " + std::to_string(index + 1) + ": \"" + std::string(key) +
                             "\" is not a finite number");
  return number;
}

std::int64_t movie_hold_frame_count(double dwell, int fps) {
  // A dwell at or below HOLD_EPSILON gives no hold. Any larger dwell gives at least one frame,
  // even when truncation alone would give 0.
  if (!(dwell > HOLD_EPSILON)) return 0;
  return std::max<std::int64_t>(1, hold_frame_count(dwell, fps));
}

std::int64_t count_path_frames(const std::vector<AnchorRecord>& anchors, bool loop, int fps) {
  const std::size_t n = anchors.size();
  if (n == 0) return 0;
  // An unreadable timing falls back to its default, so the movie count never throws on timing.
  // build_frame_list instead reads through timing_of, which throws.
  const auto timing = [](const AnchorRecord& anchor, std::string_view key, std::size_t i, double fallback) {
    try {
      return timing_member(anchor, key, i).value_or(fallback);
    } catch (const std::runtime_error&) {
      return fallback;
    }
  };
  std::int64_t total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t own = transition_frame_count(timing(anchors[i], A::DURATION, i, 2.0), fps) +
                             movie_hold_frame_count(timing(anchors[i], A::DWELL, i, 0.0), fps);
    // Without loop, the last anchor leads nowhere and adds only the final hold below, so an open
    // path counts n - 1 transitions.
    if (i + 1 < n || loop) total += own;
    // Each term is capped, so the sum cannot overflow before this test stops it.
    if (total > MAX_PATH_FRAMES) refuse_path_length();
  }
  // A looping path ends back on anchor 0, so that anchor's dwell gives the final hold. Otherwise
  // the last anchor's dwell is used. When the dwell is absent, FINAL_HOLD_DWELL is used, and the
  // hold is never below one frame.
  const std::size_t last = loop ? 0 : n - 1;
  total += std::max<std::int64_t>(1, hold_frame_count(timing(anchors[last], A::DWELL, last, FINAL_HOLD_DWELL), fps));
  if (total > MAX_PATH_FRAMES) refuse_path_length();
  return total;
}

TransitionCamera::TransitionCamera(const AnchorRecord& a0, const AnchorRecord& a1) {
  const Vec3 pos0 = required_vec3(a0, A::POSITION);
  const Vec3 up0 = required_vec3(a0, A::VIEW_UP);
  const Vec3 pos1 = required_vec3(a1, A::POSITION);
  const Vec3 up1 = required_vec3(a1, A::VIEW_UP);
  _fp0 = required_vec3(a0, A::FOCAL_POINT);
  _fp1 = required_vec3(a1, A::FOCAL_POINT);
  // The 1e-8 floor keeps the distance positive when a position equals its focal point.
  _d0 = std::max(vec_norm(vec_sub(pos0, _fp0)), 1e-8);
  _d1 = std::max(vec_norm(vec_sub(pos1, _fp1)), 1e-8);
  _q0 = _cam_to_quat(pos0, _fp0, up0);
  _q1 = _cam_to_quat(pos1, _fp1, up1);
  _cr0 = clipping_range_of(a0);
  _cr1 = clipping_range_of(a1);
  _va0 = number_or(a0, A::VIEW_ANGLE, 30.0);
  _va1 = number_or(a1, A::VIEW_ANGLE, 30.0);
  // Parallel scale and projection come from the first anchor only and are not interpolated.
  _parallel_scale = number_or(a0, A::PARALLEL_SCALE, 1.0);
  _parallel_projection = projection_of(a0);
}

CameraParams TransitionCamera::at(double te) const {
  CameraParams params;
  params.focal_point = vec_lerp(_fp0, _fp1, te);
  // Example: d0 = 10, d1 = 20 and te = 0.5 give a distance of 15.
  const double distance = _d0 + (_d1 - _d0) * te;
  const CameraAxes axes = _quat_to_vectors(_slerp(_q0, _q1, te));
  // The camera sits back from the focal point along the slerped forward axis by the interpolated
  // distance.
  params.position = vec_sub(params.focal_point, vec_scale(axes.forward, distance));
  params.view_up = axes.up;
  params.clipping_range = {_cr0[0] + (_cr1[0] - _cr0[0]) * te, _cr0[1] + (_cr1[1] - _cr0[1]) * te};
  params.view_angle = _va0 + (_va1 - _va0) * te;
  params.parallel_scale = _parallel_scale;
  params.parallel_projection = _parallel_projection;
  return params;
}

Quat anchor_quat(const AnchorRecord& anchor) {
  return _cam_to_quat(required_vec3(anchor, A::POSITION), required_vec3(anchor, A::FOCAL_POINT),
                      required_vec3(anchor, A::VIEW_UP));
}

// The whole pose of one anchor, with defaults for its optional members. Holds use it to show the
// target anchor unchanged.
CameraParams anchor_camera(const AnchorRecord& anchor) {
  CameraParams params;
  params.position = required_vec3(anchor, A::POSITION);
  params.focal_point = required_vec3(anchor, A::FOCAL_POINT);
  params.view_up = required_vec3(anchor, A::VIEW_UP);
  params.clipping_range = clipping_range_of(anchor);
  params.view_angle = number_or(anchor, A::VIEW_ANGLE, 30.0);
  params.parallel_scale = number_or(anchor, A::PARALLEL_SCALE, 1.0);
  params.parallel_projection = projection_of(anchor);
  return params;
}

// parallel_projection is an integer and is not part of this check.
bool is_finite(const CameraParams& p) {
  for (double value :
       {p.position[0], p.position[1], p.position[2], p.focal_point[0], p.focal_point[1], p.focal_point[2], p.view_up[0],
        p.view_up[1], p.view_up[2], p.clipping_range[0], p.clipping_range[1], p.view_angle, p.parallel_scale}) {
    if (!std::isfinite(value)) return false;
  }
  return true;
}

void check_frames_finite(const std::vector<AnchorRecord>& anchors) {
  const std::size_t n = anchors.size();
  for (std::size_t i = 0; i < n; ++i) {
    // The index wraps, so the last-to-first pair is checked too, whether or not the path loops.
    const std::size_t j = (i + 1) % n;
    std::optional<TransitionCamera> camera;
    try {
      camera.emplace(anchors[i], anchors[j]);
    } catch (const std::exception&) {
      // An anchor pair that cannot form a camera is skipped, because this check is only about
      // finite numbers.
      continue;
    }
    // Every quantity is linear in te or a unit vector, and te stays within [0, 1] whatever the
    // easing, so the two ends bound every frame between them.
    if (!is_finite(camera->at(0.0)) || !is_finite(camera->at(1.0))) {
      throw std::invalid_argument("the frames from anchor " + std::to_string(i + 1) + " to anchor " +
                                  std::to_string(j + 1) + " cannot be computed in finite numbers");
    }
  }
}

std::vector<PreviewFrame> build_frame_list(const std::vector<AnchorRecord>& anchors, bool loop, int interval_ms) {
  std::vector<PreviewFrame> frames;
  const std::size_t n = anchors.size();
  if (n == 0) return frames;
  // preview_fps throws for an interval below 1 ms.
  const int fps = preview_fps(interval_ms);
  // The cap is checked on the path's one count; the list holds no more than it.
  frames.reserve(static_cast<std::size_t>(count_path_frames(anchors, loop, fps)));

  // One shared copy of each anchor's states serves all its frames.
  std::vector<std::shared_ptr<const VolumeStates>> states;
  states.reserve(n);
  for (const AnchorRecord& anchor : anchors)
    states.push_back(std::make_shared<const VolumeStates>(anchor.volume_states()));

  const std::size_t transitions = loop ? n : n - 1;
  for (std::size_t i = 0; i < transitions; ++i) {
    const std::size_t j = (i + 1) % n;
    const AnchorRecord& a0 = anchors[i];
    const AnchorRecord& a1 = anchors[j];
    // timing_of throws on a bad duration, where count_path_frames would have used the default.
    const std::int64_t nf = transition_frame_count(timing_of(a0, A::DURATION, 2.0), fps);
    const std::string easing = easing_of(a0);
    const TransitionCamera camera(a0, a1);
    // k starts at 1, so a transition never repeats its start pose, and k = nf ends it on the
    // target. For example, nf = 4 gives 0.25, 0.5, 0.75 and 1 before easing. Anchor 0's own pose
    // therefore never gets a te = 0 frame.
    for (std::int64_t k = 1; k <= nf; ++k) {
      const double te = _apply_easing(static_cast<double>(k) / static_cast<double>(nf), easing);
      // Each frame carries both anchors' shared states and the eased te, so the volume states can
      // be blended per frame.
      frames.push_back({camera.at(te), states[i], states[j], te});
    }
    // The dwell read here is a0's, but the held camera and states are a1's, the transition's
    // target.
    const std::int64_t holds = hold_frame_count(timing_of(a0, A::DWELL, 0.0), fps);
    if (holds > 0) {
      const CameraParams hold = anchor_camera(a1);
      for (std::int64_t k = 0; k < holds; ++k) frames.push_back({hold, states[j], states[j], 1.0});
    }
  }
  return frames;
}

}  // namespace kestrel
