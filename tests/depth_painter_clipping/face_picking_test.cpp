// Which face of a box the cursor ray enters, as a pure function of the ray and the box.
#include <gtest/gtest.h>
#include <vtkBoxRepresentation.h>

#include <cmath>

#include "clip_harness.h"

namespace kestrel {
namespace {

// The cases pin the face numbering: entering along +x gives MoveF0 (x-min), along -y MoveF3
// (y-max), along +z MoveF4 (z-min) and along -z MoveF5 (z-max).
TEST(BoxFacePicking, EntryFaceOfARay) {
  const Bounds6 box{0, 10, 0, 20, 0, 30};
  struct Case {
    const char* what;
    Vec3 p0, p1;
    std::optional<int> state;
  };
  // The direction runs from p0 to p1. A box lying only on the other side of p0 gives no face,
  // while a p0 already inside the box still yields MoveF5. A ray exactly on x = 10 counts as a
  // hit. A diagonal reaching x = 0 and y = 0 together reports the x face.
  const Case cases[] = {
      {"along -z over the box", {5, 5, 100}, {5, 5, -100}, vtkBoxRepresentation::MoveF5},
      {"along +z over the box", {5, 5, -100}, {5, 5, 100}, vtkBoxRepresentation::MoveF4},
      {"along -z beside the box", {50, 5, 100}, {50, 5, -100}, std::nullopt},
      {"along +x", {-50, 5, 5}, {50, 5, 5}, vtkBoxRepresentation::MoveF0},
      {"along -y", {5, 80, 5}, {5, -80, 5}, vtkBoxRepresentation::MoveF3},
      {"box behind the near point", {5, 5, 100}, {5, 5, 200}, std::nullopt},
      {"near point inside the box", {5, 5, 15}, {5, 5, -100}, vtkBoxRepresentation::MoveF5},
      {"diagonal through an edge: the earlier axis wins the tie",
       {-10, -10, 5},
       {20, 20, 5},
       vtkBoxRepresentation::MoveF0},
      {"grazing the x-max face", {10, 5, 100}, {10, 5, -100}, vtkBoxRepresentation::MoveF5},
      {"missing past a corner", {-10, 25, 5}, {5, 40, 5}, std::nullopt},
      {"NaN ray", {NAN, 5, 100}, {5, 5, -100}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(DepthPainter::_box_entry_face_state(c.p0, c.p1, box), c.state) << c.what;
}

TEST(BoxFacePicking, CursorRayComesFromTheCamera) {
  test::ClipHarness h;
  auto rep = vtkSmartPointer<vtkBoxRepresentation>::New();
  rep->SetPlaceFactor(1.0);
  double b[6] = {5, 14, 5, 14, 5, 14};
  rep->PlaceWidget(b);
  // With no renderer on the representation there is no camera ray, so no face is found.
  EXPECT_EQ(h.painter->_box_face_state_under_cursor(rep), std::nullopt) << "no renderer";
  rep->SetRenderer(h.renderer);
  h.interactor->SetEventInformation(h.display_of(9.5, 9.5, 9.5)[0], h.display_of(9.5, 9.5, 9.5)[1]);
  // The ray through the projected box centre enters the top face, MoveF5. Pixel (2, 2) misses the
  // box, and with the interactor cleared there is no cursor position to cast from.
  EXPECT_EQ(h.painter->_box_face_state_under_cursor(rep), vtkBoxRepresentation::MoveF5);
  h.interactor->SetEventInformation(2, 2);
  EXPECT_EQ(h.painter->_box_face_state_under_cursor(rep), std::nullopt);
  h.painter->_plane_widget_interactor = nullptr;
  EXPECT_EQ(h.painter->_box_face_state_under_cursor(rep), std::nullopt);
}

}  // namespace
}  // namespace kestrel
