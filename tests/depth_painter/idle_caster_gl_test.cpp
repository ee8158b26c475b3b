// The joint ray caster casts no rays while none of its volumes is in volume mode, and the scene
// looks and frames as it did when it cast them through all-transparent volumes.
#include <gtest/gtest.h>
#include <vtkCamera.h>
#include <vtkNew.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <array>
#include <vector>

#include "painter_fixtures.h"
#include "stack_painter/multi_volume_prop.h"
#include "support/fixtures.h"

namespace kestrel {
namespace {

// frame() samples every tenth pixel starting at 5, which gives 16 × 16 = 256 samples from this
// window size.
constexpr int kSize = 160;

class IdleCasterGl : public test::GlTest {
 protected:
  void SetUp() override {
    test::GlTest::SetUp();
    if (IsSkipped()) return;
    window->SetSize(kSize, kSize);
    window->AddRenderer(renderer);
    caster = std::make_unique<StackPainter>(renderer);
    for (double x : {0.0, 24.0}) {
      // Two 32³ balls of radius 9, the second shifted 24 along x, share one caster and are drawn
      // at opacity 0.6.
      auto grid =
          std::make_shared<ScanGrid>(test::ball_array(32, 9.0, 200, 0), Triple{1.0, 1.0, 1.0}, Triple{x, 0.0, 0.0});
      painters.push_back(std::make_unique<DepthPainter>(grid, caster.get()));
      renderer->AddActor(painters.back()->_surface_actor);
      painters.back()->update_render_state({.low = 100.0, .high = 255.0, .iso = 100.0, .opacity = 0.6});
    }
  }

  void TearDown() override {
    for (auto& painter : painters) painter->dispose();
    if (renderer) renderer->RemoveAllViewProps();
    painters.clear();
    caster.reset();
  }

  void modes(const char* first, const char* second) {
    painters[0]->update_render_mode(first);
    painters[1]->update_render_mode(second);
  }

  std::vector<test::Rgb> frame() {
    renderer->GetActiveCamera()->SetPosition(0, 0, 1);
    renderer->GetActiveCamera()->SetFocalPoint(0, 0, 0);
    renderer->GetActiveCamera()->SetViewUp(0, 1, 0);
    renderer->GetActiveCamera()->Azimuth(30);
    // The camera looks from +z turned 30° about the view-up axis, and ResetCamera then frames the
    // visible prop bounds, so the framing depends on those bounds.
    renderer->ResetCamera();
    window->Render();
    std::vector<test::Rgb> out;
    for (int y = 5; y < kSize; y += 10)
      for (int x = 5; x < kSize; x += 10) out.push_back(test::read_pixel(window, x, y));
    return out;
  }

  StackMultiVolume* prop() { return StackMultiVolume::SafeDownCast(caster->multi_volume()); }

  vtkNew<vtkRenderer> renderer;
  vtkNew<vtkRenderWindow> window;
  std::unique_ptr<StackPainter> caster;
  std::vector<std::unique_ptr<DepthPainter>> painters;
};

TEST_F(IdleCasterGl, IdleOnlyWhileNoVolumeIsInVolumeMode) {
  struct Case {
    const char *first, *second;
    bool idle;
  };
  // The caster is idle only when neither painter is in volume mode; a slice painter beside a
  // volume painter keeps it running.
  const Case cases[] = {{"volume", "volume", false},
                        {"surface", "volume", false},
                        {"surface", "mesh", true},
                        {"binary", "opaque_surface", true},
                        {"slice", "volume", false}};
  for (const Case& c : cases) {
    modes(c.first, c.second);
    EXPECT_EQ(caster->is_idle(), c.idle) << c.first << " " << c.second;
  }
  modes("surface", "surface");
  painters[1]->dispose();
  // With one painter disposed and the other in a surface mode the caster stays idle, and switching
  // the remaining painter to volume wakes it.
  EXPECT_TRUE(caster->is_idle());
  painters[0]->update_render_mode("volume");
  EXPECT_FALSE(caster->is_idle());
}

TEST_F(IdleCasterGl, SurfaceScenesLookAndFrameAsWhenTheCasterRan) {
  for (const auto& [first, second] : {std::pair{"surface", "mesh"}, std::pair{"opaque_surface", "surface"}}) {
    SCOPED_TRACE(std::string(first) + " " + second);
    modes(first, second);
    ASSERT_TRUE(prop()->is_idle());
    std::array<double, 6> idle_bounds{};
    renderer->ComputeVisiblePropBounds(idle_bounds.data());
    const auto idle = frame();

    prop()->set_idle(false);  // what was drawn before: rays through all-transparent volumes
    std::array<double, 6> running_bounds{};
    renderer->ComputeVisiblePropBounds(running_bounds.data());
    const auto running = frame();
    prop()->set_idle(true);

    // Equal bounds mean ResetCamera frames both scenes identically.
    EXPECT_EQ(idle_bounds, running_bounds);
    // The maximum x is 24 + 31, the far edge of the second image, which extends beyond the ball
    // surfaces.
    EXPECT_EQ(idle_bounds[1], 24.0 + 31.0);  // the images' extent, wider than the surfaces
    int lit = 0;
    for (std::size_t i = 0; i < idle.size(); ++i) {
      // Each sampled pixel must match the running-caster frame within a tolerance of 3.
      EXPECT_TRUE(test::is_close(idle[i], running[i], 3))
          << i << ": " << test::to_string(idle[i]) << " vs " << test::to_string(running[i]);
      lit += idle[i][0] > 40 ? 1 : 0;
    }
    // Requiring more than 10 of the 256 samples to have red above 40 keeps the comparison from
    // passing on two empty frames.
    EXPECT_GT(lit, 10);
  }
}

}  // namespace
}  // namespace kestrel
