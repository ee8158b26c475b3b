// The threaded extraction against the pipeline it replaced (VTK's Gaussian and constant-pad
// filters, the contour and its options, the serial outward normals): the same points, triangles,
// normals and arrays to the last bit, on closed surfaces, surfaces cut by the border, surfaces of
// several pieces and with cavities, in both extraction modes and with both contour filters.
#include <gtest/gtest.h>
#include <vtkAbstractArray.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkFlyingEdges3D.h>
#include <vtkIdTypeArray.h>
#include <vtkImageConstantPad.h>
#include <vtkImageData.h>
#include <vtkImageGaussianSmooth.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkReverseSense.h>

#include <cmath>
#include <cstring>
#include <string>

#include "serial_outward_normals.h"
#include "skin_shading/isosurface.h"
#include "skin_shading/isosurface_stages.h"
#include "skin_shading/outward_normals.h"
#include "volume_fixtures.h"

namespace {

using kestrel::SkinShadingOptions;
using kestrel::SurfaceExtractionMode;
using kestrel::test::image_from_array;
using kestrel::test::mask_volume;

// extract_isosurface_from_vtk as it was before the smoothing, padding and normals were threaded.
vtkSmartPointer<vtkPolyData> reference_extraction(vtkImageData* image, double level, const SkinShadingOptions& options,
                                                  SurfaceExtractionMode extraction) {
  // Uses the same pad-extent helper as the threaded path, so the two paths differ only in how they
  // smooth, pad and compute normals.
  const std::array<int, 6> extent = kestrel::_pad_extent_for_vtk_image(image);
  // Smoothing with a standard deviation of one voxel on each axis runs before padding, so the
  // padded border holds the plain constant 0 and is not smoothed.
  vtkNew<vtkImageGaussianSmooth> smooth;
  smooth->SetInputData(image);
  smooth->SetStandardDeviations(1, 1, 1);
  vtkNew<vtkImageConstantPad> pad;
  pad->SetInputConnection(smooth->GetOutputPort());
  pad->SetOutputWholeExtent(extent[0], extent[1], extent[2], extent[3], extent[4], extent[5]);
  pad->SetConstant(0);
  pad->Update();
  // ShallowCopy gives the contour stage a data object of its own that is detached from the pad
  // filter but shares its arrays.
  auto prepared = vtkSmartPointer<vtkImageData>::New();
  prepared->ShallowCopy(pad->GetOutput());

  vtkSmartPointer<vtkAlgorithm> chain = kestrel::_build_surface_pipeline(prepared, level, options, extraction);
  // Subdivision is appended only when the switch is set and the count is positive. A zero count or
  // an unset switch leaves the contour's output untouched, and smoothing below works the same way.
  if (options.subdivide_surface && options.subdivision_levels > 0)
    chain = kestrel::_subdivide(chain, options.subdivision_levels);
  if (options.surface_smoothing && options.smoothing_iterations > 0)
    chain = kestrel::_smooth(chain, options.smoothing_factor, options.smoothing_iterations);
  chain->Update();
  // Normals are computed serially, once, on the output of the finished chain.
  vtkSmartPointer<vtkPolyData> result =
      kestrel::test::serial_outward_point_normals(vtkPolyData::SafeDownCast(chain->GetOutputDataObject(0)));
  // Reverses the normals only for a negative level with flip_normals set. DeepCopy writes the
  // reversed surface back into result.
  if (options.flip_normals && level < 0.0) {
    vtkNew<vtkReverseSense> reverse;
    reverse->SetInputData(result);
    reverse->ReverseNormalsOn();
    reverse->Update();
    result->DeepCopy(reverse->GetOutput());
  }
  return result;
}

// Compares two arrays to the bit: name (a null name counts as empty), type, component count, tuple
// count, then raw memory. The ASSERTs end this helper at the first structural mismatch, so memcmp
// only runs on arrays of equal size. For example, 1000 float triples give 3000 values of 4 bytes,
// so 12000 bytes are compared.
void expect_same_array(vtkAbstractArray* a, vtkAbstractArray* b, const std::string& what) {
  SCOPED_TRACE(what);
  // Two missing arrays match. Exactly one missing is a failure.
  ASSERT_EQ(a == nullptr, b == nullptr);
  if (!a) return;
  EXPECT_EQ(std::string(a->GetName() ? a->GetName() : ""), std::string(b->GetName() ? b->GetName() : ""));
  ASSERT_EQ(a->GetDataType(), b->GetDataType());
  ASSERT_EQ(a->GetNumberOfComponents(), b->GetNumberOfComponents());
  ASSERT_EQ(a->GetNumberOfTuples(), b->GetNumberOfTuples());
  const std::size_t bytes = std::size_t(a->GetNumberOfValues()) * std::size_t(a->GetDataTypeSize());
  // An empty array has nothing to compare.
  if (bytes == 0) return;
  EXPECT_EQ(std::memcmp(a->GetVoidPointer(0), b->GetVoidPointer(0), bytes), 0);
}

// Compares cells through the legacy export (each cell's size followed by its ids) into vtkIdType
// arrays. Surfaces with the same cells therefore compare equal whether they are stored as 32-bit
// or 64-bit.
void expect_same_cells(vtkCellArray* a, vtkCellArray* b, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(a == nullptr, b == nullptr);
  if (!a) return;
  ASSERT_EQ(a->GetNumberOfCells(), b->GetNumberOfCells());
  vtkNew<vtkIdTypeArray> x, y;
  a->ExportLegacyFormat(x);
  b->ExportLegacyFormat(y);
  expect_same_array(x, y, "cells");
}

void expect_identical(vtkPolyData* ours, vtkPolyData* theirs) {
  ASSERT_EQ(ours->GetNumberOfPoints(), theirs->GetNumberOfPoints());
  // The points array is read only when there are points, since an empty polydata need not carry a
  // points object.
  if (ours->GetNumberOfPoints() > 0)
    expect_same_array(ours->GetPoints()->GetData(), theirs->GetPoints()->GetData(), "points");
  expect_same_cells(ours->GetPolys(), theirs->GetPolys(), "polygons");
  expect_same_cells(ours->GetVerts(), theirs->GetVerts(), "vertices");
  expect_same_cells(ours->GetLines(), theirs->GetLines(), "lines");
  expect_same_cells(ours->GetStrips(), theirs->GetStrips(), "strips");
  // Point data and cell data are walked alike: the same number of arrays, compared pairwise in
  // order.
  for (auto [a, b, kind] : {std::tuple{static_cast<vtkFieldData*>(ours->GetPointData()),
                                       static_cast<vtkFieldData*>(theirs->GetPointData()), "point"},
                            std::tuple{static_cast<vtkFieldData*>(ours->GetCellData()),
                                       static_cast<vtkFieldData*>(theirs->GetCellData()), "cell"}}) {
    ASSERT_EQ(a->GetNumberOfArrays(), b->GetNumberOfArrays()) << kind;
    for (int i = 0; i < a->GetNumberOfArrays(); ++i)
      expect_same_array(a->GetAbstractArray(i), b->GetAbstractArray(i),
                        std::string(kind) + " array " + std::to_string(i));
  }
  // Equal contents do not show which array is designated as the normals, so that designation is
  // checked on its own.
  EXPECT_EQ(ours->GetPointData()->GetNormals() != nullptr, theirs->GetPointData()->GetNormals() != nullptr);
}

// Squared distance, so the shapes below compare against squared radii. For example, < 36 means
// radius 6.
double d2(double x, double y, double z, double cx, double cy, double cz) {
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz);
}

struct Volume {
  const char* what;
  vtkSmartPointer<vtkImageData> image;
  double level;
};

// The centres (9, 11, 11) and (29, 12, 12) are about 20 apart, more than the radii 6 + 7 = 13, so
// the two balls never touch.
std::vector<Volume> volumes() {
  std::vector<Volume> v;
  v.push_back({"two separate balls",
               image_from_array(mask_volume(24, 24, 40,
                                            [](double x, double y, double z) {
                                              return d2(x, y, z, 9, 11, 11) < 36 || d2(x, y, z, 29, 12, 12) < 49;
                                            })),
               128.0});
  v.push_back({"hollow shell with a ball in its cavity",
               image_from_array(mask_volume(32, 32, 32,
                                            [](double x, double y, double z) {
                                              // A shell between radii 9 and 14, and a ball of
                                              // radius 3 inside its cavity.
                                              const double r2 = d2(x, y, z, 15.5, 15.5, 15.5);
                                              return (r2 < 196 && r2 > 81) || r2 < 9;
                                            })),
               128.0});
  v.push_back({"ball cut by two faces of the volume",
               image_from_array(
                   mask_volume(20, 20, 20, [](double x, double y, double z) { return d2(x, y, z, 0, 10, 19) < 64; })),
               100.0});
  v.push_back({"one plane", image_from_array(kestrel::test::block_volume({20, 20, 1}, {4, 4, 0}, {16, 16, 1})), 100.0});
  v.push_back({"odd sizes, spacing and origin",
               image_from_array(
                   mask_volume(13, 1 + 16, 23, [](double x, double y, double z) { return d2(x, y, z, 11, 8, 6) < 30; }),
                   {0.7, 1.3, 2.1}, {-3.0, 4.0, 5.5}),
               140.0});
  // Large enough that every stage splits its work between threads: an outer shell with a
  // cavity holding a ball, two blobs cut by the border and one apart.
  v.push_back({"large, several pieces, cavities, cut by the border",
               image_from_array(mask_volume(110, 120, 130,
                                            [](double x, double y, double z) {
                                              // A shell between radii 38 and 50, an inner ball of
                                              // radius 15, and blobs of radius 12, about 17.3 and
                                              // about 6.3. Two of the blobs sit at opposite
                                              // corners, so they are cut by the border.
                                              const double r2 = d2(x, y, z, 64, 60, 55);
                                              return (r2 < 50 * 50 && r2 > 38 * 38) || r2 < 15 * 15 ||
                                                     d2(x, y, z, 0, 10, 20) < 144 || d2(x, y, z, 129, 119, 109) < 300 ||
                                                     d2(x, y, z, 120, 20, 100) < 40;
                                            })),
               128.0});
  // A smooth double field: fractional levels, and negative ones for the normals flip.
  const std::size_t n = 26;
  // With n = 26 the centre is 12.5.
  const double c = (n - 1) / 2.0;
  // Distance from the centre minus 9, clamped to [-8, 8], plus 0.01 times x. Every axis has a
  // different size: 26, 29 and 27.
  auto field = orrery::NdArray::generate<double>({n, n + 3, n + 1}, [&](std::span<double> out) {
    std::size_t i = 0;
    for (std::size_t z = 0; z < n; ++z)
      for (std::size_t y = 0; y < n + 3; ++y)
        for (std::size_t x = 0; x < n + 1; ++x)
          out[i++] = std::clamp(std::hypot(x - c, y - c, z - c) - 9.0, -8.0, 8.0) + 0.01 * double(x);
  });
  v.push_back({"double field at a fractional level", image_from_array(field), 2.37});
  // The same field at a negative level goes through the flip_normals branch of both paths.
  v.push_back({"double field at a negative level", image_from_array(field), -3.5});
  return v;
}

TEST(ExtractionIdentity, SameSurfaceAsTheFilterPipelineWithSerialNormals) {
  // The set's position, o, goes into the trace to name the failing combination.
  const SkinShadingOptions option_sets[] = {
      SkinShadingOptions{},
      SkinShadingOptions{.surface_algorithm = "marchingCubes"},
      SkinShadingOptions{.subdivide_surface = true},
      SkinShadingOptions{.surface_smoothing = true, .smoothing_factor = 0.4, .smoothing_iterations = 4},
      SkinShadingOptions{.flip_normals = true},
  };
  for (const Volume& volume : volumes()) {
    for (std::size_t o = 0; o < std::size(option_sets); ++o) {
      for (auto mode : {SurfaceExtractionMode::DIRECT, SurfaceExtractionMode::ENVELOPE}) {
        SCOPED_TRACE(std::string(volume.what) + ", options " + std::to_string(o) +
                     (mode == SurfaceExtractionMode::DIRECT ? ", direct" : ", envelope"));
        auto ours = kestrel::extract_isosurface_from_vtk(volume.image, volume.level, option_sets[o], mode);
        auto theirs = reference_extraction(volume.image, volume.level, option_sets[o], mode);
        // For direct mode at a non-negative level the reference must be non-empty, so a match
        // between two empty surfaces cannot pass there unnoticed. Other combinations are compared
        // without this check.
        if (mode == SurfaceExtractionMode::DIRECT && volume.level >= 0.0) {
          ASSERT_GT(theirs->GetNumberOfPoints(), 0);
        }
        expect_identical(ours, theirs);
      }
    }
  }
}

// Surfaces built by hand for what contours never give: 32-bit cell storage, double points,
// quads and longer polygons, polygons of fewer than three points, lines and vertices beside the
// polygons, a point no polygon uses and a point used twice by one polygon.
TEST(ExtractionIdentity, ThreadedNormalsMatchTheSerialOnesOnUnusualSurfaces) {
  auto image = image_from_array(mask_volume(90, 100, 110, [](double x, double y, double z) {
    const double r2 = d2(x, y, z, 55, 50, 45);
    // A shell between radii 30 and 40, a ball of radius 10 inside it, and a blob of radius about
    // 14.1 cut by the corner at the origin.
    return (r2 < 40 * 40 && r2 > 30 * 30) || r2 < 10 * 10 || d2(x, y, z, 0, 0, 0) < 200;
  }));
  // Prepared by the production threshold stage and contoured with normals turned off, so the only
  // normals present come from the two functions being compared.
  auto prepared = kestrel::prepare_threshold_volume(image);
  vtkNew<vtkFlyingEdges3D> contour;
  contour->SetInputData(prepared);
  contour->SetValue(0, 128.0);
  contour->ComputeNormalsOff();
  contour->Update();
  vtkPolyData* triangles = contour->GetOutput();
  ASSERT_GT(triangles->GetNumberOfPoints(), 40000);  // several threads' worth

  {
    SCOPED_TRACE("contour as it comes");
    expect_identical(kestrel::with_outward_point_normals(triangles),
                     kestrel::test::serial_outward_point_normals(triangles));
  }

  // The same triangles with double points and 32-bit cells, then with mixed polygons.
  auto doubled = vtkSmartPointer<vtkPolyData>::New();
  // DeepCopy keeps the triangles. The points are then replaced by a double copy with one extra
  // point at the end.
  doubled->DeepCopy(triangles);
  vtkNew<vtkPoints> points;
  points->SetDataTypeToDouble();
  points->SetNumberOfPoints(triangles->GetNumberOfPoints() + 1);
  for (vtkIdType i = 0; i < triangles->GetNumberOfPoints(); ++i) points->SetPoint(i, triangles->GetPoint(i));
  points->SetPoint(triangles->GetNumberOfPoints(), 1000.0, 0.0, 0.0);  // used by no polygon
  doubled->SetPoints(points);
  // The assertion below confirms the conversion, so this case really exercises 32-bit cell
  // storage.
  doubled->GetPolys()->ConvertTo32BitStorage();
  ASSERT_FALSE(doubled->GetPolys()->IsStorage64Bit());
  {
    SCOPED_TRACE("double points, 32-bit cells");
    expect_identical(kestrel::with_outward_point_normals(doubled),
                     kestrel::test::serial_outward_point_normals(doubled));
  }

  vtkNew<vtkCellArray> mixed;
  vtkCellArray* source = triangles->GetPolys();
  vtkIdType size = 0;
  const vtkIdType* ids = nullptr;
  source->InitTraversal();
  vtkIdType index = 0;
  std::vector<vtkIdType> merged;
  // Every 97th triangle adds a two-point cell first. Every 5th becomes a quad that repeats its
  // first id. Every 7th that is not a multiple of 5 becomes a pentagon that repeats ids. All
  // others are kept. Index 0 receives both a two-point cell and a quad, and index 35 becomes a
  // quad because the test for 5 comes first.
  while (source->GetNextCell(size, ids)) {
    if (index % 97 == 0) {
      const vtkIdType two[2] = {ids[0], ids[1]};
      mixed->InsertNextCell(2, two);  // fewer than three points
    }
    if (index % 5 == 0) {
      const vtkIdType quad[4] = {ids[0], ids[1], ids[2], ids[0]};  // a point twice
      mixed->InsertNextCell(4, quad);
    } else if (index % 7 == 0) {
      const vtkIdType pentagon[5] = {ids[0], ids[1], ids[2], ids[1], ids[0]};
      mixed->InsertNextCell(5, pentagon);
    } else {
      mixed->InsertNextCell(size, ids);
    }
    ++index;
  }
  auto unusual = vtkSmartPointer<vtkPolyData>::New();
  // Shares the double points, including the extra point no polygon uses. It adds one line and one
  // vertex beside the polygons.
  unusual->SetPoints(points);
  unusual->SetPolys(mixed);
  vtkNew<vtkCellArray> lines, verts;
  const vtkIdType line[2] = {0, 5};
  lines->InsertNextCell(2, line);
  const vtkIdType vert[1] = {7};
  verts->InsertNextCell(1, vert);
  unusual->SetLines(lines);
  unusual->SetVerts(verts);
  for (bool storage64 : {true, false}) {
    SCOPED_TRACE(storage64 ? "mixed polygons, 64-bit cells" : "mixed polygons, 32-bit cells");
    // Converts the same cell array that unusual holds, so the second pass sees the 32-bit form
    // without re-assigning it.
    if (!storage64) mixed->ConvertTo32BitStorage();
    expect_identical(kestrel::with_outward_point_normals(unusual),
                     kestrel::test::serial_outward_point_normals(unusual));
  }

  // Nothing to orient: no polygons, no points.
  auto only_lines = vtkSmartPointer<vtkPolyData>::New();
  // Only points and a line, with no polygon, so there is nothing to orient.
  only_lines->SetPoints(points);
  only_lines->SetLines(lines);
  expect_identical(kestrel::with_outward_point_normals(only_lines),
                   kestrel::test::serial_outward_point_normals(only_lines));
  auto empty = vtkSmartPointer<vtkPolyData>::New();
  expect_identical(kestrel::with_outward_point_normals(empty), kestrel::test::serial_outward_point_normals(empty));
}

}  // namespace
