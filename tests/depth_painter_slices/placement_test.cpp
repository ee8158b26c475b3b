// Placing a plane by slice index and turning it in its own plane.
#include <gtest/gtest.h>

#include "depth_painter/slice_support.h"
#include "slice_fixtures.h"

namespace kestrel {
namespace {

using slices::Point3;
using test::ramp_grid;
using test::SliceHarness;

// Compares the three components within 1e-9, tagging a failure with the label and the component
// number.
void expect_near(const Point3& actual, const Point3& expected, const char* what) {
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(actual[c], expected[c], 1e-9) << what << " component " << c;
}

// Reads the widget's origin and its two edge points, which together fix where the plane sits and
// how it is turned, and checks each against the expected point.
void expect_corners(vtkImagePlaneWidget* plane, const Point3& origin, const Point3& p1, const Point3& p2) {
  Point3 o, a, b;
  plane->GetOrigin(o.data());
  plane->GetPoint1(a.data());
  plane->GetPoint2(b.data());
  expect_near(o, origin, "origin");
  expect_near(a, p1, "point 1");
  expect_near(b, p2, "point 2");
}

TEST(SlicePlacement, EachPlaneCoversTheVolumeAtItsVoxelPosition) {
  // The shape is (nz, ny, nx) = (10, 20, 30), while spacing and origin run x, y, z: plane 0 at
  // index 4 lies at z = 100 + 4 · 2 = 108, and its x edge runs from -5 to -5 + 30 · 0.5 = 10.
  SliceHarness h(ramp_grid(10, 20, 30, {0.5, 0.5, 2.0}, {-5.0, 0.0, 100.0}));
  struct Row {
    int plane, index;
    Point3 origin, p1, p2;
  };
  const Row rows[] = {
      {0, 4, {-5, 0, 108}, {10, 0, 108}, {-5, 10, 108}},
      {1, 6, {-2, 0, 100}, {-2, 10, 100}, {-2, 0, 120}},
      {2, 3, {-5, 1.5, 100}, {10, 1.5, 100}, {-5, 1.5, 120}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.plane);
    h.painter->set_slice_index(row.plane, row.index);
    expect_corners(h.plane(row.plane), row.origin, row.p1, row.p2);
    EXPECT_EQ(h.painter->_slice_current_positions[std::size_t(row.plane)], row.index);
    EXPECT_EQ(h.painter->get_slice_index(row.plane), row.index);
  }
}

TEST(SlicePlacement, RotationTurnsAboutTheCentreAndMovesKeepTheAngle) {
  SliceHarness h(ramp_grid(10, 20, 30));
  h.painter->set_slice_index(0, 4);
  expect_corners(h.plane(0), {0, 0, 4}, {30, 0, 4}, {0, 20, 4});
  // The plane turns counter-clockwise about z through its centre (15, 10): the origin's offset
  // (-15, -10) becomes (10, -15), giving (25, -5, 4), and both edge points move the same way.
  h.painter->set_slice_rotation(0, 90);
  EXPECT_DOUBLE_EQ(h.painter->_slice_rotation_angles[0], 90.0);
  expect_corners(h.plane(0), {25, -5, 4}, {25, 25, 4}, {5, -5, 4});
  // A move changes only z and keeps the turned corners.
  h.painter->set_slice_index(0, 7);
  expect_corners(h.plane(0), {25, -5, 7}, {25, 25, 7}, {5, -5, 7});
  h.painter->set_slice_rotation(0, 0.0);
  expect_corners(h.plane(0), {0, 0, 7}, {30, 0, 7}, {0, 20, 7});
}

TEST(SlicePlacement, TinyAnglesTurnOnlyThroughTheRotationItself) {
  SliceHarness h(ramp_grid(10, 20, 30));
  // Even 0.005 degrees lifts the sagittal plane's origin off z = 0, so a small angle is not
  // rounded away.
  h.painter->set_slice_rotation(1, 0.005);
  Point3 turned;
  h.plane(1)->GetOrigin(turned.data());
  EXPECT_NE(turned[2], 0.0);
  // After a move the corners are expected axis-aligned within 1e-9, while the stored angle stays
  // 0.005.
  h.painter->set_slice_index(1, 3);
  expect_corners(h.plane(1), {3, 0, 0}, {3, 20, 0}, {3, 0, 10});
  EXPECT_DOUBLE_EQ(h.painter->_slice_rotation_angles[1], 0.005);
}

TEST(SlicePlacement, FullTurnsAreNotWrappedAndNonNumbersDoNotTurn) {
  SliceHarness h(ramp_grid(10, 20, 30));
  // The stored angle keeps 400, yet the plane lands where 40 puts it, one full turn less.
  h.painter->set_slice_rotation(2, 400);
  EXPECT_DOUBLE_EQ(h.painter->_slice_rotation_angles[2], 400.0);
  Point3 at400, at40;
  h.plane(2)->GetOrigin(at400.data());
  h.painter->set_slice_rotation(2, 40);
  h.plane(2)->GetOrigin(at40.data());
  expect_near(at400, at40, "400 and 40 degrees");

  // A NaN angle must leave every corner coordinate finite.
  h.painter->set_slice_rotation(2, std::nan(""));
  Point3 o;
  h.plane(2)->GetOrigin(o.data());
  for (double v : o) EXPECT_TRUE(std::isfinite(v));
}

TEST(SlicePlacement, OutOfRangePlanesAndIndices) {
  SliceHarness h(ramp_grid(10, 20, 30));
  const auto before = h.painter->_slice_current_positions;
  // Plane numbers outside 0..2 are ignored by both setters, and get_slice_index answers 0 for
  // them.
  h.painter->set_slice_index(3, 5);
  h.painter->set_slice_index(-1, 5);
  h.painter->set_slice_rotation(3, 10);
  EXPECT_EQ(h.painter->_slice_current_positions, before);
  EXPECT_EQ(h.painter->get_slice_index(3), 0);
  // Indices beyond the volume stop at its last slice.
  h.painter->set_slice_index(0, 99);
  // Axis 0 has nz = 10 slices, so 99 clamps to 9 and -4 to 0.
  EXPECT_EQ(h.painter->_slice_current_positions[0], 9);
  h.painter->set_slice_index(0, -4);
  EXPECT_EQ(h.painter->_slice_current_positions[0], 0);
}

TEST(SlicePlacement, BeforeSliceModeIsBuiltNothingMoves) {
  // With build false no plane widget exists, so both setters leave the zeroed positions and angles
  // untouched.
  SliceHarness h(ramp_grid(10, 20, 30), /*build=*/false);
  h.painter->set_slice_index(0, 4);
  h.painter->set_slice_rotation(0, 30);
  EXPECT_EQ(h.painter->_slice_current_positions, (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(h.painter->_slice_rotation_angles, (std::array<double, 3>{0, 0, 0}));
  EXPECT_EQ(h.painter->get_slice_index(0), 0);
}

TEST(SliceGeometry, IndexOfACoordinateIsRoundedClampedAndNeverUndefined) {
  const Shape3 shape{10, 20, 30};
  const Triple spacing{1.0, 1.0, 2.0};
  const Triple origin{0.0, 0.0, 100.0};
  // Axis 0 is z, with spacing 2 and origin 100: (108 - 100) / 2 = 4, and (108.9 - 100) / 2 = 4.45
  // rounds to 4.
  EXPECT_EQ(slices::slice_index_at(0, 108.0, shape, spacing, origin), 4);
  EXPECT_EQ(slices::slice_index_at(0, 108.9, shape, spacing, origin), 4);
  // Huge and negative coordinates clamp to the last or first slice; NaN, a zero spacing on the
  // axis and an axis outside 0..2 give no index.
  EXPECT_EQ(slices::slice_index_at(0, 1e300, shape, spacing, origin), 9);
  EXPECT_EQ(slices::slice_index_at(1, -7.0, shape, spacing, origin), 0);
  EXPECT_EQ(slices::slice_index_at(1, std::nan(""), shape, spacing, origin), std::nullopt);
  EXPECT_EQ(slices::slice_index_at(0, 1.0, shape, {1.0, 1.0, 0.0}, origin), std::nullopt);
  EXPECT_EQ(slices::slice_index_at(3, 1.0, shape, spacing, origin), std::nullopt);
}

}  // namespace
}  // namespace kestrel
