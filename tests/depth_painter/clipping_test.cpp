// The clipping hook: keep planes and an exclude box reach the painter's own mappers and filter.
#include <gtest/gtest.h>
#include <vtkBox.h>
#include <vtkPlaneCollection.h>

#include <cmath>

#include "painter_fixtures.h"

namespace kestrel {
namespace {

using test::PainterHarness;

// An absent plane collection counts as zero planes, the same as an empty one.
int plane_count(vtkAbstractMapper* mapper) {
  return mapper->GetClippingPlanes() ? mapper->GetClippingPlanes()->GetNumberOfItems() : 0;
}

TEST(Clipping, NothingIsClippedAfterConstruction) {
  PainterHarness h;
  DepthPainter& p = *h.painter;
  EXPECT_EQ(plane_count(p._binary_mapper), 0);
  EXPECT_EQ(plane_count(p._surface_mapper), 0);
  EXPECT_FALSE(p._binary_mapper->GetCropping());
  // With nothing enabled, the free-box clip filter still holds a plane, placed far out at x = -1e9
  // and not inside-out, rather than having no clip function.
  auto* far_plane = vtkPlane::SafeDownCast(p._surface_freebox_clip_filter->GetClipFunction());
  ASSERT_NE(far_plane, nullptr);
  EXPECT_EQ(far_plane->GetOrigin()[0], -1e9);
  EXPECT_FALSE(p._surface_freebox_clip_filter->GetInsideOut());
}

TEST(Clipping, KeepPlanesAndBoxReachBothMappers) {
  PainterHarness h;
  DepthPainter& p = *h.painter;
  p._clipping_plane->SetOrigin(10, 0, 0);
  p._clipping_plane->SetNormal(-1, 0, 0);
  p._clipping_plane_enabled = true;
  p._update_axis_clipping_planes_from_bounds({0, 19, 0, 19, 0, 19});
  p._axis_clipping_enabled = true;
  p._free_box_crop_bounds = Bounds6{2, 8, 2, 8, 2, 8};
  p._free_box_clipping_enabled = true;
  p._refresh_clipping();

  // The binary mapper takes the keep plane plus the six axis planes; the surface mapper takes only
  // six.
  EXPECT_EQ(plane_count(p._binary_mapper), 7);
  EXPECT_EQ(plane_count(p._surface_mapper), 6);  // the seventh is cut by the surface filter
  EXPECT_EQ(p._active_keep_planes_world().front(), (WorldPlane{{10, 0, 0}, {-1, 0, 0}}));
  EXPECT_TRUE(p._binary_mapper->GetCropping());
  // INVERTED_SUBVOLUME crops away the inside of the box, and the cropping planes on x and z match
  // the free box's 2..8.
  EXPECT_EQ(p._binary_mapper->GetCroppingRegionFlags(), INVERTED_SUBVOLUME);
  double planes[6];
  p._binary_mapper->GetCroppingRegionPlanes(planes);
  EXPECT_EQ((std::array{planes[0], planes[1], planes[4], planes[5]}), (std::array{2.0, 8.0, 2.0, 8.0}));
  auto* clip = p._surface_freebox_clip_filter->GetClipFunction();
  ASSERT_NE(clip, nullptr);
  // A negative value marks a removed point. (5,5,5) lies in the free box, and z = 20.5 lies past
  // the axis face at 19 plus the widening. (3,5,10) is outside the box and within the axes, so it
  // is kept.
  EXPECT_LT(clip->EvaluateFunction(5, 5, 5), 0.0);     // inside the free box
  EXPECT_LT(clip->EvaluateFunction(3, 5, 20.5), 0.0);  // beyond the z-max face
  EXPECT_GT(clip->EvaluateFunction(3, 5, 10), 0.0);

  p._clipping_plane_enabled = p._axis_clipping_enabled = p._free_box_clipping_enabled = false;
  p._refresh_clipping();
  EXPECT_EQ(plane_count(p._binary_mapper), 0);
  EXPECT_FALSE(p._binary_mapper->GetCropping());
  // Even with all clipping off, the filter keeps a plane function instead of none.
  EXPECT_NE(vtkPlane::SafeDownCast(p._surface_freebox_clip_filter->GetClipFunction()), nullptr);
}

TEST(Clipping, FlatOrBrokenBoxRemovesNothing) {
  PainterHarness h;
  DepthPainter& p = *h.painter;
  p._free_box_clipping_enabled = true;
  // A zero-width box (x from 5 to 5), an inverted one (8 above 2) and one with a NaN bound each
  // leave cropping off.
  for (const Bounds6& box :
       {Bounds6{5, 5, 0, 10, 0, 10}, Bounds6{8, 2, 0, 10, 0, 10}, Bounds6{0, std::nan(""), 0, 10, 0, 10}}) {
    p._free_box_crop_bounds = box;
    p._refresh_clipping();
    EXPECT_FALSE(p._binary_mapper->GetCropping());
    EXPECT_NE(vtkPlane::SafeDownCast(p._surface_freebox_clip_filter->GetClipFunction()), nullptr);
  }
}

TEST(Clipping, AxisPlanesSitOnTheWidenedFacesPointingInward) {
  PainterHarness h(test::cone_grid(12, {0.5, 0.25, 2.0}));
  DepthPainter& p = *h.painter;
  p._update_axis_clipping_planes_from_bounds({0, 10, 0, 20, 0, 40});
  const double eps = 0.25;
  struct Face {
    std::array<double, 3> origin, normal;
  };
  // The bounds are 0..10, 0..20 and 0..40, and eps is 0.25, the grid's smallest spacing. Each
  // plane sits eps outside its face, at the centre of the other two axes, with its normal pointing
  // into the box. Face 1, for example, has its origin at (10.25, 10, 20) and its normal along -x.
  const Face faces[6] = {{{-eps, 10, 20}, {1, 0, 0}}, {{10 + eps, 10, 20}, {-1, 0, 0}},
                         {{5, -eps, 20}, {0, 1, 0}},  {{5, 20 + eps, 20}, {0, -1, 0}},
                         {{5, 10, -eps}, {0, 0, 1}},  {{5, 10, 40 + eps}, {0, 0, -1}}};
  for (int i = 0; i < 6; ++i) {
    const double* o = p._axis_clipping_planes[i]->GetOrigin();
    const double* n = p._axis_clipping_planes[i]->GetNormal();
    EXPECT_EQ((std::array{o[0], o[1], o[2]}), faces[i].origin) << "face " << i;
    EXPECT_EQ((std::array{n[0], n[1], n[2]}), faces[i].normal) << "face " << i;
  }
  // An infinite bound throws before any plane is moved.
  EXPECT_THROW(p._update_axis_clipping_planes_from_bounds({0, INFINITY, 0, 1, 0, 1}), std::invalid_argument);
  EXPECT_EQ(p._axis_clipping_planes[1]->GetOrigin()[0], 10 + eps);  // unchanged
}

}  // namespace
}  // namespace kestrel
