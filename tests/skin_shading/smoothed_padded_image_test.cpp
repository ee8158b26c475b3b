// The one-pass smoothing and padding against VTK's Gaussian and constant-pad filters, byte for
// byte: the isosurface is cut from this image, so any differing value would move the surface.
#include "skin_shading/smoothed_padded_image.h"

#include <gtest/gtest.h>
#include <vtkDataArray.h>
#include <vtkImageConstantPad.h>
#include <vtkImageData.h>
#include <vtkImageGaussianSmooth.h>
#include <vtkMatrix3x3.h>
#include <vtkNew.h>
#include <vtkPointData.h>

#include <array>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// This is the reference. VTK's Gaussian smoothing uses the same deviation on all three axes, then
// a zero constant pad grows the extent by border on every side. For example, 4x4x4 with border 2
// gives extent -2..5, 8 points per axis. The output is shallow-copied so it outlives the vtkNew
// filters.
vtkSmartPointer<vtkImageData> vtk_smoothed_and_padded(vtkImageData* image, double deviation, int border) {
  int dims[3];
  image->GetDimensions(dims);
  vtkNew<vtkImageGaussianSmooth> smooth;
  smooth->SetInputData(image);
  smooth->SetStandardDeviations(deviation, deviation, deviation);
  vtkNew<vtkImageConstantPad> pad;
  pad->SetInputConnection(smooth->GetOutputPort());
  pad->SetOutputWholeExtent(-border, dims[0] - 1 + border, -border, dims[1] - 1 + border, -border,
                            dims[2] - 1 + border);
  pad->SetConstant(0);
  pad->Update();
  auto result = vtkSmartPointer<vtkImageData>::New();
  result->ShallowCopy(pad->GetOutput());
  return result;
}

// Random values over the type's whole range, with its limits (and for floating types zeros of
// both signs, tiny and huge values) written at the corners, on the edges and in the middle.
template <class T>
vtkSmartPointer<vtkImageData> random_image(int vtk_type, std::array<int, 3> dims, unsigned seed) {
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetDimensions(dims.data());
  // Non-unit spacing, an offset origin and a 90-degree turn about z in the direction matrix make
  // the origin, spacing and direction comparisons meaningful. The array name checks that names are
  // carried over.
  image->SetSpacing(0.5, 1.25, 3.0);
  image->SetOrigin(-4.0, 2.5, 7.0);
  vtkNew<vtkMatrix3x3> direction;
  direction->SetElement(0, 0, 0.0);
  direction->SetElement(0, 1, 1.0);
  direction->SetElement(1, 0, -1.0);
  direction->SetElement(1, 1, 0.0);
  image->SetDirectionMatrix(direction);
  image->AllocateScalars(vtk_type, 1);
  image->GetPointData()->GetScalars()->SetName("display");
  T* values = static_cast<T*>(image->GetScalarPointer());
  const std::size_t n = std::size_t(dims[0]) * std::size_t(dims[1]) * std::size_t(dims[2]);
  std::mt19937 random(seed);
  using limits = std::numeric_limits<T>;
  // Every type gets its lowest, max, 0 and 1. Floating types also get -0.0, the smallest normal
  // value, the smallest subnormal and max/3.
  std::vector<T> special{limits::lowest(), limits::max(), T(0), T(1)};
  if constexpr (std::is_floating_point_v<T>) {
    std::uniform_real_distribution<double> uniform(-1000.0, 1000.0);
    for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<T>(uniform(random));
    special.insert(special.end(), {T(-0.0), limits::min(), limits::denorm_min(), limits::max() / T(3)});
  } else {
    // long long covers the full range of every integer type tested here, including unsigned int.
    std::uniform_int_distribution<long long> uniform(limits::lowest(), limits::max());
    for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<T>(uniform(random));
  }
  // Specials go every 1 + n/17 points, at most 17 spread through the volume, cycling through the
  // list. For a 1x1x1 image the step is 1, so only index 0 is written.
  for (std::size_t i = 0; i < n; i += 1 + n / 17) values[i] = special[i % special.size()];
  // First and last points are opposite corners; with one point both are index 0.
  values[0] = limits::max();
  values[n - 1] = limits::max();
  return image;
}

// A run of the type's maximum, where rounding in the weighted sum matters most, and its lowest.
template <class T>
vtkSmartPointer<vtkImageData> constant_image(int vtk_type, std::array<int, 3> dims, T value) {
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetDimensions(dims.data());
  image->AllocateScalars(vtk_type, 1);
  T* values = static_cast<T*>(image->GetScalarPointer());
  std::fill(values, values + std::size_t(dims[0]) * std::size_t(dims[1]) * std::size_t(dims[2]), value);
  return image;
}

std::string describe(vtkImageData* image) {
  int dims[3];
  image->GetDimensions(dims);
  return std::string(image->GetScalarTypeAsString()) + " " + std::to_string(dims[0]) + "x" + std::to_string(dims[1]) +
         "x" + std::to_string(dims[2]);
}

using kestrel::SmoothingInstructions;

const char* name_of(SmoothingInstructions instructions) {
  switch (instructions) {
    case SmoothingInstructions::AVX512:
      return "AVX-512";
    case SmoothingInstructions::AVX2:
      return "AVX2";
    default:
      return "baseline";
  }
}

// Compares one instruction set's output with VTK's: extent, geometry, scalar type, components,
// name, tuple count, array count, then raw bytes. memcmp compares bits, so -0.0 against 0.0 counts
// as different. The value scan runs only when the bytes differ, to report a tuple index. It
// compares with !=, so it stays -1 if the values compare equal but differ in bits.
void expect_same_as_vtk(vtkImageData* image, double deviation, int border, SmoothingInstructions instructions) {
  SCOPED_TRACE(describe(image) + " deviation " + std::to_string(deviation) + " border " + std::to_string(border) + " " +
               name_of(instructions));
  auto ours = kestrel::smoothed_and_padded(image, deviation, border, instructions);
  auto theirs = vtk_smoothed_and_padded(image, deviation, border);
  ASSERT_NE(ours, nullptr);
  int a[6], b[6];
  ours->GetExtent(a);
  theirs->GetExtent(b);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(a[i], b[i]) << i;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ours->GetOrigin()[i], theirs->GetOrigin()[i]);
    EXPECT_EQ(ours->GetSpacing()[i], theirs->GetSpacing()[i]);
    for (int j = 0; j < 3; ++j)
      EXPECT_EQ(ours->GetDirectionMatrix()->GetElement(i, j), theirs->GetDirectionMatrix()->GetElement(i, j));
  }
  vtkDataArray* x = ours->GetPointData()->GetScalars();
  vtkDataArray* y = theirs->GetPointData()->GetScalars();
  ASSERT_NE(x, nullptr);
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(x->GetDataType(), y->GetDataType());
  EXPECT_EQ(x->GetNumberOfComponents(), y->GetNumberOfComponents());
  // A missing name compares as the empty string.
  EXPECT_EQ(std::string(x->GetName() ? x->GetName() : ""), std::string(y->GetName() ? y->GetName() : ""));
  ASSERT_EQ(x->GetNumberOfTuples(), y->GetNumberOfTuples());
  EXPECT_EQ(ours->GetPointData()->GetNumberOfArrays(), theirs->GetPointData()->GetNumberOfArrays());
  const std::size_t bytes = std::size_t(x->GetNumberOfTuples()) * std::size_t(x->GetDataTypeSize());
  vtkIdType first_difference = -1;
  const auto* p = static_cast<const unsigned char*>(x->GetVoidPointer(0));
  const auto* q = static_cast<const unsigned char*>(y->GetVoidPointer(0));
  if (std::memcmp(p, q, bytes) != 0)
    for (vtkIdType i = 0; i < x->GetNumberOfTuples() && first_difference < 0; ++i)
      if (x->GetComponent(i, 0) != y->GetComponent(i, 0)) first_difference = i;
  EXPECT_EQ(std::memcmp(p, q, bytes), 0) << "first differing value at " << first_difference;
}

// Every instruction set this processor has, and the choice made without one.
void expect_same_as_vtk(vtkImageData* image, double deviation = 1.0, int border = 2) {
  // Each instruction set runs only where cpu_has reports it. Then the overload that chooses its
  // own set is compared by bytes too.
  for (auto instructions :
       {SmoothingInstructions::BASELINE, SmoothingInstructions::AVX2, SmoothingInstructions::AVX512})
    if (kestrel::cpu_has(instructions)) expect_same_as_vtk(image, deviation, border, instructions);
  auto chosen = kestrel::smoothed_and_padded(image, deviation, border);
  auto theirs = vtk_smoothed_and_padded(image, deviation, border);
  ASSERT_NE(chosen, nullptr);
  vtkDataArray* x = chosen->GetPointData()->GetScalars();
  vtkDataArray* y = theirs->GetPointData()->GetScalars();
  ASSERT_EQ(x->GetNumberOfTuples(), y->GetNumberOfTuples());
  EXPECT_EQ(std::memcmp(x->GetVoidPointer(0), y->GetVoidPointer(0),
                        std::size_t(x->GetNumberOfTuples()) * std::size_t(x->GetDataTypeSize())),
            0);
}

// Shapes include a single point, a one-point axis in each position in turn, two-point axes, and
// larger odd sizes.
const std::array<int, 3> kShapes[] = {{1, 1, 1}, {1, 5, 7}, {7, 1, 5},    {5, 7, 1},  {2, 2, 2},
                                      {2, 3, 1}, {3, 4, 5}, {17, 13, 11}, {31, 2, 9}, {40, 33, 21}};

template <class T>
void check_type(int vtk_type) {
  unsigned seed = 1;
  // Each shape gets its own seed, so the images differ.
  for (const auto& shape : kShapes) expect_same_as_vtk(random_image<T>(vtk_type, shape, seed++));
  // Constant images at the type's max and lowest.
  expect_same_as_vtk(constant_image<T>(vtk_type, {9, 8, 7}, std::numeric_limits<T>::max()));
  expect_same_as_vtk(constant_image<T>(vtk_type, {9, 8, 7}, std::numeric_limits<T>::lowest()));
}

// These are the nine scalar types the smoothing accepts; other types are expected to give nullptr.
TEST(SmoothedPaddedImage, MatchesVtksFiltersByteForByteOnEveryTakenType) {
  check_type<unsigned char>(VTK_UNSIGNED_CHAR);
  check_type<char>(VTK_CHAR);
  check_type<signed char>(VTK_SIGNED_CHAR);
  check_type<short>(VTK_SHORT);
  check_type<unsigned short>(VTK_UNSIGNED_SHORT);
  check_type<int>(VTK_INT);
  check_type<unsigned int>(VTK_UNSIGNED_INT);
  check_type<float>(VTK_FLOAT);
  check_type<double>(VTK_DOUBLE);
}

TEST(SmoothedPaddedImage, MatchesVtkForOtherDeviationsAndBorders) {
  auto bytes = random_image<unsigned char>(VTK_UNSIGNED_CHAR, {23, 19, 6}, 99);
  auto floats = random_image<float>(VTK_FLOAT, {6, 19, 23}, 98);
  // A deviation of 0.0 and a border of 0 are included as edge cases. Both layouts are tried, one
  // long in x and the other long in z.
  for (double deviation : {0.0, 0.5, 1.0, 1.4, 2.0, 3.0})
    for (int border : {0, 1, 2, 5}) {
      expect_same_as_vtk(bytes, deviation, border);
      expect_same_as_vtk(floats, deviation, border);
    }
}

// 97*89*83 = 716,539 and 64*61*70 = 273,280 points, far beyond the sizes in kShapes.
TEST(SmoothedPaddedImage, MatchesVtkOnAVolumeSplitAcrossThreads) {
  expect_same_as_vtk(random_image<unsigned char>(VTK_UNSIGNED_CHAR, {97, 89, 83}, 7));
  expect_same_as_vtk(random_image<float>(VTK_FLOAT, {64, 61, 70}, 8));
}

TEST(SmoothedPaddedImage, TheBaselineInstructionsAreAlwaysThere) {
  EXPECT_TRUE(kestrel::cpu_has(SmoothingInstructions::BASELINE));
  // A processor reporting AVX-512 must also report AVX2.
  if (kestrel::cpu_has(SmoothingInstructions::AVX512)) {
    EXPECT_TRUE(kestrel::cpu_has(SmoothingInstructions::AVX2));
  }
}

// Returns nullptr for input it does not handle: a null image, no scalars, long long values, two
// components, an extent not starting at 0, an empty extent, a negative deviation or a negative
// border.
TEST(SmoothedPaddedImage, LeavesToVtkWhatItDoesNotTake) {
  EXPECT_EQ(kestrel::smoothed_and_padded(nullptr, 1.0, 2), nullptr);
  auto no_scalars = vtkSmartPointer<vtkImageData>::New();
  no_scalars->SetDimensions(4, 4, 4);
  EXPECT_EQ(kestrel::smoothed_and_padded(no_scalars, 1.0, 2), nullptr);

  auto wide = vtkSmartPointer<vtkImageData>::New();
  wide->SetDimensions(4, 4, 4);
  wide->AllocateScalars(VTK_LONG_LONG, 1);
  EXPECT_EQ(kestrel::smoothed_and_padded(wide, 1.0, 2), nullptr);

  auto two_components = vtkSmartPointer<vtkImageData>::New();
  two_components->SetDimensions(4, 4, 4);
  two_components->AllocateScalars(VTK_UNSIGNED_CHAR, 2);
  EXPECT_EQ(kestrel::smoothed_and_padded(two_components, 1.0, 2), nullptr);

  auto shifted = random_image<unsigned char>(VTK_UNSIGNED_CHAR, {4, 4, 4}, 3);
  // Still 4 points per axis, but x starts at 1, so only extents starting at zero are taken.
  shifted->SetExtent(1, 4, 0, 3, 0, 3);
  EXPECT_EQ(kestrel::smoothed_and_padded(shifted, 1.0, 2), nullptr);

  auto empty = random_image<unsigned char>(VTK_UNSIGNED_CHAR, {4, 4, 4}, 4);
  // Extent 0..-1 on every axis holds no points.
  empty->SetExtent(0, -1, 0, -1, 0, -1);
  EXPECT_EQ(kestrel::smoothed_and_padded(empty, 1.0, 2), nullptr);

  auto image = random_image<unsigned char>(VTK_UNSIGNED_CHAR, {4, 4, 4}, 5);
  EXPECT_EQ(kestrel::smoothed_and_padded(image, -1.0, 2), nullptr);
  EXPECT_EQ(kestrel::smoothed_and_padded(image, 1.0, -1), nullptr);
}

}  // namespace
