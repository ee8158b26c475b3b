// Files cut while a reader is in the middle of them, or cut and grown back to their old size as a
// program rewriting them in place leaves them: the load fails saying so, never with a crash (a
// mapped TIFF dies of SIGBUS) nor with values the file no longer holds (libhdf5, matio, libtiff
// and ITK take the zeros, or fill what they could not read with zeros), nor calling the file
// damaged or cut short where a decompressor stumbled on the change.

#include "cut_during_read.h"

#include <gtest/gtest.h>
#include <hdf5.h>
#include <tiffio.h>
#include <zlib.h>

#include <QFile>
#include <cstring>
#include <functional>

#include "format_writers.h"
#include "hub_window_io/tiff_files.h"
#include "reader_test_util.h"
#include "scan_grid/scan_grid.h"

namespace kestrel {
namespace {

// Values that compress poorly, so a compressed variable spans several of matio's reads.
std::vector<double> scattered(std::size_t n) {
  std::vector<double> v(n);
  std::uint32_t state = 12345;
  for (double& x : v) x = (state = state * 1664525u + 1013904223u) / 65536.0;
  return v;
}

// 32 x 32 x 8 int16 values, none zero.
QByteArray int16_voxels() {
  QByteArray bytes;
  for (int i = 0; i < 32 * 32 * 8; ++i) bytes.append(QByteArray(2, static_cast<char>(1 + i % 100)));
  return bytes;
}

// 128 x 128 x 4 int16 values that do not compress: their stream outlasts a decompressor's first read.
QByteArray noise_voxels() {
  QByteArray bytes(128 * 128 * 4 * 2, '\0');
  std::uint32_t state = 2024;
  for (char& byte : bytes) byte = static_cast<char>((state = state * 1664525u + 1013904223u) >> 24);
  return bytes;
}

// `raw` deflated, in a gzip wrapper or a zlib one.
QByteArray compressed(const QByteArray& raw, bool gzip) {
  z_stream stream{};
  deflateInit2(&stream, 6, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY);
  QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(raw.size()))), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
  stream.avail_in = static_cast<uInt>(raw.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(static_cast<qsizetype>(stream.total_out));
  deflateEnd(&stream);
  return out;
}

// A NIfTI-1 file of int16 values, side x side x depth voxels of 1 mm, its data right after the header.
QByteArray nifti_file(std::int16_t side = 32, std::int16_t depth = 8, const QByteArray& voxels = int16_voxels()) {
  QByteArray bytes(352, '\0');
  const auto put = [&bytes](int at, const auto value) { std::memcpy(bytes.data() + at, &value, sizeof value); };
  put(0, std::int32_t{348});
  const std::int16_t dims[8] = {3, side, side, depth, 1, 1, 1, 1};
  std::memcpy(bytes.data() + 40, dims, sizeof dims);
  put(70, std::int16_t{4});   // int16
  put(72, std::int16_t{16});  // bits per voxel
  const float pixdim[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  std::memcpy(bytes.data() + 76, pixdim, sizeof pixdim);
  put(108, 352.0f);  // where the data start
  std::memcpy(bytes.data() + 344, "n+1", 4);
  return bytes + voxels;
}

// Where the values of the HDF5 dataset `name` start in the file at `path`.
std::uint64_t dataset_offset(const QString& path, const char* name) {
  const hid_t file = H5Fopen(QFile::encodeName(path).constData(), H5F_ACC_RDONLY, H5P_DEFAULT);
  const hid_t set = H5Dopen2(file, name, H5P_DEFAULT);
  const haddr_t at = H5Dget_offset(set);
  H5Dclose(set);
  H5Fclose(file);
  return at;
}

TEST(CutDuringRead, TheLoadFailsWithTheReasonAndNothingInvented) {
  constexpr std::uint32_t PAGES = 4, SIDE = 64;
  std::vector<QByteArray> strips;
  for (std::uint32_t p = 0; p < PAGES; ++p) strips.push_back(QByteArray(SIDE * SIDE, static_cast<char>(10 + p)));
  // Directories first: every read at or past the first strip is a read of pixels.
  const QByteArray tiff = test::tiff_directories_first(PAGES, SIDE, SIDE, COMPRESSION_NONE, strips);
  const std::uint64_t tiff_pixels = static_cast<std::uint64_t>(tiff.size()) - PAGES * SIDE * SIDE;

  const std::vector<std::size_t> dims{16, 16, 8};
  const std::vector<double> values = scattered(16 * 16 * 8);
  const QByteArray mat = test::mat_file(dims, values, false);
  const QByteArray mat_compressed = test::mat_file(dims, values, true);
  const QByteArray mat73 = test::mat73_file(dims, values);
  const QByteArray orb = test::hdf5_file([](long long file) { test::hdf5_int16_dataset(file, "volume", {8, 32, 32}); });

  const QByteArray nrrd = "NRRD0004\ntype: short\ndimension: 3\nsizes: 32 32 8\nendian: little\nencoding: raw\n\n";
  const QByteArray meta = "NDims = 3\nDimSize = 32 32 8\nElementType = MET_SHORT\nElementDataFile = ";

  // Compressed streams that a decompressor is still reading when the file changes: the header
  // checks inflate in reads of 64 KiB, and the change comes at the second.
  constexpr std::uint64_t SECOND_READ = 1 << 16;
  const QByteArray noise = noise_voxels();
  const QByteArray nrrd_gz =
      "NRRD0004\ntype: short\ndimension: 3\nsizes: 128 128 4\nendian: little\nencoding: gzip\n\n";
  const QByteArray zlib_noise = compressed(noise, false);
  const QByteArray meta_z =
      "NDims = 3\nDimSize = 128 128 4\nElementType = MET_SHORT\nCompressedData = True\n"
      "CompressedDataSize = " +
      QByteArray::number(zlib_noise.size()) + "\nElementDataFile = LOCAL\n";
  // Scattered doubles deflate to about half: still more than two reads.
  const std::vector<double> many_values = scattered(64 * 64 * 8);
  const QByteArray mat_large = test::mat_file({64, 64, 8}, many_values, true);

  struct Case {
    QString name;
    QByteArray bytes;
    std::function<std::uint64_t(const QString&)> from;  // where the reader's data read starts
    std::string reason;
    // A detached data file, the one cut; the header `bytes` name it.
    QString data_name = {};
    QByteArray data = {};
  };
  const auto at = [](std::uint64_t offset) { return [offset](const QString&) { return offset; }; };
  std::vector<Case> cases = {
      {"cut.tif", tiff, at(tiff_pixels), "The file changed while it was read"},
      // The values end the file; the check reads the variable's head from before them.
      {"cut.mat", mat, at(static_cast<std::uint64_t>(mat.size() - values.size() * 8)),
       "The file changed while it was read"},
      // The check inflates the whole variable in one read; matio reads it in several.
      {"cut_compressed.mat", mat_compressed, at(128 + 8 + 1), "The file changed while it was read"},
      {"cut.nii", nifti_file(), at(352), "The file changed while it was read"},
      {"cut.orb", orb, [](const QString& path) { return dataset_offset(path, "volume"); },
       "The file changed while it was read"},
      {"cut.nrrd", nrrd + int16_voxels(), at(nrrd.size()), "The file changed while it was read"},
      {"cut.mha", meta + "LOCAL\n" + int16_voxels(), at(meta.size() + 6), "The file changed while it was read"},
      {"cut.nhdr", nrrd.chopped(1) + "data file: cut_nhdr.raw\n\n", at(0), "The file changed while it was read",
       "cut_nhdr.raw", int16_voxels()},
      {"cut.mhd", meta + "cut_mhd.raw\n", at(0), "The file changed while it was read", "cut_mhd.raw", int16_voxels()},
      {"cut.nii.gz", compressed(nifti_file(128, 4, noise), true), at(SECOND_READ),
       "The file changed while it was read"},
      {"cut_gz.nrrd", nrrd_gz + compressed(noise, true), at(nrrd_gz.size() + SECOND_READ),
       "The file changed while it was read"},
      {"cut_z.mha", meta_z + zlib_noise, at(meta_z.size() + SECOND_READ), "The file changed while it was read"},
      {"cut_gz.nhdr", nrrd_gz.chopped(1) + "data file: cut_nhdr.raw.gz\n\n", at(SECOND_READ),
       "The file changed while it was read", "cut_nhdr.raw.gz", compressed(noise, true)},
      {"cut_check.mat", mat_large, at(128 + 8 + SECOND_READ), "The file changed while it was read"},
  };
  if (!mat73.isEmpty())
    cases.push_back({"cut73.mat", mat73, [](const QString& path) { return dataset_offset(path, "vol"); },
                     "The file changed while it was read"});

  for (const bool grow_back : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name.toStdString() + (grow_back ? " grown back" : " cut"));
      const QString path = test::reader_path(c.name);
      test::write_file(path, c.bytes);
      const QString cut_path = c.data_name.isEmpty() ? path : test::reader_path(c.data_name);
      if (!c.data_name.isEmpty()) test::write_file(cut_path, c.data);
      const std::uint64_t from = c.from(cut_path);
      const auto cut_size = static_cast<std::uint64_t>(c.data_name.isEmpty() ? c.bytes.size() : c.data.size());
      ASSERT_LT(from + 1024, cut_size);
      std::string failure;
      {
        const test::CutDuringRead cut(cut_path, from, from + 1024, false, grow_back);
        try {
          ScanGrid::load_from_file(path);
        } catch (const std::invalid_argument& e) {
          failure = e.what();
        }
        EXPECT_TRUE(cut.happened());
      }
      const std::string prefix = "Failed to load volume from " + path.toStdString() + ": ";
      EXPECT_TRUE(failure.starts_with(prefix)) << failure;
      EXPECT_NE(failure.find(grow_back ? "The file changed while it was read" : c.reason), std::string::npos)
          << failure;
      EXPECT_EQ(failure.find("ITK ERROR"), std::string::npos) << failure;
    }
  }
}

}  // namespace
}  // namespace kestrel
