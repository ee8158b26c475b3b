// The host's array facility: element types, the statistics kernels, conversions and the
// shape operations the viewer builds on.
#include "orrery/core/nd_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <span>
#include <vector>

namespace {

using orrery::DType;
using orrery::NdArray;
using orrery::Shape;
namespace nd = orrery::nd;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// All ten element types, for tests that must hold for each of them.
const DType kAllTypes[] = {DType::UInt8, DType::Int8,   DType::UInt16, DType::Int16,   DType::UInt32,
                           DType::Int32, DType::UInt64, DType::Int64,  DType::Float32, DType::Float64};

// 0, 1, 2, ... in the given type and shape.
NdArray iota(DType type, Shape shape) {
  // visit_dtype calls the lambda with a null pointer of the element type; tag is used only for its
  // type.
  return orrery::visit_dtype(type, [&](auto* tag) {
    using T = std::remove_pointer_t<decltype(tag)>;
    return NdArray::generate<T>(shape, [](std::span<T> out) {
      for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<T>(i);
    });
  });
}

// n is read before the call, because the order in which arguments are evaluated is unspecified and
// values may already be moved from when a size read inside the call runs.
NdArray doubles(std::vector<double> values) {
  const std::size_t n = values.size();
  return NdArray::from_vector<double>({n}, std::move(values));
}

// Same type, same shape and the same values, NaN matching NaN.
void expect_same(const NdArray& actual, const NdArray& expected) {
  // An ASSERT here returns from this helper only; the calling test goes on.
  ASSERT_EQ(actual.dtype(), expected.dtype());
  ASSERT_EQ(actual.shape(), expected.shape());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Values are compared as doubles through value_at. EXPECT_EQ treats 0 and -0 as equal, so
    // callers that care about the sign check signbit separately.
    const double a = actual.value_at(i);
    const double e = expected.value_at(i);
    if (std::isnan(e)) {
      EXPECT_TRUE(std::isnan(a)) << "element " << i;
    } else {
      EXPECT_EQ(a, e) << "element " << i;
    }
  }
}

TEST(NdArray, EveryElementTypeHoldsAndReportsItsValues) {
  const std::pair<DType, const char*> names[] = {
      {DType::UInt8, "uint8"},     {DType::Int8, "int8"},      {DType::UInt16, "uint16"}, {DType::Int16, "int16"},
      {DType::UInt32, "uint32"},   {DType::Int32, "int32"},    {DType::UInt64, "uint64"}, {DType::Int64, "int64"},
      {DType::Float32, "float32"}, {DType::Float64, "float64"}};
  for (auto [type, name] : names) {
    SCOPED_TRACE(name);
    const NdArray a = iota(type, {2, 3});
    EXPECT_EQ(a.dtype(), type);
    EXPECT_STREQ(orrery::dtype_name(type), name);
    EXPECT_EQ(a.ndim(), 2u);
    EXPECT_EQ(a.size(), 6u);
    EXPECT_EQ(a.nbytes(), 6 * orrery::dtype_size(type));
    // Row-major: index (1,2) in shape (2,3) is element 1*3+2 = 5.
    EXPECT_EQ(a.at({1, 2}), 5.0);
    EXPECT_EQ(a.to_doubles(), (std::vector<double>{0, 1, 2, 3, 4, 5}));
    const auto mm = nd::minmax(a);
    EXPECT_EQ(mm.min, 0.0);
    EXPECT_EQ(mm.max, 5.0);
    // The rank is 0.5*(6-1) = 2.5, halfway between 2 and 3.
    EXPECT_DOUBLE_EQ(nd::percentile(a, 50.0), 2.5);
    // Flipping axis 1 moves element (0,2), which holds 2, to (0,0).
    EXPECT_EQ(nd::flip(a, 1).at({0, 0}), 2.0);
    expect_same(a.astype(DType::Float64).astype(type), a);
    EXPECT_EQ(orrery::is_floating(type), type == DType::Float32 || type == DType::Float64);
  }
}

// A view must name the exact element type, even one of the same width; from_vector needs exactly
// the shape's product of values; at checks every axis and the index count; a reshape must keep the
// element count (8 is not 6).
TEST(NdArray, RejectsWrongViewsCountsAndIndices) {
  const NdArray a = iota(DType::Int16, {2, 3});
  EXPECT_THROW(a.view<std::uint16_t>(), std::invalid_argument);
  EXPECT_NO_THROW(a.view<std::int16_t>());
  EXPECT_THROW(NdArray::from_vector<float>({2, 2}, {1, 2, 3}), std::invalid_argument);
  EXPECT_THROW(a.at({2, 0}), std::out_of_range);
  EXPECT_THROW(a.at({0, 3}), std::out_of_range);
  EXPECT_THROW(a.at({0}), std::out_of_range);
  EXPECT_THROW(a.value_at(6), std::out_of_range);
  EXPECT_THROW(a.reshape({4, 2}), std::invalid_argument);
}

// A reshape, or an astype to the same type, shares the buffer; any real conversion makes a new
// one. A one-dimensional shape prints with a trailing comma, as in "(7,)".
TEST(NdArray, SharesImmutableBuffersAcrossCopiesAndReshapes) {
  const NdArray a = iota(DType::Float32, {2, 3});
  const NdArray b = a.reshape({3, 2});
  EXPECT_TRUE(b.shares_buffer_with(a));
  EXPECT_EQ(b.at({2, 1}), 5.0);
  EXPECT_TRUE(a.astype(DType::Float32).shares_buffer_with(a));
  const NdArray c = a.astype(DType::Float64);
  EXPECT_FALSE(c.shares_buffer_with(a));
  EXPECT_EQ(a.dtype(), DType::Float32);  // conversions leave the source as it was
  EXPECT_EQ(orrery::shape_text({3, 4, 5}), "(3, 4, 5)");
  EXPECT_EQ(orrery::shape_text({7}), "(7,)");
  EXPECT_EQ(orrery::shape_text({}), "()");
}

// A NaN anywhere makes both min and max NaN, in either float type, while infinities are kept as
// ordinary extremes. The int64 minimum, -2^63, converts to a double exactly. An empty array
// throws.
TEST(MinMax, PropagatesNaNFromAnyPositionAndKeepsInfinities) {
  for (const std::vector<double>& values : {std::vector<double>{kNaN, 1, 2}, {1, kNaN, 2}, {1, 2, kNaN}, {kNaN}}) {
    for (DType type : {DType::Float32, DType::Float64}) {
      const auto mm = nd::minmax(doubles(values).astype(type));
      EXPECT_TRUE(std::isnan(mm.min));
      EXPECT_TRUE(std::isnan(mm.max));
    }
  }
  const auto inf = nd::minmax(doubles({3, -kInf, kInf, -2}));
  EXPECT_EQ(inf.min, -kInf);
  EXPECT_EQ(inf.max, kInf);
  const auto neg =
      nd::minmax(NdArray::from_vector<std::int64_t>({3}, {-7, std::numeric_limits<std::int64_t>::min(), 4}));
  EXPECT_EQ(neg.min, static_cast<double>(std::numeric_limits<std::int64_t>::min()));
  EXPECT_EQ(neg.max, 4.0);
  EXPECT_THROW(nd::minmax(NdArray::zeros(DType::UInt8, {0, 4})), std::invalid_argument);
}

// Volumes are scanned in runs of 2^20 side by side; the answer must be the plain scan's wherever
// the extremes or a NaN fall, including the short last run.
TEST(MinMax, LongArraysAgreeWithAPlainScanWhereverTheExtremesFall) {
  // 3*2^20 + 12345 makes three full runs and a short fourth run of 12345. The positions tried are
  // the first element, just inside the second run, and the last element.
  constexpr std::size_t kSize = 3 * (std::size_t{1} << 20) + 12345;
  for (std::size_t at : {std::size_t{0}, (std::size_t{1} << 20) + 7, kSize - 1}) {
    std::vector<std::uint16_t> ints(kSize);
    // The baseline cycles through 1000..1996, so 65535 at `at` and 3 placed elsewhere are the only
    // extremes. For at=0, the 3 lands at kSize-1; for at=2^20+7, it lands at kSize-1-524291.
    for (std::size_t i = 0; i < kSize; ++i) ints[i] = static_cast<std::uint16_t>(1000 + i % 997);
    ints[at] = 65535;
    ints[kSize - 1 - at / 2] = 3;
    const auto [lo, hi] = std::minmax_element(ints.begin(), ints.end());
    const auto mm = nd::minmax(NdArray::from_vector<std::uint16_t>({kSize}, ints));
    EXPECT_EQ(mm.min, *lo) << at;
    EXPECT_EQ(mm.max, *hi) << at;

    std::vector<float> floats(ints.begin(), ints.end());
    // -inf overwrites the 65535, so the minimum moves to `at` and the maximum falls back to the
    // largest baseline value.
    floats[at] = -kInf;
    const auto [flo, fhi] = std::minmax_element(floats.begin(), floats.end());
    const auto finite = nd::minmax(NdArray::from_vector<float>({kSize}, floats));
    EXPECT_EQ(finite.min, -kInf) << at;
    EXPECT_EQ(finite.min, *flo) << at;
    EXPECT_EQ(finite.max, *fhi) << at;
    // The NaN goes to the mirror of `at`; for at=0 that is the last element of the short run.
    floats[kSize - 1 - at] = std::numeric_limits<float>::quiet_NaN();
    const auto nan = nd::minmax(NdArray::from_vector<float>({kSize}, floats));
    EXPECT_TRUE(std::isnan(nan.min) && std::isnan(nan.max)) << at;
  }
}

// Readers find the range page by page and merge the pages in order; every cut must give the
// whole scan's answer, down to which of two equal zeros is the minimum.
TEST(MinMax, MergingRunsInOrderGivesTheWholeScansAnswer) {
  // Signed zeros, NaN, -inf alongside NaN, and equal values. Each cut from 1 to n-1 keeps both
  // halves non-empty, and the merged result must pick the same zero as the whole scan, checked
  // through signbit.
  const std::vector<std::vector<double>> cases = {
      {3, 0.0, -0.0, 5}, {-0.0, 7, 0.0, -0.0}, {2, kNaN, -1}, {4, 1, -kInf, kNaN}, {1, 1, 1}};
  for (const auto& values : cases) {
    const auto whole = nd::minmax(doubles(values));
    for (std::size_t cut = 1; cut < values.size(); ++cut) {
      const auto merged = nd::merge_minmax(nd::minmax<double>(std::span(values).first(cut)),
                                           nd::minmax<double>(std::span(values).subspan(cut)));
      // NaN never compares equal, so for those cases only NaN-ness is checked.
      if (std::isnan(whole.min)) {
        EXPECT_TRUE(std::isnan(merged.min) && std::isnan(merged.max)) << cut;
        continue;
      }
      EXPECT_EQ(merged.min, whole.min) << cut;
      EXPECT_EQ(std::signbit(merged.min), std::signbit(whole.min)) << cut;
      EXPECT_EQ(merged.max, whole.max) << cut;
    }
  }
}

// with_minmax attaches a range without copying the data. A reshape carries the range along; astype
// to another type and flip make new buffers and drop it.
TEST(MinMax, AKnownRangeTravelsWithTheArrayButNotIntoNewBuffers) {
  const NdArray plain = iota(DType::Int16, {2, 3});
  const NdArray known = plain.with_minmax({0.0, 5.0});
  EXPECT_FALSE(plain.known_minmax());
  EXPECT_TRUE(known.shares_buffer_with(plain));
  ASSERT_TRUE(known.reshape({6}).known_minmax());
  EXPECT_EQ(nd::minmax(known.reshape({3, 2})).max, 5.0);
  EXPECT_FALSE(known.astype(DType::Float32).known_minmax());
  EXPECT_FALSE(nd::flip(known, 0).known_minmax());
}

TEST(Percentile, InterpolatesLinearlyBetweenTheTwoClosestRanks) {
  struct Case {
    std::vector<double> values;
    double q;
    // Worked examples: {0,10,20,30,40} at q=10 gives rank 0.4, so 0+0.4*10 = 4; {40..0} at q=90
    // gives rank 3.6, so 30+0.6*10 = 36; {1,1,1,5} at q=75 gives rank 2.25, so 1+0.25*4 = 2.
    double expected;  // worked by hand: rank = q / 100 * (n - 1)
  };
  const Case cases[] = {
      {{1, 2, 3, 4}, 0, 1},         {{1, 2, 3, 4}, 25, 1.75},
      {{1, 2, 3, 4}, 50, 2.5},      {{4, 1, 3, 2}, 75, 3.25},
      {{4, 1, 3, 2}, 100, 4},       {{10}, 37, 10},
      {{0, 10, 20, 30, 40}, 10, 4}, {{40, 30, 20, 10, 0}, 90, 36},
      {{1, 1, 1, 5}, 75, 2},        {{-3, 7}, 20, -1},
      {{5, -1, 2}, 50, 2},          {{0, 100}, 99.5, 99.5},
      {{-kInf, 0}, 0, -kInf},       {{1, kInf, kInf}, 75, kInf},
      {{1, 2, kInf}, 100, kInf},    {{-kInf, 0}, 50, -kInf},
      {{0, kInf}, 50, kInf},        {{-1e308, 1e308}, 50, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "q=" << c.q << " of " << ::testing::PrintToString(c.values));
    EXPECT_DOUBLE_EQ(nd::percentile(doubles(c.values), c.q), c.expected);
    std::vector<double> sorted = c.values;
    std::sort(sorted.begin(), sorted.end());
    // The same cases go through the span overload with data sorted beforehand, and it must agree.
    EXPECT_DOUBLE_EQ(nd::percentile(std::span<const double>(sorted), c.q), c.expected);
  }
}

TEST(Percentile, NaNElementGivesNaNAndBadArgumentsThrow) {
  EXPECT_TRUE(std::isnan(nd::percentile(doubles({1, kNaN, 3}), 50)));
  EXPECT_TRUE(std::isnan(nd::percentile(doubles({1, kNaN}).astype(DType::Float32), 0)));
  // An empty array throws, and so does any q outside 0..100, NaN or infinity.
  EXPECT_THROW(nd::percentile(doubles({}), 50), std::invalid_argument);
  for (double q : {-0.001, 100.001, kNaN, kInf})
    EXPECT_THROW(nd::percentile(doubles({1, 2}), q), std::invalid_argument);
}

TEST(RoundHalfEven, RoundsTiesToEvenInBothFloatTypes) {
  // Ties go to the even neighbour (2.5 to 2, 3.5 to 4), while non-ties round to nearest. 1e20 is
  // already integral, and infinities and NaN pass through unchanged.
  const std::vector<std::pair<double, double>> cases = {
      {0.5, 0},  {1.5, 2}, {2.5, 2},   {3.5, 4},     {-0.5, -0},   {-1.5, -2},     {-2.5, -2},  {0.49, 0},
      {0.51, 1}, {2.6, 3}, {-2.6, -3}, {1e20, 1e20}, {kInf, kInf}, {-kInf, -kInf}, {kNaN, kNaN}};
  std::vector<double> input;
  std::vector<double> expected;
  for (auto [in, out] : cases) {
    input.push_back(in);
    expected.push_back(out);
  }
  for (DType type : {DType::Float32, DType::Float64}) {
    expect_same(nd::round_half_even(doubles(input).astype(type)), doubles(expected).astype(type));
  }
  // -0.5 rounds to -0 with its sign kept.
  EXPECT_TRUE(std::signbit(nd::round_half_even(doubles({-0.5})).value_at(0)));
  const NdArray ints = iota(DType::Int32, {4});
  // Integer arrays need no rounding and come back sharing the source buffer.
  EXPECT_TRUE(nd::round_half_even(ints).shares_buffer_with(ints));
}

TEST(Clip, LimitsEveryElementTypeAndKeepsNaN) {
  // NaN stays NaN and infinities clamp to the bounds.
  expect_same(nd::clip(doubles({-5, 0.5, kNaN, 7, kInf, -kInf, 5}), 0, 5), doubles({0, 0.5, kNaN, 5, 5, 0, 5}));
  expect_same(nd::clip(NdArray::from_vector<std::int16_t>({3}, {-300, 10, 300}), 0, 255),
              NdArray::from_vector<std::int16_t>({3}, {0, 10, 255}));
  const NdArray bytes = iota(DType::UInt8, {3});
  // Bounds beyond uint8's range are applied without wrapping, so the values are left unchanged.
  expect_same(nd::clip(bytes, -10, 300), bytes);
  for (DType type : kAllTypes) {
    const NdArray clipped = nd::clip(iota(type, {6}), 1, 4);
    EXPECT_EQ(clipped.dtype(), type);
    // iota 0..5 clipped to 1..4 gives 1,1,2,3,4,4, and the element type is kept.
    EXPECT_EQ(clipped.to_doubles(), (std::vector<double>{1, 1, 2, 3, 4, 4}));
  }
}

TEST(Conversion, TruncatesToEightBitsWithDefinedResultsForAnyInput) {
  // Values are truncated toward zero and then saturated: -1.5 becomes -1 and then 0 for uint8 but
  // stays -1 for int8; 254.99 becomes 254; 128 becomes 127 in int8; NaN becomes 0.
  const std::vector<double> input = {-1.5, -0.9, 0.9, 1.9, 254.99, 255.5, 1e300, -1e300, kInf, -kInf, kNaN, 128};
  expect_same(doubles(input).astype(DType::UInt8),
              NdArray::from_vector<std::uint8_t>({12}, {0, 0, 0, 1, 254, 255, 255, 0, 255, 0, 0, 128}));
  expect_same(doubles(input).astype(DType::Int8),
              NdArray::from_vector<std::int8_t>({12}, {-1, 0, 0, 1, 127, 127, 127, -128, 127, -128, 0, 127}));
  expect_same(doubles(input).astype(DType::Float32).astype(DType::UInt8),
              NdArray::from_vector<std::uint8_t>({12}, {0, 0, 0, 1, 254, 255, 255, 0, 255, 0, 0, 128}));
  // Integers saturate rather than wrap.
  expect_same(NdArray::from_vector<std::int32_t>({4}, {-1, 256, 70000, 42}).astype(DType::UInt8),
              NdArray::from_vector<std::uint8_t>({4}, {0, 255, 255, 42}));
  // The uint64 maximum saturates to the int64 maximum instead of wrapping to -1.
  expect_same(
      NdArray::from_vector<std::uint64_t>({1}, {std::numeric_limits<std::uint64_t>::max()}).astype(DType::Int64),
      NdArray::from_vector<std::int64_t>({1}, {std::numeric_limits<std::int64_t>::max()}));
  // Narrowing beyond float's range gives infinity, not undefined behaviour.
  EXPECT_EQ(doubles({1e300}).astype(DType::Float32).value_at(0), kInf);
  EXPECT_EQ(doubles({-1e300}).astype(DType::Float32).value_at(0), -kInf);
}

TEST(Conversion, TruncateToRangeCoversNonFiniteAndExtremeValues) {
  struct Case {
    double value;
    // Arguments are the value, the inclusive bounds and the result for NaN; NaN gives nan_value,
    // here 7.
    std::int64_t lo, hi, nan_value, expected;
  };
  constexpr auto i64min = std::numeric_limits<std::int64_t>::min();
  constexpr auto i64max = std::numeric_limits<std::int64_t>::max();
  // -3.7 truncates toward zero to -3; ±1e19 lie beyond int64 and clamp; 9.2e18 lies just under the
  // int64 maximum (about 9.22e18) and must convert without clamping.
  const Case cases[] = {
      {kNaN, 0, 255, 7, 7},
      {kInf, 0, 255, 0, 255},
      {-kInf, 0, 255, 0, 0},
      {-0.9, 0, 255, 0, 0},
      {254.999, 0, 255, 0, 254},
      {-3.7, -10, 10, 0, -3},
      {1e19, i64min, i64max, 0, i64max},
      {-1e19, i64min, i64max, 0, i64min},
      {9.2e18, i64min, i64max, 0, 9200000000000000000},
  };
  for (const Case& c : cases) EXPECT_EQ(nd::truncate_to_range(c.value, c.lo, c.hi, c.nan_value), c.expected) << c.value;
}

TEST(ShapeOps, FlipAndAxisExchangeAreInvolutions) {
  for (DType type : {DType::UInt8, DType::Int64, DType::Float32}) {
    const NdArray a = iota(type, {2, 3, 4});
    for (std::size_t axis = 0; axis < 3; ++axis) {
      const NdArray f = nd::flip(a, axis);
      // flip always copies, and flipping twice on the same axis restores the source.
      EXPECT_FALSE(f.shares_buffer_with(a));
      expect_same(nd::flip(f, axis), a);
    }
    // On axis 0, of length 2, index i maps to 1-i; on axis 2, of length 4, k maps to 3-k.
    EXPECT_EQ(nd::flip(a, 0).at({0, 1, 2}), a.at({1, 1, 2}));
    EXPECT_EQ(nd::flip(a, 2).at({1, 2, 0}), a.at({1, 2, 3}));
    const NdArray s = nd::swap_axes(a, 0, 2);
    EXPECT_EQ(s.shape(), (Shape{4, 3, 2}));
    for (std::size_t i = 0; i < 4; ++i)
      for (std::size_t j = 0; j < 3; ++j)
        for (std::size_t k = 0; k < 2; ++k) ASSERT_EQ(s.at({i, j, k}), a.at({k, j, i}));
    expect_same(nd::swap_axes(s, 2, 0), a);
    expect_same(nd::swap_axes(a, 1, 1), a);
    expect_same(nd::swap_axes(nd::swap_axes(a, 0, 1), 0, 1), a);
  }
  // Shape operations work on empty arrays; an axis beyond ndim throws out_of_range.
  const NdArray empty = NdArray::zeros(DType::Float64, {0, 3});
  EXPECT_EQ(nd::flip(empty, 0).shape(), (Shape{0, 3}));
  EXPECT_EQ(nd::swap_axes(empty, 0, 1).shape(), (Shape{3, 0}));
  EXPECT_THROW(nd::flip(iota(DType::UInt8, {2, 2}), 2), std::out_of_range);
  EXPECT_THROW(nd::swap_axes(iota(DType::UInt8, {2, 2}), 0, 5), std::out_of_range);
}

TEST(ShapeOps, StackPlacesEachArrayAlongTheNewAxis) {
  const NdArray a = iota(DType::Int16, {2, 3});
  const NdArray b = NdArray::from_vector<std::int16_t>({2, 3}, {10, 11, 12, 13, 14, 15});
  const NdArray arrays[] = {a, b};
  struct Case {
    std::size_t axis;
    Shape shape;
  };
  // For two 2x3 arrays, axes 0 and 1 both give shape {2,2,3}, so the index pattern in the loop is
  // what tells them apart.
  for (const Case& c : {Case{0, {2, 2, 3}}, Case{1, {2, 2, 3}}, Case{2, {2, 3, 2}}}) {
    const NdArray s = nd::stack({a, b}, c.axis);
    ASSERT_EQ(s.shape(), c.shape) << c.axis;
    EXPECT_EQ(s.dtype(), DType::Int16);
    for (std::size_t n = 0; n < 2; ++n)
      for (std::size_t i = 0; i < 2; ++i)
        for (std::size_t j = 0; j < 3; ++j) {
          const double v = c.axis == 0 ? s.at({n, i, j}) : c.axis == 1 ? s.at({i, n, j}) : s.at({i, j, n});
          ASSERT_EQ(v, arrays[n].at({i, j})) << "axis " << c.axis;
        }
  }
  // Scalars stack along the default axis into a one-dimensional array of length 2.
  EXPECT_EQ(nd::stack({NdArray::scalar(1.0), NdArray::scalar(2.0)}).to_doubles(), (std::vector<double>{1, 2}));
  // An empty list, a differing shape or a differing element type all throw invalid_argument; axis
  // 3 exceeds the result's last axis, 2, and throws out_of_range.
  EXPECT_THROW(nd::stack({}), std::invalid_argument);
  EXPECT_THROW(nd::stack({a, iota(DType::Int16, {3, 2})}), std::invalid_argument);
  EXPECT_THROW(nd::stack({a, iota(DType::Int32, {2, 3})}), std::invalid_argument);
  EXPECT_THROW(nd::stack({a, b}, 3), std::out_of_range);
}

TEST(ShapeOps, PadSurroundsTheArrayWithTheConstant) {
  const NdArray a = NdArray::from_vector<float>({2, 3}, {1, 2, 3, 4, 5, 6});
  // One (before, after) pair per axis: {2,3} padded by {1,0} and {2,1} becomes {3,6}.
  const NdArray p = nd::pad(a, {{1, 0}, {2, 1}}, 9);
  ASSERT_EQ(p.shape(), (Shape{3, 6}));
  EXPECT_EQ(p.to_doubles(), (std::vector<double>{9, 9, 9, 9, 9, 9,  //
                                                 9, 9, 1, 2, 3, 9,  //
                                                 9, 9, 4, 5, 6, 9}));
  // Without a constant, the padding is 0.
  EXPECT_EQ(nd::pad(iota(DType::Int32, {2}), {{0, 2}}).to_doubles(), (std::vector<double>{0, 1, 0, 0}));
  const NdArray cube = nd::pad(iota(DType::UInt16, {2, 2, 2}), {{1, 1}, {0, 1}, {1, 0}}, 100);
  ASSERT_EQ(cube.shape(), (Shape{4, 3, 3}));
  EXPECT_EQ(cube.at({0, 0, 0}), 100);
  // Cube (1,0,1) maps back to source (0,0,0), which is 0; (2,1,2) maps to (1,1,1), which is
  // 1*4+1*2+1 = 7; (2,2,2) lies in the after-padding of axis 1.
  EXPECT_EQ(cube.at({1, 0, 1}), 0);
  EXPECT_EQ(cube.at({2, 1, 2}), 7);
  EXPECT_EQ(cube.at({2, 2, 2}), 100);
  // The constant is converted with the same guards as astype.
  EXPECT_EQ(nd::pad(iota(DType::UInt8, {1}), {{1, 0}}, -5).value_at(0), 0);
  EXPECT_EQ(nd::pad(iota(DType::UInt8, {1}), {{1, 0}}, 300).value_at(0), 255);
  EXPECT_EQ(nd::pad(iota(DType::Int8, {1}), {{1, 0}}, kNaN).value_at(0), 0);
  // Padding an empty {0,2} array by one row on each side gives a {2,2} array of the constant.
  const NdArray empty = nd::pad(NdArray::zeros(DType::Float64, {0, 2}), {{1, 1}, {0, 0}}, 4);
  EXPECT_EQ(empty.to_doubles(), (std::vector<double>{4, 4, 4, 4}));
  // A pad list with fewer pairs than the array's axes throws.
  EXPECT_THROW(nd::pad(a, {{1, 1}}), std::invalid_argument);
}

}  // namespace
