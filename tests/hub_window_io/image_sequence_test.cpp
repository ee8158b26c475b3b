// Loading several chosen files as one volume: image frames in natural order, multi-page stacks,
// resolution, failures, and DICOM series.
#include <QFileInfo>

#include "dicom_series_writer.h"
#include "io_fixture.h"
#include "tiff_files.h"

namespace kestrel::test {
namespace {

using ImageSequence = IoWindowTest;

// The value of voxel (z, y, x) of the volume's source values.
double source_value(const ScanGrid& volume, std::size_t z, std::size_t y, std::size_t x) {
  return volume.original_data().at({z, y, x});
}

TEST_F(ImageSequence, CancellingChangesNothing) {
  const QString before = status();
  window->_on_load_image_sequence();
  ASSERT_EQ(dialogs->count("open_files"), 1);
  EXPECT_EQ(dialogs->asked.front().title, "Load Image Sequence");
  EXPECT_EQ(volume_count(), 0);
  EXPECT_EQ(status(), before);
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(logs.records(QtCriticalMsg).empty());
}

TEST_F(ImageSequence, FramesStackInNaturalOrderAsEightBitValues) {
  const QString folder = fresh_dir("run7");
  QStringList chosen;
  for (int n : {10, 1, 2}) {
    const QString path = QDir(folder).filePath(QStringLiteral("img%1.tif").arg(n));
    write_tiff(path, 1, 4, 5, 8, [n](int, int y, int x) { return n * 10 + y + x; });
    chosen << path;
  }
  dialogs->path_lists.push_back(chosen);

  const ProgressTrail trail = record_progress(*window, [&] { window->_on_load_image_sequence(); });

  ASSERT_EQ(volume_count(), 1);
  const ScanGrid& volume = *last_volume();
  EXPECT_EQ(volume.shape(), (Shape3{3, 4, 5}));
  EXPECT_EQ(source_value(volume, 0, 0, 0), 10.0) << "img1 first";
  EXPECT_EQ(source_value(volume, 1, 0, 0), 20.0) << "img2 before img10";
  EXPECT_EQ(source_value(volume, 2, 3, 4), 107.0);
  EXPECT_EQ(volume.original_data().dtype(), orrery::DType::UInt8) << "8-bit frames keep their type";
  EXPECT_TRUE(volume.raw_scan_grid().shares_buffer_with(volume.original_data())) << "no copy of the stack";
  EXPECT_EQ(volume.spacing(), (Triple{1.0, 1.0, 1.0}));
  const QString name = QDir(folder).dirName() + "/img1";
  EXPECT_EQ(volume.name(), name);
  EXPECT_EQ(trail.values(), (std::vector<int>{0, 0, 33, 66, 100, -1}));
  EXPECT_EQ(trail.steps[0].second, "Loading 3 images...");
  EXPECT_EQ(trail.steps[2].second, "Loading image 2 of 3: img2.tif");
  EXPECT_EQ(status(), "Loaded image sequence as volume: " + name);
  EXPECT_FALSE(progress_bar_shown());
}

TEST_F(ImageSequence, MultiPageStacksMixWithSingleFramesAndColour) {
  const QString folder = fresh_dir("mixed");
  const QString stack = QDir(folder).filePath("b_2.tif");
  const QString grey = QDir(folder).filePath("b_1.png");
  const QString colour = QDir(folder).filePath("b_10.png");
  write_tiff(stack, 3, 6, 7, 8, [](int p, int, int) { return 100 + p; });
  write_image(grey, 6, 7, [](int, int) { return 50; });
  write_image(
      colour, 6, 7, [](int, int) { return 200; }, std::nullopt, QImage::Format_RGB32);
  dialogs->path_lists.push_back({colour, stack, grey});

  window->_on_load_image_sequence();

  ASSERT_EQ(volume_count(), 1) << (boxes().empty() ? "" : boxes()[0].text.toStdString());
  const ScanGrid& volume = *last_volume();
  ASSERT_EQ(volume.shape(), (Shape3{5, 6, 7}));
  const std::vector<double> expected = {50, 100, 101, 102, 200};
  for (std::size_t z = 0; z < expected.size(); ++z) EXPECT_EQ(source_value(volume, z, 2, 3), expected[z]) << z;
}

TEST_F(ImageSequence, SpacingComesFromTheLastFileWithAResolution) {
  struct Case {
    const char* label;
    std::optional<int> first_dpi, last_dpi;
    double expected;
  };
  const Case cases[] = {
      {"both at 300 dpi", 300, 300, 1.0 / 300},
      {"none", std::nullopt, std::nullopt, 1.0},
      {"only the last", std::nullopt, 150, 1.0 / 150},
      {"only the first", 200, std::nullopt, 1.0 / 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const QString folder = fresh_dir("dpi");
    const QString first = QDir(folder).filePath("s1.tif");
    const QString last = QDir(folder).filePath("s2.png");
    write_tiff(
        first, 1, 3, 3, 8, [](int, int, int) { return 9; },
        c.first_dpi ? std::optional<float>(static_cast<float>(*c.first_dpi)) : std::nullopt);
    write_image(
        last, 3, 3, [](int, int) { return 9; }, c.last_dpi);
    dialogs->path_lists.push_back({last, first});
    window->_on_load_image_sequence();
    ASSERT_TRUE(boxes().empty());
    const Triple spacing = last_volume()->spacing();
    // PNG stores dots per metre, so its resolution comes back within a few parts in a million.
    EXPECT_NEAR(spacing[0], c.expected, c.expected * 1e-4);
    EXPECT_NEAR(spacing[1], c.expected, c.expected * 1e-4);
    EXPECT_EQ(spacing[2], 1.0);
  }
}

TEST_F(ImageSequence, FailuresShowTheBoxStatusAndLogAndAddNothing) {
  const QString folder = fresh_dir("seq_fail");
  const QString small = QDir(folder).filePath("a1.png");
  const QString large = QDir(folder).filePath("a2.png");
  const QString text = QDir(folder).filePath("notes.txt");
  const QString damaged = QDir(folder).filePath("a3.png");
  write_image(small, 4, 4, [](int, int) { return 1; });
  write_image(large, 5, 4, [](int, int) { return 1; });
  write_image(damaged, 4, 4, [](int y, int x) { return 7 * y + 13 * x; });
  cut_at_half(damaged);
  QFile file(text);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("hello");
  file.close();
  struct Case {
    QStringList chosen;
    QString error_start;
  };
  const Case cases[] = {
      {{large, small}, "all arrays must have the same shape and type to be stacked; got (4, 4) and (5, 4)"},
      {{text}, "Unable to read image data from notes.txt: Unsupported image format"},
      // One bad file among good ones is named.
      {{small, damaged, QDir(folder).filePath("a4.png")}, "Unable to read image data from a3.png\n"},
      {{small, QDir(folder).filePath("gone.png")}, "Unable to read image data from gone.png: File not found"},
      // One .dcm among images takes the series path first; the images then fail on the .dcm.
      {{small, QDir(folder).filePath("x.dcm")}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen.join(", ").toStdString());
    dialogs->asked.clear();
    logs.clear();
    dialogs->path_lists.push_back(c.chosen);
    window->_on_load_image_sequence();
    EXPECT_EQ(volume_count(), 0);
    EXPECT_FALSE(progress_bar_shown());
    EXPECT_EQ(status(), "Failed to load image sequence");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "Error");
    EXPECT_TRUE((boxes()[0].text + "\n").startsWith("Failed to load image sequence:\n" + c.error_start))
        << boxes()[0].text.toStdString();
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0].message, "Failed to load image sequence: " + boxes()[0].text.mid(31));
  }
}

TEST_F(ImageSequence, DicomSeriesKeepsSpacingOriginAndTheDialogsOrder) {
  const QString folder = fresh_dir("series");
  const QStringList paths = write_dicom_series(folder, 3, {0.5, 0.75, 2.0}, {-10.0, 20.0, 30.0}, counting_slices);
  dialogs->path_lists.push_back(paths);

  const ProgressTrail trail = record_progress(*window, [&] { window->_on_load_image_sequence(); });

  ASSERT_EQ(volume_count(), 1) << (boxes().empty() ? "" : boxes()[0].text.toStdString());
  const ScanGrid& volume = *last_volume();
  EXPECT_EQ(volume.shape(), (Shape3{3, 4, 5}));
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(volume.spacing()[k], (Triple{0.5, 0.75, 2.0})[k], 1e-6) << k;
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(volume.origin()[k], (Triple{-10.0, 20.0, 30.0})[k], 1e-6) << k;
  EXPECT_EQ(source_value(volume, 0, 0, 0), 100.0);
  EXPECT_EQ(source_value(volume, 2, 3, 4), 307.0);
  const QString name = QDir(folder).dirName() + "/slice_1";
  EXPECT_EQ(volume.name(), name);
  EXPECT_EQ(status(), "Loaded DICOM series as volume: " + name);
  EXPECT_EQ(trail.values(), (std::vector<int>{0, 30, 60, 90, -1}));
  EXPECT_EQ(trail.steps[0].second, "Loading DICOM series...");

  // The dialog's order is the series' order: no sorting.
  dialogs->path_lists.push_back({paths[2], paths[0], paths[1]});
  window->_on_load_image_sequence();
  ASSERT_EQ(volume_count(), 2);
  EXPECT_EQ(source_value(*last_volume(), 0, 0, 0), 300.0);
  EXPECT_EQ(last_volume()->name(), QDir(folder).dirName() + "/slice_3");
}

TEST_F(ImageSequence, DamagedTiffFilesAreRefusedWithTheReasonLoadVolumeGives) {
  const QString folder = fresh_dir("damaged_tiff");
  const QString cut = QDir(folder).filePath("cut.tif");
  write_tiff(cut, 40, 8, 8, 8, [](int p, int, int) { return p; });
  cut_at_half(cut);
  const QString claims = QDir(folder).filePath("claims_160_gb.tif");
  write_bytes(claims, tiff_claiming_160_gb());
  struct Case {
    QString path;
    QString reason_part;
  };
  const Case cases[] = {
      {cut, "The chain of TIFF pages breaks after 19 pages: "},
      {claims, "declares 10000 pages of 16000000 bytes, more than its strips can hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    dialogs->asked.clear();
    dialogs->paths.push_back(c.path);
    window->_on_load_volume();
    ASSERT_EQ(boxes().size(), 1u);
    const QString volume_failure = "Failed to load volume:\nFailed to load volume from " + c.path + ": ";
    ASSERT_TRUE(boxes()[0].text.startsWith(volume_failure)) << boxes()[0].text.toStdString();
    const QString reason = boxes()[0].text.mid(volume_failure.size());
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_TRUE(reason.contains(c.reason_part)) << reason.toStdString();

    dialogs->asked.clear();
    dialogs->path_lists.push_back({c.path});
    window->_on_load_image_sequence();
    EXPECT_EQ(volume_count(), 0);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "Failed to load image sequence:\nUnable to read image data from " +
                                   QFileInfo(c.path).fileName() + ": " + reason);
  }
}

TEST_F(ImageSequence, TiffFilesCutInsideAPageAddNothing) {
  // Cut inside the data of page 3 of 5, both where the pages follow their data and where every
  // directory comes first (no page is lost from the chain then).
  const QString folder = fresh_dir("cut_inside_page");
  const QString data_first = QDir(folder).filePath("data_first.tif");
  write_tiff(data_first, 5, 32, 32, 8, [](int p, int, int) { return p; });
  const qint64 page = QFileInfo(data_first).size() / 5;
  ASSERT_TRUE(QFile::resize(data_first, 2 * page + page / 3));
  const QString directories_first = QDir(folder).filePath("directories_first.tif");
  std::vector<QByteArray> strips;
  for (char p = 0; p < 5; ++p) strips.push_back(QByteArray(32 * 32, p));
  const QByteArray whole = tiff_directories_first(5, 32, 32, COMPRESSION_NONE, strips);
  write_bytes(directories_first, whole.left(whole.size() - 2 * 32 * 32 - 100));
  for (const QString& path : {data_first, directories_first}) {
    SCOPED_TRACE(path.toStdString());
    dialogs->asked.clear();
    dialogs->path_lists.push_back({path});
    window->_on_load_image_sequence();
    EXPECT_EQ(volume_count(), 0);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_TRUE(boxes()[0].text.startsWith("Failed to load image sequence:\nUnable to read image data from " +
                                           QFileInfo(path).fileName() + ": "))
        << boxes()[0].text.toStdString();
  }
}

// The view's limit is injected: the offscreen platform has no OpenGL to ask.
TEST_F(ImageSequence, VolumesWiderThanTheViewCanDrawAreRefusedNamingTheLimit) {
  window->_max_3d_texture_size = 16;
  const QString folder = fresh_dir("view_limit");
  const QString wide = QDir(folder).filePath("wide.png");
  write_image(wide, 8, 20, [](int, int) { return 1; });
  dialogs->path_lists.push_back({wide});
  window->_on_load_image_sequence();
  EXPECT_EQ(volume_count(), 0);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].text,
            "Failed to load image sequence:\nThe image wide.png is 20 x 8 pixels; the 3D view can draw at most 16 "
            "voxels along each axis");

  // Frames that fit, but more of them than the view can stack: refused when added, nothing added.
  dialogs->asked.clear();
  QStringList frames;
  for (int i = 0; i < 17; ++i) {
    frames << QDir(folder).filePath(QStringLiteral("f%1.png").arg(i));
    write_image(frames.back(), 4, 6, [i](int, int) { return i; });
  }
  dialogs->path_lists.push_back(frames);
  window->_on_load_image_sequence();
  EXPECT_EQ(volume_count(), 0);
  EXPECT_TRUE(window->scan_cards.empty());
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].text, "Failed to load image sequence:\nVolume \"" + QDir(folder).dirName() +
                                 "/f0\" is 6 x 4 x 17 voxels; the 3D view can draw at most 16 voxels along each axis");
  EXPECT_EQ(status(), "Failed to load image sequence");

  // Within the limit it loads.
  frames.removeLast();
  dialogs->path_lists.push_back(frames);
  window->_on_load_image_sequence();
  ASSERT_EQ(volume_count(), 1);
  EXPECT_EQ(status(), "Loaded image sequence as volume: " + last_volume()->name());
}

TEST_F(ImageSequence, WholeTiffFilesLoadEveryPageWhereverTheirDataLies) {
  const QString folder = fresh_dir("whole_tiff");
  const QString written = QDir(folder).filePath("a1.tif");
  write_tiff(written, 40, 8, 8, 8, [](int p, int, int) { return p; });
  // Directories first, pixels last: the file ends exactly where its last page ends.
  const QString data_last = QDir(folder).filePath("a2.tif");
  write_bytes(data_last,
              tiff_directories_first(3, 8, 8, COMPRESSION_NONE,
                                     {QByteArray(64, '\x65'), QByteArray(64, '\x66'), QByteArray(64, '\x67')}));
  dialogs->path_lists.push_back({data_last, written});
  window->_on_load_image_sequence();
  ASSERT_EQ(volume_count(), 1) << (boxes().empty() ? "" : boxes()[0].text.toStdString());
  EXPECT_EQ(last_volume()->shape(), (Shape3{43, 8, 8}));
  EXPECT_EQ(source_value(*last_volume(), 39, 7, 7), 39.0);
  EXPECT_EQ(source_value(*last_volume(), 42, 7, 7), 0x67);
}

TEST_F(ImageSequence, FloatTiffPagesComeInOverTheirNominalRange) {
  // Qt's TIFF plug-in does not decode 32-bit float grey; 0 to 1 maps onto 0 to 255 as Qt maps
  // the float colour images it does read.
  const QString folder = fresh_dir("float_tiff");
  const QString path = QDir(folder).filePath("f.tif");
  const float values[] = {0.0f, 0.5f, 1.0f, 2.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()};
  write_float_tiff(path, 2, 3, 6, [&](int p, int y, int x) { return p == 1 && y == 0 ? values[x] : 0.25f; });
  dialogs->path_lists.push_back({path});
  window->_on_load_image_sequence();
  ASSERT_EQ(volume_count(), 1) << (boxes().empty() ? "" : boxes()[0].text.toStdString());
  EXPECT_EQ(last_volume()->shape(), (Shape3{2, 3, 6}));
  const double expected[] = {0, 128, 255, 255, 0, 0};
  for (std::size_t x = 0; x < 6; ++x) EXPECT_EQ(source_value(*last_volume(), 1, 0, x), expected[x]) << x;
  EXPECT_EQ(source_value(*last_volume(), 0, 2, 5), 64.0);
}

}  // namespace
}  // namespace kestrel::test
