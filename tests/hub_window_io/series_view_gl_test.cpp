// A DICOM series chosen in the Load Image Sequence dialog appears in the 3D view and the list.
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>

#include <QTest>
#include <cmath>

#include "dicom_series_writer.h"
#include "io_fixture.h"
#include "ui/drag_column/drag_column.h"

namespace kestrel::test {
namespace {

class SeriesViewGl : public GlTest {
 protected:
  orrery::ScopedReaderProvider readers{orrery::make_file_readers()};
  ScopedScriptedDialogs dialogs;
};

TEST_F(SeriesViewGl, ALoadedSeriesIsDrawnAndListed) {
  if (IsSkipped()) return;
  // A bright ball in a 32^3 series with 2 mm between slices.
  const QString folder = fresh_dir("series_view");
  const QStringList paths = write_dicom_series(
      folder, 16, {1.0, 1.0, 2.0}, {0.0, 0.0, 0.0},
      [](int z, int y, int x) {
        const double d = std::hypot(x - 15.5, y - 15.5, (z - 7.5) * 2.0);
        return d < 12.0 ? 1500 : 0;
      },
      32, 32);

  KestrelExtensionWidget window;
  window.resize(640, 400);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kestrel::test::hang_limit_ms));
  window.renderer_3d->SetBackground(0.0, 0.0, 0.0);
  dialogs->path_lists.push_back(paths);
  window._on_load_image_sequence();
  ASSERT_EQ(window.scan_registry->get_volume_count(), 1) << "boxes shown: " << dialogs->count("message");
  EXPECT_EQ(window.scan_registry->get_volume(0)->spacing(), (Triple{1.0, 1.0, 2.0}));
  EXPECT_EQ(window.volume_list_container->get_widget_count(), 1);
  ASSERT_EQ(window.volume_renderers.count(0), 1u);
  window.volume_renderers.at(0)->update_colormap(DepthPainter::ColorRow{1.0, 0.0, 0.0});
  window.volume_renderers.at(0)->update_render_state({.low = 100.0, .high = 255.0, .opacity = 1.0});
  window.viewport_3d->GetRenderWindow()->Render();

  // The ray caster's jitter leaves dark specks: most pixels around the centre are red.
  const int* size = window.viewport_3d->GetRenderWindow()->GetSize();
  int red = 0;
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -3; dx <= 3; ++dx)
      red += is_close(read_pixel(window.viewport_3d->GetRenderWindow(), size[0] / 2 + dx, size[1] / 2 + dy),
                      {220, 0, 0}, 90);
  EXPECT_GE(red, 25) << "of 49 pixels around the centre";
  const Rgb corner = read_pixel(window.viewport_3d->GetRenderWindow(), 3, 3);
  EXPECT_TRUE(is_close(corner, {0, 0, 0}, 30)) << to_string(corner);
  // For a look at the window as a user sees it.
  QTest::qWait(50);
  window.grab().save(QDir(build_dir()).filePath("Testing/series_view.png"));
}

// Bright voxels but the first, which is dark.
std::shared_ptr<ScanGrid> bright_volume(std::size_t z, std::size_t y, std::size_t x, const QString& name) {
  std::vector<std::uint8_t> values(z * y * x, 200);
  values[0] = 0;
  return std::make_shared<ScanGrid>(orrery::NdArray::from_vector<std::uint8_t>({z, y, x}, std::move(values)),
                                    Triple{1.0, 1.0, 1.0}, Triple{0.0, 0.0, 0.0}, name);
}

// One volume wider than the context's 3D textures would leave the joint ray caster drawing none.
TEST_F(SeriesViewGl, VolumesWiderThanTheContextTakesAreNamedWithItsLimit) {
  if (IsSkipped()) return;
  KestrelExtensionWidget window;
  window.resize(400, 300);
  // Loaded before the context exists: nothing to check against yet.
  window.scan_registry->add_volume(bright_volume(2, 2, 4096, "early"));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kestrel::test::hang_limit_ms));
  ASSERT_TRUE(wait_until([&] { return window._max_3d_texture_size.has_value(); }));
  const int limit = *window._max_3d_texture_size;
  EXPECT_GE(limit, 256) << "the least an OpenGL 3 context takes";
  ASSERT_LT(limit, 4096) << "this renderer takes the early volume; nothing to refuse";
  const QString most = QStringLiteral("; the 3D view can draw at most %1 voxels along each axis").arg(limit);
  ASSERT_TRUE(wait_until([&] { return dialogs->count("message") == 1; }));
  EXPECT_EQ(dialogs->asked.back().title, "Volume Too Large");
  EXPECT_EQ(dialogs->asked.back().text, "Volume \"early\" is 4096 x 2 x 2 voxels" + most);
  window.scan_registry->remove_volume(0);

  window.renderer_3d->SetBackground(0.0, 0.0, 0.0);
  window.scan_registry->add_volume(bright_volume(32, 32, 32, "cube"));
  const auto side = static_cast<std::size_t>(limit) + 1;
  try {
    window.scan_registry->add_volume(bright_volume(side, 2, 2, "rod"));
    FAIL() << "added a volume the view cannot draw";
  } catch (const std::runtime_error& refusal) {
    EXPECT_EQ(QString::fromUtf8(refusal.what()),
              QStringLiteral("Volume \"rod\" is 2 x 2 x %1 voxels").arg(side) + most);
  }
  ASSERT_EQ(window.scan_registry->get_volume_count(), 1);
  window.volume_renderers.at(0)->update_colormap(DepthPainter::ColorRow{1.0, 0.0, 0.0});
  window.volume_renderers.at(0)->update_render_state({.low = 100.0, .high = 255.0, .opacity = 1.0});
  window.renderer_3d->ResetCamera(0.0, 31.0, 0.0, 31.0, 0.0, 31.0);
  window.viewport_3d->GetRenderWindow()->Render();
  const int* size = window.viewport_3d->GetRenderWindow()->GetSize();
  const Rgb centre = read_pixel(window.viewport_3d->GetRenderWindow(), size[0] / 2, size[1] / 2);
  EXPECT_TRUE(is_close(centre, {220, 0, 0}, 90)) << to_string(centre);
}

// The admission check's bounds leave every volume it admits drawable: at the smallest voxel and at
// the edge of the reach, a lone bright volume still fills the centre of the view.
TEST_F(SeriesViewGl, VolumesAtTheBoundsOfPlacementAreDrawn) {
  if (IsSkipped()) return;
  KestrelExtensionWidget window;
  window.resize(300, 300);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kestrel::test::hang_limit_ms));
  window.renderer_3d->SetBackground(0.0, 0.0, 0.0);
  struct Case {
    double spacing;
    double origin;
  };
  // 16 voxels a side: 6.25e13 mm voxels reach from the bound to the origin's side of it.
  for (const Case& c : {Case{1e-15, 0.0}, Case{6.25e13, -1e15}, Case{6.25e13, 0.0}}) {
    SCOPED_TRACE(c.spacing);
    SCOPED_TRACE(c.origin);
    auto shape = bright_volume(16, 16, 16, "shape");
    window.scan_registry->add_volume(std::make_shared<ScanGrid>(
        shape->original_data(), Triple{c.spacing, c.spacing, c.spacing}, Triple{c.origin, c.origin, c.origin}, "edge"));
    window.volume_renderers.at(0)->update_colormap(DepthPainter::ColorRow{1.0, 0.0, 0.0});
    window.volume_renderers.at(0)->update_render_state({.low = 100.0, .high = 255.0, .opacity = 1.0});
    window.renderer_3d->ResetCamera();
    window.viewport_3d->GetRenderWindow()->Render();
    const int* size = window.viewport_3d->GetRenderWindow()->GetSize();
    const Rgb centre = read_pixel(window.viewport_3d->GetRenderWindow(), size[0] / 2, size[1] / 2);
    EXPECT_TRUE(is_close(centre, {220, 0, 0}, 90)) << to_string(centre);
    window.scan_registry->remove_volume(0);
  }
}

}  // namespace
}  // namespace kestrel::test
