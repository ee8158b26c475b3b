/*
 * Checks how ScanGrid turns a source array into its 8-bit display array and records the data and
 * physical ranges. A source whose maximum is at most 255 is kept, rounded half to even and clipped
 * at 0. Any other source is rescaled from min..max to 0..255 by truncation, or set to zeros when
 * that width is zero or not finite. Further tests cover geometry, the VTK image and its cache,
 * with data_version counting each invalidation and display-range change, as well as binarizing,
 * slicing, the text form and the initial surface level.
 */
#include <gtest/gtest.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>
#include <limits>
#include <string>

#include "scan_grid/scan_grid.h"
#include "scan_grid_test_util.h"
#include "skin_shading/surface_level.h"

namespace kestrel {
namespace {

using orrery::NdArray;
using test::bytes_of;
using test::row_volume;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// keep and display are the expected flag and bytes. data_range is the range of the display array,
// and physical_range is that of the source.
struct ConstructionCase {
  const char* label;
  NdArray source;
  bool keep;
  std::vector<std::uint8_t> display;
  ValueRange data_range;
  ValueRange physical_range;
};

// NaN never compares equal, so an expected NaN is checked with isnan instead of EXPECT_EQ.
void expect_same_double(double actual, double expected, const char* label) {
  if (std::isnan(expected))
    EXPECT_TRUE(std::isnan(actual)) << label;
  else
    EXPECT_EQ(actual, expected) << label;
}

// The rescaled cases truncate. For 0..510, 3 maps to 3/510*255=1.5, giving 1, and 509 maps to
// 254.5, giving 254. For the int64 case, 2^60 maps to 127.5, giving 127. Constant sources widen
// their data range by 1, from (7, 7) to (7, 8), so it is never empty.
TEST(ScanGridConstruction, KeptAndRescaleCasesFollowTheSourceRange) {
  const std::vector<ConstructionCase> cases = {
      {"uint8 3..200 kept as is",
       row_volume<std::uint8_t>({3, 90, 200}),
       true,
       {3, 90, 200},
       {3.0, 200.0},
       {3.0, 200.0}},
      {"uint16 below 256 kept",
       row_volume<std::uint16_t>({0, 17, 255}),
       true,
       {0, 17, 255},
       {0.0, 255.0},
       {0.0, 255.0}},
      {"float 0..1 rounds half to even", row_volume<double>({0.0, 0.5, 1.0}), true, {0, 0, 1}, {0.0, 1.0}, {0.0, 1.0}},
      {"float halves go to the even neighbour",
       row_volume<double>({1.5, 2.5, 3.49}),
       true,
       {2, 2, 3},
       {2.0, 3.0},
       {1.5, 3.49}},
      {"negatives clip to 0",
       row_volume<std::int16_t>({-100, -1, 0, 50, 100}),
       true,
       {0, 0, 0, 50, 100},
       {0.0, 100.0},
       {-100.0, 100.0}},
      {"uint16 0..510 rescales by truncation",
       row_volume<std::uint16_t>({0, 1, 3, 255, 509, 510}),
       false,
       {0, 0, 1, 127, 254, 255},
       {0.0, 255.0},
       {0.0, 510.0}},
      {"constant 7 widens its range", row_volume<float>({7.0f, 7.0f}), true, {7, 7}, {7.0, 8.0}, {7.0, 7.0}},
      {"uint8 255 only", row_volume<std::uint8_t>({255, 255}), true, {255, 255}, {255.0, 256.0}, {255.0, 255.0}},
      {"constant 300 is all zeros", row_volume<std::int32_t>({300, 300}), false, {0, 0}, {0.0, 255.0}, {300.0, 300.0}},
      {"not-a-number source",
       row_volume<float>({1.0f, std::nanf(""), 500.0f}),
       false,
       {0, 0, 0},
       {0.0, 255.0},
       {kNaN, kNaN}},
      // Infinite sources: the width is not finite, so no voxel may pass through NaN into 8 bits.
      {"+infinity source", row_volume<double>({0.0, 1000.0, kInf}), false, {0, 0, 0}, {0.0, 255.0}, {0.0, kInf}},
      {"-infinity with a large maximum",
       row_volume<double>({-kInf, 0.0, 1000.0}),
       false,
       {0, 0, 0},
       {0.0, 255.0},
       {-kInf, 1000.0}},
      {"-infinity in the values-kept case",
       row_volume<float>({-INFINITY, 5.0f, 100.0f}),
       true,
       {0, 5, 100},
       {0.0, 100.0},
       {-kInf, 100.0}},
      {"width beyond the double range",
       row_volume<double>({-1e308, 0.0, 1e308}),
       false,
       {0, 0, 0},
       {0.0, 255.0},
       {-1e308, 1e308}},
      {"int64 above 2^53",
       row_volume<std::int64_t>({0, (std::int64_t{1} << 60), (std::int64_t{1} << 61)}),
       false,
       {0, 127, 255},
       {0.0, 255.0},
       {0.0, std::ldexp(1.0, 61)}},
  };
  for (const auto& c : cases) {
    ScanGrid grid(c.source);
    EXPECT_EQ(grid.keep_original(), c.keep) << c.label;
    EXPECT_EQ(grid.raw_scan_grid().dtype(), orrery::DType::UInt8) << c.label;
    EXPECT_EQ(bytes_of(grid.raw_scan_grid()), c.display) << c.label;
    EXPECT_EQ(grid.data_range(), c.data_range) << c.label;
    expect_same_double(grid.physical_range().first, c.physical_range.first, c.label);
    expect_same_double(grid.physical_range().second, c.physical_range.second, c.label);
    // The original array is kept only when keep is true, and then it holds the same bytes as the
    // display array.
    EXPECT_EQ(grid.original_raw_data().has_value(), c.keep) << c.label;
    if (c.keep) {
      EXPECT_EQ(bytes_of(*grid.original_raw_data()), c.display) << c.label;
    }
    // Construction alone does not count as a change.
    EXPECT_EQ(grid.data_version(), 0u) << c.label;
  }
}

TEST(ScanGridConstruction, StoresGeometryAndRefusesUnusableSources) {
  ScanGrid grid(row_volume<std::uint8_t>({1}), {1, 1, 2}, {10, 0, 0}, "head");
  EXPECT_EQ(grid.spacing(), (Triple{1.0, 1.0, 2.0}));
  EXPECT_EQ(grid.origin(), (Triple{10.0, 0.0, 0.0}));
  EXPECT_EQ(grid.name(), "head");
  // A grid built without a name is called "Untitled".
  EXPECT_EQ(ScanGrid(row_volume<std::uint8_t>({1})).name(), "Untitled");

  // A source with an axis of length 0, or one without exactly three axes, is refused.
  EXPECT_THROW(ScanGrid(NdArray::zeros(orrery::DType::UInt8, {0, 4, 4})), std::invalid_argument);
  EXPECT_THROW(ScanGrid(NdArray::zeros(orrery::DType::UInt8, {4, 4})), std::invalid_argument);
}

// Array axes (z, y, x) = (2, 3, 4) become the VTK dimensions (4, 3, 2), and spacing and origin are
// given in (x, y, z) order. The x bounds run from 10 to 10 + 3*0.5 = 11.5, and the z bounds from 0
// to 1*2 = 2.
TEST(ScanGridImage, MapsArrayOrderOntoImageAxesWithGeometry) {
  const NdArray source =
      test::volume_of<std::uint8_t>(2, 3, 4, [](auto z, auto y, auto x) { return z * 100 + y * 10 + x; });
  ScanGrid grid(source, {0.5, 1.0, 2.0}, {10.0, 0.0, 0.0});
  auto image = grid.get_vtk_image_data();
  int dims[3];
  image->GetDimensions(dims);
  EXPECT_EQ(dims[0], 4);
  EXPECT_EQ(dims[1], 3);
  EXPECT_EQ(dims[2], 2);
  double bounds[6];
  image->GetBounds(bounds);
  EXPECT_EQ(std::vector<double>(bounds, bounds + 6), (std::vector<double>{10.0, 11.5, 0.0, 2.0, 0.0, 2.0}));
  auto* scalars = vtkUnsignedCharArray::SafeDownCast(image->GetPointData()->GetScalars());
  ASSERT_NE(scalars, nullptr);
  EXPECT_EQ(scalars->GetNumberOfComponents(), 1);
  EXPECT_EQ(scalars->GetName(), nullptr);
  // VTK indexes (x, y, z), so (3, 2, 1) reads z=1, y=2, x=3, which is 123.
  EXPECT_EQ(image->GetScalarComponentAsDouble(3, 2, 1, 0), 123.0);
  EXPECT_EQ(image->GetScalarComponentAsDouble(1, 0, 0, 0), 1.0);
  // A deep copy: the image shares nothing with the record's arrays.
  EXPECT_NE(static_cast<const void*>(scalars->GetPointer(0)), grid.raw_scan_grid().data());
}

// Large volumes are rescaled and copied into their image in chunks on several threads; every
// voxel must still be what the one-voxel formula gives, in the record and in its image.
TEST(ScanGridImage, LargeVolumesMatchTheVoxelFormulaInRecordAndImage) {
  // That is 2,621,440 voxels. Taking the values modulo 4099 keeps them between 0 and 4098, within
  // uint16.
  constexpr std::size_t nz = 40, ny = 256, nx = 256;
  const auto value = [](std::size_t z, std::size_t y, std::size_t x) { return (z * 7919 + y * 131 + x * 17) % 4099; };
  const NdArray ints = test::volume_of<std::uint16_t>(nz, ny, nx, value);
  const NdArray floats = test::volume_of<float>(nz, ny, nx, [&](auto z, auto y, auto x) {
    // The single 1e9 voxel stretches the float range so far that nearly every voxel truncates to
    // 0. The 0.25 offset keeps the values off whole numbers.
    return z == nz - 1 && y == ny - 1 && x == nx - 1 ? 1e9f : static_cast<float>(value(z, y, x)) + 0.25f;
  });
  for (const NdArray& source : {ints, floats}) {
    ScanGrid grid(source);
    const auto [min, max] = orrery::nd::minmax(source);
    auto display = grid.raw_scan_grid().view<std::uint8_t>();
    auto* scalars = vtkUnsignedCharArray::SafeDownCast(grid.get_vtk_image_data()->GetPointData()->GetScalars());
    ASSERT_NE(scalars, nullptr);
    ASSERT_EQ(static_cast<std::size_t>(scalars->GetNumberOfValues()), source.size());
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < source.size(); ++i) {
      // The reference clamps to [0, 255] and then truncates, once per voxel.
      const double scaled = (source.value_at(i) - min) / (max - min) * 255.0;
      const auto expected = static_cast<std::uint8_t>(std::min(255.0, std::max(0.0, scaled)));
      // Mismatches in the record and in the image are counted together, so a failure prints one
      // number instead of millions of lines.
      wrong += display[i] != expected || scalars->GetValue(static_cast<vtkIdType>(i)) != expected;
    }
    EXPECT_EQ(wrong, 0u) << orrery::dtype_name(source.dtype());
  }
}

TEST(ScanGridImage, CacheLivesUntilInvalidatedAndCountsEveryInvalidation) {
  ScanGrid grid(row_volume<std::uint8_t>({1, 2, 3}));
  auto first = grid.get_vtk_image_data();
  // Until invalidated, the same image object is returned.
  EXPECT_EQ(grid.get_vtk_image_data().Get(), first.Get());
  EXPECT_EQ(grid.data_version(), 0u);
  grid._invalidate_vtk_cache();
  EXPECT_EQ(grid.data_version(), 1u);
  auto second = grid.get_vtk_image_data();
  EXPECT_NE(second.Get(), first.Get());
  // An older image stays valid for whoever holds it.
  EXPECT_EQ(first->GetScalarComponentAsDouble(2, 0, 0, 0), 3.0);
  grid.set_display_range(0, 2);
  grid.set_display_range(0, 2);
  // Each invalidation counts, and so does each set_display_range call, even one that repeats the
  // same range: 1 + 2 = 3.
  EXPECT_EQ(grid.data_version(), 3u);
  // array_volume_to_vtk builds a new image and does not hand back the cached one.
  EXPECT_NE(grid.array_volume_to_vtk().Get(), grid.get_vtk_image_data().Get());
}

TEST(ScanGridImage, BinarizeSplitsAtTheThresholdWithoutCaching) {
  ScanGrid grid(row_volume<std::uint8_t>({0, 127, 128, 255}), {2.0, 1.0, 1.0}, {5.0, 0.0, 0.0});
  // Voxels at or above 128 become 255 and the rest become 0. Each call builds its own image and
  // leaves data_version unchanged.
  auto a = grid.get_binarize_vtk_image_data(128.0);
  auto b = grid.get_binarize_vtk_image_data(128.0);
  EXPECT_NE(a.Get(), b.Get());
  EXPECT_EQ(grid.data_version(), 0u);
  std::vector<double> values;
  for (int i = 0; i < 4; ++i) values.push_back(a->GetScalarComponentAsDouble(i, 0, 0, 0));
  EXPECT_EQ(values, (std::vector<double>{0, 0, 255, 255}));
  EXPECT_EQ(a->GetSpacing()[0], 2.0);
  EXPECT_EQ(a->GetOrigin()[0], 5.0);
  // Thresholds are compared in doubles: not a number selects nothing.
  auto none = grid.get_binarize_vtk_image_data(kNaN);
  EXPECT_EQ(none->GetScalarRange()[1], 0.0);
}

// Axes follow the array order (z, y, x). A negative index counts from the end of that axis: -1 on
// y (size 3) is 2, and -4 on x (size 4) is 0.
TEST(ScanGridSlice, TakesPlanesAlongEachAxisAndCountsNegativeIndicesFromTheEnd) {
  ScanGrid grid(test::volume_of<std::uint8_t>(2, 3, 4, [](auto z, auto y, auto x) { return z * 100 + y * 10 + x; }));
  struct Case {
    int axis;
    long long index;
    orrery::Shape shape;
    std::vector<std::uint8_t> values;
  };
  const std::vector<Case> cases = {
      {0, 1, {3, 4}, {100, 101, 102, 103, 110, 111, 112, 113, 120, 121, 122, 123}},
      {1, -1, {2, 4}, {20, 21, 22, 23, 120, 121, 122, 123}},
      {2, 0, {2, 3}, {0, 10, 20, 100, 110, 120}},
      {2, -4, {2, 3}, {0, 10, 20, 100, 110, 120}},
  };
  for (const auto& c : cases) {
    const NdArray slice = grid.get_slice(c.axis, c.index);
    EXPECT_EQ(slice.shape(), c.shape) << c.axis << "/" << c.index;
    EXPECT_EQ(bytes_of(slice), c.values) << c.axis << "/" << c.index;
  }
  for (int axis : {3, -1}) {
    try {
      grid.get_slice(axis, 0);
      ADD_FAILURE() << "axis " << axis << " accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), "Invalid axis: " + std::to_string(axis));
    }
  }
  // An index of 2 on the z axis (size 2) and -4 on the y axis (size 3) both fall outside, and both
  // raise out_of_range.
  EXPECT_THROW(grid.get_slice(0, 2), std::out_of_range);
  EXPECT_THROW(grid.get_slice(1, -4), std::out_of_range);
}

TEST(ScanGridText, WritesNameShapeAndShortestSpacing) {
  ScanGrid head(NdArray::zeros(orrery::DType::UInt8, {120, 256, 256}), {0.5, 0.5, 1.0}, {0, 0, 0}, "head");
  // The shape is in array order. The name is quoted without escaping, as the apostrophe in the
  // second case shows.
  EXPECT_EQ(head.to_string(), "ScanGrid(name='head', shape=(120, 256, 256), spacing=(0.5, 0.5, 1.0))");
  ScanGrid odd(row_volume<std::uint8_t>({1}), {0.1, 1.0 / 3.0, 2}, {0, 0, 0}, "it's");
  // Spacing is printed in its shortest exact form, with ".0" added to whole numbers, so 2 becomes
  // 2.0.
  EXPECT_EQ(odd.to_string(), "ScanGrid(name='it's', shape=(1, 1, 1), spacing=(0.1, 0.3333333333333333, 2.0))");
}

TEST(ScanGridSurfaceLevel, DelegatesToTheIsosurfaceModuleWithOnePercentByDefault) {
  std::vector<std::uint8_t> values(100);
  for (int i = 0; i < 100; ++i) values[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  ScanGrid grid(row_volume<std::uint8_t>(values));
  // The third call checks that a call with another fraction does not change what the default
  // gives.
  EXPECT_DOUBLE_EQ(grid.get_initial_surface_level(), 98.01);
  EXPECT_DOUBLE_EQ(grid.get_initial_surface_level(0.5), initial_surface_level(grid.raw_scan_grid(), 0.5));
  EXPECT_DOUBLE_EQ(grid.get_initial_surface_level(), 98.01);
}

TEST(ScanGridSurfaceLevel, FollowsEveryNewDisplayArray) {
  std::vector<std::uint16_t> values(100);
  for (int i = 0; i < 100; ++i) values[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(40 * i);
  ScanGrid grid(row_volume<std::uint16_t>(values));
  // The uint16 values 0..3960 exceed 255, so the display array is a rescaled one.
  const double first = grid.get_initial_surface_level();
  // Windowing builds a new display array, and the surface level must be computed again from it,
  // not taken from a stored value.
  grid.set_display_range(0.0, 1000.0);
  const double windowed = grid.get_initial_surface_level();
  EXPECT_NE(windowed, first);
  EXPECT_DOUBLE_EQ(windowed, initial_surface_level(grid.raw_scan_grid()));
  // After the reset, the level is again the one computed at construction.
  grid.reset_raw_data();
  EXPECT_DOUBLE_EQ(grid.get_initial_surface_level(), first);
}

}  // namespace
}  // namespace kestrel
