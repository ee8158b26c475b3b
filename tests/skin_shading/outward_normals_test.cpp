// Normals oriented by one signed-volume test point where the serial consistency and auto-orient
// walk points them, on surfaces of several pieces, with cavities and cut by the volume's border.
#include "skin_shading/outward_normals.h"

#include <gtest/gtest.h>
#include <vtkAlgorithm.h>
#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <cmath>
#include <string>

#include "skin_shading/isosurface.h"
#include "skin_shading/isosurface_stages.h"
#include "volume_fixtures.h"

namespace {

using kestrel::SkinShadingOptions;
using kestrel::SurfaceExtractionMode;
using kestrel::test::image_from_array;
using kestrel::test::mask_volume;

// Squared distance to a centre; the masks compare it with squared radii, so 36 means radius 6 and
// no square root is needed.
double d2(double x, double y, double z, double cx, double cy, double cz) {
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz);
}

// For each volume, algorithm and extraction mode, the normals from with_outward_point_normals on
// the raw contour must match, point by point, those from the _compute_normals stage built on the
// same contour.
TEST(OutwardNormals, PointWhereTheSerialOrientationPointsThem) {
  struct Case {
    const char* what;
    vtkSmartPointer<vtkImageData> image;
  };
  // The third case centres a radius-8 ball at x=0, z=19 of a 20-point cube, so the x=0 and z=19
  // faces cut it open.
  const Case cases[] = {
      {"two separate balls", image_from_array(mask_volume(24, 24, 40,
                                                          [](double x, double y, double z) {
                                                            // Balls of radius 6 and 7 with centres 20 apart
                                                            // along x never touch, giving two separate pieces.
                                                            return d2(x, y, z, 9, 11, 11) < 36 ||
                                                                   d2(x, y, z, 29, 12, 12) < 49;
                                                          }))},
      {"hollow shell with a ball inside its cavity", image_from_array(mask_volume(32, 32, 32,
                                                                                  [](double x, double y, double z) {
                                                                                    const double r2 =
                                                                                        d2(x, y, z, 15.5, 15.5, 15.5);
                                                                                    // A shell between radius 9 and 14 around a radius-3
                                                                                    // ball gives three pieces, including the shell's
                                                                                    // inner wall facing its cavity.
                                                                                    return (r2 < 196 && r2 > 81) ||
                                                                                           r2 < 9;
                                                                                  }))},
      {"ball cut by two faces of the volume",
       image_from_array(
           mask_volume(20, 20, 20, [](double x, double y, double z) { return d2(x, y, z, 0, 10, 19) < 64; }))},
  };
  for (const Case& c : cases) {
    for (const char* algorithm : {"flyingEdges", "marchingCubes"}) {
      for (auto mode : {SurfaceExtractionMode::DIRECT, SurfaceExtractionMode::ENVELOPE}) {
        SCOPED_TRACE(std::string(c.what) + ", " + algorithm +
                     (mode == SurfaceExtractionMode::DIRECT ? ", direct" : ", envelope"));
        const SkinShadingOptions options{.surface_algorithm = algorithm};
        auto prepared = kestrel::prepare_threshold_volume(c.image);
        auto contour = kestrel::_build_surface_pipeline(prepared, 128.0, options, mode);
        auto serial = kestrel::_compute_normals(contour);
        // Updating the normals stage runs the contour stage upstream of it, so the contour output
        // read below is already computed.
        serial->Update();
        auto reference = vtkPolyData::SafeDownCast(serial->GetOutputDataObject(0));
        auto surface = kestrel::with_outward_point_normals(vtkPolyData::SafeDownCast(contour->GetOutputDataObject(0)));

        ASSERT_GT(surface->GetNumberOfPoints(), 0);
        // Equal point counts let the two normal arrays be compared by index.
        ASSERT_EQ(surface->GetNumberOfPoints(), reference->GetNumberOfPoints());
        vtkDataArray* ours = surface->GetPointData()->GetNormals();
        vtkDataArray* theirs = reference->GetPointData()->GetNormals();
        ASSERT_NE(ours, nullptr);
        int opposed = 0;
        for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
          const double* a = ours->GetTuple3(i);
          const double ax = a[0], ay = a[1], az = a[2];
          const double* b = theirs->GetTuple3(i);
          // A point counts as opposed unless the dot product is at least 0.99. For unit normals
          // that is within about 8 degrees, so misaligned normals fail as well as flipped ones.
          opposed += ax * b[0] + ay * b[1] + az * b[2] < 0.99 ? 1 : 0;
        }
        EXPECT_EQ(opposed, 0);
      }
    }
  }
}

}  // namespace
