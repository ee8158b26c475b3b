// Names that are not UTF-8, files that are not regular files or may not be read, and the memory a
// failed load of a file declaring 4 GB takes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <hdf5.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <cstdio>

#include "dicom_writer.h"
#include "format_writers.h"
#include "orrery/utils/readers/native_path.h"
#include "reader_test_util.h"
#include "scan_grid/scan_grid.h"
#include "support/fixtures.h"
#include "support/permission_bits.h"

namespace kestrel {
namespace {

using orrery::readers::native_path;
using orrery::readers::path_from_native;

TEST(NativePaths, BytesThatAreNotUtf8RoundTripThroughAPath) {
  for (const QByteArray& bytes : {QByteArray("/tmp/plain/\xc3\xa9t\xc3\xa9.tif"), QByteArray("/tmp/\xff\xfe-\x80.dcm"),
                                  QByteArray("/tmp/\xe2\x82.mat"), QByteArray("/tmp/\xf0\x9f\x98\x80\xed\xa0\x80")}) {
    // Bytes that are not valid UTF-8 must come back unchanged after a trip into a QString and
    // back.
    EXPECT_EQ(native_path(path_from_native(bytes)), bytes) << bytes.toHex().toStdString();
  }
  // Valid UTF-8 decodes exactly as QString::fromUtf8 would decode it.
  EXPECT_EQ(path_from_native("/tmp/\xc3\xa9"), QString::fromUtf8("/tmp/\xc3\xa9"));
}

TEST(NativePaths, EveryReaderOpensANameThatIsNotUtf8) {
  // The temp folder's native bytes; the file names below are appended as raw bytes.
  const QByteArray folder = QFile::encodeName(test::temp_dir());
  const std::vector<std::pair<QByteArray, QByteArray>> files = {
      {"/\xff-stack.tif", test::tiff_file(
                              2, 3, 4, [](auto p, auto y, auto x) { return p + y + x; }, COMPRESSION_NONE)},
      {"/\xe9t\xe9.dcm", test::dicom_image({.rows = 3, .columns = 4, .frames = 2}, [](int, int, int) { return 5; })},
      {"/\xfe.mat", test::mat_file({2, 3, 4}, std::vector<double>(24, 1.0), true)},
      {"/\x80.orb", test::hdf5_file([](long long file) {
         test::hdf5_int16_dataset(file, "volume", {2, 3, 4});
       })},
  };
  for (const auto& [name, bytes] : files) {
    const QByteArray native = folder + name;
    // Created through stdio on the raw bytes, bypassing Qt's name conversion.
    std::FILE* out = std::fopen(native.constData(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), out);
    std::fclose(out);
    const QString path = path_from_native(native);
    EXPECT_FALSE(QFile::exists(path));  // Qt's own conversion cannot reach it
    // Every format's reader must reach the file through the native bytes behind this QString.
    EXPECT_NO_THROW(ScanGrid::load_from_file(path)) << name.toHex().toStdString();
    std::remove(native.constData());  // Qt cannot see it to clean the folder up
  }
}

TEST(SpecialFiles, DirectoriesPipesAndMissingFilesFailWithoutBlocking) {
  for (const char* extension : {".tif", ".dcm", ".mat", ".orb"}) {
    // Each extension gets its own FIFO, directory and missing file, so every format's reader sees
    // all three.
    const QString fifo = test::reader_path(QStringLiteral("pipe%1").arg(QLatin1String(extension)));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = test::reader_path(QStringLiteral("folder%1").arg(QLatin1String(extension)));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString missing = test::reader_path(QStringLiteral("missing%1").arg(QLatin1String(extension)));
    // Opening a FIFO for reading blocks until a writer appears, so a reader that opened it would
    // hang the test. The FIFO and the directory expect the same reason.
    for (const auto& [path, reason] : {std::pair{fifo, "Not a regular file"}, std::pair{folder, "Not a regular file"},
                                       std::pair{missing, "No such file"}}) {
      try {
        ScanGrid::load_from_file(path);
        ADD_FAILURE() << "loaded " << path.toStdString();
      } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
      }
    }
  }
}

TEST(SpecialFiles, FilesThatMayNotBeReadGiveTheSystemsReason) {
  // Headers for a 4 x 4 x 2 volume of shorts; voxels holds its 64 bytes.
  const QByteArray nrrd = "NRRD0004\ntype: short\ndimension: 3\nsizes: 4 4 2\nendian: little\nencoding: raw\n";
  const QByteArray meta = "NDims = 3\nDimSize = 4 4 2\nElementType = MET_SHORT\nElementDataFile = ";
  const QByteArray voxels(4 * 4 * 2 * 2, '\x01');
  struct Case {
    QString name;
    QByteArray bytes;
    QString locked;  // the file that may not be read: `name` itself, or the data file it names
    QByteArray locked_bytes = {};
  };
  // In the first five cases the file itself is locked. For .nhdr and .mhd the header stays
  // readable and only the raw file it names is locked, so the failure must name that data file.
  const std::vector<Case> cases = {
      {"private.tif",
       test::tiff_file(
           2, 3, 4, [](auto, auto, auto) { return 1; }, COMPRESSION_NONE),
       ""},
      {"private.dcm", test::dicom_image({.rows = 3, .columns = 4, .frames = 2}, [](int, int, int) { return 5; }), ""},
      {"private.mat", test::mat_file({2, 3, 4}, std::vector<double>(24, 1.0), true), ""},
      {"private.orb", test::hdf5_file([](long long file) {
         test::hdf5_int16_dataset(file, "volume", {2, 3, 4});
       }),
       ""},
      {"private.nrrd", nrrd + "\n" + voxels, ""},
      {"open.nhdr", nrrd + "data file: private_nhdr.raw\n\n", "private_nhdr.raw", voxels},
      {"open.mhd", meta + "private_mhd.raw\n", "private_mhd.raw", voxels},
  };
  std::vector<QString> locked;
  for (const Case& c : cases) {
    test::write_file(test::reader_path(c.name), c.bytes);
    if (!c.locked.isEmpty()) test::write_file(test::reader_path(c.locked), c.locked_bytes);
    locked.push_back(test::reader_path(c.locked.isEmpty() ? c.name : c.locked));
    // Mode 0 clears every permission bit, so only root can still read the file.
    ASSERT_EQ(chmod(QFile::encodeName(locked.back()).constData(), 0), 0);
  }
  // Restores mode 0600 when the test ends, even after a skip or a failure, so the temp folder can
  // be cleaned up.
  const auto restore = qScopeGuard([&] {
    for (const QString& path : locked) chmod(QFile::encodeName(path).constData(), 0600);
  });
  const test::PermissionBitsHold bits;
  if (!bits.holds()) GTEST_SKIP() << "running as root, and the permission bits cannot be made to hold";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const QString path = test::reader_path(c.name);
    // Worked example: open.nhdr expects "Data file private_nhdr.raw: Cannot open the file:
    // Permission denied", and the locked files themselves expect the text without the prefix.
    const std::string reason = std::string(c.locked.isEmpty() ? "" : "Data file " + c.locked.toStdString() + ": ") +
                               "Cannot open the file: Permission denied";
    try {
      ScanGrid::load_from_file(path);
      ADD_FAILURE() << "loaded";
    } catch (const std::invalid_argument& e) {
      // The whole message must match, not just contain the reason.
      EXPECT_EQ(std::string(e.what()), "Failed to load volume from " + path.toStdString() + ": " + reason);
    }
  }
}

TEST(MemoryBounds, AFailedLoadOfAFileDeclaringFourGigabytesStaysSmall) {
  // Declares 32768 x 32768 pixels in 2 frames; a 12-byte element header and only 16 bytes of data
  // follow.
  QByteArray huge_dicom = test::dicom_header({.rows = 32768, .columns = 32768, .frames = 2}).bytes();
  huge_dicom += QByteArray("\xe0\x7f\x10\x00OW\0\0\x10\0\0\0", 12) + QByteArray(16, '\x01');
  QByteArray huge_mat = test::mat_file({2, 3, 4}, std::vector<double>(24, 1.0), false);
  const std::uint32_t dims[3] = {1024, 1024, 512};
  // Offset 160 holds the dimension values of a level 5 matrix. 1024 x 1024 x 512 doubles make
  // 4294967296 bytes, while only 192 are stored.
  std::memcpy(huge_mat.data() + 128 + 8 + 16 + 8, dims, sizeof dims);
  const std::vector<std::pair<QString, QByteArray>> files = {
      {"4gb.tif", test::tiff_by_hand(65536, 65536, COMPRESSION_NONE, QByteArray(64, '\x07'))},
      {"4gb.dcm", huge_dicom},
      {"4gb.mat", huge_mat},
      {"4gb.orb", test::hdf5_file([](long long file) {
         hsize_t d[3] = {1024, 1024, 2048};
         hid_t space = H5Screate_simple(3, d, nullptr);
         hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
         hsize_t chunk[3] = {64, 64, 64};
         H5Pset_chunk(dcpl, 3, chunk);
         H5Dclose(H5Dcreate2(file, "volume", H5T_STD_U16LE, space, H5P_DEFAULT, dcpl, H5P_DEFAULT));
         H5Pclose(dcpl);
         H5Sclose(space);
       })},
  };
  for (const auto& [name, bytes] : files) {
    const QString path = test::reader_path(name);
    test::write_file(path, bytes);
    // Each load runs in a forked child, so its peak is measured alone and any large allocation
    // ends with the child.
    const long long growth = test::peak_growth_in_child([&] { ScanGrid::load_from_file(path); });
    std::printf("peak memory growth of a failed load of %s (%lld bytes on disk): %.1f MB\n", qPrintable(name),
                static_cast<long long>(bytes.size()), growth / 1e6);
    EXPECT_GE(growth, 0) << "the child did not end normally";
    // 100 << 20 is 104857600 bytes, far below the 4294967296 bytes each file declares.
    EXPECT_LT(growth, 100LL << 20) << name.toStdString();
  }
}

}  // namespace
}  // namespace kestrel
