// The clipping plane and the axis box with their widgets, the visibility rule, new display
// images and disposal, on a headless view.
#include <gtest/gtest.h>
#include <vtkBoxRepresentation.h>
#include <vtkImplicitPlaneRepresentation.h>

#include <cmath>

#include "clip_harness.h"
#include "orrery/core/logging.h"

namespace kestrel {
namespace {

using test::bounds_of;
using test::ClipHarness;
using test::slab_grid;

// Reads a plane's origin and normal into a pair so that both compare in one exact EXPECT.
std::pair<Vec3, Vec3> plane_of(vtkPlane* plane) {
  Vec3 o{}, n{};
  plane->GetOrigin(o.data());
  plane->GetNormal(n.data());
  return {o, n};
}

// The slab bounds (0,100,0,50,0,20) put the first plane at their centre (50,25,10) with normal +x.
// A second enable reuses the widget, and disabling turns the widget off and drops the keep plane.
TEST(ClippingPlane, FirstEnableCentresThePlaneAndShowsItsWidget) {
  ClipHarness h(slab_grid());
  DepthPainter& p = *h.painter;
  p.set_clipping_plane_enabled(true);
  ASSERT_NE(p._clipping_plane_widget, nullptr);
  EXPECT_EQ(plane_of(p._clipping_plane), (std::pair{Vec3{50, 25, 10}, Vec3{1, 0, 0}}));
  EXPECT_TRUE(p._clipping_plane_widget->GetEnabled());
  EXPECT_EQ(p._clipping_plane_widget->GetPriority(), 0.9f);
  auto* widget = p._clipping_plane_widget.GetPointer();
  p.set_clipping_plane_enabled(true);
  EXPECT_EQ(p._clipping_plane_widget, widget) << "one widget";
  p.set_clipping_plane_enabled(false);
  EXPECT_FALSE(widget->GetEnabled());
  EXPECT_TRUE(p._active_keep_planes_world().empty());
}

// Eps is 0.5 here. An inward normal at the x-min face, or beyond it at -5, puts the painter's
// plane 0.5 outside at -0.5, so voxels on that face stay. The same holds at the x-max face (50.5).
// An outward normal at 0, or an interior plane at 20, is left where it is. y and z never move.
TEST(ClippingPlane, AFaceReachedWithTheNormalInwardKeepsThatFacesVoxels) {
  ClipHarness h(slab_grid({0.5, 1.0, 2.0}));  // eps 0.5; bounds (0, 50, 0, 50, 0, 40)
  DepthPainter& p = *h.painter;
  p.set_clipping_plane_enabled(true);
  auto* rep = vtkImplicitPlaneRepresentation::SafeDownCast(p._clipping_plane_widget->GetRepresentation());
  // Lets the representation take the origin -5, which lies beyond the image bounds.
  rep->OutsideBoundsOn();
  struct Case {
    Vec3 origin, normal;
    double x_after;
  };
  for (Case c :
       {Case{{0, 10, 7}, {1, 0, 0}, -0.5}, Case{{-5, 10, 7}, {1, 0, 0}, -0.5}, Case{{0, 10, 7}, {-1, 0, 0}, 0.0},
        Case{{50, 10, 7}, {-1, 0, 0}, 50.5}, Case{{20, 10, 7}, {1, 0, 0}, 20.0}}) {
    rep->SetNormal(c.normal.data());
    rep->SetOrigin(c.origin.data());
    p._on_plane_interaction();
    const auto [o, n] = plane_of(p._clipping_plane);
    EXPECT_NEAR(o[0], c.x_after, 1e-5) << c.origin[0] << " " << c.normal[0];
    EXPECT_EQ(o[1], 10.0);
    EXPECT_EQ(o[2], 7.0);
    // The reported params follow the widget, not the shifted plane used for clipping.
    EXPECT_EQ(p.get_clipping_plane_params().first[0], rep->GetOrigin()[0]) << "the widget stays where dragged";
    EXPECT_EQ(p._active_keep_planes_world().front().origin[0], o[0]);
  }
}

// Without an interactor, enabling logs once and creates no widget, yet the default plane still
// clips. A reset then gives origin 0 and normal +z. With a widget, a reset recentres at (50,25,10)
// with normal +x and stays enabled.
TEST(ClippingPlane, ResetAndParamsWithAndWithoutAWidget) {
  ClipHarness h(slab_grid(), false);
  DepthPainter& p = *h.painter;
  orrery::ScopedLogCapture capture;
  p.set_clipping_plane_enabled(true);
  EXPECT_EQ(capture.count_containing("No interactor available for clipping plane widget"), 1);
  EXPECT_EQ(p._clipping_plane_widget, nullptr);
  EXPECT_EQ(p._active_keep_planes_world().size(), 1u) << "the default plane still clips";
  p.reset_clipping_plane();
  EXPECT_EQ(p.get_clipping_plane_params(), (std::pair{Vec3{0, 0, 0}, Vec3{0, 0, 1}}));

  p._plane_widget_interactor = h.interactor;
  p.set_clipping_plane_enabled(true);
  auto* rep = vtkImplicitPlaneRepresentation::SafeDownCast(p._clipping_plane_widget->GetRepresentation());
  rep->SetNormal(0, 0.6, 0.8);
  rep->SetOrigin(10, 10, 10);
  p._on_plane_interaction();
  p.reset_clipping_plane();
  EXPECT_EQ(plane_of(p._clipping_plane), (std::pair{Vec3{50, 25, 10}, Vec3{1, 0, 0}}));
  EXPECT_TRUE(p._clipping_plane_enabled);
}

// cone_grid(11) has bounds 0 to 10. Neither the default state nor a reset alone creates a box;
// enabling places it on the image. The x-max keep face then sits at 10+1=11 with normal -x and
// origin 5,5 on the other axes.
TEST(AxisBox, PlacedOnTheImageWithInwardPlanes) {
  ClipHarness h(test::cone_grid(11));  // bounds (0, 10) on each axis, eps 1
  DepthPainter& p = *h.painter;
  EXPECT_EQ(p.get_axis_clipping_bounds(), std::nullopt);
  p.reset_axis_clipping();
  EXPECT_EQ(p.get_axis_clipping_bounds(), std::nullopt) << "no box without enabling";
  p.set_axis_clipping_enabled(true);
  ASSERT_NE(p._axis_clipping_widget, nullptr);
  EXPECT_EQ(p.get_axis_clipping_bounds(), (Bounds6{0, 10, 0, 10, 0, 10}));
  EXPECT_TRUE(p._axis_clipping_widget->GetEnabled());
  EXPECT_EQ(p._active_keep_planes_world().size(), 6u);
  EXPECT_EQ(p._active_keep_planes_world()[1], (WorldPlane{{11, 5, 5}, {-1, 0, 0}}));
}

// Faces are clamped to the image widened by eps 1: x-min -5 becomes -1 and z-max 40 becomes 11.
// Zero width and inward moves are kept. A translation clamps only the offending face, so {-5,5}
// becomes {-1,5} and the width is lost. Keep planes then sit a further 1 outside each face.
TEST(AxisBox, DraggedFacesStayInsideTheWidenedImageAndNeverPassEachOther) {
  ClipHarness h(test::cone_grid(11));
  DepthPainter& p = *h.painter;
  p.set_axis_clipping_enabled(true);
  auto* rep = vtkBoxRepresentation::SafeDownCast(p._axis_clipping_widget->GetRepresentation());
  struct Case {
    const char* what;
    int state;
    Bounds6 dragged, expected;
  };
  const Case cases[] = {
      {"x-min outward", vtkBoxRepresentation::MoveF0, {-5, 10, 0, 10, 0, 10}, {-1, 10, 0, 10, 0, 10}},
      {"x-min onto x-max: zero width", vtkBoxRepresentation::MoveF0, {10, 10, 0, 10, 0, 10}, {10, 10, 0, 10, 0, 10}},
      {"z-max outward", vtkBoxRepresentation::MoveF5, {0, 10, 0, 10, 0, 40}, {0, 10, 0, 10, 0, 11}},
      {"y-min inward", vtkBoxRepresentation::MoveF2, {0, 10, 4, 10, 0, 10}, {0, 10, 4, 10, 0, 10}},
      {"a translation is held inside too",
       vtkBoxRepresentation::Translating,
       {-5, 5, 0, 10, 0, 10},
       {-1, 5, 0, 10, 0, 10}},
  };
  for (const Case& c : cases) {
    Bounds6 b = c.dragged;
    rep->PlaceWidget(b.data());
    // The interaction state tells _on_box_interaction which face, or whether the whole box, was
    // moved.
    rep->SetInteractionState(c.state);
    p._on_box_interaction();
    EXPECT_EQ(bounds_of(rep->GetBounds()), c.expected) << c.what;
    const auto keep = p._active_keep_planes_world();
    EXPECT_EQ(keep[0].origin[0], c.expected[0] - 1) << c.what;
    EXPECT_EQ(keep[5].origin[2], c.expected[5] + 1) << c.what;
  }
}

// A Translating grab over the box is turned into MoveF5, the z-max face that the ray meets first.
// A face-handle state is kept. A Rotating grab at display (1,1), off the box, becomes Outside.
TEST(AxisBox, AGrabMovesTheFaceUnderTheCursorOrNothing) {
  ClipHarness h(test::cone_grid(11));
  DepthPainter& p = *h.painter;
  p.set_axis_clipping_enabled(true);
  auto* rep = vtkBoxRepresentation::SafeDownCast(p._axis_clipping_widget->GetRepresentation());
  // The camera looks down -z: over the box the ray enters through the z-max face.
  h.interactor->SetEventInformation(h.display_of(5, 5, 5)[0], h.display_of(5, 5, 5)[1]);
  rep->SetInteractionState(vtkBoxRepresentation::Translating);
  p._on_start_interaction(p._axis_clipping_widget);
  EXPECT_EQ(rep->GetInteractionState(), vtkBoxRepresentation::MoveF5);
  rep->SetInteractionState(vtkBoxRepresentation::MoveF1);  // a face handle: stays
  p._on_start_interaction(p._axis_clipping_widget);
  EXPECT_EQ(rep->GetInteractionState(), vtkBoxRepresentation::MoveF1);
  h.interactor->SetEventInformation(1, 1);
  rep->SetInteractionState(vtkBoxRepresentation::Rotating);
  p._on_start_interaction(p._axis_clipping_widget);
  EXPECT_EQ(rep->GetInteractionState(), vtkBoxRepresentation::Outside);
}

// One visibility flag gates both widgets. Hidden widgets are created but disabled, and they still
// contribute seven planes. "slice" mode disables both; "binary" restores them, and disabling axis
// clipping turns off only the box widget.
TEST(ClippingVisibility, OneRuleForAllWidgets) {
  ClipHarness h;
  DepthPainter& p = *h.painter;
  p.set_clipping_plane_visible(false);
  p.set_clipping_plane_enabled(true);
  p.set_axis_clipping_enabled(true);
  EXPECT_FALSE(p._clipping_plane_widget->GetEnabled()) << "created, but the handles are hidden";
  EXPECT_EQ(p._active_keep_planes_world().size(), 7u) << "hidden handles still clip";
  p.set_clipping_plane_visible(true);
  EXPECT_TRUE(p._clipping_plane_widget->GetEnabled());
  EXPECT_TRUE(p._axis_clipping_widget->GetEnabled());
  p.update_render_mode("slice");
  EXPECT_FALSE(p._clipping_plane_widget->GetEnabled() || p._axis_clipping_widget->GetEnabled());
  p.update_render_mode("binary");
  p.set_axis_clipping_enabled(false);
  EXPECT_TRUE(p._clipping_plane_widget->GetEnabled());
  EXPECT_FALSE(p._axis_clipping_widget->GetEnabled());
}

TEST(ClippingOnNewImage, AnUnchangedExtentKeepsTheUsersCut) {
  ClipHarness h(test::cone_grid(20));
  DepthPainter& p = *h.painter;
  p.set_clipping_plane_enabled(true);
  p.set_axis_clipping_enabled(true);
  auto* plane_rep = vtkImplicitPlaneRepresentation::SafeDownCast(p._clipping_plane_widget->GetRepresentation());
  plane_rep->SetNormal(0, 0.6, 0.8);
  plane_rep->SetOrigin(9, 8, 7);
  p._on_plane_interaction();
  auto* box_rep = vtkBoxRepresentation::SafeDownCast(p._axis_clipping_widget->GetRepresentation());
  // Placed with state MoveF0 so _on_box_interaction takes it up. Every value lies inside the 0 to
  // 19 bounds, so nothing is clamped.
  Bounds6 crop{3, 12, 2, 15, 4, 16};
  box_rep->PlaceWidget(crop.data());
  box_rep->SetInteractionState(vtkBoxRepresentation::MoveF0);
  p._on_box_interaction();
  const auto before = p._active_keep_planes_world();

  // Only the display range changes, so the extent is the same. The keep planes, the box bounds and
  // the plane's tilted normal all survive the update.
  h.grid->set_display_range(10.0, 200.0);  // a plain contrast change
  p.update_scan_grid(h.grid->get_vtk_image_data());
  EXPECT_EQ(p._active_keep_planes_world(), before);
  EXPECT_EQ(p.get_axis_clipping_bounds(), crop);
  const auto [o, n] = plane_of(p._clipping_plane);
  EXPECT_NEAR(n[1], 0.6, 1e-12);
  EXPECT_NEAR(n[2], 0.8, 1e-12);
}

TEST(ClippingOnNewImage, ChangedBoundsPullTheWidgetsIn) {
  ClipHarness h(test::cone_grid(20));  // bounds (0, 19)
  DepthPainter& p = *h.painter;
  p.set_clipping_plane_enabled(true);
  p.set_axis_clipping_enabled(true);
  auto* plane_rep = vtkImplicitPlaneRepresentation::SafeDownCast(p._clipping_plane_widget->GetRepresentation());
  plane_rep->SetNormal(0, 0.6, 0.8);
  plane_rep->SetOrigin(15, 15, 15);
  p._on_plane_interaction();
  auto* box_rep = vtkBoxRepresentation::SafeDownCast(p._axis_clipping_widget->GetRepresentation());
  Bounds6 crop{0, 19, 2, 3, 4, 19};  // x whole, y inside, z from inside to the upper face
  box_rep->PlaceWidget(crop.data());
  // Set directly, without a refresh, to show that the new image leaves the free box as it was.
  p._free_box_crop_bounds = Bounds6{1, 2, 1, 2, 1, 2};

  auto smaller = vtkSmartPointer<vtkImageData>::New();
  smaller->SetDimensions(5, 6, 7);
  smaller->AllocateScalars(VTK_UNSIGNED_CHAR, 1);
  // Bounds (0,4,0,5,0,6) move the x faces onto 0 and 4 and z-max onto 6, while inner y (2,3) and
  // z-min 4 stay. The x-max keep plane becomes 4+1=5. The plane origin (15,15,15) is pulled to
  // (4,5,6) and keeps its normal.
  p.update_scan_grid(smaller);  // bounds (0, 4, 0, 5, 0, 6)

  EXPECT_EQ(p.get_axis_clipping_bounds(), (Bounds6{0, 4, 2, 3, 4, 6}));
  EXPECT_EQ(p._axis_clipping_planes[1]->GetOrigin()[0], 5.0);
  const auto [o, n] = plane_of(p._clipping_plane);
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(o[a], 4.0 + a, 1e-5) << "origin pulled into the new bounds";
  EXPECT_NEAR(n[2], 0.8, 1e-12) << "the turn is kept";
  EXPECT_EQ(p._free_box_crop_bounds, (Bounds6{1, 2, 1, 2, 1, 2})) << "the free box stays";

  // Growing back: faces that sat on the image faces follow them out again.
  p.update_scan_grid(h.grid->get_vtk_image_data());
  // Faces that sat on image faces (both x faces and z-max) follow the image back out to 19. The
  // inner y faces and z-min stay.
  EXPECT_EQ(p.get_axis_clipping_bounds(), (Bounds6{0, 19, 2, 3, 4, 19}));
}

TEST(ClippingDisposal, WidgetsAndObserversGoAndASecondCallDoesNothing) {
  ClipHarness h;
  DepthPainter& p = *h.painter;
  p.set_clipping_plane_enabled(true);
  p.set_axis_clipping_enabled(true);
  // The weak pointers do not keep the widgets alive, so they read null once disposal has destroyed
  // them.
  vtkWeakPointer<vtkImplicitPlaneWidget2> plane_widget = p._clipping_plane_widget.GetPointer();
  vtkWeakPointer<vtkBoxWidget2> box_widget = p._axis_clipping_widget.GetPointer();
  p._dispose_clipping_widgets();
  EXPECT_EQ(plane_widget, nullptr);
  EXPECT_EQ(box_widget, nullptr);
  EXPECT_FALSE(p._clipping_plane_enabled || p._axis_clipping_enabled || p._free_box_clipping_enabled);
  EXPECT_TRUE(p._clipping_widget_observers.empty());
  // A second disposal, and _dispose_widget with null, must return without failing.
  p._dispose_clipping_widgets();
  DepthPainter::_dispose_widget(nullptr);

  ClipHarness bare(test::cone_grid(), false);
  bare.painter->_free_box_crop_bounds = Bounds6{1, 2, 1, 2, 1, 2};
  // Even with no widgets ever created, disposal clears the stored free box bounds.
  bare.painter->_dispose_clipping_widgets();
  EXPECT_EQ(bare.painter->_free_box_crop_bounds, std::nullopt);
}

}  // namespace
}  // namespace kestrel
