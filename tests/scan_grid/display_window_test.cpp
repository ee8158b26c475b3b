/*
 * Checks mat2gray and ScanGrid's display window. mat2gray turns a volume into float32 values in
 * [0, 1] and returns the window it used: the given two-value min_max, else a percentile estimate
 * from sampled planes when auto-adjust is on, else the array's own range. ScanGrid applies windows
 * to its 8-bit display copy in two ways: in the values-kept case it clamps the kept values to the
 * window, and in the rescale case it stretches the window over 0..255; reset_raw_data goes back to
 * the data's own range. Refused windows and non-finite sources are covered too, and data_version
 * counts each accepted change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scan_grid/scan_grid.h"
#include "scan_grid_test_util.h"

namespace kestrel {
namespace {

using orrery::NdArray;
using test::bytes_of;
using test::row_volume;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

// Copies the float32 values of the array into a vector for element-by-element checks.
std::vector<float> floats_of(const NdArray& array) {
  auto values = array.view<float>();
  return {values.begin(), values.end()};
}

TEST(Mat2Gray, ChoosesTheWindowFromMinMaxAutoAdjustOrTheArray) {
  const NdArray mat = row_volume<double>({2.0, 4.0, 6.0});
  struct Case {
    const char* label;
    std::optional<std::vector<double>> min_max;
    bool auto_adjust;
    std::vector<double> window;
    std::vector<float> values;
  };
  // A given two-value window wins even with auto_adjust on; a min_max of any other length is
  // ignored; a window that is reversed or narrower than 1e-10 maps every value to 0.
  const std::vector<Case> cases = {
      {"given window", std::vector<double>{2.0, 4.0}, true, {2.0, 4.0}, {0.0f, 1.0f, 1.0f}},
      {"three bounds count as absent", std::vector<double>{0.0, 1.0, 2.0}, false, {2.0, 6.0}, {0.0f, 0.5f, 1.0f}},
      {"reversed window gives zeros", std::vector<double>{5.0, 2.0}, false, {5.0, 2.0}, {0.0f, 0.0f, 0.0f}},
      {"window narrower than 1e-10",
       std::vector<double>{3.0, 3.0 + 1e-11},
       false,
       {3.0, 3.0 + 1e-11},
       {0.0f, 0.0f, 0.0f}},
      {"own range", std::nullopt, false, {2.0, 6.0}, {0.0f, 0.5f, 1.0f}},
      // Percentiles of {2, 4, 6}: 27.5 -> 3.1, 99.5 -> 5.98.
      {"percentile estimate", std::nullopt, true, {3.1, 5.98}, {0.0f, static_cast<float>(0.9 / 2.88), 1.0f}},
  };
  // Percentiles interpolate linearly between sorted values: 27.5 lies at 0.275 × 2 = 0.55 steps
  // into {2, 4, 6}, so 2 + 0.55 × 2 = 3.1, and the middle value 4 maps to (4 − 3.1) / (5.98 −
  // 3.1).
  for (const auto& c : cases) {
    const Mat2GrayResult result = mat2gray(mat, c.min_max, c.auto_adjust);
    ASSERT_EQ(result.window.size(), 2u) << c.label;
    EXPECT_DOUBLE_EQ(result.window[0], c.window[0]) << c.label;
    EXPECT_DOUBLE_EQ(result.window[1], c.window[1]) << c.label;
    EXPECT_EQ(result.normalized.dtype(), orrery::DType::Float32) << c.label;
    EXPECT_EQ(result.normalized.shape(), mat.shape()) << c.label;
    const auto values = floats_of(result.normalized);
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_FLOAT_EQ(values[i], c.values[i]) << c.label << " " << i;
  }
}

TEST(Mat2Gray, SamplesEverySixtiethPlaneAlongTheFirstAxis) {
  // Planes 0 and 60 hold small values; every other plane holds 1000, which the estimate never sees.
  const auto fill = [](std::size_t z, std::size_t, std::size_t x) { return z == 0 ? x : (z == 60 ? 10 + x : 1000); };
  struct Case {
    std::size_t planes;
    double low;
    double high;
  };
  // One plane {0..3}: 27.5 -> 0.825, 99.5 -> 2.985. Two planes {0..3, 10..13}: 27.5 -> 1.925, 99.5 -> 12.965.
  for (const Case& c : {Case{60, 0.825, 2.985}, Case{61, 1.925, 12.965}}) {
    // With 60 planes only plane 0 is sampled, with 61 planes 0 and 60; over the eight values 0..3
    // and 10..13, 27.5 lies at 0.275 × 7 = 1.925 steps, between 1 and 2.
    const auto window = mat2gray(test::volume_of<std::uint16_t>(c.planes, 1, 4, fill), std::nullopt, true).window;
    EXPECT_DOUBLE_EQ(window[0], c.low) << c.planes;
    EXPECT_DOUBLE_EQ(window[1], c.high) << c.planes;
  }
}

TEST(DisplayWindow, ValuesKeptCaseClampsTheKeptCopyAndTakesTheWindowAsRange) {
  ScanGrid grid(row_volume<std::uint8_t>({3, 100, 250}));
  // Bytes are the clamped values with the fraction dropped: 3 rises to 10.6 and is stored as 10,
  // 250 falls to 200.9 and is stored as 200.
  grid.set_display_range(10.6, 200.9);
  EXPECT_EQ(bytes_of(grid.raw_scan_grid()), (std::vector<std::uint8_t>{10, 100, 200}));
  // In this case the reported data range is the window itself.
  EXPECT_EQ(grid.data_range(), (ValueRange{10.6, 200.9}));
  EXPECT_EQ(grid.display_range(), (ValueRange{10.6, 200.9}));
  // The window never touches the kept original.
  EXPECT_EQ(bytes_of(*grid.original_raw_data()), (std::vector<std::uint8_t>{3, 100, 250}));
  EXPECT_EQ(grid.data_version(), 1u);

  // Windows wholly outside the 8-bit scale saturate instead of wrapping.
  grid.set_display_range(300.0, 400.0);
  EXPECT_EQ(bytes_of(grid.raw_scan_grid()), (std::vector<std::uint8_t>{255, 255, 255}));
  grid.set_display_range(-50.0, -10.0);
  EXPECT_EQ(bytes_of(grid.raw_scan_grid()), (std::vector<std::uint8_t>{0, 0, 0}));

  grid.reset_raw_data();
  EXPECT_EQ(bytes_of(grid.raw_scan_grid()), (std::vector<std::uint8_t>{3, 100, 250}));
  EXPECT_EQ(grid.data_range(), (ValueRange{3.0, 250.0}));
  EXPECT_EQ(grid.display_range(), grid.physical_range());
  // Three windows and one reset make four changes.
  EXPECT_EQ(grid.data_version(), 4u);
}

TEST(DisplayWindow, RescaleCaseStretchesTheWindowInSinglePrecision) {
  ScanGrid grid(row_volume<std::uint16_t>({50, 100, 150, 200, 300, 1000}));
  grid.set_display_range(100.0, 200.0);
  // 150 -> t = 0.5, 0.5f * 255 = 127.5 -> 127; below and above the window go to 0 and 255.
  EXPECT_EQ(bytes_of(grid.raw_scan_grid()), (std::vector<std::uint8_t>{0, 0, 127, 255, 255, 255}));
  // In the rescale case the data range is the full byte scale.
  EXPECT_EQ(grid.data_range(), (ValueRange{0.0, 255.0}));

  // Only 1e-11 wide, below the 1e-10 limit, so every byte is 0, yet this still counts as a change.
  grid.set_display_range(100.0, 100.0 + 1e-11);
  EXPECT_EQ(bytes_of(grid.raw_scan_grid()), (std::vector<std::uint8_t>(6, 0)));
  EXPECT_EQ(grid.data_version(), 2u);

  grid.reset_raw_data();
  // Reset stretches the source's own range 50..1000: 100 gives 50 / 950 × 255 ≈ 13.4, stored as
  // 13, and 300 gives 250 / 950 × 255 ≈ 67.1, stored as 67.
  EXPECT_EQ(bytes_of(grid.raw_scan_grid()), (std::vector<std::uint8_t>{0, 13, 26, 40, 67, 255}));
  EXPECT_EQ(grid.display_range(), (ValueRange{50.0, 1000.0}));
}

TEST(DisplayWindow, RefusedWindowsChangeNothing) {
  ScanGrid grid(row_volume<std::uint16_t>({0, 500, 1000}));
  const NdArray before = grid.raw_scan_grid();
  // Equal bounds, reversed bounds and a NaN in either bound are all refused.
  for (auto [low, high] : {std::pair{5.0, 5.0}, {10.0, 3.0}, {kNotANumber, 5.0}, {0.0, kNotANumber}}) {
    grid.set_display_range(low, high);
    EXPECT_EQ(grid.data_version(), 0u) << low << ", " << high;
    // The display copy is still the same buffer, so not even a copy was made.
    EXPECT_TRUE(grid.raw_scan_grid().shares_buffer_with(before));
    // The display range stays at the source's own 0..1000.
    EXPECT_EQ(grid.display_range(), (ValueRange{0.0, 1000.0}));
  }
}

TEST(DisplayWindow, AutoAdjustAppliesThePercentileWindow) {
  {
    ScanGrid grid(row_volume<std::uint16_t>({0, 1000, 2000, 3000, 4000}));
    // Positions 0.275 × 4 = 1.1 and 0.995 × 4 = 3.98 among values 1000 apart give 1100 and 3980;
    // then 2000 maps to 900 / 2880 × 255 ≈ 79.7, stored as 79.
    EXPECT_EQ(grid.auto_adjust_display_range(), (ValueRange{1100.0, 3980.0}));
    EXPECT_EQ(bytes_of(grid.raw_scan_grid()), (std::vector<std::uint8_t>{0, 0, 79, 168, 255}));
    EXPECT_EQ(grid.data_range(), (ValueRange{0.0, 255.0}));
    EXPECT_EQ(grid.display_range(), (ValueRange{1100.0, 3980.0}));
    EXPECT_EQ(grid.data_version(), 1u);
  }
  {
    // One repeated value: equal bounds are applied as they come.
    ScanGrid grid(row_volume<float>({7.25f, 7.25f}));
    EXPECT_EQ(grid.auto_adjust_display_range(), (ValueRange{7.25, 7.25}));
    // Here the window becomes the data range and 7.25 is stored as 7, as in the values-kept case
    // above.
    EXPECT_EQ(bytes_of(grid.raw_scan_grid()), (std::vector<std::uint8_t>{7, 7}));
    EXPECT_EQ(grid.data_range(), (ValueRange{7.25, 7.25}));
  }
  {
    ScanGrid grid(row_volume<std::int32_t>({300, 300}));
    EXPECT_EQ(grid.auto_adjust_display_range(), (ValueRange{300.0, 300.0}));
    // A zero-wide window maps both bytes to 0; reset gives 0 again, the data's own range 300..300
    // being just as narrow.
    EXPECT_EQ(bytes_of(grid.raw_scan_grid()), (std::vector<std::uint8_t>{0, 0}));
    grid.reset_raw_data();
    EXPECT_EQ(bytes_of(grid.raw_scan_grid()), (std::vector<std::uint8_t>{0, 0}));
  }
}

TEST(DisplayWindow, NonFiniteSourcesNeverReachEightBitsAsNaN) {
  // Each operation must stay defined (the sanitizers halt on a NaN-to-integer conversion).
  ScanGrid infinite(row_volume<double>({0.0, 500.0, kInfinity}));
  infinite.set_display_range(0.0, 1000.0);
  // 500 maps to 0.5 × 255 = 127.5, stored as 127, and infinity saturates to 255.
  EXPECT_EQ(bytes_of(infinite.raw_scan_grid()), (std::vector<std::uint8_t>{0, 127, 255}));
  infinite.auto_adjust_display_range();
  // After auto-adjust over data holding infinity every byte is 0, and neither reset nor an
  // infinite window changes that.
  EXPECT_EQ(bytes_of(infinite.raw_scan_grid()), (std::vector<std::uint8_t>{0, 0, 0}));
  infinite.reset_raw_data();
  EXPECT_EQ(bytes_of(infinite.raw_scan_grid()), (std::vector<std::uint8_t>{0, 0, 0}));
  infinite.set_display_range(-kInfinity, kInfinity);
  EXPECT_EQ(bytes_of(infinite.raw_scan_grid()), (std::vector<std::uint8_t>{0, 0, 0}));

  ScanGrid not_a_number(row_volume<float>({0.0f, std::nanf(""), 1.0f}));
  not_a_number.set_display_range(0.0, 1.0);
  // The NaN voxel is written as 0.
  EXPECT_EQ(bytes_of(not_a_number.raw_scan_grid()), (std::vector<std::uint8_t>{0, 0, 255}));
  const auto window = not_a_number.auto_adjust_display_range();
  // With NaN in the data both percentile bounds come back NaN, and every byte is 0 afterwards.
  EXPECT_TRUE(std::isnan(window.first) && std::isnan(window.second));
  EXPECT_EQ(bytes_of(not_a_number.raw_scan_grid()), (std::vector<std::uint8_t>{0, 0, 0}));
  not_a_number.reset_raw_data();
  EXPECT_EQ(bytes_of(not_a_number.raw_scan_grid()), (std::vector<std::uint8_t>{0, 0, 0}));

  ScanGrid kept_with_minus_infinity(row_volume<double>({-kInfinity, -kInfinity, 5.0, 100.0}));
  kept_with_minus_infinity.auto_adjust_display_range();  // percentiles over -inf are NaN
  // A window with −inf as its low bound is accepted: −inf voxels go to 0, 5 stays 5 and 100 is
  // clamped to 50.
  kept_with_minus_infinity.set_display_range(-kInfinity, 50.0);
  EXPECT_EQ(bytes_of(kept_with_minus_infinity.raw_scan_grid()), (std::vector<std::uint8_t>{0, 0, 5, 50}));
}

}  // namespace
}  // namespace kestrel
