// File-name parts, natural order, the resolution probes of the loaders and frames of any size.
#include "ui/hub_window/image_frames.h"

#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include "io_fixture.h"
#include "orrery_readers/cut_during_read.h"
#include "tiff_files.h"

namespace kestrel::test {
namespace {

using namespace kestrel::volume_io;

// Digit runs compare by numeric value, so img2 sorts before img10. Letters compare without case
// first, so Img3 falls between img2 and img10. Ties still get a fixed order, so the result never
// depends on the input order. Equal numbers with more leading zeros come first: s_09 before s_9,
// and s_0010 before s_010. Names equal apart from case put the upper case first: B before b.
TEST(NaturalOrder, NumbersCompareByValueAndTheOrderIsTotal) {
  EXPECT_EQ(natural_sorted({"/d/img10.png", "/d/img2.png", "/d/img1.png", "/d/Img3.png"}),
            (QStringList{"/d/img1.png", "/d/img2.png", "/d/Img3.png", "/d/img10.png"}));
  EXPECT_EQ(natural_sorted({"s_010", "s_9", "s_0010", "s_09"}), (QStringList{"s_09", "s_9", "s_0010", "s_010"}));
  EXPECT_EQ(natural_sorted({"b", "B", "a10b2", "a10b10", "a"}), (QStringList{"a", "a10b2", "a10b10", "B", "b"}));
  // The two runs have 23 and 24 digits, more than a 64-bit integer holds. They must still order by
  // value, so the comparison cannot parse digit runs into a fixed-width integer.
  EXPECT_EQ(natural_sorted({"x99999999999999999999999", "x100000000000000000000000"}),
            (QStringList{"x99999999999999999999999", "x100000000000000000000000"}))
      << "digit runs longer than any integer type";
  // code_point_less compares raw code points with no case folding: 'B' (0x42) is below 'a' (0x61).
  EXPECT_TRUE(code_point_less("B.tif", "a.tif"));
}

// Only the file name is split, never the directory. A name whose single dot leads, as in .hidden,
// has no extension. With ..x.tif only the last dot splits. The dot in data.d is ignored.
// series_volume_name joins the parent directory's name and the stem with a slash. With no parent
// name, as for /top.dcm or a bare relative name, the stem stands alone.
TEST(NameParts, SplitAtTheLastDotOfTheName) {
  struct Case {
    QString path, stem, extension, series_name;
  };
  const Case cases[] = {
      {"/data/run7/slice_001.png", "slice_001", ".png", "run7/slice_001"},
      {"/data/a.b.TIF", "a.b", ".TIF", "data/a.b"},
      {"/data/.hidden", ".hidden", "", "data/.hidden"},
      {"/data/..x.tif", "..x", ".tif", "data/..x"},
      {"/top.dcm", "top", ".dcm", "top"},
      {"plain.dcm", "plain", ".dcm", "plain"},
      {"/data.d/noext", "noext", "", "data.d/noext"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    EXPECT_EQ(split_name(c.path).stem, c.stem);
    EXPECT_EQ(split_name(c.path).extension, c.extension);
    EXPECT_EQ(series_volume_name(c.path), c.series_name);
  }
}

// recorded_dpi gives a value for both axes when the format records a resolution. It gives nullopt
// for a PNG or TIFF written without one, for PPM (asked for 300 but with no field to hold it), and
// for a missing file.
TEST(RecordedResolution, IsReadPerFormatAndAbsentWhenNotRecorded) {
  const QString folder = fresh_dir("dpi_probe");
  const auto path = [&](const char* name) { return QDir(folder).filePath(name); };
  const auto grey = [](int, int) { return 5; };
  write_image(path("r.png"), 2, 2, grey, 300);
  write_image(path("n.png"), 2, 2, grey);
  write_image(path("r.jpg"), 8, 8, grey, 72);
  write_image(path("r.bmp"), 2, 2, grey, 254);
  write_tiff(
      path("r.tif"), 1, 2, 2, 8, [](int, int, int) { return 1; }, 600.0f);
  write_tiff(path("n.tif"), 1, 2, 2, 8, [](int, int, int) { return 1; });
  write_image(path("n.ppm"), 2, 2, grey, 300);
  struct Case {
    const char* name;
    std::optional<double> dpi;
  };
  const Case cases[] = {
      {"r.png", 300.0}, {"n.png", std::nullopt}, {"r.jpg", 72.0},         {"r.bmp", 254.0},
      {"r.tif", 600.0}, {"n.tif", std::nullopt}, {"n.ppm", std::nullopt}, {"missing.png", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dpi = recorded_dpi(path(c.name));
    // Presence must match exactly. Only when a value exists are both axes compared, to a relative
    // tolerance of one part in a thousand.
    ASSERT_EQ(dpi.has_value(), c.dpi.has_value());
    if (!dpi) continue;
    EXPECT_NEAR((*dpi)[0], *c.dpi, *c.dpi * 1e-3);
    EXPECT_NEAR((*dpi)[1], *c.dpi, *c.dpi * 1e-3);
  }

  // A PNG cut short inside its chunk list is read safely.
  QFile png(path("r.png"));
  ASSERT_TRUE(png.open(QIODevice::ReadOnly));
  const QByteArray bytes = png.readAll();
  // The signature takes 8 bytes. The IHDR chunk then ends at byte 33 (4 length + 4 type + 13 data
  // + 4 CRC). The lengths therefore cut inside the signature tail, inside IHDR, exactly at its
  // end, and inside the next chunk. Only the absence of a crash is checked, so the result is
  // discarded.
  for (int length : {9, 20, 33, 40, 45}) {
    QFile cut(path("cut.png"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
    cut.write(bytes.left(length));
    cut.close();
    (void)recorded_dpi(path("cut.png"));
  }
}

TEST(RecordedResolution, ATiffCutWhileItsDirectoryIsReadHasNone) {
  // The strips come first, so the directory lies pages past the header that the cut keeps (a
  // mapped read of it would fault), and past the head the format probe reads.
  const QString path = QDir(fresh_dir("dpi_cut")).filePath("cut.tif");
  // A 512 x 256 page of 8-bit samples is 131072 bytes (128 KiB) of strips. The directory therefore
  // starts after them, which the assert below confirms.
  write_tiff(
      path, 1, 512, 256, 8, [](int, int y, int x) { return y + x; }, 300.0f);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray head = file.read(8);
  file.close();
  // Bytes 4 to 7 of a little-endian TIFF header hold the offset of the first directory.
  const std::uint32_t directory = qFromLittleEndian<std::uint32_t>(head.constData() + 4);
  ASSERT_GT(directory, 128u * 1024);
  const CutDuringRead cut(path, directory, 8, true);
  EXPECT_EQ(recorded_dpi(path), std::nullopt);
  // happened() shows the cut really took place during recorded_dpi. Without it, the nullopt could
  // come from an intact file.
  EXPECT_TRUE(cut.happened());
}

TEST(ImageFrames, GreyFramesAboveQtsDefaultAllocationLimitLoad) {
  // 36 M pixels: Qt's default limit refuses grey frames from 32 M pixels on.
  constexpr int SIDE = 6000;
  const QString path = QDir(fresh_dir("large_frame")).filePath("large.png");
  QImage image(SIDE, SIDE, QImage::Format_Grayscale8);
  // Row y is filled with y % 256, so pixel (300, 5) reads back as 300 % 256 = 44.
  for (int y = 0; y < SIDE; ++y) std::memset(image.scanLine(y), y % 256, SIDE);
  // A distinct value in the last pixel proves the far corner was decoded, not left zero.
  image.scanLine(SIDE - 1)[SIDE - 1] = 7;
  ASSERT_TRUE(image.save(path));
  // The 36 MB image is released before the read.
  image = QImage();
  // The limit is saved here so the check at the end can show the read restored it.
  const int limit = QImageReader::allocationLimit();

  GreyFrameStack stack;
  EXPECT_EQ(read_image_frames(path, stack), 1);
  // take() hands over the frames as a frames x rows x columns array.
  const orrery::NdArray frames = stack.take();
  ASSERT_EQ(frames.shape(), (orrery::Shape{1, SIDE, SIDE}));
  EXPECT_EQ(frames.at({0, 300, 5}), 300 % 256);
  EXPECT_EQ(frames.at({0, SIDE - 1, SIDE - 1}), 7.0);
  EXPECT_EQ(QImageReader::allocationLimit(), limit) << "raised for the one read only";
}

// A PNG that declares a grey image of width x height and holds only its header.
QByteArray png_header_only(std::uint32_t width, std::uint32_t height) {
  // A PNG chunk is its big-endian data length, its 4-byte type and data, then a big-endian zlib
  // CRC-32 over the type and data.
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  const auto chunk = [&](const char* type, const QByteArray& data) {
    const QByteArray typed = QByteArray(type, 4) + data;
    char length[4], crc[4];
    qToBigEndian(static_cast<std::uint32_t>(data.size()), length);
    qToBigEndian(static_cast<std::uint32_t>(
                     crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), static_cast<uInt>(typed.size()))),
                 crc);
    png.append(length, 4).append(typed).append(crc, 4);
  };
  char header[13] = {};
  qToBigEndian(width, header);
  qToBigEndian(height, header + 4);
  // The other header bytes stay zero: colour type 0 (grey), compression 0, filter 0, interlace 0.
  header[8] = 8;  // bits per sample; grey, deflate, no filter, no interlace: zeros
  chunk("IHDR", QByteArray(header, 13));
  // A few deflated zero bytes make a valid IDAT, far smaller than the declared size needs. The
  // loader must refuse from the header alone.
  chunk("IDAT", deflated(QByteArray(16, '\0')));
  chunk("IEND", {});
  return png;
}

TEST(ImageFrames, FramesTheMachineCannotHoldAreRefusedWithTheReason) {
  const QString path = QDir(fresh_dir("huge_frame")).filePath("huge.png");
  write_bytes(path, png_header_only(1000000, 1000000));
  GreyFrameStack stack;
  try {
    read_image_frames(path, stack);
    FAIL() << "a terapixel frame was read";
  } catch (const std::runtime_error& failure) {
    EXPECT_TRUE(QString::fromUtf8(failure.what())
                    .startsWith("The image of 1000000 x 1000000 pixels needs 1907349 MB to read, more than the "))
        << failure.what();
  }
  // The refusal leaves no partial frame behind in the stack.
  EXPECT_TRUE(stack.empty());
}

// A JPEG written by Qt, its frame header patched to declare width x height, cut a few bytes into
// its scan: the header is whole, the pixels mostly missing.
QByteArray jpeg_header_declaring(const QString& folder, std::uint16_t width, std::uint16_t height) {
  const QString small = QDir(folder).filePath("small.jpg");
  write_image(small, 8, 8, [](int, int) { return 90; });
  QFile file(small);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray bytes = file.readAll();
  // In a baseline frame header the marker and the 2-byte length come first, then a 1-byte
  // precision. Height sits at offset 5 and width at offset 7, both big-endian.
  const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));  // baseline frame header
  const qsizetype scan = bytes.indexOf(QByteArray("\xFF\xDA", 2));
  // An empty result tells the caller the small JPEG could not be read or lacked either marker.
  if (frame < 0 || scan < 0) return {};
  qToBigEndian(height, bytes.data() + frame + 5);
  qToBigEndian(width, bytes.data() + frame + 7);
  // The cut keeps the scan header and a few bytes of entropy-coded data past the start-of-scan
  // marker.
  return bytes.left(scan + 20);
}

TEST(ImageFrames, FramesTheViewCannotDrawAreRefusedBeforeDecoding) {
  const QString folder = fresh_dir("too_large");
  const auto path = [&](const char* name) { return QDir(folder).filePath(name); };
  write_bytes(path("wide.jpg"), jpeg_header_declaring(folder, 16000, 16000));
  write_bytes(path("tall.png"), png_header_only(100, 1000000));
  write_image(path("fits.png"), 8, 8, [](int, int) { return 1; });
  write_tiff(path("deep.tif"), 9, 2, 2, 8, [](int p, int, int) { return p; });
  {
    // Two pages that fit, then one too wide: refused before the first page is decoded.
    TIFF* tif = TIFFOpen(QFile::encodeName(path("late_wide.tif")).constData(), "w");
    ASSERT_NE(tif, nullptr);
    // One 20-byte row serves every page. The 2-pixel pages write only its first two bytes.
    const std::vector<std::uint8_t> row(20, 9);
    for (const std::uint32_t width : {2u, 2u, 20u}) {
      TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
      TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t{2});
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t{8});
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t{1});
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
      TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
      for (std::uint32_t y = 0; y < 2; ++y)
        ASSERT_EQ(TIFFWriteScanline(tif, const_cast<std::uint8_t*>(row.data()), y, 0), 1);
      // Ending each directory starts the next page, giving pages of widths 2, 2 and 20.
      TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
  }
  struct Case {
    const char* name;
    std::optional<int> max_side;
    // A nullopt max_side means no limit applies.
    QString refusal;  // empty: the frames are read
    int frames = 1;
  };
  const Case cases[] = {
      {"wide.jpg", 2048,
       "The image wide.jpg is 16000 x 16000 pixels; the 3D view can draw at most 2048 voxels along each axis"},
      {"tall.png", 2048,
       "The image tall.png is 100 x 1000000 pixels; the 3D view can draw at most 2048 voxels along each axis"},
      {"deep.tif", 8, "The image deep.tif holds 9 frames; the 3D view can draw at most 8 voxels along each axis"},
      {"deep.tif", 9, "", 9},
      {"late_wide.tif", 8,
       "The image late_wide.tif is 20 x 2 pixels; the 3D view can draw at most 8 voxels along each axis"},
      {"fits.png", 8, ""},
      {"fits.png", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GreyFrameStack stack;
    try {
      // The empty third argument passes no progress callback. The return value is the number of
      // frames added.
      EXPECT_EQ(read_image_frames(path(c.name), stack, {}, c.max_side), c.frames);
      // Reaching here without FrameTooLarge is a failure only for cases that expect a refusal.
      EXPECT_TRUE(c.refusal.isEmpty()) << "read although too large";
    } catch (const FrameTooLarge& failure) {
      EXPECT_EQ(QString::fromUtf8(failure.what()), c.refusal);
      // Every refusal must come before any frame is added, including late_wide.tif, whose first
      // two pages fit.
      EXPECT_TRUE(stack.empty());
    }
  }
}

// Qt's TIFF plug-in answers a jump to a page libtiff can no longer reach with the page it is on.
TEST(ImageFrames, ATiffCutWhileItIsReadIsRefused) {
  const QString path = QDir(fresh_dir("cut_while_read")).filePath("stack.tif");
  write_tiff(path, 4, 64, 64, 8, [](int p, int, int) { return 10 * p; });
  // The four equal pages make up nearly all of the file, so a quarter of its size approximates one
  // page.
  const qint64 page = QFileInfo(path).size() / 4;
  GreyFrameStack stack;
  try {
    // The callback runs as each frame is read. At index 0 it truncates the file to 2.5 pages,
    // which leaves page 2 whole and page 3 cut.
    read_image_frames(path, stack, [&](int index, int) {
      // Inside the third page's data: the second page still reads, the third is out of reach.
      if (index == 0) {
        ASSERT_TRUE(QFile::resize(path, 2 * page + page / 2));
      }
    });
    FAIL() << "a cut file was read as " << stack.frame_count() << " frames";
  } catch (const std::runtime_error& failure) {
    EXPECT_TRUE(std::string(failure.what()).starts_with("The file changed while it was read: it held "))
        << failure.what();
  }
}

}  // namespace
}  // namespace kestrel::test
