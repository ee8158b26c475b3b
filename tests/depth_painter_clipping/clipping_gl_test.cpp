// Clipping on screen: one plane cuts every render mode at the same column, the surface honours
// all seven keep planes, and the joint ray caster clips one volume while the other stays whole.
#include <gtest/gtest.h>
#include <vtkCamera.h>
#include <vtkImplicitPlaneRepresentation.h>
#include <vtkNew.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include <cmath>

#include "depth_painter/painter_fixtures.h"
#include "depth_painter/painter_gl_scene.h"
#include "support/fixtures.h"

namespace kestrel {
namespace {

using test::Rgb;
using test::to_string;

using test::is_background;
using test::is_lit;

// Each test adds its balls through add_ball, which stores them in painters. The renderer, window,
// interactor and caster come from PainterSceneGl.
class ClippingGl : public test::PainterSceneGl {
 protected:
  void SetUp() override {
    PainterSceneGl::SetUp();
    if (IsSkipped()) return;
  }

  // Painters are disposed before the renderer drops its props. The caster, whose raw pointer every
  // painter was built with, is reset only after the painters are gone.
  void TearDown() override {
    for (auto& painter : painters) painter->dispose();
    // The null check lets teardown run even when no renderer exists.
    if (renderer) renderer->RemoveAllViewProps();
    painters.clear();
    caster.reset();
  }

  // The returned reference stays valid when later calls add more painters. Each painter lives on
  // the heap behind its unique_ptr, so only the pointer moves when the vector grows.
  DepthPainter& add_ball(Triple origin = {0, 0, 0}) {
    auto grid = std::make_shared<ScanGrid>(test::ball_array(32, 10.0, 200, 0), Triple{1, 1, 1}, origin);
    painters.push_back(std::make_unique<DepthPainter>(grid, caster.get()));
    DepthPainter& p = *painters.back();
    renderer->AddActor(p._surface_actor);
    renderer->AddVolume(p._binary_actor);
    // Every test relies on this one render state, and the lit and background checks below assume
    // the ball renders under it.
    p.update_render_state({.low = 100.0, .high = 255.0, .iso = 100.0, .opacity = 1.0});
    p._plane_widget_interactor = interactor;
    p.set_clipping_plane_visible(false);  // the cut without the handles in the picture
    return p;
  }

  // Parallel view down -z (x right, y up) or from -y (x right, z up).
  void look(Vec3 focal, double scale, bool from_side = false) {
    // With parallel projection a world distance maps to the same pixel distance anywhere in the
    // view. That lets a plane's display column be compared directly with the first lit column.
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->ParallelProjectionOn();
    camera->SetFocalPoint(focal.data());
    if (from_side) {
      camera->SetPosition(focal[0], focal[1] - 400, focal[2]);
      camera->SetViewUp(0, 0, 1);
    } else {
      camera->SetPosition(focal[0], focal[1], focal[2] + 400);
      camera->SetViewUp(0, 1, 0);
    }
    // The parallel scale is half the view height in world units. 20 shows 40 units around the
    // focal point; 40 shows 80, enough for two balls placed 40 apart.
    camera->SetParallelScale(scale);
    // Fixed bounds set the near and far planes around the whole scene, so they do not depend on
    // which props are shown or cut.
    renderer->ResetCameraClippingRange(-100, 200, -100, 200, -100, 200);
  }

  // Projects the world point to display coordinates, rounds to the nearest pixel and samples the
  // rendered window there.
  Rgb at(double x, double y, double z) {
    renderer->SetWorldPoint(x, y, z, 1.0);
    renderer->WorldToDisplay();
    const double* d = renderer->GetDisplayPoint();
    return test::read_pixel(window, static_cast<int>(std::lround(d[0])), static_cast<int>(std::lround(d[1])));
  }

  // First lit pixel column from the left on the row through world y.
  int first_lit_column(double y) {
    // Only the display row is read. In the view down -z the row depends only on y, so x and z are
    // simply the ball centre.
    renderer->SetWorldPoint(15.5, y, 15.5, 1.0);
    renderer->WorldToDisplay();
    const int row = static_cast<int>(std::lround(renderer->GetDisplayPoint()[1]));
    // Scans left to right; -1 means the whole row is background.
    for (int column = 0; column < kSize; ++column)
      if (is_lit(test::read_pixel(window, column, row))) return column;
    return -1;
  }

  std::vector<std::unique_ptr<DepthPainter>> painters;
};

TEST_F(ClippingGl, OnePlaneCutsVolumeMaskAndSurfaceAtTheSameColumn) {
  DepthPainter& p = add_ball();
  look({15.5, 15.5, 15.5}, 20.0);
  window->Render();
  const int whole = first_lit_column(15.5);

  p.set_clipping_plane_enabled(true);
  auto* rep = vtkImplicitPlaneRepresentation::SafeDownCast(p._clipping_plane_widget->GetRepresentation());
  rep->SetNormal(1, 0, 0);
  rep->SetOrigin(15.5, 15.5, 15.5);  // keep x >= 15.5
  // Called directly so the normal and origin just set on the representation reach the painter
  // without any mouse event.
  p._on_plane_interaction();

  renderer->SetWorldPoint(15.5, 15.5, 15.5, 1.0);
  renderer->WorldToDisplay();
  // Each render mode must start lighting within 3 pixels of this column, and more than 10 pixels
  // right of the uncut ball's edge.
  const int plane_column = static_cast<int>(std::lround(renderer->GetDisplayPoint()[0]));
  for (const char* mode : {"volume", "binary", "opaque_surface"}) {
    p.update_render_mode(mode);
    window->Render();
    const int column = first_lit_column(15.5);
    EXPECT_GT(column, whole + 10) << mode;
    EXPECT_NEAR(column, plane_column, 3) << mode;
    EXPECT_TRUE(is_lit(at(20, 15.5, 15.5))) << mode << " " << to_string(at(20, 15.5, 15.5));
  }
}

// Seen from -y the picture shows x across and z up, so cuts in both x and z are visible in one
// image.
TEST_F(ClippingGl, PlaneAndAxisBoxCutTheSurfaceOnAllSevenPlanes) {
  DepthPainter& p = add_ball();
  p.update_render_mode("opaque_surface");
  look({15.5, 15.5, 15.5}, 20.0, true);
  p._clipping_plane->SetOrigin(10, 0, 0);
  p._clipping_plane->SetNormal(1, 0, 0);  // keep x >= 10
  p.set_clipping_plane_enabled(true);
  p.set_axis_clipping_enabled(true);
  // Axis clipping contributes six planes and the clipping plane one, so 1 + 6 = 7 keep planes are
  // asserted below.
  p._update_axis_clipping_planes_from_bounds({0, 19, 0, 31, 0, 19});  // x <= 20, z <= 20 with the margin
  p._refresh_clipping();
  ASSERT_EQ(p._active_keep_planes_world().size(), 7u);
  window->Render();
  EXPECT_TRUE(is_lit(at(15.5, 15.5, 15.5))) << to_string(at(15.5, 15.5, 15.5));
  // x 8 lies left of the plane at x 10, x 23 lies past the x-max cut near 20, and z 23 lies above
  // the z-max cut. z 8 is inside every plane, so it stays lit.
  EXPECT_TRUE(is_background(at(8, 15.5, 15.5))) << "clipping plane " << to_string(at(8, 15.5, 15.5));
  EXPECT_TRUE(is_background(at(23, 15.5, 15.5))) << "x-max face " << to_string(at(23, 15.5, 15.5));
  EXPECT_TRUE(is_background(at(15.5, 15.5, 23))) << "z-max face, the seventh " << to_string(at(15.5, 15.5, 23));
  EXPECT_TRUE(is_lit(at(15.5, 15.5, 8))) << to_string(at(15.5, 15.5, 8));
}

// Both balls share one caster and the view centred at x 35.5 shows both. Only the first gets a
// plane, so x 10 is cut and x 21 kept. x 50 and 61, inside the second ball, must stay lit, and the
// second painter reports no keep planes.
TEST_F(ClippingGl, InsideTheJointRayCasterOnlyTheClippedVolumeIsCut) {
  DepthPainter& clipped = add_ball();
  DepthPainter& whole = add_ball({40, 0, 0});
  look({35.5, 15.5, 15.5}, 40.0);
  clipped._clipping_plane->SetOrigin(15.5, 0, 0);
  clipped._clipping_plane->SetNormal(1, 0, 0);
  clipped.set_clipping_plane_enabled(true);
  window->Render();
  EXPECT_TRUE(is_background(at(10, 15.5, 15.5))) << to_string(at(10, 15.5, 15.5));
  EXPECT_TRUE(is_lit(at(21, 15.5, 15.5))) << to_string(at(21, 15.5, 15.5));
  EXPECT_TRUE(is_lit(at(50, 15.5, 15.5))) << to_string(at(50, 15.5, 15.5));
  EXPECT_TRUE(is_lit(at(61, 15.5, 15.5))) << to_string(at(61, 15.5, 15.5));
  EXPECT_TRUE(whole._active_keep_planes_world().empty());
}

}  // namespace
}  // namespace kestrel
