// Drops of files, folders and workspace-variable names onto the main window.
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QScopeGuard>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <set>

#include "io_fixture.h"
#include "orrery/app/file_drop.h"
#include "orrery/utils/readers/native_path.h"
#include "orrery/workspace/app_context.h"
#include "orrery/workspace/app_context_of.h"
#include "orrery/workspace/workspace_manager.h"
#include "orrery_readers/cut_during_read.h"
#include "support/permission_bits.h"
#include "tiff_files.h"

namespace kestrel::test {
namespace {

// Drags `mime` over `target` and, when the target takes the drag, drops it; returns whether the
// target accepted the drop.
bool drop(QWidget& target, QMimeData& mime) {
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  // Both events start ignored, so isAccepted() afterwards reports only the target's own decision
  // and not the event's default state.
  enter.ignore();
  QCoreApplication::sendEvent(&target, &enter);
  // A target that refuses the drag never gets the drop, just as with a real drag.
  if (!enter.isAccepted()) return false;
  QDropEvent event(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  event.ignore();
  QCoreApplication::sendEvent(&target, &event);
  return event.isAccepted();
}

// The URLs travel as a URI list in the mime data, the form a file manager uses for dropped files.
bool drop_urls(QWidget& target, const QList<QUrl>& urls) {
  QMimeData mime;
  mime.setUrls(urls);
  return drop(target, mime);
}

// Each local path becomes a file URL, so paths with spaces or other special characters arrive
// percent-encoded.
bool drop_files(QWidget& target, const QStringList& paths) {
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  return drop_urls(target, urls);
}

// Plain text is the form in which workspace-variable names ("ws.<name>") are dropped.
bool drop_text(QWidget& target, const QString& text) {
  QMimeData mime;
  mime.setText(text);
  return drop(target, mime);
}

// The default bytes match no volume format, so every reader refuses the file; the ASSERT returns
// early if the file cannot be opened.
void write_text(const QString& path, const QByteArray& bytes = "not a volume") {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// RGB pages, which the host's TIFF reader refuses (it reads grey pages only).
void write_rgb_tiff(const QString& path, int pages, int height, int width) {
  // Every pixel of page p holds 60 * (p + 1) on all three channels, so page 3 (p = 2) is an even
  // 180 on each channel, the value checked after the drop.
  TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
  ASSERT_NE(tif, nullptr);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
  for (int p = 0; p < pages; ++p) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t{8});
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t{3});
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    std::fill(row.begin(), row.end(), static_cast<std::uint8_t>(60 * (p + 1)));
    for (int y = 0; y < height; ++y) ASSERT_EQ(TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0), 1);
    // Closing the directory ends the page, so the next pass of the loop writes a new one.
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
}

using FileDrops = IoWindowTest;

// Three TIFFs are dropped at once; only the first path is loaded, and no box or progress bar is
// left behind.
TEST_F(FileDrops, AFileLoadsAndOnlyTheFirstOfSeveral) {
  const QString folder = fresh_dir("drop");
  QStringList paths;
  for (const char* name : {"one.tif", "two.tif", "three.tif"}) {
    paths << QDir(folder).filePath(name);
    write_tiff(paths.back(), 2, 3, 4, 16, [](int p, int y, int x) { return 500 + p + y + x; });
  }
  EXPECT_TRUE(drop_files(*window, paths));
  ASSERT_EQ(volume_count(), 1);
  EXPECT_EQ(last_volume()->name(), "one.tif");
  EXPECT_EQ(status(), "Loaded one.tif");
  EXPECT_TRUE(boxes().empty());
  EXPECT_FALSE(progress_bar_shown());
}

// The PNG holds 10 * y + x on 5 rows and 6 columns, so voxel (0, 4, 5) reads 45; its resolution
// argument of 300 must not reach the spacing.
TEST_F(FileDrops, ImageFilesTheLoaderCannotReadComeInAsFrameStacks) {
  const QString folder = fresh_dir("fallback");
  const QString png = QDir(folder).filePath("photo.png");
  write_image(
      png, 5, 6, [](int y, int x) { return 10 * y + x; }, 300);
  EXPECT_TRUE(drop_files(*window, {png}));
  ASSERT_EQ(volume_count(), 1);
  EXPECT_EQ(last_volume()->name(), "photo.png");
  EXPECT_EQ(last_volume()->shape(), (Shape3{1, 5, 6}));
  EXPECT_EQ(last_volume()->spacing(), (Triple{1.0, 1.0, 1.0})) << "a drop ignores the resolution";
  EXPECT_EQ(last_volume()->original_data().at({0, 4, 5}), 45.0);
  EXPECT_EQ(status(), "Loaded image stack photo.png");
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(errors().empty());

  const QString rgb = QDir(folder).filePath("colour.tif");
  write_rgb_tiff(rgb, 3, 4, 4);
  const ProgressTrail trail = record_progress(*window, [&] { EXPECT_TRUE(drop_files(*window, {rgb})); });
  // On failure, the message carries the first box's text so the reason the RGB stack was refused
  // is visible.
  ASSERT_EQ(volume_count(), 2) << (boxes().empty() ? "" : boxes()[0].text.toStdString());
  EXPECT_EQ(last_volume()->shape(), (Shape3{3, 4, 4}));
  EXPECT_EQ(last_volume()->original_data().at({2, 0, 0}), 180.0) << "grey of an even RGB colour";
  // Only the per-frame steps are kept, so a test of three frames sees the values 33, 66 and 100,
  // which are 100 * k / 3 with the remainder dropped.
  std::vector<std::pair<int, QString>> frames;
  for (const auto& step : trail.steps)
    if (step.second.startsWith("Loading frame")) frames.push_back(step);
  const std::vector<std::pair<int, QString>> expected = {
      {33, "Loading frame 1 of 3"}, {66, "Loading frame 2 of 3"}, {100, "Loading frame 3 of 3"}};
  EXPECT_EQ(frames, expected);
  EXPECT_EQ(status(), "Loaded image stack colour.tif");
}

TEST_F(FileDrops, FilesThatCannotLoadShowTheLoadErrorBox) {
  // The offscreen platform has no OpenGL to ask for the view's limit.
  window->_max_3d_texture_size = 16;
  // Each case below must fail with exactly one "Load Error" box and one logged error whose text
  // embeds the same reason.
  const QString folder = fresh_dir("drop_fail");
  const QString gif = QDir(folder).filePath("anim.gif");
  // Markup in the name checks that the path shows in the box as written.
  const QString marked_up = QDir(folder).filePath("<i>x<i>.bin");
  const QString device = QDir(folder).filePath("null.tif");
  const QString deep = QDir(folder).filePath("deep.tif");
  write_text(gif);
  write_text(marked_up);
  // A link to /dev/null gives a path that opens but is not a regular file.
  ASSERT_TRUE(QFile::link("/dev/null", device));
  // The loader reads it, the view refuses it, and the frame reader must refuse it unread.
  write_tiff(deep, 17, 2, 2, 8, [](int p, int, int) { return p; });
  struct Case {
    QList<QUrl> urls;
    QString local_path;
    QString error;
  };
  const QString unreadable = ": Unable to load volume data from file";
  // The web link has no local path, so both its logged path and its reason are expected to be
  // empty.
  const Case cases[] = {
      // No fallback for GIF: the loader's own failure.
      {{QUrl::fromLocalFile(gif)}, gif, "Failed to load volume from " + gif + unreadable},
      {{QUrl::fromLocalFile(marked_up)}, marked_up, "Failed to load volume from " + marked_up + unreadable},
      // A path that names no regular file fails with the path and the reason.
      {{QUrl::fromLocalFile(folder + "/gone.tif")},
       folder + "/gone.tif",
       folder + "/gone.tif: Cannot open the file: No such file or directory"},
      {{QUrl::fromLocalFile(device)}, device, device + ": Not a regular file"},
      {{QUrl::fromLocalFile(deep)},
       deep,
       "The image deep.tif holds 17 frames; the 3D view can draw at most 16 voxels along each axis"},
      // A web link has no local file.
      {{QUrl("https://example.org/head.tif")}, "", ""},
  };
  // Dialogs and logs are cleared for each case, so the counts of one refer to this drop alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.urls.front().toString().toStdString());
    dialogs->asked.clear();
    logs.clear();
    const ProgressTrail trail = record_progress(*window, [&] { EXPECT_FALSE(drop_urls(*window, c.urls)); });
    // No step may start with "Loading frame": a refused file must not fall through to the frame
    // reader.
    EXPECT_TRUE(std::none_of(trail.steps.begin(), trail.steps.end(), [](const auto& step) {
      return step.second.startsWith("Loading frame");
    })) << "a frame was read";
    EXPECT_EQ(volume_count(), 0);
    EXPECT_FALSE(progress_bar_shown());
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "Load Error");
    EXPECT_EQ(boxes()[0].text, "Failed to load file:\n" + c.error);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0].message, "Failed to load dropped file " + c.local_path + ": " + c.error);
  }
}

// Both a real drop and a command-line file go through the same failing loads, and each must leave
// only the failure text.
TEST_F(FileDrops, AFailedLoadLeavesNoProgressTextBehind) {
  const QString folder = fresh_dir("drop_status");
  const QString gif = QDir(folder).filePath("anim.gif");
  const QString png = QDir(folder).filePath("broken.png");
  write_text(gif);
  write_text(png);
  struct Case {
    const char* what;
    QString path;
    std::function<bool(const QString&)> drop;
  };
  const auto dropped = [&](const QString& path) { return drop_files(*window, {path}); };
  // Files named on the host's command line arrive as this drop.
  const auto from_command_line = [&](const QString& path) { return orrery::deliver_file_drop(window.get(), path); };
  const Case cases[] = {
      {"dropped file the loader refuses", gif, dropped},
      {"dropped image that is not one", png, dropped},
      {"command-line file the loader refuses", gif, from_command_line},
      {"command-line image that is not one", png, from_command_line},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs->asked.clear();
    // Records the status text at the moment each box is shown; a single empty entry means no
    // progress text sat under the box.
    status_under_boxes.clear();
    const ProgressTrail trail = record_progress(*window, [&] { EXPECT_FALSE(c.drop(c.path)); });
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "Load Error");
    EXPECT_EQ(status_under_boxes, std::vector<QString>{""}) << "no progress text under the box";
    ASSERT_GE(trail.steps.size(), 2u);
    // The step before the last carries a progress value, not the text-only -1, proving the load
    // reported progress before it failed.
    EXPECT_NE(trail.steps[trail.steps.size() - 2].first, -1) << "the load showed its progress";
    EXPECT_EQ(status(), "Failed to load file");
    EXPECT_FALSE(progress_bar_shown());
  }
}

// The root files B.nii, a.foct and notes.txt all fail; in sub, 'Y' (0x59) sorts before 'x' (0x78),
// so Y.tif loads and sub/deeper is never reached.
TEST_F(FileDrops, FoldersLoadTheirFirstLoadableFileInWalkOrder) {
  // Root files in code-point order (B before a), then subfolders: the first that loads wins.
  const QString root = fresh_dir("walk");
  write_text(QDir(root).filePath("B.nii"));
  write_text(QDir(root).filePath("a.foct"));
  write_text(QDir(root).filePath("notes.txt"));
  QDir(root).mkpath("sub/deeper");
  write_tiff(QDir(root).filePath("sub/deeper/z.tif"), 1, 2, 2, 8, [](int, int, int) { return 3; });
  write_tiff(QDir(root).filePath("sub/Y.tif"), 1, 2, 2, 8, [](int, int, int) { return 1; });
  write_tiff(QDir(root).filePath("sub/x.tif"), 1, 2, 2, 8, [](int, int, int) { return 2; });

  EXPECT_TRUE(drop_files(*window, {root}));
  ASSERT_EQ(volume_count(), 1);
  EXPECT_EQ(last_volume()->name(), "Y.tif");
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(errors().empty()) << "files that fail in a walk are not reported";

  // A loadable file among unloadable ones in the root stops the walk before the rest.
  const QString mixed = fresh_dir("walk_mixed");
  write_text(QDir(mixed).filePath("A.txt"));
  write_image(QDir(mixed).filePath("b.png"), 3, 3, [](int, int) { return 7; });
  write_tiff(QDir(mixed).filePath("c.tif"), 1, 2, 2, 8, [](int, int, int) { return 1; });
  EXPECT_TRUE(drop_files(*window, {mixed}));
  ASSERT_EQ(volume_count(), 2);
  // A.txt fails, and b.png is the first that loads, so c.tif is never tried.
  EXPECT_EQ(last_volume()->name(), "b.png");
}

// A 16-voxel limit makes any 17-frame TIFF too deep for the view, which gives the deep and beside
// folders a real reason to report.
TEST_F(FileDrops, FoldersWithoutALoadableFileShowLoadFailed) {
  window->_max_3d_texture_size = 16;
  const QString empty = fresh_dir("empty");
  const QString junk = fresh_dir("junk");
  write_text(QDir(junk).filePath("B.nii"));
  write_text(QDir(junk).filePath("readme.txt"));
  const QString deep = fresh_dir("deep");
  QDir(deep).mkpath("sub");
  write_tiff(QDir(deep).filePath("sub/deep.tif"), 17, 2, 2, 8, [](int p, int, int) { return p; });
  write_text(QDir(deep).filePath("sub/readme.txt"));
  // A file no reader takes up comes first, and must not hide the volume file's reason.
  const QString beside = fresh_dir("beside");
  write_text(QDir(beside).filePath("a.txt"));
  write_tiff(QDir(beside).filePath("b.tif"), 17, 2, 2, 8, [](int p, int, int) { return p; });
  const QString notes = fresh_dir("notes");
  write_text(QDir(notes).filePath("a.txt"));
  write_text(QDir(notes).filePath("b.gif"));
  struct Case {
    QString folder;
    QString first_refusal;  // the first refused file and the text its own drop would show
  };
  // A folder with nothing at all and a folder of a text file and a GIF both end with this generic
  // reason.
  const QString no_volume_format = "\nNo file of a volume format was found";
  const Case cases[] = {
      {empty, no_volume_format},
      {notes, no_volume_format},
      {junk, "\nB.nii: Failed to load volume from " + junk + "/B.nii: Not a NIfTI-1 file"},
      {deep,
       "\nsub/deep.tif: The image deep.tif holds 17 frames; the 3D view can draw at most 16 voxels along "
       "each axis"},
      {beside, "\nb.tif: The image b.tif holds 17 frames; the 3D view can draw at most 16 voxels along each axis"},
  };
  // Each case expects the "Load Failed" box, whose text is the folder followed by the first
  // refusal, named relative to the folder.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.toStdString());
    dialogs->asked.clear();
    EXPECT_TRUE(drop_files(*window, {c.folder})) << "handled although nothing loaded";
    EXPECT_EQ(volume_count(), 0);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "Load Failed");
    EXPECT_EQ(boxes()[0].text, "No loadable files found in " + c.folder + c.first_refusal);
    EXPECT_FALSE(progress_bar_shown());
  }
  // Refusals met during walks are shown in the box only and never logged as errors.
  EXPECT_TRUE(errors().empty());
}

// 450 notes make the listing long enough to report at least three times before the tries begin.
TEST_F(FileDrops, LargeFoldersKeepTheStatusMovingWhileTheyAreWalked) {
  const QString folder = fresh_dir("many");
  for (int i = 0; i < 450; ++i) write_text(QDir(folder).filePath(QStringLiteral("note%1.txt").arg(i)));
  const ProgressTrail trail = record_progress(*window, [&] { EXPECT_TRUE(drop_files(*window, {folder})); });
  int listing = 0, tries = 0;
  for (const auto& [value, text] : trail.steps) {
    if (text.startsWith("Looking for volumes in " + folder)) ++listing;
    // Each note's try is counted from its own "Loading note..." step at value 0.
    if (text.startsWith("Loading note") && value == 0) ++tries;
  }
  EXPECT_GE(listing, 3) << "the listing reports as it goes";
  EXPECT_EQ(tries, 450) << "every file's try shows its own progress";
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].title, "Load Failed");
  EXPECT_FALSE(progress_bar_shown());
}

// From the first painted "Loading scan.tif..." to the end, the repainted texts must be exactly
// these eight steps in order, none skipped and none extra.
TEST_F(FileDrops, AWalkPaintsEveryStepOfAFileThatMayReadForLong) {
  // Notes fail before anything is read; the stack behind them is large enough to read for long.
  const QString folder = fresh_dir("walk_to_large");
  for (int i = 0; i < 100; ++i) write_text(QDir(folder).filePath(QStringLiteral("note%1.txt").arg(i)));
  write_tiff(QDir(folder).filePath("scan.tif"), 4, 128, 128, 16, [](int p, int y, int x) { return p + y + x; });
  const ProgressTrail trail = record_progress(*window, [&] { EXPECT_TRUE(drop_files(*window, {folder})); });
  ASSERT_EQ(volume_count(), 1);
  const std::vector<QString> steps = {
      "Loading scan.tif...",       "Reading file: scan.tif",   "Loading .tif format...", "Processing volume data...",
      "Converting data format...", "Preparing volume data...", "Finalizing volume...",   "Adding volume to manager..."};
  const auto first = std::find(trail.repainted.begin(), trail.repainted.end(), steps.front());
  ASSERT_NE(first, trail.repainted.end()) << "the stack's try is painted";
  EXPECT_EQ(std::vector<QString>(first, trail.repainted.end()), steps);
}

TEST_F(FileDrops, AWalkTriesItsFilesOnOneProgressBar) {
  // A bar made and dropped per try costs a shown window a widget, a layout and a restyle per file.
  const QString folder = fresh_dir("one_bar");
  for (int i = 0; i < 40; ++i)
    write_text(QDir(folder).filePath(QStringLiteral("note%1.txt").arg(i, 2, 10, QChar('0'))));
  write_text(QDir(folder).filePath("y_broken.tif"));  // refused by the loader and by the frame reader
  write_tiff(QDir(folder).filePath("z.tif"), 1, 2, 2, 8, [](int, int, int) { return 1; });

  // Collects every distinct progress bar seen while the status message changes; one entry means
  // the same bar was reused for all 42 tries.
  std::set<const QProgressBar*> bars;
  const auto connection = QObject::connect(window->status_bar, &QStatusBar::messageChanged, [&] {
    if (window->_progress_bar) bars.insert(window->_progress_bar.data());
  });
  EXPECT_TRUE(drop_files(*window, {folder}));
  QObject::disconnect(connection);

  EXPECT_EQ(bars.size(), 1u) << "one bar, shown again for every try";
  EXPECT_FALSE(progress_bar_shown()) << "removed when the walk ends";
  // At most one bar may remain as a status bar child, so bars removed by the walk are not left
  // waiting to be deleted.
  EXPECT_LE(window->status_bar->findChildren<QProgressBar*>().size(), 1) << "no bars left waiting for deletion";
  ASSERT_EQ(volume_count(), 1);
  EXPECT_EQ(status(), "Loaded z.tif");
}

// A name without the "ws." prefix, an upper-case prefix and empty mime data are all refused
// without a box.
TEST_F(FileDrops, OtherTextIsRefused) {
  EXPECT_FALSE(drop_text(*window, "vol"));
  EXPECT_FALSE(drop_text(*window, "WS.vol"));
  QMimeData nothing;
  EXPECT_FALSE(drop(*window, nothing));
  EXPECT_TRUE(boxes().empty());
}

// ---- Names that are not UTF-8, and the status bar after a walk ----

// A grey TIFF under a name whose bytes are not UTF-8 (written under a plain name, then renamed:
// Qt cannot name it); returns the path with the bytes escaped, as the loaders take it.
QString write_tiff_named(const QString& folder, const QByteArray& native_name) {
  // Qt cannot create the non-UTF-8 name itself, so the plain file is renamed through the native
  // bytes with std::rename.
  const QString plain = QDir(folder).filePath("plain.tif");
  write_tiff(plain, 2, 3, 4, 8, [](int p, int y, int x) { return 10 * p + y + x; });
  const QByteArray native = QFile::encodeName(folder) + "/" + native_name;
  EXPECT_EQ(std::rename(QFile::encodeName(plain).constData(), native.constData()), 0);
  return orrery::readers::path_from_native(native);
}

TEST_F(FileDrops, NamesThatAreNotUtf8LoadFromEveryKindOfDrop) {
  // The lone byte 0xE9 is not valid UTF-8.
  const QByteArray latin1_name = "caf\xe9.tif";
  const QString folder = fresh_dir("latin1");
  const QString path = write_tiff_named(folder, latin1_name);
  ASSERT_FALSE(QFile::exists(path)) << "Qt's own conversion cannot reach the file";
  struct Case {
    const char* what;
    std::function<bool()> drop;
  };
  const Case cases[] = {
      // A file manager percent-encodes the name's bytes in the URL.
      {"dropped file",
       [&] {
         // The URL is built from encoded bytes, so %E9 stands for the raw byte in the file name.
         return drop_urls(*window, {QUrl::fromEncoded(QUrl::fromLocalFile(folder).toEncoded() + "/caf%E9.tif")});
       }},
      {"host's drop of a file", [&] { return orrery::deliver_file_drop(window.get(), path); }},
      {"dropped folder", [&] { return drop_files(*window, {folder}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs->asked.clear();
    const int before = volume_count();
    EXPECT_TRUE(c.drop());
    EXPECT_TRUE(boxes().empty()) << (boxes().empty() ? "" : boxes().back().text.toStdString());
    // A drop that loaded nothing skips the name checks, which would otherwise read an earlier
    // volume.
    if (volume_count() != before + 1) {
      ADD_FAILURE() << "nothing loaded";
      continue;
    }
    // The volume's name turned back into native bytes must equal the bytes on disk.
    EXPECT_EQ(orrery::readers::native_path(last_volume()->name()), latin1_name);
    EXPECT_EQ(last_volume()->shape(), (Shape3{2, 3, 4}));
  }
  std::remove(orrery::readers::native_path(path).constData());  // Qt cannot see it to clean up
}

// Both an empty folder and a folder of one bad file must clear the walk's status text once the box
// is shown.
TEST_F(FileDrops, AWalkThatLoadsNothingLeavesNoStatusBehind) {
  const QString empty = fresh_dir("empty_status");
  const QString junk = fresh_dir("junk_status");
  write_text(QDir(junk).filePath("B.nii"));
  for (const QString& folder : {empty, junk}) {
    SCOPED_TRACE(folder.toStdString());
    EXPECT_TRUE(drop_files(*window, {folder}));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "Load Failed");
    EXPECT_EQ(status(), "") << "the walk has ended";
    // Cleared at the end of each pass, so the next folder's box count starts from zero.
    dialogs->asked.clear();
  }
}

// The window inside a host window that carries the application context.
class WorkspaceDrops : public IoWindowTest {
 protected:
  // The context is parented to the host and registered on it, and the window is made a child of
  // the host so that it finds the context through its parent.
  void SetUp() override {
    host = std::make_unique<QWidget>();
    context = new orrery::AppContext(host.get());
    orrery::set_app_context(host.get(), context);
    window = std::make_unique<KestrelExtensionWidget>(host.get());
  }
  void TearDown() override {
    // The window goes first: deleting the host first would delete its child window and leave the
    // unique_ptr to delete it a second time.
    window.reset();
    host.reset();
  }
  orrery::WorkspaceManager& workspace() { return *context->workspace_manager(); }

  std::unique_ptr<QWidget> host;
  orrery::AppContext* context = nullptr;
};

// A 2 x 3 x 4 uint16 array holds 1000 + i for i from 0 to 23, so the loaded range is 1000 to 1023,
// stored as Float32.
TEST_F(WorkspaceDrops, AThreeDimensionalArrayLoadsAsAVolume) {
  workspace().set_variable("vol", orrery::NdArray::generate<std::uint16_t>({2, 3, 4}, [](std::span<std::uint16_t> out) {
                             for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint16_t>(1000 + i);
                           }));
  const ProgressTrail trail = record_progress(*window, [&] { EXPECT_TRUE(drop_text(*window, "ws.vol")); });
  ASSERT_EQ(volume_count(), 1);
  EXPECT_EQ(last_volume()->name(), "vol");
  EXPECT_EQ(last_volume()->shape(), (Shape3{2, 3, 4}));
  EXPECT_EQ(last_volume()->original_data().dtype(), orrery::DType::Float32);
  EXPECT_EQ(last_volume()->physical_range(), (ValueRange{1000.0, 1023.0}));
  // Steps with -1 are text-only messages; the numbered steps carry progress values.
  const std::vector<std::pair<int, QString>> expected = {{-1, "Drop workspace variable to load"},
                                                         {0, "Loading variable 'vol'..."},
                                                         {50, "Converting 'vol' to volume..."},
                                                         {90, "Adding volume to manager..."},
                                                         {-1, "Loaded workspace variable 'vol' as volume"}};
  EXPECT_EQ(trail.steps, expected);
  EXPECT_TRUE(boxes().empty());
}

// The text after "ws." is only looked up as a name, kept exactly as dropped, with its newline,
// code or markup, and reported as not found.
TEST_F(WorkspaceDrops, NamesAreOnlyLookedUpAndOtherValuesAreRefused) {
  workspace().set_variable("plane", orrery::NdArray::zeros(orrery::DType::Float64, {3, 3}));
  workspace().set_variable("cube4", orrery::NdArray::zeros(orrery::DType::Float64, {2, 2, 2, 2}));
  workspace().set_variable("items", orrery::WorkspaceList{orrery::WorkspaceValue(1.0)});
  workspace().set_variable("vol", orrery::NdArray::zeros(orrery::DType::UInt8, {2, 2, 2}));
  struct Case {
    QString text;
    QString title;
    QString box_text;
  };
  // A 2D array, a 4D array and a list all get the same "Unsupported Variable" text.
  const QString unsupported = "Only three-dimensional numeric arrays can be loaded as volumes directly.";
  const Case cases[] = {
      {"ws.nope", "Variable Not Found", "Workspace variable 'nope' not found"},
      {"ws.vol\n", "Variable Not Found", "Workspace variable 'vol\n' not found"},
      {"ws.__import__('os').system('touch x')", "Variable Not Found",
       "Workspace variable '__import__('os').system('touch x')' not found"},
      {"ws.<b>vol</b>", "Variable Not Found", "Workspace variable '<b>vol</b>' not found"},
      {"ws.plane", "Unsupported Variable", unsupported},
      {"ws.cube4", "Unsupported Variable", unsupported},
      {"ws.items", "Unsupported Variable", unsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    dialogs->asked.clear();
    EXPECT_FALSE(drop_text(*window, c.text));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, c.title);
    EXPECT_EQ(boxes()[0].text, c.box_text);
    EXPECT_EQ(volume_count(), 0);
  }
  EXPECT_TRUE(errors().empty());
}

// An array with zero slices passes the shape check but cannot become a volume; the box, the log
// and the status must all report that failure.
TEST_F(WorkspaceDrops, AnArrayThatCannotBecomeAVolumeShowsTheLoadError) {
  workspace().set_variable("hollow", orrery::NdArray::zeros(orrery::DType::Float32, {0, 4, 4}));
  EXPECT_FALSE(drop_text(*window, "ws.hollow"));
  EXPECT_EQ(volume_count(), 0);
  EXPECT_FALSE(progress_bar_shown());
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].title, "Load Error");
  ASSERT_TRUE(boxes()[0].text.startsWith("Failed to load variable 'hollow':\n")) << boxes()[0].text.toStdString();
  // The reason is taken from the box, so the log message is checked against the same text.
  const QString reason = boxes()[0].text.mid(QString("Failed to load variable 'hollow':\n").size());
  EXPECT_FALSE(reason.isEmpty());
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0].message, "Error loading workspace variable hollow: " + reason);
  EXPECT_EQ(status(), "Failed to load variable 'hollow'") << "not the load's last progress text";
}

// A parent that offers the workspace itself, for windows hosted without an application context.
class WorkspaceParent : public QWidget, public orrery::WorkspaceDataSource {
 public:
  // Returned by value on each call, so the test can fill it before the hosted window is made.
  orrery::WorkspaceData data;
  orrery::WorkspaceData get_workspace_data() const override { return data; }
};

// Without an application context the window asks its parent for the workspace; a window with no
// parent finds no variable at all.
TEST(WorkspaceDropSources, TheParentAnswersWhenNoContextDoesAndNothingIsEmpty) {
  ScopedScriptedDialogs dialogs;
  WorkspaceParent parent;
  parent.data.emplace("vol", orrery::NdArray::zeros(orrery::DType::UInt8, {2, 2, 2}));
  KestrelExtensionWidget hosted(&parent);
  EXPECT_TRUE(drop_text(hosted, "ws.vol"));
  EXPECT_EQ(hosted.scan_registry->get_volume_count(), 1);

  KestrelExtensionWidget alone;
  EXPECT_FALSE(drop_text(alone, "ws.vol"));
  ASSERT_EQ(dialogs->count("message"), 1);
  EXPECT_EQ(dialogs->asked.back().title, "Variable Not Found");
}

// Damaged TIFF files: the image-frame fallback refuses them for the reason the host's TIFF
// reader gives, and adds nothing.
TEST_F(FileDrops, DamagedTiffFilesAreRefusedWithTheirReason) {
  const QString folder = fresh_dir("drop_damaged_tiff");
  const QString cut = QDir(folder).filePath("cut.tif");
  write_tiff(cut, 40, 8, 8, 8, [](int p, int, int) { return p; });
  cut_at_half(cut);
  const QString claims = QDir(folder).filePath("claims_160_gb.tif");
  write_bytes(claims, tiff_claiming_160_gb());
  for (const QString& path : {cut, claims}) {
    SCOPED_TRACE(path.toStdString());
    // The expected reason comes from calling the TIFF stack reader directly, so the drop must
    // repeat its text exactly.
    QString reason;
    try {
      orrery::readers::read_tiff_stack(path);
    } catch (const std::exception& failure) {
      reason = QString::fromUtf8(failure.what());
    }
    ASSERT_FALSE(reason.isEmpty());
    dialogs->asked.clear();
    EXPECT_FALSE(drop_files(*window, {path}));
    EXPECT_EQ(volume_count(), 0);
    EXPECT_FALSE(progress_bar_shown());
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "Load Error");
    EXPECT_EQ(boxes()[0].text, "Failed to load file:\n" + reason);
  }
}

// A file another program rewrites while the loader reads it is refused with that reason; no other
// reader tries it again (it would read the changed bytes and show them as loaded).
TEST_F(FileDrops, AFileThatChangesWhileItIsReadIsNotReadAgain) {
  constexpr std::uint32_t PAGES = 4, SIDE = 64;
  std::vector<QByteArray> strips;
  for (std::uint32_t p = 0; p < PAGES; ++p) strips.push_back(QByteArray(SIDE * SIDE, static_cast<char>(10 + p)));
  const QByteArray tiff = tiff_directories_first(PAGES, SIDE, SIDE, COMPRESSION_NONE, strips);
  // The pixel strips are the last PAGES * SIDE * SIDE = 4 * 64 * 64 = 16384 bytes, so first_strip
  // is the offset where pixel data starts.
  const std::uint64_t first_strip = static_cast<std::uint64_t>(tiff.size()) - PAGES * SIDE * SIDE;
  for (const bool grow_back : {false, true}) {
    SCOPED_TRACE(grow_back ? "cut and grown back" : "cut");
    const QString path = QDir(fresh_dir("rewritten")).filePath("stack.tif");
    write_bytes(path, tiff);
    dialogs->asked.clear();
    ProgressTrail trail;
    {
      const CutDuringRead rewrite(path, first_strip, first_strip + 1024, false, grow_back);
      trail = record_progress(*window, [&] { EXPECT_FALSE(drop_files(*window, {path})); });
      EXPECT_TRUE(rewrite.happened());
    }
    EXPECT_EQ(volume_count(), 0);
    EXPECT_TRUE(std::none_of(trail.steps.begin(), trail.steps.end(), [](const auto& step) {
      return step.second.startsWith("Loading image stack");
    })) << "read again by the frame reader";
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "Load Error");
    EXPECT_TRUE(boxes()[0].text.startsWith("Failed to load file:\nFailed to load volume from " + path +
                                           ": The file changed while it was read"))
        << boxes()[0].text.toStdString();
  }
}

TEST_F(FileDrops, FilesAndFoldersThatMayNotBeReadSayWhy) {
  const QString folder = fresh_dir("private");
  const QString png = QDir(folder).filePath("photo.png");
  write_image(png, 3, 3, [](int, int) { return 1; });
  const QString tif = QDir(folder).filePath("stack.tif");
  write_tiff(tif, 2, 3, 3, 8, [](int, int, int) { return 1; });
  const QString locked = QDir(folder).filePath("locked");
  QDir(folder).mkpath("locked");
  write_tiff(QDir(locked).filePath("inside.tif"), 2, 3, 3, 8, [](int, int, int) { return 1; });
  // Nothing beside the folder that cannot be listed has a reason worth more.
  const QString outer = fresh_dir("outer");
  write_text(QDir(outer).filePath("notes.txt"));
  QDir(outer).mkpath("sub");
  const QStringList refused = {png, tif, locked, QDir(outer).filePath("sub")};
  // Mode 0 removes every permission on the two files, the locked folder and sub.
  for (const QString& path : refused) ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
  // The guard puts 0700 back at scope end, even after a skip, so the fixture can remove the
  // folders afterwards.
  const auto restore = qScopeGuard([&] {
    for (const QString& path : refused) ::chmod(QFile::encodeName(path).constData(), 0700);
  });
  const PermissionBitsHold bits;
  // As root the bits may be ignored, and the refusals below could not happen.
  if (!bits.holds()) GTEST_SKIP() << "running as root, and the permission bits cannot be made to hold";

  struct Case {
    QString dropped;
    QString title;
    QString text;
  };
  const Case cases[] = {
      {png, "Load Error", "Failed to load file:\nCannot open the file: Permission denied"},
      {tif, "Load Error", "Failed to load file:\nCannot open the file: Permission denied"},
      {locked, "Load Failed", "No loadable files found in " + locked + "\nCannot open the folder: Permission denied"},
      {outer, "Load Failed",
       "No loadable files found in " + outer + "\nsub: Cannot open the folder: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dropped.toStdString());
    dialogs->asked.clear();
    // The drop's result is not checked: files and folders return different values, and only the
    // box matters here.
    drop_files(*window, {c.dropped});
    EXPECT_EQ(volume_count(), 0);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, c.title);
    EXPECT_EQ(boxes()[0].text, c.text);
  }
}

}  // namespace
}  // namespace kestrel::test
