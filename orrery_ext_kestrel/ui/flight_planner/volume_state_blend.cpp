/*
 * Converts between a volume painter's live state and its key-frame record. Capture reads each
 * setting into a record with every interpolation flag set; applying takes two records and t and
 * writes visibility, then opacity and thresholds in one render-state update, then clip plane, axis
 * box and free box in that order. Interpolation flags come from the first record only, and the
 * typed readers throw std::out_of_range for an absent member and std::invalid_argument for a wrong
 * type, so a failing step leaves the earlier ones applied.
 */
#include "ui/flight_planner/volume_state_blend.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "ui/flight_planner/camera_math.h"
#include "ui/flight_planner/painter_state_target.h"
#include "ui/flight_planner/volume_state_target.h"

namespace kestrel {
namespace {

using R = VolumeStateRecord;

// The axis box recorded when the painter has no axis bounds and reading its image bounds throws.
constexpr Bounds6 UNIT_BOX{0.0, 1.0, 0.0, 1.0, 0.0, 1.0};
constexpr Bounds6 NO_BOX{0.0, 0.0, 0.0, 0.0, 0.0, 0.0};

std::string key_text(std::string_view key) { return std::string(key); }

// A flag as the record holds it: a truth value, or a number read as non-zero.
bool flag_of(const VolumeStateRecord& record, std::string_view key, bool fallback) {
  // A missing member gives the fallback and a null one false; strings, arrays and objects are
  // refused.
  const auto it = record.json().find(key);
  if (it == record.json().end()) return fallback;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0.0;
  if (it->is_null()) return false;
  throw std::invalid_argument("volume state member '" + key_text(key) + "' is not a truth value");
}

void require_present(const VolumeStateRecord& record, std::string_view key) {
  if (!record.has(key)) throw std::out_of_range("volume state has no '" + key_text(key) + "'");
}

double number_of(const VolumeStateRecord& record, std::string_view key) {
  require_present(record, key);
  const std::optional<double> value = record.get_number(key);
  if (!value) throw std::invalid_argument("volume state member '" + key_text(key) + "' is not a number");
  return *value;
}

Vec3 vec3_of(const VolumeStateRecord& record, std::string_view key) {
  require_present(record, key);
  const std::optional<Vec3> value = record.get_vec3(key);
  if (!value) throw std::invalid_argument("volume state member '" + key_text(key) + "' is not 3 numbers");
  return *value;
}

Bounds6 bounds_of(const VolumeStateRecord& record, std::string_view key) {
  require_present(record, key);
  const std::optional<Bounds6> value = record.get_bounds(key);
  if (!value) throw std::invalid_argument("volume state member '" + key_text(key) + "' is not 6 numbers");
  return *value;
}

// Not clamped: a = 0.2, b = 1.0, t = 0.25 gives 0.2 + 0.8 * 0.25 = 0.4, and a t past 1.0 goes
// beyond b.
double blend(double a, double b, double t) { return a + (b - a) * t; }

Bounds6 blend(const Bounds6& a, const Bounds6& b, double t) {
  Bounds6 result;
  for (std::size_t i = 0; i < result.size(); ++i) result[i] = blend(a[i], b[i], t);
  return result;
}

// Switching takes b's value from t = 1.0 on, and for a t that is not a number.
bool takes_b(double t) { return !(t < 1.0); }

void switch_off(VolumeStateTarget& painter, bool (VolumeStateTarget::*enabled)() const,
                void (VolumeStateTarget::*set_enabled)(bool)) {
  if (!(painter.*enabled)()) return;
  (painter.*set_enabled)(false);
  painter.refresh_clipping();
}

void apply_plane(VolumeStateTarget& painter, const R& a, const R& b, double t, const R& switched) {
  // Either record enabling the plane keeps it on for the whole transition; when a interpolates,
  // geometry comes from both records, so both must hold origin and normal, otherwise only the
  // switched record needs them.
  if (!flag_of(a, R::CLIP_PLANE_ENABLED, false) && !flag_of(b, R::CLIP_PLANE_ENABLED, false)) {
    switch_off(painter, &VolumeStateTarget::clipping_plane_enabled, &VolumeStateTarget::set_clipping_plane_enabled);
    return;
  }
  WorldPlane plane;
  if (flag_of(a, R::INTERP_CLIP_PLANE, true)) {
    plane.origin = vec_lerp(vec3_of(a, R::CLIP_PLANE_ORIGIN), vec3_of(b, R::CLIP_PLANE_ORIGIN), t);
    plane.normal = vec_lerp(vec3_of(a, R::CLIP_PLANE_NORMAL), vec3_of(b, R::CLIP_PLANE_NORMAL), t);
    // The blended normal is brought to unit length unless it nearly vanishes: from (1, 0, 0) to
    // (-1, 0, 0) at t = 0.5 it is (0, 0, 0) and is passed on unchanged.
    const double length = vec_norm(plane.normal);
    if (length > 1e-8) plane.normal = vec_scale(plane.normal, 1.0 / length);
  } else {
    plane.origin = vec3_of(switched, R::CLIP_PLANE_ORIGIN);
    plane.normal = vec3_of(switched, R::CLIP_PLANE_NORMAL);
  }
  painter.set_clipping_plane(plane);
  painter.set_clipping_plane_enabled(true);
  painter.refresh_clipping();
}

void apply_axis_box(VolumeStateTarget& painter, const R& a, const R& b, double t, const R& switched) {
  if (!flag_of(a, R::AXIS_CLIP_ENABLED, false) && !flag_of(b, R::AXIS_CLIP_ENABLED, false)) {
    switch_off(painter, &VolumeStateTarget::axis_clipping_enabled, &VolumeStateTarget::set_axis_clipping_enabled);
    return;
  }
  // Each of the six bounds blends on its own; with interpolation off the whole box comes from the
  // switched record.
  const Bounds6 bounds = flag_of(a, R::INTERP_AXIS_CLIP, true)
                             ? blend(bounds_of(a, R::AXIS_CLIP_BOUNDS), bounds_of(b, R::AXIS_CLIP_BOUNDS), t)
                             : bounds_of(switched, R::AXIS_CLIP_BOUNDS);
  painter.update_axis_clipping_planes_from_bounds(bounds);
  painter.set_axis_clipping_enabled(true);
  painter.refresh_clipping();
}

Bounds6 crop_bounds_or_none(const R& record) {
  // Only an absent member reads as zeros; a present one that is not six numbers still throws.
  return record.has(R::FREE_BOX_CROP_BOUNDS) ? bounds_of(record, R::FREE_BOX_CROP_BOUNDS) : NO_BOX;
}

void apply_free_box(VolumeStateTarget& painter, const R& a, const R& b, double t) {
  if (!flag_of(a, R::FREE_BOX_CLIP_ENABLED, false) && !flag_of(b, R::FREE_BOX_CLIP_ENABLED, false)) {
    switch_off(painter, &VolumeStateTarget::free_box_clipping_enabled,
               &VolumeStateTarget::set_free_box_clipping_enabled);
    return;
  }
  const Bounds6 from = crop_bounds_or_none(a);
  const Bounds6 to = crop_bounds_or_none(b);
  // Absent crop bounds never throw here, unlike the plane and axis geometry; the box is enabled
  // before the crop is applied, and no refresh_clipping follows.
  const Bounds6 bounds = flag_of(a, R::INTERP_FREE_BOX_CLIP, true) ? blend(from, to, t) : (takes_b(t) ? to : from);
  painter.set_free_box_clipping_enabled(true);
  painter.apply_free_box_crop_from_bounds(bounds);
}

}  // namespace

VolumeStateRecord _capture_volume_state(const VolumeStateTarget& painter) {
  const WorldPlane plane = painter.clipping_plane();
  // Axis bounds fall back to the image bounds first; the other painter reads are unguarded, so a
  // throw from them ends the capture.
  std::optional<Bounds6> axis_bounds = painter.axis_clipping_bounds();
  if (!axis_bounds) {
    try {
      axis_bounds = painter.image_bounds();
    } catch (...) {
      axis_bounds = UNIT_BOX;
    }
  }
  const std::optional<Bounds6> crop = painter.free_box_crop_bounds();

  VolumeStateRecord record;
  record.set_bool(R::VISIBLE, painter.visible());
  record.set_number(R::OPACITY, painter.opacity());
  record.set_number(R::THRESHOLD_LOW, painter.threshold_low());
  record.set_number(R::THRESHOLD_HIGH, painter.threshold_high());
  record.set_bool(R::CLIP_PLANE_ENABLED, painter.clipping_plane_enabled());
  record.set_vec3(R::CLIP_PLANE_ORIGIN, plane.origin);
  record.set_vec3(R::CLIP_PLANE_NORMAL, plane.normal);
  record.set_bool(R::AXIS_CLIP_ENABLED, painter.axis_clipping_enabled());
  record.set_bounds(R::AXIS_CLIP_BOUNDS, *axis_bounds);
  record.set_bool(R::FREE_BOX_CLIP_ENABLED, painter.free_box_clipping_enabled());
  // A painter without crop bounds records zeros, so the member is always present.
  record.set_bounds(R::FREE_BOX_CROP_BOUNDS, crop.value_or(NO_BOX));
  record.set_bool(R::INTERP_OPACITY, true);
  record.set_bool(R::INTERP_THRESHOLD, true);
  record.set_bool(R::INTERP_CLIP_PLANE, true);
  record.set_bool(R::INTERP_AXIS_CLIP, true);
  record.set_bool(R::INTERP_FREE_BOX_CLIP, true);
  return record;
}

VolumeStateRecord _capture_volume_state(DepthPainter& painter) {
  // The adapter lives to the end of this full expression, so the capture finishes before it is
  // destroyed.
  return _capture_volume_state(static_cast<const VolumeStateTarget&>(PainterStateTarget(painter)));
}

void _apply_volume_state_at(VolumeStateTarget& painter, const VolumeStateRecord& a, const VolumeStateRecord& b,
                            double t) {
  // One record serves every switched value: t = 0.5 takes a's, t = 1.0 or NaN takes b's.
  const VolumeStateRecord& switched = takes_b(t) ? b : a;

  // Visibility is written before any number is read, so a missing opacity throws with visibility
  // already changed.
  painter.set_visible(flag_of(switched, R::VISIBLE, true));

  // With a's interp_opacity true, opacities 0.2 and 0.6 at t = 0.5 give 0.4; with it false the
  // same t gives 0.2.
  const double opacity = flag_of(a, R::INTERP_OPACITY, true)
                             ? blend(number_of(a, R::OPACITY), number_of(b, R::OPACITY), t)
                             : number_of(switched, R::OPACITY);
  double low = 0.0;
  double high = 0.0;
  if (flag_of(a, R::INTERP_THRESHOLD, true)) {
    low = blend(number_of(a, R::THRESHOLD_LOW), number_of(b, R::THRESHOLD_LOW), t);
    high = blend(number_of(a, R::THRESHOLD_HIGH), number_of(b, R::THRESHOLD_HIGH), t);
  } else {
    low = number_of(switched, R::THRESHOLD_LOW);
    high = number_of(switched, R::THRESHOLD_HIGH);
  }
  painter.update_render_state(low, high, opacity);

  apply_plane(painter, a, b, t, switched);
  apply_axis_box(painter, a, b, t, switched);
  apply_free_box(painter, a, b, t);
}

void _apply_volume_state_at(DepthPainter& painter, const VolumeStateRecord& a, const VolumeStateRecord& b, double t) {
  // The adapter is a named local, so it outlives the whole apply.
  PainterStateTarget target(painter);
  _apply_volume_state_at(static_cast<VolumeStateTarget&>(target), a, b, t);
}

}  // namespace kestrel
