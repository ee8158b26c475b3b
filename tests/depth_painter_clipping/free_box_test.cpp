// The free box: its crop, the right-button drag of the whole box on a shared interactor, and
// taking it down mid-drag.
#include <gtest/gtest.h>
#include <vtkBoxRepresentation.h>
#include <vtkInteractorStyleUser.h>

#include <cmath>

#include "clip_harness.h"
#include "orrery/core/logging.h"

namespace kestrel {
namespace {

using test::bounds_of;
using test::ClipHarness;
using test::slab_grid;

// A 20^3 cone seen from +z with room for the free box beside it (x 19 to 26.6, y and z 5.7 to 13.3).
struct DragView : ClipHarness {
  // The bounds frame both the cone and the box. box_centre projects the box's middle: (19 + 26.6)
  // / 2 = 22.8 and (5.7 + 13.3) / 2 = 9.5.
  DragView() { renderer->ResetCamera(-2, 30, -2, 21, -2, 21); }
  Vec3 camera_position() {
    Vec3 p{};
    renderer->GetActiveCamera()->GetPosition(p.data());
    return p;
  }
  std::array<int, 2> box_centre() { return display_of(22.8, 9.5, 9.5); }
};

TEST(FreeBox, FirstEnableLaysTheBoxBesideTheVolumeAndCropsToIt) {
  ClipHarness h(slab_grid());
  DepthPainter& p = *h.painter;
  // The first enable builds the widget, places it beside the slab, crops to exactly the placed
  // bounds and registers interactor observers.
  p.set_free_box_clipping_enabled(true);
  ASSERT_NE(p._free_box_clipping_widget, nullptr);
  auto* rep = vtkBoxRepresentation::SafeDownCast(p._free_box_clipping_widget->GetRepresentation());
  const Bounds6 placed = bounds_of(rep->GetBounds());
  const Bounds6 expected{100, 140, 15, 35, 6, 14};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(placed[i], expected[i], 1e-9) << i;
  EXPECT_EQ(p._free_box_crop_bounds, placed);
  EXPECT_EQ(p._active_exclude_box_world(), placed);
  // The three tags are, in order, the right-press, mouse-move and right-release observers; the
  // disposal test depends on that order.
  EXPECT_EQ(p._free_box_observer_tags.size(), 3u);
  EXPECT_TRUE(p._free_box_clipping_widget->GetEnabled());

  // Off keeps the box where it is; on again crops to it, not to the initial box.
  Bounds6 moved{10, 20, 10, 20, 5, 15};
  // PlaceWidget moves the box behind the painter's back, and the next enable reads the box back
  // from the widget.
  rep->PlaceWidget(moved.data());
  p.set_free_box_clipping_enabled(false);
  EXPECT_EQ(p._free_box_crop_bounds, std::nullopt);
  EXPECT_FALSE(p._binary_mapper->GetCropping());
  p.set_free_box_clipping_enabled(true);
  EXPECT_EQ(p._free_box_crop_bounds, moved);

  // Reset while off moves the box but crops nothing.
  p.set_free_box_clipping_enabled(false);
  // Reset while off only moves the widget back. The crop appears at the next enable, where x-min
  // 100 shows the initial placement returned.
  p.reset_free_box_clipping();
  EXPECT_EQ(p._free_box_crop_bounds, std::nullopt);
  p.set_free_box_clipping_enabled(true);
  EXPECT_NEAR((*p._free_box_crop_bounds)[0], 100.0, 1e-9);
}

TEST(FreeBox, CropBoundsAreCheckedBeforeTheyReplaceTheBox) {
  ClipHarness h;
  DepthPainter& p = *h.painter;
  // Setting the flag directly lets a crop apply without building a widget.
  p._free_box_clipping_enabled = true;
  // This call, zero-thick in z, is accepted. Each later call is rejected whole, so the stored crop
  // is still this box.
  p._apply_free_box_crop_from_bounds(Bounds6{1, 2, 3, 4, 5, 5});
  const std::vector<double> five{1, 2, 3, 4, 5};
  const std::vector<double> seven{1, 2, 3, 4, 5, 6, 7};
  // Lists of five or seven values, NaN, infinite bounds and a minimum above its maximum (y 4 to 3)
  // each throw invalid_argument.
  EXPECT_THROW(p._apply_free_box_crop_from_bounds(five), std::invalid_argument);
  EXPECT_THROW(p._apply_free_box_crop_from_bounds(seven), std::invalid_argument);
  EXPECT_THROW(p._apply_free_box_crop_from_bounds(Bounds6{1, NAN, 3, 4, 5, 6}), std::invalid_argument);
  EXPECT_THROW(p._apply_free_box_crop_from_bounds(Bounds6{1, 2, 3, 4, -INFINITY, 6}), std::invalid_argument);
  EXPECT_THROW(p._apply_free_box_crop_from_bounds(Bounds6{1, 2, 4, 3, 5, 6}), std::invalid_argument);
  EXPECT_EQ(p._free_box_crop_bounds, (Bounds6{1, 2, 3, 4, 5, 5}));
}

TEST(FreeBox, WithoutAnInteractorOnlyTheFlagChanges) {
  ClipHarness h(test::cone_grid(), false);
  DepthPainter& p = *h.painter;
  orrery::ScopedLogCapture capture;
  p.set_free_box_clipping_enabled(true);
  p.set_free_box_clipping_enabled(true);
  // Each enable logs again, so the count is 2, not 1.
  EXPECT_EQ(capture.count_containing("No interactor available for free box clipping widget"), 2);
  EXPECT_TRUE(p._free_box_clipping_enabled);
  EXPECT_EQ(p._free_box_crop_bounds, std::nullopt);
  p.reset_free_box_clipping();  // enabled without a widget: crops to the initial box
  EXPECT_TRUE(p._free_box_crop_bounds.has_value());
  p.set_free_box_clipping_enabled(false);
  EXPECT_EQ(p._free_box_crop_bounds, std::nullopt);
}

TEST(FreeBox, RightDragMovesTheWholeBoxWithoutMovingTheCamera) {
  DragView h;
  DepthPainter& p = *h.painter;
  // A right press on the box swaps the view's style for a vtkInteractorStyleUser, so the drag
  // moves the box and not the camera. The release puts the saved style back.
  p.set_free_box_clipping_enabled(true);
  const Bounds6 start = *p._free_box_crop_bounds;
  const Vec3 camera = h.camera_position();

  auto at = h.box_centre();
  h.event_at(vtkCommand::RightButtonPressEvent, at);
  EXPECT_TRUE(p._free_box_rb_active);
  EXPECT_NE(vtkInteractorStyleUser::SafeDownCast(h.interactor->GetInteractorStyle()), nullptr);
  EXPECT_EQ(p._free_box_saved_style, h.style.GetPointer());

  // A second press mid-drag changes nothing, least of all the saved style.
  h.event_at(vtkCommand::RightButtonPressEvent, at);
  // Had the second press saved the current style, it would have saved the vtkInteractorStyleUser.
  // The release would then restore that instead of the view's style.
  EXPECT_EQ(p._free_box_saved_style, h.style.GetPointer());

  // Four moves of 10 pixels to the left; with the view from +z and x to the right, the box slides
  // towards -x.
  for (int step = 1; step <= 4; ++step) h.event_at(vtkCommand::MouseMoveEvent, {at[0] - 10 * step, at[1]});
  const Bounds6 moved = *p._free_box_crop_bounds;
  EXPECT_LT(moved[0], start[0] - 1.0) << "the box follows the cursor";
  // Equal widths in x and z show the box was translated, not rescaled.
  EXPECT_NEAR(moved[1] - moved[0], start[1] - start[0], 1e-6) << "translated, not scaled";
  EXPECT_NEAR(moved[5] - moved[4], start[5] - start[4], 1e-6);
  EXPECT_EQ(p._active_exclude_box_world(), moved);

  h.event_at(vtkCommand::RightButtonReleaseEvent, {at[0] - 40, at[1]});
  EXPECT_FALSE(p._free_box_rb_active);
  EXPECT_EQ(h.interactor->GetInteractorStyle(), h.style.GetPointer());
  EXPECT_EQ(p._free_box_saved_style, nullptr);
  // The camera is unchanged because the swapped-in style left the drag to the box.
  EXPECT_EQ(h.camera_position(), camera);

  // Beside the box the press is the view's: the camera moves as usual.
  h.event_at(vtkCommand::RightButtonPressEvent, h.display_of(-1, -1, 9.5));
  EXPECT_FALSE(p._free_box_rb_active);
  h.event_at(vtkCommand::MouseMoveEvent, h.display_of(-1, 5, 9.5));
  h.event_at(vtkCommand::RightButtonReleaseEvent, h.display_of(-1, 5, 9.5));
  EXPECT_NE(h.camera_position(), camera);
}

TEST(FreeBox, AHiddenBoxClaimsNothing) {
  DragView h;
  DepthPainter& p = *h.painter;
  p.set_free_box_clipping_enabled(true);
  // The unary plus turns each captureless lambda into a plain function pointer, so all three share
  // one type in the braced list.
  for (const auto hide :
       {+[](DepthPainter& d) { d.set_clipping_plane_visible(false); }, +[](DepthPainter& d) { d.set_visible(false); },
        +[](DepthPainter& d) { d.update_render_mode("slice"); }}) {
    hide(p);
    h.event_at(vtkCommand::RightButtonPressEvent, h.box_centre());
    EXPECT_FALSE(p._free_box_rb_active);
    EXPECT_EQ(h.interactor->GetInteractorStyle(), h.style.GetPointer());
    h.event_at(vtkCommand::RightButtonReleaseEvent, h.box_centre());
    // All three are undone after each pass, so each way of hiding is tested on its own.
    p.set_clipping_plane_visible(true);
    p.set_visible(true);
    p.update_render_mode("volume");
  }
  h.event_at(vtkCommand::RightButtonPressEvent, h.box_centre());
  EXPECT_TRUE(p._free_box_rb_active) << "shown again, it takes the press";
  h.event_at(vtkCommand::RightButtonReleaseEvent, h.box_centre());
}

TEST(FreeBox, OverlappingBoxesOfTwoVolumesMakeOneClaim) {
  DragView h;
  DepthPainter& first = *h.painter;
  // second shares the harness caster and interactor with first, so one press reaches the observers
  // of both.
  DepthPainter second(test::cone_grid(), h.caster.get());
  second._plane_widget_interactor = h.interactor;
  first.set_free_box_clipping_enabled(true);
  second.set_free_box_clipping_enabled(true);

  h.event_at(vtkCommand::RightButtonPressEvent, h.box_centre());
  // Exactly one painter takes the claim; the other must neither save a style nor move its box.
  EXPECT_NE(first._free_box_rb_active, second._free_box_rb_active) << "exactly one drags";
  DepthPainter& dragging = first._free_box_rb_active ? first : second;
  DepthPainter& other = first._free_box_rb_active ? second : first;
  EXPECT_EQ(dragging._free_box_saved_style, h.style.GetPointer());
  EXPECT_EQ(other._free_box_saved_style, nullptr);
  const Bounds6 other_crop = *other._free_box_crop_bounds;
  h.event_at(vtkCommand::MouseMoveEvent, {h.box_centre()[0] - 20, h.box_centre()[1]});
  EXPECT_EQ(*other._free_box_crop_bounds, other_crop);
  h.event_at(vtkCommand::RightButtonReleaseEvent, {h.box_centre()[0] - 20, h.box_centre()[1]});
  EXPECT_EQ(h.interactor->GetInteractorStyle(), h.style.GetPointer()) << "the view's own style is back";

  // The claim is free again: the other box can be dragged next (after the first moved away).
  first.set_free_box_clipping_enabled(false);
  second.set_free_box_clipping_enabled(false);
  // With both disabled, only other's box is rebuilt under the cursor, so the press can only go to
  // it.
  other.set_free_box_clipping_enabled(true);
  h.event_at(vtkCommand::RightButtonPressEvent, h.box_centre());
  EXPECT_TRUE(other._free_box_rb_active);
  h.event_at(vtkCommand::RightButtonReleaseEvent, h.box_centre());
  EXPECT_EQ(h.interactor->GetInteractorStyle(), h.style.GetPointer());
  second.dispose();
}

TEST(FreeBox, DisposalMidDragRestoresTheViewAndLeavesNoObserver) {
  DragView h;
  DepthPainter& p = *h.painter;
  p.set_free_box_clipping_enabled(true);
  std::vector<std::pair<unsigned long, vtkSmartPointer<vtkCommand>>> observers;
  const unsigned long events[] = {vtkCommand::RightButtonPressEvent, vtkCommand::MouseMoveEvent,
                                  vtkCommand::RightButtonReleaseEvent};
  // The commands are copied out so they can still be looked up on the interactor after the painter
  // has dropped its tags.
  for (int i = 0; i < 3; ++i) observers.emplace_back(events[i], p._free_box_observer_tags[i].command());
  for (const auto& [event, command] : observers) ASSERT_EQ(h.interactor->HasObserver(event, command), 1);

  h.event_at(vtkCommand::RightButtonPressEvent, h.box_centre());
  ASSERT_TRUE(p._free_box_rb_active);
  // Disposal mid-drag must give back the saved style, clear the drag state, remove all three
  // observers, delete the widget and drop the crop.
  p._dispose_clipping_widgets();
  EXPECT_EQ(h.interactor->GetInteractorStyle(), h.style.GetPointer());
  EXPECT_FALSE(p._free_box_rb_active);
  EXPECT_EQ(p._free_box_saved_style, nullptr);
  for (const auto& [event, command] : observers) EXPECT_EQ(h.interactor->HasObserver(event, command), 0);
  EXPECT_EQ(p._free_box_clipping_widget, nullptr);
  EXPECT_EQ(p._free_box_crop_bounds, std::nullopt);

  p._dispose_clipping_widgets();  // nothing left to do
  EXPECT_EQ(h.interactor->GetInteractorStyle(), h.style.GetPointer());

  // The next right drag is the view's again.
  const Vec3 camera = h.camera_position();
  h.event_at(vtkCommand::RightButtonPressEvent, h.box_centre());
  h.event_at(vtkCommand::MouseMoveEvent, {h.box_centre()[0], h.box_centre()[1] + 30});
  h.event_at(vtkCommand::RightButtonReleaseEvent, {h.box_centre()[0], h.box_centre()[1] + 30});
  // The camera moves, so no painter observer took the press.
  EXPECT_NE(h.camera_position(), camera);
}

TEST(FreeBox, APainterDestroyedMidDragLeavesNothingBehind) {
  DragView h;
  h.painter->set_free_box_clipping_enabled(true);
  // Disposing and then enabling again shows the widget can be built anew after disposal.
  h.painter->dispose();
  h.painter->set_free_box_clipping_enabled(true);  // built again after disposal
  // The press command is held here so its registration can be checked after the painter is
  // destroyed.
  vtkSmartPointer<vtkCommand> press = h.painter->_free_box_observer_tags[0].command();
  h.event_at(vtkCommand::RightButtonPressEvent, h.box_centre());
  ASSERT_TRUE(h.painter->_free_box_rb_active);
  h.painter.reset();
  // Destroying the painter mid-drag was enough to remove its observer and restore the view's
  // style.
  EXPECT_EQ(h.interactor->HasObserver(vtkCommand::RightButtonPressEvent, press), 0);
  EXPECT_EQ(h.interactor->GetInteractorStyle(), h.style.GetPointer());
}

}  // namespace
}  // namespace kestrel
