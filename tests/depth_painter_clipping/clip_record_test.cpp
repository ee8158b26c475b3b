// The clip record and its one road into the pipelines.
#include <gtest/gtest.h>
#include <vtkBox.h>
#include <vtkImplicitBoolean.h>
#include <vtkImplicitFunctionCollection.h>
#include <vtkPlaneCollection.h>

#include <cmath>

#include "clip_harness.h"

namespace kestrel {
namespace {

using test::PainterHarness;

// Returns 0 when the mapper has no plane collection yet, so it can be called before any clipping
// is set up.
int plane_count(vtkAbstractMapper* mapper) {
  return mapper->GetClippingPlanes() ? mapper->GetClippingPlanes()->GetNumberOfItems() : 0;
}

// Copies each plane's origin and normal in collection order. The result is empty when the
// collection is null.
std::vector<WorldPlane> mapper_planes(vtkAbstractMapper* mapper) {
  std::vector<WorldPlane> planes;
  vtkPlaneCollection* collection = mapper->GetClippingPlanes();
  for (int i = 0; collection && i < collection->GetNumberOfItems(); ++i) {
    WorldPlane p;
    collection->GetItem(i)->GetOrigin(p.origin.data());
    collection->GetItem(i)->GetNormal(p.normal.data());
    planes.push_back(p);
  }
  return planes;
}

// Keep planes come in a fixed order: the free plane first, then the six axis faces as x-min,
// x-max, y-min, y-max, z-min, z-max. With eps 1, the bounds {2,8,3,9,4,10} put the faces at x 1
// and 9, y 2 and 10, z 3 and 11. Every normal points inward, and every face origin sits at the box
// centre (5,6,7) on the other two axes.
TEST(ClipRecord, KeepPlanesComeInTheFixedOrder) {
  PainterHarness h;  // 20^3 cone, spacing 1: eps 1
  DepthPainter& p = *h.painter;
  p._clipping_plane->SetOrigin(10, 2, 3);
  p._clipping_plane->SetNormal(0, 0.6, 0.8);
  p._update_axis_clipping_planes_from_bounds({2, 8, 3, 9, 4, 10});
  const WorldPlane plane{{10, 2, 3}, {0, 0.6, 0.8}};
  const std::vector<WorldPlane> faces{{{1, 6, 7}, {1, 0, 0}},   {{9, 6, 7}, {-1, 0, 0}}, {{5, 2, 7}, {0, 1, 0}},
                                      {{5, 10, 7}, {0, -1, 0}}, {{5, 6, 3}, {0, 0, 1}},  {{5, 6, 11}, {0, 0, -1}}};
  struct Case {
    bool plane, box;
    std::size_t count;
  };
  // The four on/off combinations give 0, 1, 6 and 7 planes. The count only labels failure output.
  for (const Case c : {Case{false, false, 0}, Case{true, false, 1}, Case{false, true, 6}, Case{true, true, 7}}) {
    p._clipping_plane_enabled = c.plane;
    p._axis_clipping_enabled = c.box;
    p._refresh_clipping();
    std::vector<WorldPlane> expected;
    if (c.plane) expected.push_back(plane);
    if (c.box) expected.insert(expected.end(), faces.begin(), faces.end());
    EXPECT_EQ(p._active_keep_planes_world(), expected) << c.count;
    EXPECT_EQ(mapper_planes(p._binary_mapper), expected) << c.count;
    // Every refresh sends at least one refresh request to the ray caster.
    EXPECT_EQ(h.caster->refresh_stats().requests > 0, true);
  }
}

// Seven keep planes go to the binary mapper, but the surface mapper takes only the first six. The
// seventh becomes the single member of a union in the surface clip filter, and that filter then
// feeds the surface mapper.
TEST(ClipRecord, SurfaceMapperNeverGetsMoreThanSixPlanes) {
  PainterHarness h;
  DepthPainter& p = *h.painter;
  p._clipping_plane->SetOrigin(10, 0, 0);
  p._clipping_plane->SetNormal(-1, 0, 0);
  p._clipping_plane_enabled = true;
  // Bounds up to 19 plus eps 1 put the z-max face at 20 with normal -z, the values checked on the
  // seventh plane.
  p._update_axis_clipping_planes_from_bounds({0, 19, 0, 19, 0, 19});
  p._axis_clipping_enabled = true;
  p._refresh_clipping();

  const std::vector<WorldPlane> keep = p._active_keep_planes_world();
  ASSERT_EQ(keep.size(), 7u);
  EXPECT_EQ(plane_count(p._binary_mapper), 7);
  EXPECT_EQ(mapper_planes(p._surface_mapper), std::vector<WorldPlane>(keep.begin(), keep.begin() + 6));
  // The seventh (z-max face) is cut by the surface filter, which the mapper now reads.
  auto* all = vtkImplicitBoolean::SafeDownCast(p._surface_freebox_clip_filter->GetClipFunction());
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->GetOperationType(), vtkImplicitBoolean::VTK_UNION);
  ASSERT_EQ(all->GetFunction()->GetNumberOfItems(), 1);
  auto* seventh = vtkPlane::SafeDownCast(all->GetFunction()->GetItemAsObject(0));
  ASSERT_NE(seventh, nullptr);
  EXPECT_EQ(seventh->GetOrigin()[2], 20.0);
  EXPECT_EQ(seventh->GetNormal()[2], -1.0);
  EXPECT_EQ(p._surface_mapper->GetInputAlgorithm(), p._surface_freebox_clip_filter.GetPointer());
  // A point above the z-max face is cut, one below it kept.
  EXPECT_LT(all->EvaluateFunction(15, 5, 20.5), 0.0);
  EXPECT_GT(all->EvaluateFunction(15, 5, 10), 0.0);

  // With a free box as well, box and seventh plane are cut together.
  p._free_box_crop_bounds = Bounds6{12, 14, 2, 8, 2, 8};
  p._free_box_clipping_enabled = true;
  p._refresh_clipping();
  all = vtkImplicitBoolean::SafeDownCast(p._surface_freebox_clip_filter->GetClipFunction());
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->GetFunction()->GetNumberOfItems(), 2);
  EXPECT_LT(all->EvaluateFunction(13, 5, 5), 0.0);  // inside the box
  EXPECT_GT(all->EvaluateFunction(16, 5, 5), 0.0);
}

// An enabled free box turns on binary-mapper cropping with INVERTED_SUBVOLUME and installs a
// vtkBox as the clip function. The surface mapper then reads the filter's output.
TEST(ClipRecord, BoxReachesCroppingAndFilterAndLeavesWithIt) {
  PainterHarness h;
  DepthPainter& p = *h.painter;
  p._free_box_crop_bounds = Bounds6{2, 8, 2, 8, 2, 8};
  p._free_box_clipping_enabled = true;
  p._refresh_clipping();
  EXPECT_TRUE(p._binary_mapper->GetCropping());
  EXPECT_EQ(p._binary_mapper->GetCroppingRegionFlags(), INVERTED_SUBVOLUME);
  auto* box = vtkBox::SafeDownCast(p._surface_freebox_clip_filter->GetClipFunction());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(p._surface_mapper->GetInputAlgorithm(), p._surface_freebox_clip_filter.GetPointer());

  p._free_box_clipping_enabled = false;  // the bounds stay stored but clip nothing
  p._refresh_clipping();
  // Once disabled, the clip function becomes a plane with origin x -1e9. The surface mapper reads
  // _surface_polydata directly again.
  EXPECT_EQ(p._active_exclude_box_world(), std::nullopt);
  EXPECT_FALSE(p._binary_mapper->GetCropping());
  auto* far_plane = vtkPlane::SafeDownCast(p._surface_freebox_clip_filter->GetClipFunction());
  ASSERT_NE(far_plane, nullptr);
  EXPECT_EQ(far_plane->GetOrigin()[0], -1e9);
  // Nothing to cut: the surface does not pass through the filter at all.
  EXPECT_NE(p._surface_mapper->GetInputAlgorithm(), p._surface_freebox_clip_filter.GetPointer());
  EXPECT_EQ(p._surface_mapper->GetInput(), p._surface_polydata.GetPointer());
}

// After a drag, the plane moves but mapper and filter MTimes stay put. The mappers' plane objects
// show the new origin 11, and the caster gets exactly one more request.
TEST(ClipRecord, ARefreshTouchesOnlyWhatChanged) {
  PainterHarness h;
  DepthPainter& p = *h.painter;
  p._clipping_plane->SetOrigin(10, 0, 0);
  p._clipping_plane->SetNormal(1, 0, 0);
  p._clipping_plane_enabled = true;
  p._refresh_clipping();
  const vtkMTimeType surface_time = p._surface_mapper->GetMTime();
  const vtkMTimeType binary_time = p._binary_mapper->GetMTime();
  const vtkMTimeType filter_time = p._surface_freebox_clip_filter->GetMTime();
  const int requests = h.caster->refresh_stats().requests;

  // A drag step: the plane moves, the mappers keep their plane objects and are not marked.
  p._clipping_plane->SetOrigin(11, 0, 0);
  p._refresh_clipping();
  EXPECT_EQ(p._surface_mapper->GetMTime(), surface_time);
  EXPECT_EQ(p._binary_mapper->GetMTime(), binary_time);
  EXPECT_EQ(p._surface_freebox_clip_filter->GetMTime(), filter_time);
  EXPECT_EQ(mapper_planes(p._surface_mapper).front().origin[0], 11.0);
  EXPECT_EQ(mapper_planes(p._binary_mapper).front().origin[0], 11.0);
  EXPECT_EQ(h.caster->refresh_stats().requests, requests + 1) << "the ray caster always hears";

  // A plane object handed out earlier is the mapper's own: later edits of the painter's plane
  // reach it only through a refresh.
  p._clipping_plane->SetOrigin(12, 0, 0);
  EXPECT_EQ(mapper_planes(p._surface_mapper).front().origin[0], 11.0);
}

// Three boxes count as no box: a zero-width x range (5,5), an inverted one (8,2), and a NaN bound.
// Each leaves cropping off and a plain vtkPlane as the clip function.
TEST(ClipRecord, FlatOrBrokenBoxRemovesNothing) {
  PainterHarness h;
  DepthPainter& p = *h.painter;
  p._free_box_clipping_enabled = true;
  for (const Bounds6& box :
       {Bounds6{5, 5, 0, 10, 0, 10}, Bounds6{8, 2, 0, 10, 0, 10}, Bounds6{0, std::nan(""), 0, 10, 0, 10}}) {
    p._free_box_crop_bounds = box;
    p._refresh_clipping();
    EXPECT_FALSE(p._binary_mapper->GetCropping());
    EXPECT_NE(vtkPlane::SafeDownCast(p._surface_freebox_clip_filter->GetClipFunction()), nullptr);
  }
}

// The margin is the smallest spacing with a floor of 1e-6. Spacing (0.5,0.25,2) gives 0.25, unit
// spacing gives 1, and all-zero spacing gives 1e-6.
TEST(ClipRecord, SpacingMarginIsTheSmallestSpacingAtLeastAMillionth) {
  struct Case {
    Triple spacing;
    double eps;
  };
  for (const Case c : {Case{{0.5, 0.25, 2.0}, 0.25}, Case{{1, 1, 1}, 1.0}, Case{{0, 0, 0}, 1e-6}}) {
    PainterHarness h(test::cone_grid(8, c.spacing));
    EXPECT_EQ(h.painter->_spacing_margin(), c.eps) << c.spacing[0] << " " << c.spacing[1] << " " << c.spacing[2];
  }
}

// Here eps is 0.25. Eight values use only the first six, putting z-max at 40+0.25=40.25. Five
// values are ignored and leave it there. An infinite bound throws, so x-max stays at the
// 10+0.25=10.25 from the eight-value call.
TEST(ClipRecord, AxisPlanesFromBoundsTakeTheFirstSixOrNothing) {
  PainterHarness h(test::cone_grid(12, {0.5, 0.25, 2.0}));
  DepthPainter& p = *h.painter;
  const std::vector<double> eight{0, 10, 0, 20, 0, 40, 99, 99};
  p._update_axis_clipping_planes_from_bounds(std::span<const double>(eight));
  EXPECT_EQ(p._axis_clipping_planes[5]->GetOrigin()[2], 40.25);
  const std::vector<double> five{1, 2, 3, 4, 5};
  p._update_axis_clipping_planes_from_bounds(std::span<const double>(five));
  EXPECT_EQ(p._axis_clipping_planes[5]->GetOrigin()[2], 40.25);
  EXPECT_THROW(p._update_axis_clipping_planes_from_bounds({0, INFINITY, 0, 1, 0, 1}), std::invalid_argument);
  EXPECT_EQ(p._axis_clipping_planes[1]->GetOrigin()[0], 10.25);
}

}  // namespace
}  // namespace kestrel
