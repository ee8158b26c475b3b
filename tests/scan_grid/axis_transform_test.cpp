/*
 * Checks ScanGrid's axis transforms: the six named keys, flip_axis and transpose_axes. Each test
 * builds a grid from a small volume made by test::volume_of, applies transforms, and compares the
 * display copy and the kept original voxel by voxel against the source, along with shape, spacing,
 * origin and data_version. Each accepted transform adds one to data_version, even when no value
 * moves, while rejected calls and a swap of an axis with itself leave it at 0. The last test shows
 * that a display window set after a transform applies to the data in its current orientation.
 */
#include <gtest/gtest.h>
#include <vtkImageData.h>

#include <string>

#include "scan_grid/scan_grid.h"
#include "scan_grid_test_util.h"

namespace kestrel {
namespace {

using orrery::NdArray;
using test::bytes_of;

// The six keys apply_axis_transform accepts; the match is exact and case-sensitive, as the failure
// test checks.
const char* const kKeys[] = {"flip_x", "flip_y", "flip_z", "transpose_xy", "transpose_xz", "transpose_yz"};

// z·100 + y·10 + x over 2×3×4 gives integers from 0 to 123 in 16 bits, for the case where the grid
// keeps values.
NdArray values_kept_source() {
  return test::volume_of<std::uint16_t>(2, 3, 4, [](auto z, auto y, auto x) { return z * 100 + y * 10 + x; });
}
// Scaling z by 1000 and adding 0.5 gives fractional floats from 0.5 to 1023.5, for the rescaling
// case.
NdArray rescale_source() {
  return test::volume_of<float>(2, 3, 4, [](auto z, auto y, auto x) { return z * 1000.0 + y * 10.0 + x + 0.5; });
}

TEST(AxisTransform, EveryTransformIsItsOwnInverse) {
  for (const NdArray& source : {values_kept_source(), rescale_source()}) {
    for (const char* key : kKeys) {
      ScanGrid grid(source, {1.0, 2.0, 3.0}, {4.0, 5.0, 6.0});
      // Snapshots of the display bytes, the original data as doubles and the kept copy, compared
      // after the same key is applied twice.
      const auto raw = bytes_of(grid.raw_scan_grid());
      const auto original = grid.original_data().to_doubles();
      // The kept copy is optional and its presence depends on the source, so presence is compared
      // before the bytes.
      const auto kept = grid.original_raw_data();
      grid.apply_axis_transform(key);
      EXPECT_EQ(grid.data_version(), 1u) << key;
      grid.apply_axis_transform(key);
      EXPECT_EQ(grid.data_version(), 2u) << key;
      EXPECT_EQ(bytes_of(grid.raw_scan_grid()), raw) << key;
      EXPECT_EQ(grid.original_data().to_doubles(), original) << key;
      EXPECT_EQ(grid.original_data().dtype(), source.dtype()) << key;
      ASSERT_EQ(grid.original_raw_data().has_value(), kept.has_value()) << key;
      if (kept) {
        EXPECT_EQ(bytes_of(*grid.original_raw_data()), bytes_of(*kept)) << key;
      }
      // Spacing is swapped by a transpose and swapped back by the second one; the origin is never
      // changed.
      EXPECT_EQ(grid.spacing(), (Triple{1.0, 2.0, 3.0})) << key;
      EXPECT_EQ(grid.origin(), (Triple{4.0, 5.0, 6.0})) << key;
    }
  }
}

TEST(AxisTransform, KeysMoveVoxelsShapeAndSpacingAsTheTableSays) {
  struct Case {
    const char* key;
    Shape3 shape;
    Triple spacing;
    // (z, y, x) in the result -> (z, y, x) in the source
    std::array<std::size_t, 3> (*source_of)(std::size_t, std::size_t, std::size_t);
  };
  // Spacing is kept in the reverse of the array order, so swapping array axes a and b swaps
  // spacing entries 2 − a and 2 − b: transpose_xy swaps array axes 0 and 1 and turns spacing {1,
  // 2, 3} into {1, 3, 2}.
  const std::vector<Case> cases = {
      {"flip_x",
       {4, 5, 6},
       {1, 2, 3},
       [](auto z, auto y, auto x) {
         // flip_x reverses the first array index; with a length of 4 the source index is 3 − z.
         return std::array{3 - z, y, x};
       }},
      {"flip_y",
       {4, 5, 6},
       {1, 2, 3},
       [](auto z, auto y, auto x) {
         return std::array{z, 4 - y, x};
       }},
      {"flip_z",
       {4, 5, 6},
       {1, 2, 3},
       [](auto z, auto y, auto x) {
         return std::array{z, y, 5 - x};
       }},
      {"transpose_xy",
       {5, 4, 6},
       {1, 3, 2},
       [](auto z, auto y, auto x) {
         return std::array{y, z, x};
       }},
      {"transpose_xz",
       {6, 5, 4},
       {3, 2, 1},
       [](auto z, auto y, auto x) {
         return std::array{x, y, z};
       }},
      {"transpose_yz",
       {4, 6, 5},
       {2, 1, 3},
       [](auto z, auto y, auto x) {
         return std::array{z, x, y};
       }},
  };
  // z·36 + y·6 + x is unique for each voxel of 4×5×6 and at most 137, so each byte names its
  // source position.
  const NdArray source =
      test::volume_of<std::uint8_t>(4, 5, 6, [](auto z, auto y, auto x) { return z * 36 + y * 6 + x; });
  for (const auto& c : cases) {
    ScanGrid grid(source, {1.0, 2.0, 3.0}, {7.0, 8.0, 9.0});
    grid.apply_axis_transform(c.key);
    ASSERT_EQ(grid.shape(), c.shape) << c.key;
    EXPECT_EQ(grid.spacing(), c.spacing) << c.key;
    // The origin stays as given for every key, flips included.
    EXPECT_EQ(grid.origin(), (Triple{7.0, 8.0, 9.0})) << c.key;
    for (std::size_t z = 0; z < c.shape[0]; ++z)
      for (std::size_t y = 0; y < c.shape[1]; ++y)
        for (std::size_t x = 0; x < c.shape[2]; ++x) {
          const auto [sz, sy, sx] = c.source_of(z, y, x);
          ASSERT_EQ(grid.raw_scan_grid().at({z, y, x}), source.at({sz, sy, sx})) << c.key;
          // The kept original is moved the same way as the display copy.
          ASSERT_EQ(grid.original_raw_data()->at({z, y, x}), source.at({sz, sy, sx})) << c.key;
        }
    int dims[3];
    grid.get_vtk_image_data()->GetDimensions(dims);
    // VTK reports dimensions in x, y, z order, the reverse of the shape, so they are read back
    // reversed.
    EXPECT_EQ((Shape3{std::size_t(dims[2]), std::size_t(dims[1]), std::size_t(dims[0])}), c.shape) << c.key;
  }
}

TEST(AxisTransform, SwapOrderDoesNotMatterAndEqualAxesChangeNothing) {
  ScanGrid a(rescale_source(), {1, 2, 3});
  ScanGrid b(rescale_source(), {1, 2, 3});
  a.transpose_axes(0, 1);
  b.transpose_axes(1, 0);
  // Swapping 0 and 1 in either order must give the same bytes and the same spacing.
  EXPECT_EQ(bytes_of(a.raw_scan_grid()), bytes_of(b.raw_scan_grid()));
  EXPECT_EQ(a.spacing(), b.spacing());

  ScanGrid same(rescale_source());
  // Swapping an axis with itself is a no-op and does not bump the version.
  same.transpose_axes(2, 2);
  EXPECT_EQ(same.data_version(), 0u);

  // A flip along an axis of length 1 changes no value but still counts.
  ScanGrid thin(test::volume_of<std::uint8_t>(1, 2, 2, [](auto, auto y, auto x) { return y * 2 + x; }));
  // Axis 0 has length 1, so the values stay 0, 1, 2, 3, yet the version still counts the call.
  thin.flip_axis(0);
  EXPECT_EQ(bytes_of(thin.raw_scan_grid()), (std::vector<std::uint8_t>{0, 1, 2, 3}));
  EXPECT_EQ(thin.data_version(), 1u);
}

TEST(AxisTransform, InvalidArgumentsFailWithTheTextAndLeaveTheRecordAlone) {
  ScanGrid grid(values_kept_source());
  // Runs the call, requires std::invalid_argument with exactly this message, and then checks that
  // the version and shape are unchanged.
  const auto expect_failure = [&](auto call, const std::string& text) {
    try {
      call();
      ADD_FAILURE() << "accepted: " << text;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), text);
    }
    EXPECT_EQ(grid.data_version(), 0u) << text;
    EXPECT_EQ(grid.shape(), (Shape3{2, 3, 4})) << text;
  };
  expect_failure([&] { grid.flip_axis(3); }, "axis must be 0, 1, or 2; got 3");
  expect_failure([&] { grid.flip_axis(-1); }, "axis must be 0, 1, or 2; got -1");
  expect_failure([&] { grid.transpose_axes(3, 3); }, "axes must be 0, 1, or 2; got 3, 3");
  expect_failure([&] { grid.transpose_axes(0, -2); }, "axes must be 0, 1, or 2; got 0, -2");
  // A key differing only in case, an unknown name, an empty key and one with a trailing space are
  // all rejected.
  for (const char* key : {"FLIP_X", "Flip_x", "rotate", "", "flip_x "})
    expect_failure([&] { grid.apply_axis_transform(key); }, std::string("Unknown axis transform '") + key + "'");
}

TEST(AxisTransform, DisplayWindowFollowsTheCurrentOrientation) {
  ScanGrid grid(values_kept_source());
  grid.apply_axis_transform("flip_z");
  grid.set_display_range(0.0, 120.0);
  // After flip_z, voxel (1, 2, 0) comes from source (1, 2, 3) = 123, which the 0..120 window
  // clamps to 120; voxel (0, 0, 3) comes from source (0, 0, 0) = 0.
  EXPECT_EQ(grid.raw_scan_grid().at({1, 2, 0}), 120.0);  // was (1, 2, 3) = 123, clamped
  EXPECT_EQ(grid.raw_scan_grid().at({0, 0, 3}), 0.0);
  grid.apply_axis_transform("transpose_xy");
  // Reset brings back the unclamped values in the current orientation: after transpose_xy, (2, 1,
  // 0) comes from the flipped (1, 2, 0), which is the source's 123.
  grid.reset_raw_data();
  EXPECT_EQ(grid.shape(), (Shape3{3, 2, 4}));
  EXPECT_EQ(grid.raw_scan_grid().at({2, 1, 0}), 123.0);

  // The auto-adjust sample is taken along the current first axis: after a flip, plane 0 is the
  // former last plane.
  const auto fill = [](std::size_t z, std::size_t, std::size_t x) { return z == 0 ? x : 500 + x; };
  // Plane 0 holds 0 to 3 and plane 1 holds 500 to 503.
  ScanGrid planes(test::volume_of<std::uint16_t>(2, 1, 4, fill));
  const auto before = planes.auto_adjust_display_range();
  planes.flip_axis(0);
  const auto after = planes.auto_adjust_display_range();
  // For plane 0 = {0, 1, 2, 3}, the 99.5th percentile lies at 0.995 × 3 = 2.985 steps, giving
  // 2.985; after the flip plane 0 is {500..503}, giving 502.985.
  EXPECT_DOUBLE_EQ(before.second, 2.985);
  EXPECT_DOUBLE_EQ(after.second, 502.985);
}

}  // namespace
}  // namespace kestrel
