// Loading one volume file by dialog, removing the last volume, and message boxes that show
// outside text as plain text.
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include "hub_window/window_fixture.h"
#include "io_fixture.h"

namespace kestrel::test {
namespace {

using LoadDialog = IoWindowTest;

TEST_F(LoadDialog, CancellingChangesNothing) {
  const QString before = status();
  window->_on_load_volume();
  ASSERT_EQ(dialogs->count("open_file"), 1);
  EXPECT_EQ(dialogs->asked.front().title, "Load Volume");
  EXPECT_EQ(volume_count(), 0);
  EXPECT_FALSE(progress_bar_shown());
  EXPECT_EQ(status(), before);
  EXPECT_TRUE(logs.records(QtCriticalMsg).empty());
  EXPECT_TRUE(boxes().empty());
}

TEST_F(LoadDialog, LoadsAFileWithProgressAndReportsIt) {
  const QString path = QDir(fresh_dir("load")).filePath("stack.tif");
  write_tiff(path, 3, 6, 8, 16, [](int p, int y, int x) { return 1000 + 100 * p + 8 * y + x; });
  dialogs->paths.push_back(path);

  const ProgressTrail trail = record_progress(*window, [&] { window->_on_load_volume(); });

  ASSERT_EQ(volume_count(), 1);
  EXPECT_EQ(last_volume()->name(), "stack.tif");
  EXPECT_EQ(last_volume()->shape(), (Shape3{3, 6, 8}));
  EXPECT_EQ(last_volume()->physical_range(), (ValueRange{1000.0, 1247.0}));
  const std::vector<std::pair<int, QString>> expected = {
      {0, "Loading stack.tif..."},       {10, "Reading file: stack.tif"},      {20, "Loading .tif format..."},
      {50, "Processing volume data..."}, {70, "Converting data format..."},    {85, "Preparing volume data..."},
      {95, "Finalizing volume..."},      {100, "Adding volume to manager..."}, {-1, "Loaded stack.tif"},
  };
  EXPECT_EQ(trail.steps, expected);
  EXPECT_FALSE(progress_bar_shown());
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(errors().empty());
}

TEST_F(LoadDialog, FailuresShowTheBoxStatusAndLogAndAddNothing) {
  const QString folder = fresh_dir("load_fail");
  const QString nifti = QDir(folder).filePath("brain.nii");
  const QString broken = QDir(folder).filePath("broken.tif");
  const QString marked_up = QDir(folder).filePath("<b>bold<b>.raw");
  for (const QString& path : {nifti, broken, marked_up}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a volume");
  }
  struct Case {
    QString path;
    QString reason_start;
  };
  const Case cases[] = {
      {nifti, "Not a NIfTI-1 file"},
      {marked_up, "Unable to load volume data from file"},
      {QDir(folder).filePath("missing.tif"), ""},
      {broken, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    dialogs->asked.clear();
    logs.clear();
    dialogs->paths.push_back(c.path);
    window->_on_load_volume();

    EXPECT_EQ(volume_count(), 0);
    EXPECT_FALSE(progress_bar_shown());
    EXPECT_EQ(status(), "Failed to load volume");
    const QString error = "Failed to load volume from " + c.path + ": ";
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "Error");
    EXPECT_TRUE(boxes()[0].text.startsWith("Failed to load volume:\n" + error + c.reason_start))
        << boxes()[0].text.toStdString();
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0].message, "Failed to load volume: " + boxes()[0].text.mid(23));
  }
}

TEST_F(LoadDialog, UnloadRemovesTheHighestIndexOnly) {
  window->_on_unload_volume();
  EXPECT_EQ(volume_count(), 0);
  for (int i = 0; i < 3; ++i) window->scan_registry->add_volume(small_grid(2, 2, 2));
  const auto first = window->scan_registry->get_volume(0);
  const auto second = window->scan_registry->get_volume(1);
  window->_on_unload_volume();
  ASSERT_EQ(volume_count(), 2);
  EXPECT_EQ(window->scan_registry->get_volume(0), first);
  EXPECT_EQ(window->scan_registry->get_volume(1), second);
}

// The real seam: a box whose text holds markup shows the markup as written.
TEST(MessageBoxes, ShowOutsideTextAsPlainText) {
  std::optional<Qt::TextFormat> format;
  QString shown;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    format = box->textFormat();
    shown = box->text();
    box->done(QMessageBox::Ok);
  });
  show_critical(nullptr, "Load Error", "Failed to load file:\n/data/<b>bold</b>.tif");
  ASSERT_TRUE(format.has_value()) << "no modal box was shown";
  EXPECT_EQ(*format, Qt::PlainText);
  EXPECT_EQ(shown, "Failed to load file:\n/data/<b>bold</b>.tif");
}

}  // namespace
}  // namespace kestrel::test
