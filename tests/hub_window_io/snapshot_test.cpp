// Snapshots without a display: the suggested name, cancelling, and a view with nothing to capture.
#include "io_fixture.h"

namespace kestrel::test {
namespace {

// Makes `folder` the current folder for the life of the object.
class ScopedCurrentDir {
 public:
  // The current folder is noted before switching, so the destructor can put it back.
  explicit ScopedCurrentDir(const QString& folder) : previous_(QDir::currentPath()) { QDir::setCurrent(folder); }
  ~ScopedCurrentDir() { QDir::setCurrent(previous_); }

 private:
  QString previous_;
};

TEST(SnapshotName, IsTheFirstFreeNameInTheCurrentFolder) {
  struct Case {
    QStringList present;
    QString expected;
  };
  // The third case shows the lowest free number wins: with (2) taken, (1) is suggested.
  const Case cases[] = {
      {{}, "snapshot.png"},
      {{"snapshot.png", "snapshot(1).png"}, "snapshot(2).png"},
      {{"snapshot.png", "snapshot(2).png"}, "snapshot(1).png"},
      {{"snapshot(1).png"}, "snapshot.png"},
  };
  for (const Case& c : cases) {
    const QString folder = fresh_dir("snap");
    // Opening for writing creates an empty file. The temporary QFile closes at the end of the
    // statement.
    for (const QString& name : c.present) QFile(QDir(folder).filePath(name)).open(QIODevice::WriteOnly);
    ScopedCurrentDir current(folder);
    // The suggestion is a full path inside the current folder, not a bare name.
    EXPECT_EQ(KestrelExtensionWidget::_suggested_snapshot_path(), QDir(folder).filePath(c.expected));
  }
}

using Snapshots = IoWindowTest;

TEST_F(Snapshots, CancellingWritesAndShowsNothing) {
  const QString folder = fresh_dir("snap_cancel");
  ScopedCurrentDir current(folder);
  const QString before = status();
  // No path is queued, so the save prompt is cancelled. The folder must stay empty.
  window->_on_save_snapshot();
  ASSERT_EQ(dialogs->count("save_file"), 1);
  EXPECT_EQ(dialogs->asked.front().title, "Save Snapshot");
  EXPECT_EQ(status(), before);
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(QDir(folder).isEmpty());
}

// This fixture has no display, so the 3D view never drew and there is nothing to capture.
TEST_F(Snapshots, AViewThatWasNeverDrawnReportsAnError) {
  const QString path = QDir(fresh_dir("snap_none")).filePath("view.png");
  dialogs->paths.push_back(path);
  window->_on_save_snapshot();
  EXPECT_FALSE(QFile::exists(path));
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].title, "Error");
  EXPECT_EQ(boxes()[0].text, "Failed to save snapshot:\nthe 3D view has no picture to capture yet");
  EXPECT_EQ(status(), "Failed to save snapshot");
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0].message, "Failed to save snapshot: the 3D view has no picture to capture yet");
}

}  // namespace
}  // namespace kestrel::test
