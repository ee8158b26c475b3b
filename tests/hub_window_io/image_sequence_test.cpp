// Loading several chosen files as one volume: image frames in natural order, multi-page stacks,
// resolution, failures, and DICOM series.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QtEndian>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "../orrery_readers/dicom_writer.h"
#include "dicom_series_writer.h"
#include "io_fixture.h"
#include "tiff_files.h"
#include "ui/hub_window/image_frames.h"

namespace kestrel::test {
namespace {

using ImageSequence = IoWindowTest;

// The value of voxel (z, y, x) of the volume's source values.
double source_value(const ScanGrid& volume, std::size_t z, std::size_t y, std::size_t x) {
  return volume.original_data().at({z, y, x});
}

// No path list is queued for the dialog stub, so the open-files dialog returns nothing, as when
// the user cancels.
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
  // Files are written in the order 10, 1, 2 so the load has to reorder them. Frame n holds n * 10
  // + y + x.
  for (int n : {10, 1, 2}) {
    const QString path = QDir(folder).filePath(QStringLiteral("img%1.tif").arg(n));
    write_tiff(path, 1, 4, 5, 8, [n](int, int y, int x) { return n * 10 + y + x; });
    chosen << path;
  }
  dialogs->path_lists.push_back(chosen);

  const ProgressTrail trail = record_progress(*window, [&] { window->_on_load_image_sequence(); });

  ASSERT_EQ(volume_count(), 1);
  const ScanGrid& volume = *last_volume();
  // Three single-page files of 4 rows and 5 columns make a 3 x 4 x 5 volume.
  EXPECT_EQ(volume.shape(), (Shape3{3, 4, 5}));
  EXPECT_EQ(source_value(volume, 0, 0, 0), 10.0) << "img1 first";
  EXPECT_EQ(source_value(volume, 1, 0, 0), 20.0) << "img2 before img10";
  // The last slice comes from img10: 10 * 10 + 3 + 4 = 107.
  EXPECT_EQ(source_value(volume, 2, 3, 4), 107.0);
  EXPECT_EQ(volume.original_data().dtype(), orrery::DType::UInt8) << "8-bit frames keep their type";
  EXPECT_TRUE(volume.raw_scan_grid().shares_buffer_with(volume.original_data())) << "no copy of the stack";
  EXPECT_EQ(volume.spacing(), (Triple{1.0, 1.0, 1.0}));
  // The name is the folder name and the stem of the first file in natural order.
  const QString name = QDir(folder).dirName() + "/img1";
  EXPECT_EQ(volume.name(), name);
  // The first two steps report 0: the start text and then the first image. After image i the value
  // is i * 100 / 3 truncated, giving 33, 66 and 100. The trailing -1 ends the trail, after which
  // no bar shows.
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
  // Natural order gives b_1 (grey 50), the three pages of b_2 (100 to 102), then b_10. Each file's
  // frames stay together where the file falls.
  dialogs->path_lists.push_back({colour, stack, grey});

  window->_on_load_image_sequence();

  ASSERT_EQ(volume_count(), 1) << (boxes().empty() ? "" : boxes()[0].text.toStdString());
  const ScanGrid& volume = *last_volume();
  ASSERT_EQ(volume.shape(), (Shape3{5, 6, 7}));
  // The colour frame has equal channels of 200 and comes in as 200.
  const std::vector<double> expected = {50, 100, 101, 102, 200};
  for (std::size_t z = 0; z < expected.size(); ++z) EXPECT_EQ(source_value(volume, z, 2, 3), expected[z]) << z;
}

TEST_F(ImageSequence, SpacingComesFromTheLastFileWithAResolution) {
  struct Case {
    const char* label;
    std::optional<int> first_dpi, last_dpi;
    double expected;
  };
  // Only files with a resolution count, and the last of them in load order wins. That is why "only
  // the first" still gives 1/200.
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
    // The files are chosen in reverse; natural order still loads s1.tif before s2.png.
    dialogs->path_lists.push_back({last, first});
    window->_on_load_image_sequence();
    ASSERT_TRUE(boxes().empty());
    const Triple spacing = last_volume()->spacing();
    // PNG stores dots per metre, so its resolution comes back within a few parts in a million.
    EXPECT_NEAR(spacing[0], c.expected, c.expected * 1e-4);
    EXPECT_NEAR(spacing[1], c.expected, c.expected * 1e-4);
    // The slice axis has no resolution from image files and stays at 1.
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
  // A series with one file that is no DICOM file and one of other rows and columns.
  const auto slice = [&](const QString& name, int columns) {
    const QString path = QDir(folder).filePath(name);
    write_bytes(path, dicom_image(DicomImageSpec{.rows = 4, .columns = static_cast<std::uint16_t>(columns)},
                                  [](int, int y, int x) { return y + x; }));
    return path;
  };
  const QString s1 = slice("s1.dcm", 5), s2 = slice("s2.dcm", 5), s4 = slice("s4.dcm", 6);
  const QString s3 = QDir(folder).filePath("s3.dcm");
  write_bytes(s3, "these are notes, not a DICOM file\n");
  struct Case {
    QStringList chosen;
    QString error_start;
    // An empty error_end matches every text, since every string ends with an empty string.
    QString error_end = "";
  };
  const Case cases[] = {
      {{large, small}, "all arrays must have the same shape and type to be stacked; got (4, 4) and (5, 4)"},
      {{text}, "Unable to read image data from notes.txt: Unsupported image format"},
      // One bad file among good ones is named.
      {{small, damaged}, "Unable to read image data from a3.png\n"},
      // Every chosen file is checked before any is read.
      {{small, damaged, QDir(folder).filePath("gone.png")},
       QDir(folder).filePath("gone.png") + ": Cannot open the file: No such file or directory"},
      // One .dcm among images takes the series path first; the images then fail on the .dcm.
      {{small, QDir(folder).filePath("x.dcm")}, ""},
      // The series names the file at fault; read as images, every .dcm file would fail.
      {{s1, s3, s2}, "s3.dcm: Not a DICOM file (no DICM marker; "},
      {{s4, s1, s2}, "s4.dcm: 4 rows and 6 columns, where the first file, s1.dcm, has 4 rows and 5 columns\n"},
      // Images chosen with a .dcm may have been meant as images: both reasons.
      {{s3, small},
       "a1.png: Not a DICOM file (no DICM marker; ",
       "\nRead as images: Unable to read image data from s3.dcm: Unsupported image format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen.join(", ").toStdString());
    dialogs->asked.clear();
    status_under_boxes.clear();
    logs.clear();
    dialogs->path_lists.push_back(c.chosen);
    window->_on_load_image_sequence();
    EXPECT_EQ(volume_count(), 0);
    EXPECT_FALSE(progress_bar_shown());
    // The status is recorded as each box shows. Exactly one entry, empty, means no progress text
    // sat under the error box.
    EXPECT_EQ(status_under_boxes, std::vector<QString>{""}) << "no progress text under the box";
    EXPECT_EQ(status(), "Failed to load image sequence");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "Error");
    // Appending a newline lets an error_start that ends in a newline match a text that ends right
    // after the file name.
    EXPECT_TRUE((boxes()[0].text + "\n").startsWith("Failed to load image sequence:\n" + c.error_start))
        << boxes()[0].text.toStdString();
    EXPECT_TRUE(boxes()[0].text.endsWith(c.error_end)) << boxes()[0].text.toStdString();
    ASSERT_EQ(errors().size(), 1u);
    // mid(31) skips "Failed to load image sequence:" (30 characters) and its newline. The log
    // therefore carries the same reason on one line after a colon and a space.
    EXPECT_EQ(errors()[0].message, "Failed to load image sequence: " + boxes()[0].text.mid(31));
  }
}

TEST_F(ImageSequence, DicomSeriesKeepsSpacingAndOriginInSliceOrderWhateverTheDialogsOrder) {
  const QString folder = fresh_dir("series");
  const QStringList paths = write_dicom_series(folder, 3, {0.5, 0.75, 2.0}, {-10.0, 20.0, 30.0}, counting_slices);
  dialogs->path_lists.push_back(paths);

  const ProgressTrail trail = record_progress(*window, [&] { window->_on_load_image_sequence(); });

  ASSERT_EQ(volume_count(), 1) << (boxes().empty() ? "" : boxes()[0].text.toStdString());
  const ScanGrid& volume = *last_volume();
  EXPECT_EQ(volume.shape(), (Shape3{3, 4, 5}));
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(volume.spacing()[k], (Triple{0.5, 0.75, 2.0})[k], 1e-6) << k;
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(volume.origin()[k], (Triple{-10.0, 20.0, 30.0})[k], 1e-6) << k;
  // The series writer's first slice starts at 100 and its last slice's far corner is 307. Matching
  // both shows no slice or axis was flipped.
  EXPECT_EQ(source_value(volume, 0, 0, 0), 100.0);
  EXPECT_EQ(source_value(volume, 2, 3, 4), 307.0);
  const QString name = QDir(folder).dirName() + "/slice_1";
  EXPECT_EQ(volume.name(), name);
  EXPECT_EQ(status(), "Loaded DICOM series as volume: " + name);
  // The four values after the start are 0, 30, 60 and 90, one per painted step text below. The -1
  // ends the trail.
  EXPECT_EQ(trail.values(), (std::vector<int>{0, 30, 60, 90, -1}));
  EXPECT_EQ(trail.steps[0].second, "Loading DICOM series...");
  EXPECT_EQ(trail.repainted, (std::vector<QString>{"Loading DICOM series...", "Reading DICOM files...",
                                                   "Processing DICOM data...", "Creating volume..."}))
      << "each step's text is painted before the step runs";
  EXPECT_TRUE(boxes().empty());

  // The slices' positions order them; the name still comes from the first file chosen.
  dialogs->path_lists.push_back({paths[2], paths[0], paths[1]});
  window->_on_load_image_sequence();
  ASSERT_EQ(volume_count(), 2);
  EXPECT_EQ(source_value(*last_volume(), 0, 0, 0), 100.0);
  EXPECT_EQ(source_value(*last_volume(), 2, 3, 4), 307.0);
  EXPECT_EQ(last_volume()->name(), QDir(folder).dirName() + "/slice_3");
}

TEST_F(ImageSequence, DicomSeriesNumberedEitherWayLoadAsOneVolume) {
  // Twelve slices: a dialog lists slice_10 to slice_12 before slice_2. The second series numbers
  // its files from the top down, as many scanners do.
  const int n = 12;
  const QStringList up =
      write_dicom_series(fresh_dir("up"), n, {0.5, 0.5, 2.0}, {1.0, 2.0, -40.0}, counting_slices, 4, 4);
  // The down series steps by -2 mm from the top position, -40 + 2 * 11 = -18. Its file z holds
  // slice n - 1 - z, so the file at -40 holds slice 0. Sorting by position gives back the same
  // volume as up: origin at -40 and a spacing of +2.
  const QStringList down = write_dicom_series(
      fresh_dir("down"), n, {0.5, 0.5, -2.0}, {1.0, 2.0, -40.0 + 2.0 * (n - 1)},
      [](int z, int y, int x) { return counting_slices(n - 1 - z, y, x); }, 4, 4);
  QStringList up_by_characters = up;
  // A sort by characters lists slice_10 to slice_12 before slice_2; the load must not depend on
  // that.
  std::sort(up_by_characters.begin(), up_by_characters.end());
  for (const QStringList& chosen : {up, up_by_characters, down}) {
    SCOPED_TRACE(chosen.front().toStdString());
    dialogs->asked.clear();
    dialogs->path_lists.push_back(chosen);
    window->_on_load_image_sequence();
    ASSERT_TRUE(boxes().empty()) << boxes().front().text.toStdString();
    const ScanGrid& volume = *last_volume();
    ASSERT_EQ(volume.shape(), (Shape3{n, 4, 4}));
    for (int z = 0; z < n; ++z) EXPECT_EQ(source_value(volume, z, 1, 2), counting_slices(z, 1, 2)) << z;
    EXPECT_NEAR(volume.spacing()[2], 2.0, 1e-6);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(volume.origin()[k], (Triple{1.0, 2.0, -40.0})[k], 1e-6) << k;
  }
}

// Slices slice1 to slice<n>, written byte by byte so they can lack any element: slice k holds
// counting_slices(k, y, x). Listed as a dialog sorting by characters lists them (slice10 before slice2).
QStringList write_bare_slices(const QString& folder, int n, const std::function<DicomImageSpec(int k)>& spec) {
  QStringList paths;
  for (int k = 0; k < n; ++k) {
    paths << QDir(folder).filePath(QStringLiteral("slice%1.dcm").arg(k + 1));
    write_bytes(paths.back(), dicom_image(spec(k), [k](int, int y, int x) { return counting_slices(k, y, x); }));
  }
  // The character sort leaves slice10 to slice12 right after slice1. Any case that orders by file
  // name must reorder them.
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST_F(ImageSequence, DicomSeriesNotStackedByEvenPositionsLoadWithAWarningSayingWhatWasUsed) {
  // Slices at 0, 2 and 4 mm, then at 8 and 10: one slice is missing.
  QStringList uneven = write_dicom_series(fresh_dir("lower"), 3, {1.0, 1.0, 2.0}, {0.0, 0.0, 0.0}, counting_slices);
  uneven << write_dicom_series(fresh_dir("upper"), 2, {1.0, 1.0, 2.0}, {0.0, 0.0, 8.0},
                               [](int z, int y, int x) { return counting_slices(z + 3, y, x); });
  const auto bare = [](int) { return DicomImageSpec{.rows = 4, .columns = 5}; };
  // 0.75 mm apart, the sixth slice without a position.
  const auto one_unplaced = [](int k) {
    DicomImageSpec spec{.rows = 4, .columns = 5, .instance_number = k + 1};
    // k == 5 is the sixth slice, the one left without a position. The other 11 are 0.75 mm apart.
    if (k != 5) spec.position = {{0.0, 0.0, 0.75 * k}};
    return spec;
  };
  // 2 mm apart, with a Pixel Spacing of zeros.
  const auto unspaced = [](int k) {
    return DicomImageSpec{.rows = 4, .columns = 5, .position = {{0.0, 0.0, 2.0 * k}}, .pixel_spacing_text = "0\\0"};
  };
  // One file of 3 frames without a position: frame f holds counting_slices(f, ...).
  const auto multi_frame = [&](const QString& name, DicomImageSpec spec) {
    spec.rows = 4;
    spec.columns = 5;
    spec.frames = 3;
    const QString path = QDir(fresh_dir(name)).filePath(name + ".dcm");
    write_bytes(path, dicom_image(spec, counting_slices));
    return QStringList{path};
  };
  struct Case {
    const char* label;
    QStringList chosen;
    double spacing;
    QString warning;
    // A value of 0 makes the expected slice count equal the number of files chosen.
    int slices = 0;  // 0: one per file
  };
  const Case cases[] = {
      {"uneven gaps", uneven, 2.5,
       "The slices are unevenly spaced: the gaps between neighbouring slices range from 2 mm to 4 mm; the volume "
       "uses their mean, 2.5 mm."},
      {"neither positions nor instance numbers", write_bare_slices(fresh_dir("bare"), 12, bare), 1.0,
       "No file carries a position or an instance number: ordered by file name; slice spacing 1 mm assumed."},
      {"a position missing", write_bare_slices(fresh_dir("unplaced"), 12, one_unplaced), 0.75,
       "1 of 12 files carries no position: ordered by instance number; slice spacing 0.75 mm from the 11 positions "
       "present."},
      {"pixel spacing unusable", write_bare_slices(fresh_dir("unspaced"), 3, unspaced), 2.0,
       "The Pixel Spacing does not hold two positive numbers: in-plane spacing 1 mm assumed."},
      {"multi-frame file with only a Slice Thickness", multi_frame("thick", {.slice_thickness = 2.5}), 2.5,
       "The frames carry no positions and no slice spacing: slice spacing 2.5 mm from Slice Thickness.", 3},
      {"multi-frame file with no spacing anywhere", multi_frame("unspaced_frames", {}), 1.0,
       "The frames carry no positions and no slice spacing: slice spacing 1 mm assumed.", 3},
      {"multi-frame file whose offsets do not match its frames",
       multi_frame("short_offsets", {.position = {{0.0, 0.0, 0.0}}, .frame_offsets = {0.0, 5.0}}), 1.0,
       "The Grid Frame Offset Vector holds 2 values for 3 frames: slice spacing 1 mm assumed.", 3},
      {"a Rescale Slope of 0", multi_frame("slope_zero", {.rescale = {{0.0, -1024.0}}, .slice_spacing = 1.5}), 1.5,
       "The Rescale Slope is 0, so the rescale was not used: the stored values are kept.", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    dialogs->asked.clear();
    dialogs->path_lists.push_back(c.chosen);
    window->_on_load_image_sequence();
    const int n = c.slices ? c.slices : static_cast<int>(c.chosen.size());
    ASSERT_EQ(last_volume()->shape(), (Shape3{static_cast<std::size_t>(n), 4, 5}));
    // In every case, ordering by position, instance number, file name or frame must give back
    // slice z holding counting_slices(z).
    for (int z = 0; z < n; ++z) EXPECT_EQ(source_value(*last_volume(), z, 1, 2), counting_slices(z, 1, 2)) << z;
    const Triple spacing = last_volume()->spacing();
    EXPECT_EQ(spacing[0], 1.0);
    EXPECT_EQ(spacing[1], 1.0);
    EXPECT_NEAR(spacing[2], c.spacing, 1e-6);
    const QString name = last_volume()->name();
    EXPECT_EQ(name, volume_io::series_volume_name(c.chosen.front()));
    EXPECT_EQ(status(), "Loaded DICOM series as volume: " + name);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "DICOM Series");
    // Loads that carry a warning succeed, and the message box shows the success line followed by
    // the warning. Nothing is logged as an error.
    EXPECT_EQ(boxes()[0].text, "Loaded DICOM series as volume: " + name + "\n\n" + c.warning);
    EXPECT_TRUE(errors().empty());
  }
}

TEST_F(ImageSequence, EnhancedMultiFrameFileLoadsWithItsGeometryOrNotAtAll) {
  // Frames stored 2, 0, 1 of 0.5 mm pixels, 2.5 mm apart: the positions order them, without a word.
  const std::vector<int> stored{2, 0, 1};
  DicomImageSpec enhanced{.rows = 4, .columns = 5, .frames = 3};
  enhanced.shared_group = DicomFrameGroup{.orientation = {{1, 0, 0, 0, 1, 0}}, .pixel_spacing = {{0.5, 0.5}}};
  // Frame f lies at 30 + 2.5 * stored[f], so frame 1 (slice 0) at 30 mm becomes the first slice
  // and sets the origin.
  for (const int slice : stored) enhanced.frame_groups.push_back({.position = {{-10.0, 20.0, 30.0 + 2.5 * slice}}});
  const QString path = QDir(fresh_dir("enhanced")).filePath("oct.dcm");
  write_bytes(path, dicom_image(enhanced, [&](int f, int y, int x) { return counting_slices(stored[f], y, x); }));
  dialogs->path_lists.push_back({path});
  window->_on_load_image_sequence();
  ASSERT_TRUE(boxes().empty()) << boxes().front().text.toStdString();
  const ScanGrid& volume = *last_volume();
  ASSERT_EQ(volume.shape(), (Shape3{3, 4, 5}));
  for (int z = 0; z < 3; ++z) EXPECT_EQ(source_value(volume, z, 1, 2), counting_slices(z, 1, 2)) << z;
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(volume.spacing()[k], (Triple{0.5, 0.5, 2.5})[k], 1e-6) << k;
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(volume.origin()[k], (Triple{-10.0, 20.0, 30.0})[k], 1e-6) << k;

  // Two echoes at the same two positions cannot be one volume.
  DicomImageSpec echoes{.rows = 4, .columns = 5, .frames = 4};
  // Four frames at only two distinct positions cannot be ordered into one stack.
  for (const double z : {0.0, 2.0, 0.0, 2.0}) echoes.frame_groups.push_back({.position = {{0.0, 0.0, z}}});
  const QString echo_path = QDir(fresh_dir("echoes")).filePath("echoes.dcm");
  write_bytes(echo_path, dicom_image(echoes, counting_slices));
  dialogs->path_lists.push_back({echo_path});
  window->_on_load_image_sequence();
  // The refused file adds nothing; the single volume is the one loaded above.
  EXPECT_EQ(volume_count(), 1);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].title, "Error");
  EXPECT_EQ(boxes()[0].text,
            "Failed to load image sequence:\nechoes.dcm: its 4 frames lie at only 2 positions: a file of several "
            "stacks, echoes or time points is not read");
}

// Opens the write end of a pipe as soon as anything opens its read end: a load that opens the
// pipe is seen to have done so, and goes on instead of hanging.
class PipeOpenGuard {
 public:
  // thread_ is declared last, so pipe_, stop_ and opened_ are set before the thread starts reading
  // them.
  explicit PipeOpenGuard(const QByteArray& pipe) : pipe_(pipe), thread_([this] { run(); }) {}
  // Setting stop_ ends the loop within one 5 ms pause, and join waits for it. The guard must
  // therefore outlive every load that might open the pipe.
  ~PipeOpenGuard() {
    stop_ = true;
    thread_.join();
  }
  bool opened() const { return opened_; }

 private:
  void run() {
    while (!stop_) {
      // Without a reader, a non-blocking open for writing fails at once.
      const int fd = ::open(pipe_.constData(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        opened_ = true;
        ::close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  QByteArray pipe_;
  // Both flags are atomic because the polling thread and the test thread share them.
  std::atomic<bool> stop_{false};
  std::atomic<bool> opened_{false};
  std::thread thread_;
};

TEST_F(ImageSequence, PipesAndDevicesAreRefusedBeforeAnyFileIsOpened) {
  const QString folder = fresh_dir("special");
  const QString image = QDir(folder).filePath("a1.png");
  write_image(image, 4, 4, [](int, int) { return 7; });
  const QString pipe = QDir(folder).filePath("a2.png");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const QString pipe_dcm = QDir(folder).filePath("b.dcm");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe_dcm).constData(), 0600), 0);
  const QString zero = QDir(folder).filePath("zero.dcm");
  // zero.dcm is a symbolic link to a character device. With its .dcm name it would be sent down
  // the DICOM path.
  ASSERT_TRUE(QFile::link("/dev/zero", zero));
  const QString linked = QDir(folder).filePath("a3.png");
  ASSERT_TRUE(QFile::link(image, linked));

  PipeOpenGuard guard_png(QFile::encodeName(pipe));
  PipeOpenGuard guard_dcm(QFile::encodeName(pipe_dcm));
  struct Case {
    QStringList chosen;
    QString refused;
  };
  const Case cases[] = {
      {{image, pipe}, pipe},
      {{pipe_dcm}, pipe_dcm},
      {{image, zero}, zero},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused.toStdString());
    dialogs->asked.clear();
    dialogs->path_lists.push_back(c.chosen);
    window->_on_load_image_sequence();
    EXPECT_EQ(volume_count(), 0);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "Failed to load image sequence:\n" + c.refused + ": Not a regular file");
    EXPECT_EQ(status(), "Failed to load image sequence");
  }
  // Neither pipe's read end was ever opened, so the refusals came from the file type before any
  // open.
  EXPECT_FALSE(guard_png.opened());
  EXPECT_FALSE(guard_dcm.opened());

  // A link to an image is an image.
  dialogs->asked.clear();
  // The link resolves to the regular file a1.png, so the two files stack to 2 x 4 x 4.
  dialogs->path_lists.push_back({image, linked});
  window->_on_load_image_sequence();
  EXPECT_TRUE(boxes().empty());
  ASSERT_EQ(volume_count(), 1);
  EXPECT_EQ(last_volume()->shape(), (Shape3{2, 4, 4}));
}

TEST_F(ImageSequence, DamagedTiffFilesAreRefusedWithTheReasonLoadVolumeGives) {
  const QString folder = fresh_dir("damaged_tiff");
  const QString cut = QDir(folder).filePath("cut.tif");
  write_tiff(cut, 40, 8, 8, 8, [](int p, int, int) { return p; });
  cut_at_half(cut);
  const QString claims = QDir(folder).filePath("claims_160_gb.tif");
  // 10000 pages of 16000000 bytes come to 1.6e11 bytes, the 160 GB of the file name.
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
    // The reason is whatever follows the volume loader's prefix. The image-sequence box must carry
    // that same reason after the file name.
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

// The first page's horizontal resolution rewritten as a double and its unit as any number, the
// way some writers leave them (libtiff itself refuses to write such values).
QByteArray with_odd_resolution(QByteArray bytes, std::optional<double> x, std::optional<std::uint16_t> unit) {
  const auto u16 = [&](qsizetype at) { return qFromLittleEndian<std::uint16_t>(bytes.constData() + at); };
  // The first directory's offset is at byte 4, its entry count at that offset, and 12-byte entries
  // follow. Each entry holds a tag at 0, a type at 2, a count at 4 and a value or offset at 8.
  const auto ifd = static_cast<qsizetype>(qFromLittleEndian<std::uint32_t>(bytes.constData() + 4));
  for (qsizetype entry = ifd + 2; entry < ifd + 2 + 12 * u16(ifd); entry += 12) {
    if (u16(entry) == TIFFTAG_XRESOLUTION && x) {
      // A RATIONAL takes 8 bytes at the offset, as a DOUBLE does, so the retyped value fits in the
      // same place.
      qToLittleEndian<std::uint16_t>(TIFF_DOUBLE, bytes.data() + entry + 2);
      const auto value_at = static_cast<qsizetype>(qFromLittleEndian<std::uint32_t>(bytes.constData() + entry + 8));
      qToLittleEndian<double>(*x, bytes.data() + value_at);
    }
    // ResolutionUnit is a SHORT stored inline in the entry's value field.
    if (u16(entry) == TIFFTAG_RESOLUTIONUNIT && unit) qToLittleEndian<std::uint16_t>(*unit, bytes.data() + entry + 8);
  }
  return bytes;
}

TEST_F(ImageSequence, OddResolutionTagsLeaveTheSpacingWhileABrokenPageChainIsStillRefused) {
  const QString folder = fresh_dir("odd_resolution");
  const QString earlier = QDir(folder).filePath("a1.tif");
  write_tiff(
      earlier, 1, 4, 4, 8, [](int, int, int) { return 3; }, 200.0f);
  const QString written = QDir(folder).filePath("written.tif");
  write_tiff(
      written, 3, 4, 4, 8, [](int p, int, int) { return p; }, 300.0f);
  QFile file(written);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  file.close();

  struct Case {
    const char* label;
    QByteArray bytes;
    QString refusal;  // empty: the file loads
  };
  const Case cases[] = {
      {"XResolution NaN", with_odd_resolution(bytes, std::nan(""), std::nullopt), ""},
      {"XResolution negative", with_odd_resolution(bytes, -300.0, std::nullopt), ""},
      {"ResolutionUnit 0", with_odd_resolution(bytes, std::nullopt, 0), ""},
      {"ResolutionUnit 65535", with_odd_resolution(bytes, std::nullopt, 65535), ""},
      {"XResolution NaN, chain cut", with_odd_resolution(bytes, std::nan(""), std::nullopt).left(bytes.size() - 20),
       "The chain of TIFF pages breaks after"},
  };
  const QString odd = QDir(folder).filePath("a2.tif");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    write_bytes(odd, c.bytes);
    dialogs->asked.clear();
    const int before = volume_count();
    // Natural order loads a1.tif first, so its 200 dpi stands. The odd values in a2.tif count as
    // no resolution, although a2.tif comes last.
    dialogs->path_lists.push_back({odd, earlier});
    window->_on_load_image_sequence();
    if (!c.refusal.isEmpty()) {
      EXPECT_EQ(volume_count(), before);
      ASSERT_EQ(boxes().size(), 1u);
      EXPECT_TRUE(boxes()[0].text.contains(c.refusal)) << boxes()[0].text.toStdString();
      continue;
    }
    ASSERT_TRUE(boxes().empty()) << boxes()[0].text.toStdString();
    ASSERT_EQ(volume_count(), before + 1);
    // One page from a1.tif and three from a2.tif make four slices.
    EXPECT_EQ(last_volume()->shape(), (Shape3{4, 4, 4}));
    // The spacing stays the one the earlier file gave.
    EXPECT_NEAR(last_volume()->spacing()[0], 1.0 / 200, 1e-6);
    EXPECT_NEAR(last_volume()->spacing()[1], 1.0 / 200, 1e-6);

    // "Load Volume" reads the same file through the host's stack reader.
    dialogs->paths.push_back(odd);
    window->_on_load_volume();
    ASSERT_TRUE(boxes().empty()) << boxes()[0].text.toStdString();
    ASSERT_EQ(volume_count(), before + 2);
    // Load Volume reads a2.tif alone, so only its three pages load.
    EXPECT_EQ(last_volume()->shape(), (Shape3{3, 4, 4}));
  }
}

TEST_F(ImageSequence, TiffFilesCutInsideAPageAddNothing) {
  // Cut inside the data of page 3 of 5, both where the pages follow their data and where every
  // directory comes first (no page is lost from the chain then).
  const QString folder = fresh_dir("cut_inside_page");
  const QString data_first = QDir(folder).filePath("data_first.tif");
  write_tiff(data_first, 5, 32, 32, 8, [](int p, int, int) { return p; });
  // The pages are equal and make up nearly all of the file, so a fifth of its size approximates
  // one page.
  const qint64 page = QFileInfo(data_first).size() / 5;
  // Two pages and a third end inside the data of page 3.
  ASSERT_TRUE(QFile::resize(data_first, 2 * page + page / 3));
  const QString directories_first = QDir(folder).filePath("directories_first.tif");
  std::vector<QByteArray> strips;
  for (char p = 0; p < 5; ++p) strips.push_back(QByteArray(32 * 32, p));
  const QByteArray whole = tiff_directories_first(5, 32, 32, COMPRESSION_NONE, strips);
  // With the strips last, removing two 1024-byte strips and 100 more bytes drops pages 4 and 5 and
  // cuts into page 3's strip. Every directory stays intact.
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
  // A limit of 16 refuses the 20-pixel width below, and later a depth of 17.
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
  // The message gives width x height x depth: 6 x 4 x 17. The check runs when the volume is added,
  // after every frame fits on its own.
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
  // 40 pages from a1.tif and then 3 from a2.tif give 43 slices.
  EXPECT_EQ(last_volume()->shape(), (Shape3{43, 8, 8}));
  EXPECT_EQ(source_value(*last_volume(), 39, 7, 7), 39.0);
  // Index 42 is a2.tif's last page, whose strip holds 0x67.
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
  // Each value maps as v * 255, clamped to 0 to 255 and rounded: 0.5 gives 127.5, which becomes
  // 128; 2 clamps to 255; -1 clamps to 0; NaN gives 0.
  const double expected[] = {0, 128, 255, 255, 0, 0};
  for (std::size_t x = 0; x < 6; ++x) EXPECT_EQ(source_value(*last_volume(), 1, 0, x), expected[x]) << x;
  // 0.25 * 255 = 63.75, which rounds to 64.
  EXPECT_EQ(source_value(*last_volume(), 0, 2, 5), 64.0);
}

}  // namespace
}  // namespace kestrel::test
