// Loading one volume file by dialog, removing the last volume, and message boxes that show
// outside text as plain text.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <array>
#include <limits>

#include "dicom_series_writer.h"
#include "hub_window/window_fixture.h"
#include "io_fixture.h"

namespace kestrel::test {
namespace {

using LoadDialog = IoWindowTest;

TEST_F(LoadDialog, CancellingChangesNothing) {
  // The status text is captured first so the test can show that a cancelled prompt leaves it
  // unchanged.
  const QString before = status();
  // No path is queued in the scripted dialogs, so the open-file prompt has nothing to return. The
  // test expects that prompt to be asked exactly once and nothing else to happen: no volume, no
  // progress bar, no critical log and no message box.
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
  // Three 6 x 8 pages at 16 bits. The value 1000 + 100p + 8y + x is 1000 at (0, 0, 0) and 1000 +
  // 200 + 40 + 7 = 1247 at (2, 5, 7), which gives the expected physical range.
  write_tiff(path, 3, 6, 8, 16, [](int p, int y, int x) { return 1000 + 100 * p + 8 * y + x; });
  dialogs->paths.push_back(path);

  // record_progress notes each progress value with its text while the handler runs, and also the
  // texts that were repainted.
  const ProgressTrail trail = record_progress(*window, [&] { window->_on_load_volume(); });

  ASSERT_EQ(volume_count(), 1);
  EXPECT_EQ(last_volume()->name(), "stack.tif");
  EXPECT_EQ(last_volume()->shape(), (Shape3{3, 6, 8}));
  EXPECT_EQ(last_volume()->physical_range(), (ValueRange{1000.0, 1247.0}));
  // The progress values rise from 0 to 100. The trailing entry pairs -1 with the final "Loaded"
  // text.
  const std::vector<std::pair<int, QString>> expected = {
      {0, "Loading stack.tif..."},       {10, "Reading file: stack.tif"},      {20, "Loading .tif format..."},
      {50, "Processing volume data..."}, {70, "Converting data format..."},    {85, "Preparing volume data..."},
      {95, "Finalizing volume..."},      {100, "Adding volume to manager..."}, {-1, "Loaded stack.tif"},
  };
  EXPECT_EQ(trail.steps, expected);
  std::vector<QString> every_step;
  // The loop stops at i + 1 < size, so it leaves out that final entry. Only the eight progress
  // texts are expected in the repaint trail.
  for (std::size_t i = 0; i + 1 < expected.size(); ++i) every_step.push_back(expected[i].second);
  EXPECT_EQ(trail.repainted, every_step) << "each step's text is painted before the step runs";
  EXPECT_FALSE(progress_bar_shown());
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(errors().empty());
}

TEST_F(LoadDialog, FailuresShowTheBoxStatusAndLogAndAddNothing) {
  // Each file holds the same non-volume bytes. The .nii, .tif and .raw extensions send each one
  // down a different loader, and the markup in one name checks that the box shows it as written.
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
    // An empty reason_start means only the shared "Failed to load volume from <path>: " prefix is
    // checked.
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
    // The scripted prompts, the status trail and the logs are cleared so that every case is
    // counted from zero.
    dialogs->asked.clear();
    status_under_boxes.clear();
    logs.clear();
    dialogs->paths.push_back(c.path);
    window->_on_load_volume();

    EXPECT_EQ(volume_count(), 0);
    EXPECT_FALSE(progress_bar_shown());
    // status_under_boxes holds the status text at the moment each box appears. A single empty
    // entry means the progress text was cleared before the one box opened.
    EXPECT_EQ(status_under_boxes, std::vector<QString>{""}) << "no progress text under the box";
    EXPECT_EQ(status(), "Failed to load volume");
    const QString error = "Failed to load volume from " + c.path + ": ";
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "Error");
    EXPECT_TRUE(boxes()[0].text.startsWith("Failed to load volume:\n" + error + c.reason_start))
        << boxes()[0].text.toStdString();
    ASSERT_EQ(errors().size(), 1u);
    // "Failed to load volume:\n" is 23 characters long. The logged message is therefore the box
    // text with that heading replaced by "Failed to load volume: ".
    EXPECT_EQ(errors()[0].message, "Failed to load volume: " + boxes()[0].text.mid(23));
  }
}

// A one-voxel-deep NIfTI-1 file of 8-bit voxels whose header gives `spacing` (no orientation codes,
// so the spacing is what ITK reports).
void write_nifti(const QString& path, std::array<std::int16_t, 3> size, std::array<float, 3> spacing) {
  // The buffer is 352 bytes: the 348-byte header size written at offset 0, plus 4 more bytes. The
  // voxels therefore start at 352, which is the offset written at 108.
  QByteArray bytes(352, '\0');
  const auto put = [&bytes](int at, auto value) { std::memcpy(bytes.data() + at, &value, sizeof value); };
  put(0, std::int32_t{348});
  put(40, std::int16_t{3});
  for (int axis = 0; axis < 3; ++axis) put(42 + 2 * axis, size[axis]);
  put(70, std::int16_t{2});  // unsigned 8-bit
  put(72, std::int16_t{8});
  put(76, 1.0f);
  for (int axis = 0; axis < 3; ++axis) put(80 + 4 * axis, spacing[axis]);
  put(108, 352.0f);
  put(112, 1.0f);  // scale slope
  // Copying 4 bytes writes "n+1" together with its terminating NUL.
  std::memcpy(bytes.data() + 344, "n+1", 4);
  // Each voxel is 0x80. The count is the product of the three sizes, so {4, 4, 4} appends 64
  // bytes.
  bytes.append(QByteArray(size[0] * size[1] * size[2], '\x80'));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// A volume the 3D view cannot place leaves the joint ray caster drawing no volume: every load
// path is refused through the registry's admission check, naming the volume.
TEST_F(LoadDialog, VolumesTheViewCannotPlaceAreRefusedAndAddNothing) {
  const QString folder = fresh_dir("placement");
  const QString huge_spacing = QDir(folder).filePath("huge_spacing.nii");
  // A spacing of 3e38 still fits in a float, but it is far above the 1e15 mm voxel limit named in
  // the expected refusal.
  write_nifti(huge_spacing, {4, 4, 4}, {1.0f, 3e38f, 1.0f});
  dialogs->paths.push_back(huge_spacing);
  window->_on_load_volume();
  EXPECT_EQ(volume_count(), 0);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].text,
            "Failed to load volume:\nVolume \"huge_spacing.nii\" has a voxel spacing of (1, 3e+38, 1) "
            "mm; the 3D view can draw voxels of 1e-15 to 1e+15 mm");
  EXPECT_EQ(status(), "Failed to load volume");

  // A DICOM series of huge pixels: its far corner is no finite number.
  dialogs->asked.clear();
  dialogs->path_lists.push_back(
      write_dicom_series(fresh_dir("huge_pixels"), 3, {1e308, 1e308, 1.0}, {0.0, 0.0, 0.0}, counting_slices, 4, 4));
  window->_on_load_image_sequence();
  EXPECT_EQ(volume_count(), 0);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_TRUE(boxes()[0].text.startsWith("Failed to load image sequence:\nVolume \""));
  EXPECT_TRUE(
      boxes()[0].text.endsWith("has a voxel spacing of (1e+308, 1e+308, 1) mm; the 3D view can draw voxels "
                               "of 1e-15 to 1e+15 mm"))
      << boxes()[0].text.toStdString();

  const auto grid = [](const Triple& spacing, const Triple& origin) {
    // The data is a 2 x 3 x 16 array of 96 sevens. The spacing and origin triples run x, y, z, so
    // the far corner is origin plus 16, 3 and 2 voxels times the spacing.
    return std::make_shared<ScanGrid>(
        orrery::NdArray::from_vector<std::uint8_t>({2, 3, 16}, std::vector<std::uint8_t>(96, 7)), spacing, origin,
        QStringLiteral("v"));
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const QString reach = "; the 3D view can place volumes only within 1e+15 mm of the origin";
  const QString sizes = "; the 3D view can draw voxels of 1e-15 to 1e+15 mm";
  struct Case {
    const char* what;
    Triple spacing;
    Triple origin;
    QString refusal;  // empty: admitted
  };
  const Case cases[] = {
      {"a DICOM pixel spacing at the top of a double",
       {1e308, 1e308, 1.0},
       {0.0, 0.0, 0.0},
       "Volume \"v\" has a voxel spacing of (1e+308, 1e+308, 1) mm" + sizes},
      {"spacing not a number",
       {1.0, nan, 1.0},
       {0.0, 0.0, 0.0},
       "Volume \"v\" has a voxel spacing of (1, nan, 1) mm" + sizes},
      {"a voxel too small to draw",
       {1e-20, 1.0, 1.0},
       {0.0, 0.0, 0.0},
       "Volume \"v\" has a voxel spacing of (1e-20, 1, 1) mm" + sizes},
      {"huge origin", {1.0, 1.0, 1.0}, {0.0, 0.0, -2e15}, "Volume \"v\" has its origin at (0, 0, -2e+15) mm" + reach},
      {"infinite origin",
       {1.0, 1.0, 1.0},
       {std::numeric_limits<double>::infinity(), 0.0, 0.0},
       "Volume \"v\" has its origin at (inf, 0, 0) mm" + reach},
      {"a spacing that overflows only at the far corner",
       {1e14, 1.0, 1.0},
       {0.0, 0.0, 0.0},
       "Volume \"v\" reaches (1.6e+15, 3, 2) mm at its far corner" + reach},
      {"an origin that the size carries past the bound",
       {1.0, 1.0, 1.0},
       {1e15 - 8.0, 0.0, 0.0},
       "Volume \"v\" reaches (1e+15, 3, 2) mm at its far corner" + reach},
      {"micrometre OCT voxels", {0.0015, 0.0035, 0.002}, {0.0, 0.0, 0.0}, ""},
      {"a metre-wide field of view far from the origin", {62.5, 62.5, 500.0}, {-500.0, -500.0, 2000.0}, ""},
      {"at the bounds", {1e-15, 1e-15, 1e-15}, {-1e15, 1e15 - 1.0, -1e15}, ""},
  };
  // Volumes are added straight to the registry. An admitted case must have an empty refusal and
  // add one volume. A refused case must throw a runtime_error with the exact text and leave the
  // count unchanged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = volume_count();
    try {
      window->scan_registry->add_volume(grid(c.spacing, c.origin));
      EXPECT_TRUE(c.refusal.isEmpty()) << "admitted";
      EXPECT_EQ(volume_count(), before + 1);
    } catch (const std::runtime_error& refusal) {
      EXPECT_EQ(QString::fromUtf8(refusal.what()), c.refusal);
      EXPECT_EQ(volume_count(), before);
    }
  }
}

TEST_F(LoadDialog, UnloadRemovesTheHighestIndexOnly) {
  // Unloading from an empty registry is expected to do nothing.
  window->_on_unload_volume();
  EXPECT_EQ(volume_count(), 0);
  for (int i = 0; i < 3; ++i) window->scan_registry->add_volume(small_grid(2, 2, 2));
  const auto first = window->scan_registry->get_volume(0);
  const auto second = window->scan_registry->get_volume(1);
  // With three volumes, only index 2 goes. The pointer comparisons show that indices 0 and 1 still
  // hold the same objects.
  window->_on_unload_volume();
  ASSERT_EQ(volume_count(), 2);
  EXPECT_EQ(window->scan_registry->get_volume(0), first);
  EXPECT_EQ(window->scan_registry->get_volume(1), second);
}

// The real seam: a box whose text holds markup shows the markup as written.
TEST(MessageBoxes, ShowOutsideTextAsPlainText) {
  std::optional<Qt::TextFormat> format;
  QString shown;
  // A zero-delay timer fires inside the modal box's own event loop. It reads the box's format and
  // text, then closes the box so that show_critical returns. If no modal box is active, format
  // stays empty and the assert below fails.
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
