#pragma once
// Anchors for the engine's tests.

#include <gtest/gtest.h>

#include "ui/flight_planner/anchor_record.h"

namespace kestrel::test {

// An anchor as a snapshot writes it: camera at `position` looking at `focal_point`.
inline AnchorRecord camera_anchor(Vec3 position, Vec3 focal_point = {0, 0, 0}, Vec3 view_up = {0, 0, 1},
                                  double duration = 2.0, double dwell = 0.0, const char* easing = "Linear") {
  AnchorRecord anchor;
  anchor.set_dwell(dwell);
  anchor.set_duration(duration);
  anchor.set_easing(easing);
  anchor.set_position(position);
  anchor.set_focal_point(focal_point);
  anchor.set_view_up(view_up);
  anchor.set_clipping_range({0.1, 1000.0});
  anchor.set_view_angle(30.0);
  anchor.set_parallel_scale(1.0);
  anchor.set_parallel_projection(0);
  return anchor;
}

inline void expect_near(const Vec3& actual, const Vec3& expected, double tol = 1e-9) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tol) << "component " << i;
}

}  // namespace kestrel::test
