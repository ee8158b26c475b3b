// The engine on a real painter and 3D view: an anchor brings back the camera and the volume,
// a preview plays its frames and leaves the last one, and an unclipped anchor switches the
// clip off again.
#include <gtest/gtest.h>
#include <vtkCamera.h>
#include <vtkNew.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <cmath>

#include "anchor_fixtures.h"
#include "support/fixtures.h"
#include "tests/depth_painter/painter_fixtures.h"
#include "tests/depth_painter/painter_gl_scene.h"
#include "ui/flight_planner/flight_scene.h"
#include "ui/flight_planner/frame_list.h"
#include "ui/flight_planner/painter_state_target.h"
#include "ui/flight_planner/scene_ops.h"
#include "ui/flight_planner/volume_state_blend.h"

namespace kestrel {
namespace {

using test::Rgb;
using test::to_string;

using test::is_background;
using test::is_lit;

// One painter on a ball of 32^3 voxels in a 200 x 200 view, offered as the editor's scene.
class EngineGl : public test::PainterSceneGl, public FlightScene {
 protected:
  // A skipped GL base leaves no renderer, so the painter is built only when rendering is
  // available. The camera sits 100 units along +z from the grid's centre voxel at 15.5, with a
  // clipping range of 10 to 300 around that distance.
  void SetUp() override {
    PainterSceneGl::SetUp();
    if (IsSkipped()) return;
    painter =
        std::make_unique<DepthPainter>(std::make_shared<ScanGrid>(test::ball_array(32, 10.0, 200, 0)), caster.get());
    renderer->AddActor(painter->_surface_actor);
    renderer->AddVolume(painter->_binary_actor);
    painter->update_render_state({.low = 100.0, .high = 255.0, .iso = 100.0, .opacity = 1.0});
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetFocalPoint(15.5, 15.5, 15.5);
    camera->SetPosition(15.5, 15.5, 115.5);
    camera->SetViewUp(0, 1, 0);
    camera->SetClippingRange(10, 300);
  }

  // The painter is disposed and dropped before the caster because it was given the caster's raw
  // pointer. Each step checks for null because SetUp can stop early on a skip.
  void TearDown() override {
    if (painter) painter->dispose();
    if (renderer) renderer->RemoveAllViewProps();
    painter.reset();
    caster.reset();
  }

  vtkCamera* flight_camera() override { return renderer->GetActiveCamera(); }
  vtkRenderWindow* flight_render_window() override { return window; }
  std::vector<int> flight_volume_indices() override { return {0}; }
  // Only index 0 exists. Each call wraps the same painter in a new target, so whatever the engine
  // writes reaches the live painter.
  std::unique_ptr<VolumeStateTarget> flight_volume(int index) override {
    if (index != 0) return nullptr;
    return std::make_unique<PainterStateTarget>(*painter);
  }
  std::optional<QString> flight_volume_name(int) override { return std::nullopt; }
  // Only renders the engine requests are counted. The tests' own window->Render calls never pass
  // through here.
  void flight_render() noexcept override {
    ++renders;
    window->Render();
  }
  void on_camera_path_generate(const std::vector<AnchorRecord>&, vtkRenderWindow*) override {}

  // Projects a world point on the z = 15.5 plane through the ball's centre to display coordinates,
  // then rounds to the nearest pixel and reads its colour.
  Rgb at(double x, double y) {
    renderer->SetWorldPoint(x, y, 15.5, 1.0);
    renderer->WorldToDisplay();
    const double* d = renderer->GetDisplayPoint();
    return test::read_pixel(window, static_cast<int>(std::lround(d[0])), static_cast<int>(std::lround(d[1])));
  }

  // A tolerance of 0 demands an exact match, which the anchor test uses for the restored camera.
  static void expect_near(const double* actual, const Vec3& expected, double tol = 1e-9) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tol) << "component " << i;
  }

  std::unique_ptr<DepthPainter> painter;
  int renders = 0;
};

TEST_F(EngineGl, AnAnchorBringsBackTheCameraAndTheVolume) {
  window->Render();
  ASSERT_TRUE(is_lit(at(15.5, 15.5))) << to_string(at(15.5, 15.5));
  const AnchorRecord anchor = snapshot_scene(this, {});
  ASSERT_EQ(anchor.volume_states().size(), 1u);

  // Moving the camera to the +x side and zeroing opacity both change the view, so the centre pixel
  // turns to background before the anchor is applied.
  renderer->GetActiveCamera()->SetPosition(200, 15.5, 15.5);
  painter->update_render_state({.opacity = 0.0});
  window->Render();
  EXPECT_TRUE(is_background(at(15.5, 15.5))) << to_string(at(15.5, 15.5));

  apply_anchor_to_view(this, anchor);
  expect_near(renderer->GetActiveCamera()->GetPosition(), {15.5, 15.5, 115.5}, 0.0);
  EXPECT_EQ(painter->render_state.opacity, 1.0);
  EXPECT_TRUE(is_lit(at(15.5, 15.5))) << to_string(at(15.5, 15.5));
  // Only flight_render increments the counter, so applying one anchor renders the scene exactly
  // once.
  EXPECT_EQ(renders, 1);
}

TEST_F(EngineGl, APreviewPlaysEveryFrameAndLeavesTheLastOne) {
  std::vector<AnchorRecord> anchors;
  // Opacity is set from anchors.size() before each push, giving 0.2, 0.5 and 0.8 at camera
  // positions on the +z, +x and -z sides, each 100 units from the centre.
  for (const Vec3& position : {Vec3{15.5, 15.5, 115.5}, Vec3{115.5, 15.5, 15.5}, Vec3{15.5, 15.5, -84.5}}) {
    painter->update_render_state({.opacity = 0.2 + 0.3 * static_cast<double>(anchors.size())});
    renderer->GetActiveCamera()->SetPosition(position.data());
    anchors.push_back(snapshot_scene(this, {.duration = 0.2}));
  }
  const std::vector<PreviewFrame> frames = build_frame_list(anchors, false, 33);
  ASSERT_EQ(frames.size(), 12u);  // two transitions of 6 frames
  // Every frame is applied in turn, so the render count equals the frame count. The last frame
  // must leave the third anchor's position and opacity of 0.8.
  for (const PreviewFrame& frame : frames) apply_preview_frame(this, frame);
  EXPECT_EQ(renders, 12);
  expect_near(renderer->GetActiveCamera()->GetPosition(), {15.5, 15.5, -84.5}, 1e-6);
  EXPECT_NEAR(painter->render_state.opacity, 0.8, 1e-12);
}

TEST_F(EngineGl, SelectingAnUnclippedAnchorSwitchesTheClipOff) {
  // The clipping checks below run in binary mode. The unclipped anchor is captured before any
  // plane is set.
  painter->update_render_mode("binary");
  const AnchorRecord unclipped = snapshot_scene(this, {});
  painter->_clipping_plane->SetOrigin(15.5, 0, 0);
  painter->_clipping_plane->SetNormal(1, 0, 0);  // keep x >= 15.5
  painter->_clipping_plane_enabled = true;
  const AnchorRecord clipped = snapshot_scene(this, {});
  // Turning the plane off and refreshing the clipping makes the live view unclipped, so the checks
  // below show what the clipped anchor itself restores.
  painter->_clipping_plane_enabled = false;
  painter->_refresh_clipping();

  apply_anchor_to_view(this, clipped);
  // With x >= 15.5 kept, a point at x = 10 is cut away while one at x = 21 stays lit.
  EXPECT_TRUE(is_background(at(10, 15.5))) << to_string(at(10, 15.5));
  EXPECT_TRUE(is_lit(at(21, 15.5))) << to_string(at(21, 15.5));

  // a preview from the clipped anchor to the unclipped one keeps the plane on, moving it to the
  // unclipped anchor's stored plane; selecting the unclipped anchor then switches it off
  for (const PreviewFrame& frame : build_frame_list({clipped, unclipped}, false, 33)) {
    apply_preview_frame(this, frame);
  }
  EXPECT_TRUE(painter->_clipping_plane_enabled);
  apply_anchor_to_view(this, unclipped);
  EXPECT_FALSE(painter->_clipping_plane_enabled);
  // Switching the clip off also leaves no active keep-plane in world space, so both halves of the
  // ball show again.
  EXPECT_TRUE(painter->_active_keep_planes_world().empty());
  EXPECT_TRUE(is_lit(at(10, 15.5))) << to_string(at(10, 15.5));
  EXPECT_TRUE(is_lit(at(21, 15.5))) << to_string(at(21, 15.5));
}

}  // namespace
}  // namespace kestrel
