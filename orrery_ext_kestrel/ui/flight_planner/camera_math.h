#pragma once
// Camera maths shared by the key-frame preview, the preset anchors, the quick camera controls
// and the camera-path movie: easing, orientation quaternions, spherical interpolation and
// rotations. Angles are in degrees; every division by a norm adds 1e-12, so degenerate input
// (a zero vector, a camera on its focal point) gives finite values, never an error.

#include <array>
#include <string_view>

#include "stack_painter/clip_types.h"

namespace kestrel {

// (w, x, y, z), scalar first: the rotation taking camera coordinates to world coordinates.
using Quat = std::array<double, 4>;

// "EaseIn" t², "EaseOut" 1 - (1 - t)², "EaseInOut" t²(3 - 2t); any other text t. Case-sensitive;
// t is not clamped.
double _apply_easing(double t, std::string_view easing);

// v / (|v| + 1e-12).
Vec3 _normalize(const Vec3& v);

// Quaternion of the camera frame whose matrix columns are right, corrected up and -forward;
// not normalised.
Quat _cam_to_quat(const Vec3& pos, const Vec3& fp, const Vec3& up);

struct CameraAxes {
  Vec3 right;
  Vec3 up;
  Vec3 forward;  // from the camera toward its focal point
};
// Unit axes of a quaternion (normalised on entry).
CameraAxes _quat_to_vectors(const Quat& q);

// Spherical interpolation along the shorter arc; inputs normalised on entry (with the 1e-12 term),
// nearly equal orientations blended linearly. t is not clamped.
Quat _slerp(const Quat& q0, const Quat& q1, double t);

// Right-handed rotation of `vec` about `axis` (any length) by `deg`; an axis shorter than 1e-9
// leaves the vector as it is.
Vec3 _rotate_about_axis(const Vec3& vec, const Vec3& axis, double deg);

struct CameraPose {
  Vec3 position;
  Vec3 focal_point;
  Vec3 view_up;
  bool operator==(const CameraPose&) const = default;
};
// Orbits the camera about its focal point: azimuth about the view-up, then elevation about the
// camera's right axis (the view-up turning with it). Zero angles leave their step out.
CameraPose _rotate_camera(const Vec3& pos, const Vec3& fp, const Vec3& vu, double az = 0.0, double el = 0.0);

// `v` scaled by a power of two so that its largest component lies in [1, 2): the same direction,
// with a length that squares without overflow or underflow. A zero or non-finite vector comes
// back as it is.
Vec3 vec_rescaled(const Vec3& v);

// Small vector helpers.
Vec3 vec_add(const Vec3& a, const Vec3& b);
Vec3 vec_sub(const Vec3& a, const Vec3& b);
Vec3 vec_scale(const Vec3& a, double s);
Vec3 vec_lerp(const Vec3& a, const Vec3& b, double t);  // a + (b - a) t
Vec3 vec_cross(const Vec3& a, const Vec3& b);
double vec_dot(const Vec3& a, const Vec3& b);
double vec_norm(const Vec3& a);

}  // namespace kestrel
