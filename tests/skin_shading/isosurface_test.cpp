/*
 * Checks extract_isosurface_from_vtk and its stage helpers on small synthetic volumes. The cases
 * cover closed surfaces with outward normals, surfaces capped by the zero border, empty results,
 * the difference between direct and envelope extraction, fractional levels, world placement,
 * subdivision and smoothing, flipped normals, an untouched input, VTK errors raised as exceptions,
 * and rejected scalars. The helpers at the top measure topology (edge use, connected regions),
 * orientation (the share of normals that point away from a centre) and point displacement between
 * two surfaces. The last tests call the pad-extent, contour-filter, subdivision and smoothing
 * helpers directly.
 */
#include "skin_shading/isosurface.h"

#include <gtest/gtest.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkFlyingEdges3D.h>
#include <vtkIdList.h>
#include <vtkImageData.h>
#include <vtkLinearSubdivisionFilter.h>
#include <vtkMarchingCubes.h>
#include <vtkOutputWindow.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkSmoothPolyDataFilter.h>
#include <vtkSphereSource.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "skin_shading/isosurface_stages.h"
#include "volume_fixtures.h"

namespace {

using kestrel::SkinShadingOptions;
using kestrel::SurfaceExtractionMode;
using kestrel::test::block_volume;
using kestrel::test::image_from_array;
using kestrel::test::sphere_volume;

// Every edge of a closed triangle surface is shared by exactly two triangles.
bool is_closed(vtkPolyData* surface) {
  // Edges are keyed as (smaller id, larger id), so their direction does not matter. For example,
  // the triangle (4, 9, 2) adds (4, 9), (2, 9) and (2, 4), since the last id wraps back to the
  // first.
  std::map<std::pair<vtkIdType, vtkIdType>, int> edges;
  auto polys = surface->GetPolys();
  auto ids = vtkSmartPointer<vtkIdList>::New();
  polys->InitTraversal();
  while (polys->GetNextCell(ids)) {
    for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
      vtkIdType a = ids->GetId(k), b = ids->GetId((k + 1) % ids->GetNumberOfIds());
      ++edges[{std::min(a, b), std::max(a, b)}];
    }
  }
  // An empty surface counts as not closed, so a surface with no polygons cannot pass.
  if (edges.empty()) return false;
  // A count of 1 marks an open border edge, and 3 or more marks an edge shared by too many
  // polygons.
  for (const auto& [edge, count] : edges)
    if (count != 2) return false;
  return true;
}

int region_count(vtkPolyData* surface) {
  auto connectivity = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
  connectivity->SetInputData(surface);
  connectivity->SetExtractionModeToAllRegions();
  connectivity->Update();
  // expect_closed_outward_surface requires exactly 1, meaning the surface is a single piece.
  return connectivity->GetNumberOfExtractedRegions();
}

// Share of the points whose normal points away from the centre: 1 for a convex shape with
// outward normals, 0 with inward ones.
double outward_fraction(vtkPolyData* surface, const std::array<double, 3>& centre) {
  vtkDataArray* normals = surface->GetPointData()->GetNormals();
  int outward = 0;
  for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
    double p[3], n[3];
    surface->GetPoint(i, p);
    normals->GetTuple(i, n);
    // A positive dot product between the normal and the vector from the centre counts the point as
    // outward.
    outward += n[0] * (p[0] - centre[0]) + n[1] * (p[1] - centre[1]) + n[2] * (p[2] - centre[2]) > 0.0;
  }
  return double(outward) / double(surface->GetNumberOfPoints());
}

void expect_closed_outward_surface(vtkPolyData* surface, const std::array<double, 3>& centre) {
  // ASSERT first, so the fraction below never divides by a zero point count.
  ASSERT_GT(surface->GetNumberOfPoints(), 0);
  EXPECT_TRUE(is_closed(surface));
  EXPECT_EQ(region_count(surface), 1);
  vtkDataArray* normals = surface->GetPointData()->GetNormals();
  ASSERT_NE(normals, nullptr);
  EXPECT_EQ(normals->GetNumberOfTuples(), surface->GetNumberOfPoints());
  // Normals must be per point, one for each point, with no cell normals. The 0.99 bound allows a
  // few points to disagree.
  EXPECT_EQ(surface->GetCellData()->GetNormals(), nullptr);
  EXPECT_GT(outward_fraction(surface, centre), 0.99);
}

// Pairs points by index, so the distance is meaningful only when both surfaces list their points
// in the same order. A count mismatch is recorded, and the loop then runs over the shorter list.
double max_point_distance(vtkPolyData* a, vtkPolyData* b) {
  EXPECT_EQ(a->GetNumberOfPoints(), b->GetNumberOfPoints());
  double worst = 0.0;
  for (vtkIdType i = 0; i < std::min(a->GetNumberOfPoints(), b->GetNumberOfPoints()); ++i) {
    double p[3], q[3];
    a->GetPoint(i, p);
    b->GetPoint(i, q);
    worst = std::max(worst, std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]));
  }
  return worst;
}

const char* name_of(SurfaceExtractionMode mode) {
  return mode == SurfaceExtractionMode::DIRECT ? "direct" : "envelope";
}

TEST(ExtractIsosurface, SmoothedSphereAndBlockAreClosedWithOutwardNormals) {
  // Centre 15.5 = (32 - 1) / 2. The block spans indices 5 to 14, whose middle is 9.5.
  auto sphere = image_from_array(sphere_volume(32, 8.0));
  auto block = image_from_array(block_volume({20, 20, 20}, {5, 5, 5}, {15, 15, 15}));
  const SkinShadingOptions smoothed{.surface_smoothing = true, .smoothing_iterations = 10};
  struct Case {
    const char* what;
    vtkImageData* image;
    std::array<double, 3> centre;
    SkinShadingOptions options;
  } cases[] = {
      {"smoothed sphere", sphere, {15.5, 15.5, 15.5}, smoothed},
      {"sphere, marching cubes", sphere, {15.5, 15.5, 15.5}, SkinShadingOptions{.surface_algorithm = "marchingCubes"}},
      {"block", block, {9.5, 9.5, 9.5}, SkinShadingOptions{}},
      {"block subdivided", block, {9.5, 9.5, 9.5}, SkinShadingOptions{.subdivide_surface = true}},
  };
  for (const Case& c : cases) {
    for (auto mode : {SurfaceExtractionMode::DIRECT, SurfaceExtractionMode::ENVELOPE}) {
      SCOPED_TRACE(std::string(c.what) + ", " + name_of(mode));
      auto surface = kestrel::extract_isosurface_from_vtk(c.image, 128.0, c.options, mode);
      expect_closed_outward_surface(surface, c.centre);
    }
  }
}

TEST(ExtractIsosurface, ZeroBorderClosesSurfacesAtTheVolumeEdge) {
  // A block against the x = 0 face, and a single plane (a volume made from a 2-D array).
  auto at_face = image_from_array(block_volume({20, 20, 20}, {0, 5, 5}, {10, 15, 15}));
  auto one_plane = image_from_array(block_volume({20, 20, 1}, {4, 4, 0}, {16, 16, 1}));
  for (auto mode : {SurfaceExtractionMode::DIRECT, SurfaceExtractionMode::ENVELOPE}) {
    SCOPED_TRACE(name_of(mode));
    // std::nullopt asks for the default options.
    auto face_surface = kestrel::extract_isosurface_from_vtk(at_face, 128.0, std::nullopt, mode);
    expect_closed_outward_surface(face_surface, {4.5, 9.5, 9.5});
    EXPECT_LT(face_surface->GetBounds()[0], 0.0);  // the cap lies in the border

    auto plane_surface = kestrel::extract_isosurface_from_vtk(one_plane, 100.0, std::nullopt, mode);
    // The block lies in the single plane z = 0. The two zero slices of padding on each side are
    // what let the cap extend both below and above 0.
    expect_closed_outward_surface(plane_surface, {9.5, 9.5, 0.0});
    const double* bounds = plane_surface->GetBounds();
    EXPECT_LT(bounds[4], 0.0);
    EXPECT_GT(bounds[5], 0.0);
  }
  auto prepared = kestrel::prepare_threshold_volume(one_plane);
  int dims[3];
  prepared->GetDimensions(dims);
  // One slice plus two padding slices on each side gives 5.
  EXPECT_EQ(dims[2], 5);
}

TEST(ExtractIsosurface, NothingAtTheLevelGivesAnEmptySurface) {
  auto sphere = image_from_array(sphere_volume(16, 4.0));
  auto zeros = image_from_array(orrery::NdArray::zeros(orrery::DType::UInt8, {8, 8, 8}));
  struct Case {
    const char* what;
    vtkImageData* image;
    double level;
  } cases[] = {{"level above every value", sphere, 300.0},
               {"all-zero image", zeros, 128.0},
               {"not-a-number level", sphere, NAN},
               {"negative level on 8-bit data", sphere, -5.0}};
  for (const Case& c : cases) {
    for (auto mode : {SurfaceExtractionMode::DIRECT, SurfaceExtractionMode::ENVELOPE}) {
      SCOPED_TRACE(std::string(c.what) + ", " + name_of(mode));
      vtkSmartPointer<vtkPolyData> surface;
      ASSERT_NO_THROW(surface = kestrel::extract_isosurface_from_vtk(c.image, c.level, std::nullopt, mode));
      EXPECT_EQ(surface->GetNumberOfPoints(), 0);
      EXPECT_EQ(surface->GetNumberOfCells(), 0);
    }
  }
}

TEST(ExtractIsosurface, DirectAndEnvelopeFollowDifferentSurfaces) {
  auto block = image_from_array(block_volume({20, 20, 20}, {5, 5, 5}, {15, 15, 15}));
  auto direct = kestrel::extract_isosurface_from_vtk(block, 60.0, std::nullopt, SurfaceExtractionMode::DIRECT);
  auto envelope = kestrel::extract_isosurface_from_vtk(block, 60.0, std::nullopt, SurfaceExtractionMode::ENVELOPE);

  // The envelope runs midway between voxels inside and outside the range: every point has
  // exactly one coordinate at a half-voxel position. The direct surface interpolates the values.
  auto half_coordinates = [](vtkPolyData* surface, vtkIdType i) {
    double p[3];
    surface->GetPoint(i, p);
    int halves = 0;
    for (double v : p) halves += std::abs(v - std::floor(v) - 0.5) < 1e-6;
    return halves;
  };
  // Every envelope point must have exactly one half-integer coordinate. ASSERT stops at the first
  // point that fails.
  for (vtkIdType i = 0; i < envelope->GetNumberOfPoints(); ++i) ASSERT_EQ(half_coordinates(envelope, i), 1) << i;
  int direct_halves = 0;
  for (vtkIdType i = 0; i < direct->GetNumberOfPoints(); ++i) direct_halves += half_coordinates(direct, i) == 1;
  // Fewer than half of the direct surface's points may look like envelope points.
  EXPECT_LT(direct_halves, direct->GetNumberOfPoints() / 2);

  // At 255 the envelope wraps exactly the voxels whose smoothed value is 255.
  auto prepared = kestrel::prepare_threshold_volume(block);
  // The bounding box of the grid points whose smoothed value reaches 255. The ASSERT below makes
  // sure that box is not empty.
  double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
  for (vtkIdType i = 0; i < prepared->GetNumberOfPoints(); ++i) {
    if (prepared->GetPointData()->GetScalars()->GetComponent(i, 0) < 255.0) continue;
    double p[3];
    prepared->GetPoint(i, p);
    for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
  }
  ASSERT_LT(lo[0], hi[0]);
  auto top = kestrel::extract_isosurface_from_vtk(block, 255.0, std::nullopt, SurfaceExtractionMode::ENVELOPE);
  const double* bounds = top->GetBounds();
  for (int a = 0; a < 3; ++a) {
    // The envelope lies half a step of 0.5 beyond the outermost 255 point on each side.
    EXPECT_NEAR(bounds[2 * a], lo[a] - 0.5, 1e-6);
    EXPECT_NEAR(bounds[2 * a + 1], hi[a] + 0.5, 1e-6);
  }
}

TEST(ExtractIsosurface, EnvelopeLevelsBetweenIntegersAreNotTruncated) {
  // On 8-bit data [u + 0.5, 255] and [u + 1, 255] hold the same voxels; a truncated bound
  // would also take in the voxels at u. Take a u that the smoothed sphere holds.
  auto sphere = image_from_array(sphere_volume(24, 7.0));
  auto prepared = kestrel::prepare_threshold_volume(sphere);
  // Counts voxels by truncated smoothed value. u is the most frequent value strictly between 50
  // and 250, so it holds many voxels.
  std::map<int, int> counts;
  for (vtkIdType i = 0; i < prepared->GetNumberOfPoints(); ++i)
    ++counts[int(prepared->GetPointData()->GetScalars()->GetComponent(i, 0))];
  int u = 0, most = 0;
  for (const auto& [value, count] : counts)
    if (value > 50 && value < 250 && count > most) u = value, most = count;
  ASSERT_GT(most, 0);
  auto between = [&](double level) {
    return kestrel::extract_isosurface_from_vtk(sphere, level, std::nullopt, SurfaceExtractionMode::ENVELOPE);
  };
  auto half = between(u + 0.5), whole = between(u + 1.0), at_u = between(u);
  // Levels u + 0.5 and u + 1 must give identical points.
  EXPECT_EQ(max_point_distance(half, whole), 0.0);
  // At level u the voxels holding u are included, which adds points.
  EXPECT_GT(at_u->GetNumberOfPoints(), whole->GetNumberOfPoints());
}

TEST(ExtractIsosurface, WorldPlacementFollowsSpacingAndOriginInXyzOrder) {
  // Block centred at index (3.5, 7.5, 7.5) of an (x, y, z) = (10, 16, 14) volume.
  auto volume = block_volume({10, 16, 14}, {2, 4, 6}, {6, 12, 10});
  auto image = image_from_array(volume, {1.0, 2.0, 3.0}, {10.0, 20.0, 30.0});
  auto surface = kestrel::extract_isosurface_from_vtk(image, 128.0);
  const double* b = surface->GetBounds();
  // The centre of the bounds is origin plus spacing times the index centre. For y this is 20 + 2 ×
  // 7.5 = 35, and for x the block 2..5 has centre 3.5.
  EXPECT_NEAR((b[0] + b[1]) / 2, 10.0 + 1.0 * 3.5, 0.05);
  EXPECT_NEAR((b[2] + b[3]) / 2, 20.0 + 2.0 * 7.5, 0.05);
  EXPECT_NEAR((b[4] + b[5]) / 2, 30.0 + 3.0 * 7.5, 0.05);
}

TEST(ExtractIsosurface, SubdivisionAndSmoothingChangeWhatTheyShould) {
  auto sphere = image_from_array(sphere_volume(24, 7.0));
  auto plain = kestrel::extract_isosurface_from_vtk(sphere, 128.0);

  auto once = kestrel::extract_isosurface_from_vtk(sphere, 128.0, SkinShadingOptions{.subdivide_surface = true});
  auto twice = kestrel::extract_isosurface_from_vtk(
      sphere, 128.0, SkinShadingOptions{.subdivide_surface = true, .subdivision_levels = 2});
  // Each subdivision pass turns a triangle into four: one level gives 4 times as many, and two
  // levels give 16 times as many.
  EXPECT_EQ(once->GetNumberOfPolys(), 4 * plain->GetNumberOfPolys());
  EXPECT_EQ(twice->GetNumberOfPolys(), 16 * plain->GetNumberOfPolys());
  auto zero_levels = kestrel::extract_isosurface_from_vtk(
      sphere, 128.0, SkinShadingOptions{.subdivide_surface = true, .subdivision_levels = 0});
  EXPECT_EQ(zero_levels->GetNumberOfPolys(), plain->GetNumberOfPolys());
  auto levels_without_switch =
      kestrel::extract_isosurface_from_vtk(sphere, 128.0, SkinShadingOptions{.subdivision_levels = 3});
  // A level count of zero, or a count given without the switch, leaves the triangles as they are.
  EXPECT_EQ(levels_without_switch->GetNumberOfPolys(), plain->GetNumberOfPolys());

  auto smoothed = kestrel::extract_isosurface_from_vtk(
      sphere, 128.0, SkinShadingOptions{.surface_smoothing = true, .smoothing_factor = 0.5, .smoothing_iterations = 5});
  EXPECT_EQ(smoothed->GetNumberOfPolys(), plain->GetNumberOfPolys());
  // Smoothing keeps the triangles but must move some point by more than 0.05.
  EXPECT_GT(max_point_distance(plain, smoothed), 0.05);
  auto no_iterations = kestrel::extract_isosurface_from_vtk(
      sphere, 128.0, SkinShadingOptions{.surface_smoothing = true, .smoothing_iterations = 0});
  // With zero iterations, smoothing is skipped entirely at this level and the points are
  // unchanged, even though _smooth on its own runs at least once (see the last test).
  EXPECT_EQ(max_point_distance(plain, no_iterations), 0.0);
  auto defaults = kestrel::extract_isosurface_from_vtk(sphere, 128.0, SkinShadingOptions{});
  EXPECT_EQ(max_point_distance(plain, defaults), 0.0);  // no options means the default record
}

TEST(ExtractIsosurface, NormalsAreReversedOnlyForANegativeLevelWithFlipNormals) {
  // Signed distance from the centre minus 10, clamped to [-10, 10]: negative inside.
  const std::size_t n = 24;
  const double c = (n - 1) / 2.0;
  auto field = orrery::NdArray::generate<double>({n, n, n}, [&](std::span<double> out) {
    std::size_t i = 0;
    for (std::size_t z = 0; z < n; ++z)
      for (std::size_t y = 0; y < n; ++y)
        for (std::size_t x = 0; x < n; ++x) out[i++] = std::clamp(std::hypot(x - c, y - c, z - c) - 10.0, -10.0, 10.0);
  });
  auto signed_image = image_from_array(field);
  auto sphere = image_from_array(sphere_volume(24, 7.0));
  const SkinShadingOptions flip{.flip_normals = true};

  auto normal_dot = [](vtkPolyData* a, vtkPolyData* b) {  // mean normal_a . normal_b
    // Dots point i of a with point i of b, so both surfaces must list the same points in the same
    // order.
    double sum = 0.0;
    for (vtkIdType i = 0; i < a->GetNumberOfPoints(); ++i) {
      double p[3], q[3];
      a->GetPointData()->GetNormals()->GetTuple(i, p);
      b->GetPointData()->GetNormals()->GetTuple(i, q);
      sum += p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
    }
    return sum / double(a->GetNumberOfPoints());
  };

  auto negative = kestrel::extract_isosurface_from_vtk(signed_image, -5.0);
  auto negative_flipped = kestrel::extract_isosurface_from_vtk(signed_image, -5.0, flip);
  ASSERT_GT(negative->GetNumberOfPoints(), 0);
  ASSERT_EQ(negative_flipped->GetNumberOfPoints(), negative->GetNumberOfPoints());
  // The level -5 surface is a sphere of radius 5. Flipping must reverse every normal exactly,
  // giving a mean dot product of -1.
  EXPECT_NEAR(normal_dot(negative, negative_flipped), -1.0, 1e-6);
  EXPECT_GT(outward_fraction(negative, {c, c, c}), 0.99);
  EXPECT_LT(outward_fraction(negative_flipped, {c, c, c}), 0.01);

  auto positive = kestrel::extract_isosurface_from_vtk(sphere, 128.0);
  auto positive_flipped = kestrel::extract_isosurface_from_vtk(sphere, 128.0, flip);
  // With a positive level flip_normals is ignored, so the mean dot product is 1.
  EXPECT_NEAR(normal_dot(positive, positive_flipped), 1.0, 1e-6);
}

TEST(ExtractIsosurface, ResultIsStandaloneAndTheInputUnchanged) {
  auto volume = sphere_volume(16, 5.0);
  auto image = image_from_array(volume);
  const vtkMTimeType input_time = image->GetMTime();
  auto surface = kestrel::extract_isosurface_from_vtk(image, 128.0);
  auto reference = kestrel::extract_isosurface_from_vtk(image_from_array(volume), 128.0);

  // The input's modification time, scalar bytes and dimensions are unchanged, so neither the
  // padding nor the smoothing wrote into it.
  EXPECT_EQ(image->GetMTime(), input_time);
  EXPECT_EQ(std::memcmp(image->GetScalarPointer(), volume.data(), volume.nbytes()), 0);
  int dims[3];
  image->GetDimensions(dims);
  EXPECT_EQ(dims[0], 16);

  // Zeroing and then dropping the input must not alter the surface. A reference count of 1 means
  // nothing else holds the result.
  image->GetPointData()->GetScalars()->Fill(0.0);
  image->Modified();
  image = nullptr;  // the caller's image is gone
  EXPECT_EQ(max_point_distance(surface, reference), 0.0);
  EXPECT_EQ(surface->GetReferenceCount(), 1);
}

class CapturedOutputWindow : public vtkOutputWindow {
 public:
  // Lets vtkSmartPointer::New build the class. DisplayText collects text instead of printing it.
  static CapturedOutputWindow* New() { return new CapturedOutputWindow; }
  void DisplayText(const char* text) override { seen += text ? text : ""; }
  std::string seen;
};

TEST(ExtractIsosurface, VtkErrorsReachTheCallerAsExceptionsWithVtksText) {
  vtkSmartPointer<vtkOutputWindow> previous = vtkOutputWindow::GetInstance();
  auto captured = vtkSmartPointer<CapturedOutputWindow>::New();
  vtkOutputWindow::SetInstance(captured);

  // An image whose extent is empty makes the pipeline's executive report an error.
  auto empty = image_from_array(sphere_volume(8, 2.0));
  // The extent 0..-1 on each axis holds no points.
  empty->SetExtent(0, -1, 0, -1, 0, -1);
  std::string message;
  try {
    kestrel::extract_isosurface_from_vtk(empty, 128.0);
  } catch (const std::runtime_error& error) {
    message = error.what();
  }
  // Restores the previous output window right after the call, so later tests print through it as
  // before.
  vtkOutputWindow::SetInstance(previous);
  // The exception must name the failing filter and carry VTK's own text.
  EXPECT_NE(message.find("vtkImageGaussianSmooth"), std::string::npos) << message;
  EXPECT_NE(message.find("whole extent"), std::string::npos) << message;
  // An observed error travels in the exception, not through the output window.
  EXPECT_EQ(captured->seen.find("whole extent"), std::string::npos);
}

TEST(ExtractIsosurface, ImagesWithoutUsableScalarsAreRejectedBeforeVtkReadsThem) {
  auto no_scalars = vtkSmartPointer<vtkImageData>::New();
  no_scalars->SetDimensions(6, 6, 6);
  // An image with dimensions but no scalars.
  EXPECT_THROW(kestrel::extract_isosurface_from_vtk(no_scalars, 128.0), std::invalid_argument);
  auto short_scalars = image_from_array(sphere_volume(4, 1.0));
  // The image has 4³ = 64 values for 8³ = 512 points.
  short_scalars->SetDimensions(8, 8, 8);  // more points than scalar values
  EXPECT_THROW(kestrel::extract_isosurface_from_vtk(short_scalars, 128.0), std::invalid_argument);
  EXPECT_THROW(kestrel::extract_isosurface_from_vtk(nullptr, 128.0), std::invalid_argument);
}

TEST(IsosurfaceStages, PadExtentAndPreparedImage) {
  auto image = image_from_array(block_volume({5, 6, 7}, {1, 1, 1}, {4, 5, 6}), {0.5, 1.0, 2.0}, {1.0, 2.0, 3.0});
  // Pads by 2 on each side of every axis. x runs 0..4, so it becomes -2..6.
  EXPECT_EQ(kestrel::_pad_extent_for_vtk_image(image), (std::array<int, 6>{-2, 6, -2, 7, -2, 8}));
  auto prepared = kestrel::prepare_threshold_volume(image);
  int extent[6];
  prepared->GetExtent(extent);
  EXPECT_EQ((std::array<int, 6>{extent[0], extent[1], extent[2], extent[3], extent[4], extent[5]}),
            (std::array<int, 6>{-2, 6, -2, 7, -2, 8}));
  // The prepared image keeps the input's spacing and origin.
  EXPECT_EQ(prepared->GetSpacing()[2], 2.0);
  EXPECT_EQ(prepared->GetOrigin()[1], 2.0);
  // The corner, (6, 3, 3) and (-1, 3, 3) all lie in the padding and hold 0. (2, 3, 3) lies inside
  // the block.
  EXPECT_EQ(prepared->GetScalarComponentAsDouble(-2, -2, -2, 0), 0.0);
  EXPECT_EQ(prepared->GetScalarComponentAsDouble(6, 3, 3, 0), 0.0);
  EXPECT_EQ(prepared->GetScalarComponentAsDouble(-1, 3, 3, 0), 0.0);
  EXPECT_GT(prepared->GetScalarComponentAsDouble(2, 3, 3, 0), 0.0);
  EXPECT_LT(prepared->GetScalarComponentAsDouble(0, 3, 3, 0), 255.0);  // smoothed, not copied
}

TEST(IsosurfaceStages, ContourFilterChoiceIsExactAndCaseSensitive) {
  // Only the exact string "marchingCubes" selects marching cubes. A different case, another name
  // or an empty string all give flying edges.
  EXPECT_TRUE(vtkMarchingCubes::SafeDownCast(kestrel::_make_contour_filter("marchingCubes")));
  for (const char* other : {"MarchingCubes", "flyingEdges", ""})
    EXPECT_TRUE(vtkFlyingEdges3D::SafeDownCast(kestrel::_make_contour_filter(other))) << other;
}

TEST(IsosurfaceStages, SubdivisionPassesAreChainedAndSmoothingRunsAtLeastOnce) {
  auto source = vtkSmartPointer<vtkSphereSource>::New();
  // With zero passes the source itself comes back, so no filter is added.
  EXPECT_EQ(kestrel::_subdivide(source, 0).Get(), source.Get());
  auto last = kestrel::_subdivide(source, 2);
  int passes = 0;
  // Walks back from the last filter through input 0 until it reaches the source. Every step must
  // be a one-pass linear subdivision.
  for (vtkAlgorithm* a = last; a != source.Get(); a = a->GetInputAlgorithm(0, 0)) {
    auto* pass = vtkLinearSubdivisionFilter::SafeDownCast(a);
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->GetNumberOfSubdivisions(), 1);
    ++passes;
  }
  EXPECT_EQ(passes, 2);

  vtkSmartPointer<vtkAlgorithm> smoothing = kestrel::_smooth(source, 0.25, 0);
  auto* smoother = vtkSmoothPolyDataFilter::SafeDownCast(smoothing);
  ASSERT_NE(smoother, nullptr);
  // Zero iterations are raised to 1, the relaxation factor is kept, feature-edge smoothing is off
  // and boundary smoothing is on.
  EXPECT_EQ(smoother->GetNumberOfIterations(), 1);
  EXPECT_EQ(smoother->GetRelaxationFactor(), 0.25);
  EXPECT_FALSE(smoother->GetFeatureEdgeSmoothing());
  EXPECT_TRUE(smoother->GetBoundarySmoothing());
}

}  // namespace
