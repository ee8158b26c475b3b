/*
 * Checks initial_surface_level and rank_data_value on fixed percentiles, shuffled and reshaped
 * volumes, a full-sort percentile reference and NaN or infinite input. Most cases run on uint8,
 * double and float32 copies of the same values, so the 8-bit counting path and the selection path
 * must agree. Results interpolate linearly between sorted values at position fraction × (n - 1).
 */
#include "skin_shading/surface_level.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

#include "orrery/core/nd_array.h"

namespace {

using orrery::DType;
using orrery::NdArray;

// Inclusive on both ends: ramp(0, 100) holds 101 values.
std::vector<double> ramp(int first, int last) {
  std::vector<double> values(static_cast<std::size_t>(last - first + 1));
  std::iota(values.begin(), values.end(), first);
  return values;
}

// Expands the runs in order: {{0, 98}, {200, 2}} gives 98 zeros followed by two values of 200.
std::vector<double> repeated(std::initializer_list<std::pair<double, int>> runs) {
  std::vector<double> values;
  for (auto [value, count] : runs) values.insert(values.end(), static_cast<std::size_t>(count), value);
  return values;
}

// The 8-bit display arrays take a counting path and every other type a selection path;
// both must give the same answers.
std::vector<NdArray> as_display_and_float(const std::vector<double>& values) {
  NdArray doubles = NdArray::from_vector<double>({values.size()}, values);
  return {doubles.astype(DType::UInt8), doubles, doubles.astype(DType::Float32)};
}

TEST(InitialSurfaceLevel, IsTheNinetyNinthPercentileByDefault) {
  struct Case {
    const char* name;
    std::vector<double> values;
    double expected;
  } cases[] = {
      {"0..100", ramp(0, 100), 99.0},
      {"0..99", ramp(0, 99), 98.01},
      {"0..255", ramp(0, 255), 252.45},
      {"2 of 100 at 200", repeated({{0, 98}, {200, 2}}), 200.0},
      {"5 of 1000 at 200", repeated({{0, 995}, {200, 5}}), 0.0},
      {"single value", {42.0}, 42.0},
      {"empty", {}, 0.0},
  };
  for (const Case& c : cases) {
    for (const NdArray& data : as_display_and_float(c.values)) {
      SCOPED_TRACE(std::string(c.name) + " as " + orrery::dtype_name(data.dtype()));
      EXPECT_NEAR(kestrel::initial_surface_level(data), c.expected, 1e-9);
    }
  }
}

// Shape (4, 8, 8) holds 256 values, so the shuffled ramp covers 0..255 once. Fraction 0.5 gives
// 0.5 × 255 = 127.5 whatever the order or shape.
TEST(InitialSurfaceLevel, ShapeAndOrderDoNotMatter) {
  std::vector<double> values = ramp(0, 255);
  std::mt19937 random(7);
  std::shuffle(values.begin(), values.end(), random);
  const NdArray volume = NdArray::from_vector<double>({4, 8, 8}, values).astype(DType::UInt8);
  EXPECT_NEAR(kestrel::initial_surface_level(volume), 252.45, 1e-9);
  EXPECT_NEAR(kestrel::initial_surface_level(volume, 0.5), 127.5, 1e-9);
}

// Sorted data is 1, 2, 3, 4 with n - 1 = 3. Rank 0.5 lands at 1.5, halfway between 2 and 3, giving
// 2.5. Rank 1/3 lands at index 1, giving 2. Ranks below 0 and above 1 clamp to the ends, giving 1
// and 4.
TEST(RankDataValue, InterpolatesBetweenRanksAndClampsTheRank) {
  struct Case {
    double rank;
    double expected;
  } cases[] = {{0.5, 2.5}, {1.5, 4.0}, {-1.0, 1.0}, {0.0, 1.0}, {1.0, 4.0}, {1.0 / 3.0, 2.0}};
  for (const NdArray& data : as_display_and_float({4, 2, 3, 1})) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(orrery::dtype_name(data.dtype())) + " rank " + std::to_string(c.rank));
      EXPECT_NEAR(kestrel::rank_data_value(data, c.rank), c.expected, 1e-12);
    }
  }
  // An empty array, including one of shape (0, 3), yields 0 rather than reading any element.
  EXPECT_EQ(kestrel::rank_data_value(NdArray::from_vector<std::uint8_t>({0}, {}), 0.5), 0.0);
  EXPECT_EQ(kestrel::rank_data_value(NdArray::from_vector<double>({0, 3}, {}), 0.5), 0.0);
}

// The reference percentile takes a percentage, hence rank × 100. The uint8 volume of 990 values
// takes the counting path and the 997 normal doubles take the selection path.
TEST(RankDataValue, AgreesWithAFullSortOnRandomVolumes) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> byte(0, 255);
  std::normal_distribution<double> normal(0.0, 50.0);
  const NdArray bytes = NdArray::generate<std::uint8_t>({9, 10, 11}, [&](std::span<std::uint8_t> out) {
    for (auto& v : out) v = static_cast<std::uint8_t>(byte(random));
  });
  const NdArray floats = NdArray::generate<double>({997}, [&](std::span<double> out) {
    for (auto& v : out) v = normal(random);
  });
  for (const NdArray* data : {&bytes, &floats}) {
    for (double rank : {0.0, 0.013, 0.25, 0.5, 0.777, 0.99, 0.9999, 1.0}) {
      SCOPED_TRACE(std::string(orrery::dtype_name(data->dtype())) + " rank " + std::to_string(rank));
      EXPECT_NEAR(kestrel::rank_data_value(*data, rank), orrery::nd::percentile(*data, rank * 100.0), 1e-9);
    }
  }
}

TEST(RankDataValue, NotANumberIsHandledWithoutUndefinedBehaviour) {
  const NdArray with_nan = NdArray::from_vector<double>({3}, {1.0, NAN, 3.0});
  // A NaN in the data comes back as a NaN result.
  EXPECT_TRUE(std::isnan(kestrel::rank_data_value(with_nan, 0.5)));
  const NdArray values = NdArray::from_vector<std::uint8_t>({3}, {1, 2, 3});
  // A NaN rank cannot be clamped, so it is rejected with invalid_argument.
  EXPECT_THROW(kestrel::rank_data_value(values, NAN), std::invalid_argument);
  // An infinite rank clamps to the top rank and gives the largest value, 3.
  EXPECT_EQ(kestrel::rank_data_value(values, INFINITY), 3.0);
  EXPECT_EQ(kestrel::initial_surface_level(values, 5.0), 1.0);  // fraction outside [0, 1] is clamped
}

}  // namespace
