// The main window as the key-frame engine's scene: painters by index, names and camera.
#include <gtest/gtest.h>
#include <vtkCamera.h>

#include "anchor_fixtures.h"
#include "scan_registry/scan_registry.h"
#include "tests/depth_painter/painter_fixtures.h"
#include "ui/flight_planner/scene_ops.h"
#include "ui/flight_planner/volume_state_target.h"
#include "ui/hub_window/kestrel_extension_widget.h"
#include "ui/scan_card/scan_card.h"

namespace kestrel {
namespace {

TEST(WindowScene, PaintersNamesAndCameraThroughTheSceneInterface) {
  KestrelExtensionWidget window;
  // The window is reached as a FlightScene through its QWidget base with dynamic_cast, and
  // ASSERT_NE stops the test before any scene call if the cast gives null.
  FlightScene* scene = dynamic_cast<FlightScene*>(static_cast<QWidget*>(&window));
  ASSERT_NE(scene, nullptr);
  EXPECT_TRUE(scene->flight_volume_indices().empty());
  EXPECT_EQ(scene->flight_camera(), window.renderer_3d->GetActiveCamera());

  const auto grid = std::make_shared<ScanGrid>(test::cone_array(8), Triple{1.0, 1.0, 1.0}, Triple{0.0, 0.0, 0.0},
                                               QStringLiteral("from the registry"));
  window.scan_registry->add_volume(grid);
  window.scan_registry->add_volume(test::cone_grid(8));
  // Painters are placed at indices 0 and 2 only, so the indices come back as {0, 2} and
  // flight_volume(1) gives null even though the registry holds two grids.
  window.volume_renderers[0] = std::make_unique<DepthPainter>(grid, window.mv_renderer.get());
  window.volume_renderers[2] = std::make_unique<DepthPainter>(test::cone_grid(8), window.mv_renderer.get());
  window.scan_cards[2] = new ScanCard(2, QStringLiteral("from the card"), &window);

  EXPECT_EQ(scene->flight_volume_indices(), (std::vector<int>{0, 2}));
  EXPECT_EQ(scene->flight_volume(1), nullptr);
  const std::unique_ptr<VolumeStateTarget> painter = scene->flight_volume(2);
  ASSERT_NE(painter, nullptr);
  // The third argument of update_render_state shows up as the painter's render_state.opacity, 0.5
  // here.
  painter->update_render_state(5, 50, 0.5);
  EXPECT_EQ(window.volume_renderers[2]->render_state.opacity, 0.5);
  // Index 0 takes its name from the registry grid's label, and index 2 takes its name from its
  // scan card; index 5 has neither, so it gives std::nullopt.
  EXPECT_EQ(scene->flight_volume_name(0), QStringLiteral("from the registry"));
  EXPECT_EQ(scene->flight_volume_name(2), QStringLiteral("from the card"));
  EXPECT_EQ(scene->flight_volume_name(5), std::nullopt);

  const AnchorRecord anchor = snapshot_scene(scene, {});
  // With an empty second argument the snapshot holds one volume state per painter: two here.
  EXPECT_EQ(anchor.volume_states().size(), 2u);
  scene->flight_render();  // harmless without a shown view

  // Every painter put into the window is disposed before the window leaves scope.
  for (auto& entry : window.volume_renderers) entry.second->dispose();
}

}  // namespace
}  // namespace kestrel
