// Snapshots of the 3D view on a display: the picture holds what the view shows.
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>

#include <QImage>
#include <QTest>

#include "hub_window/window_fixture.h"
#include "io_fixture.h"
#include "support/disk_budget.h"

namespace kestrel::test {
namespace {

class SnapshotGl : public GlTest {
 protected:
  // When the display test is skipped, no window is built. Otherwise the setup waits until the 3D
  // viewport has painted at least once, so a snapshot has a picture to read.
  void SetUp() override {
    GlTest::SetUp();
    if (IsSkipped()) return;
    window = std::make_unique<KestrelExtensionWidget>();
    window->resize(420, 320);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kestrel::test::hang_limit_ms));
    ASSERT_TRUE(kestrel::test::wait_until([&] { return window->viewport_3d->paint_render_count() > 0; }));
  }
  // The window is destroyed in TearDown, before the fixture's destructor runs.
  void TearDown() override { window.reset(); }

  ScopedScriptedDialogs dialogs;
  orrery::ScopedLogCapture logs;
  std::unique_ptr<KestrelExtensionWidget> window;
};

TEST_F(SnapshotGl, WritesTheViewAsAnImageOfTheWindowsSize) {
  // A solid red cube in the middle of a black background.
  window->renderer_3d->SetBackground(0.0, 0.0, 0.0);
  const auto solid = orrery::NdArray::generate<std::uint8_t>({24, 24, 24}, [](std::span<std::uint8_t> out) {
    for (std::size_t i = 0; i < out.size(); ++i) {
      // 576 is 24 x 24, so these are the z, y and x of flat index i. Voxels with every coordinate
      // in [4, 20) are 220, which forms a 16-voxel cube centred in the 24-voxel grid.
      const std::size_t z = i / 576, y = i / 24 % 24, x = i % 24;
      const auto inside = [](std::size_t k) { return k >= 4 && k < 20; };
      out[i] = inside(x) && inside(y) && inside(z) ? 220 : 0;
    }
  });
  window->scan_registry->add_volume(std::make_shared<ScanGrid>(solid));
  ASSERT_EQ(window->volume_renderers.count(0), 1u) << "the scene gives the volume a painter";
  DepthPainter& painter = *window->volume_renderers.at(0);
  painter.update_colormap(DepthPainter::ColorRow{1.0, 0.0, 0.0});
  // With a low of 10, the zero voxels outside the cube show the black background.
  painter.update_render_state({.low = 10.0, .high = 255.0, .opacity = 1.0});
  window->viewport_3d->GetRenderWindow()->Render();
  const int* size = window->viewport_3d->GetRenderWindow()->GetSize();
  const QString folder = fresh_dir("snap_gl");

  // Each format gets its own queued path and its own pass through the save handler.
  for (const char* name : {"view.png", "view.jpg", "view.tiff"}) {
    SCOPED_TRACE(name);
    const QString path = QDir(folder).filePath(name);
    dialogs->paths.push_back(path);
    window->_on_save_snapshot();
    ASSERT_EQ(dialogs->count("message"), 0);
    QImage image(path);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), size[0]);
    EXPECT_EQ(image.height(), size[1]);
    EXPECT_FALSE(image.hasAlphaChannel());
    const QColor corner = image.pixelColor(2, 2);
    // A sum under 60 across the three channels counts as the black background.
    EXPECT_LT(corner.red() + corner.green() + corner.blue(), 60) << "background in the corner";
    // The ray caster's jitter leaves dark specks: most pixels around the centre are red.
    int red = 0;
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx) {
        const QColor c = image.pixelColor(image.width() / 2 + dx, image.height() / 2 + dy);
        red += is_close({c.red(), c.green(), c.blue()}, {220, 0, 0}, 90);
      }
    EXPECT_GE(red, 25) << "of 49 pixels around the centre";
    EXPECT_EQ(window->status_bar->currentMessage(), QString("Snapshot saved: ") + name);
  }
  // Only the .png save's log line is checked, and it must appear exactly once.
  EXPECT_EQ(logs.count_containing("Snapshot saved to: " + QDir(folder).filePath("view.png")), 1);
}

TEST_F(SnapshotGl, AFullDiskOrANameWithoutAFormatFailsAndKeepsTheOldPicture) {
  const QByteArray old_picture = "the user's earlier picture";
  const QString no_format =
      "names no image format that can be written: use an extension such as .png, .jpg or .tif";
  struct Case {
    const char* what;
    QString name;
    bool old_file;
    // ScopedDiskBudget limits the folder to this many bytes. A budget of 0 lets nothing fit, 100
    // lets a little in before the write fails, and 1 << 30 leaves room, so those cases fail on the
    // format alone.
    std::int64_t space;
    QString reason;
  };
  const Case cases[] = {
      {"nothing fits", "view.png", false, 0, "Cannot write 'view.png': No space left on device"},
      {"nothing fits, over a picture", "view.jpg", true, 0, "Cannot write 'view.jpg': No space left on device"},
      {"the tail does not fit, over a picture", "view.png", true, 100,
       "Cannot write 'view.png': No space left on device"},
      {"no extension", "view", false, 1 << 30, "'view' " + no_format},
      {"an extension of no writable format, over a file", "view.gif", true, 1 << 30, "'view.gif' " + no_format},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString folder = fresh_dir("snap_gl_fail");
    const QString path = QDir(folder).filePath(c.name);
    if (c.old_file) {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(old_picture);
    }
    const int boxes_before = dialogs->count("message");
    logs.clear();
    {
      const ScopedDiskBudget disk(folder, c.space);
      dialogs->paths.push_back(path);
      window->_on_save_snapshot();
    }
    ASSERT_EQ(dialogs->count("message"), boxes_before + 1);
    EXPECT_EQ(dialogs->asked.back().title, "Error");
    EXPECT_EQ(dialogs->asked.back().text, "Failed to save snapshot:\n" + c.reason);
    EXPECT_EQ(window->status_bar->currentMessage(), "Failed to save snapshot");
    EXPECT_EQ(logs.count_containing("Failed to save snapshot: " + c.reason), 1);
    EXPECT_EQ(logs.count_containing("Snapshot saved"), 0);
    QFile file(path);
    // A missing file reads as "(none)". That only matches when no old file was written, so a
    // failed save must not leave a new file behind.
    EXPECT_EQ(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)"),
              c.old_file ? old_picture : QByteArray("(none)"));
    // Hidden files are listed too, so a leftover file from the save would be counted.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), c.old_file ? 1 : 0) << "no leftover file";
  }
}

}  // namespace
}  // namespace kestrel::test
