/*
 * Builds test input files in several formats and returns their bytes. TIFF, MAT and HDF5 files
 * come from their own libraries: each is written to a fresh scratch path, closed, then read back
 * whole with read_file, and an open failure returns an empty QByteArray. tiff_by_hand instead
 * assembles a one-strip little-endian TIFF in memory, where the strip byte count can be set to
 * disagree with the strip. hdf5_file passes the open file id to a callback, which may call
 * hdf5_int16_dataset before the file is closed.
 */
#include "format_writers.h"

#include <gtest/gtest.h>
#include <hdf5.h>
#include <matio.h>
#include <tiffio.h>

#include <QFile>
#include <atomic>

#include "reader_test_util.h"

namespace kestrel::test {

namespace {
QString scratch_path(const char* extension) {
  // The atomic counter gives every call a distinct name, such as scratch_0.tif then scratch_1.mat,
  // even when called from several threads.
  static std::atomic<int> counter{0};
  return reader_path(QStringLiteral("scratch_%1%2").arg(counter++).arg(QLatin1String(extension)));
}
}  // namespace

QByteArray tiff_file(std::uint32_t pages, std::uint32_t height, std::uint32_t width, const VoxelValue& value,
                     std::uint16_t compression, std::uint32_t rows_per_strip) {
  const QString path = scratch_path(".tif");
  TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
  if (!tif) return {};
  std::vector<std::uint16_t> row(width);
  for (std::uint32_t p = 0; p < pages; ++p) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t{16});
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t{1});
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows_per_strip);
    // Each directory is marked as one page only when there are several.
    if (pages > 1) TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) row[x] = static_cast<std::uint16_t>(value(p, y, x));
      TIFFWriteScanline(tif, row.data(), y, 0);
    }
    // Ends the current directory, so the next iteration's fields describe a new page.
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
  return read_file(path);
}

QByteArray tiff_by_hand(std::uint32_t width, std::uint32_t height, std::uint16_t compression, const QByteArray& strip,
                        std::uint32_t strip_count) {
  QByteArray b;
  const auto u16 = [&](std::uint16_t v) {
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>(v >> 8));
  };
  const auto u32 = [&](std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v & 0xFFFF));
    u16(static_cast<std::uint16_t>(v >> 16));
  };
  // Rounds the strip up to even length so the directory starts on a word boundary: a 5-byte strip
  // gives 6, and the directory offset is 14.
  const std::uint32_t padded = static_cast<std::uint32_t>((strip.size() + 1) / 2 * 2);
  b.append("II*", 3).append('\0');
  // The 8 is the header: byte order, the value 42 and this 4-byte offset.
  u32(8 + padded);  // the directory follows the strip
  b.append(strip);
  if (strip.size() % 2) b.append('\0');
  const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
    // Every entry has count 1 and a 4-byte value field; a type 3 (SHORT) value fills the first two
    // bytes and zero pads the rest.
    u16(tag), u16(type), u32(1);
    if (type == 3) {
      u16(static_cast<std::uint16_t>(value)), u16(0);
    } else {
      u32(value);
    }
  };
  // Nine entries in ascending tag order; the strip offset 8 points just past the header, and rows
  // per strip equals height, so one strip holds the image.
  u16(9);
  entry(256, 4, width);
  entry(257, 4, height);
  entry(258, 3, 8);
  entry(259, 3, compression);
  entry(262, 3, 1);
  entry(273, 4, 8);
  entry(277, 3, 1);
  entry(278, 4, height);
  // A strip_count of 0 means the real strip size; any other value is written unchanged.
  entry(279, 4, strip_count ? strip_count : static_cast<std::uint32_t>(strip.size()));
  // A zero next-directory offset ends the chain after one image.
  u32(0);
  return b;
}

QByteArray mat_file(const std::vector<std::size_t>& dims, const std::vector<double>& values, bool compressed) {
  const QString path = scratch_path(".mat");
  mat_t* mat = Mat_CreateVer(QFile::encodeName(path).constData(), nullptr, MAT_FT_MAT5);
  if (!mat) return {};
  std::vector<std::size_t> d = dims;
  std::vector<double> v = values;
  // One double variable named "vol", with rank taken from dims.size().
  matvar_t* var = Mat_VarCreate("vol", MAT_C_DOUBLE, MAT_T_DOUBLE, static_cast<int>(d.size()), d.data(), v.data(), 0);
  Mat_VarWrite(mat, var, compressed ? MAT_COMPRESSION_ZLIB : MAT_COMPRESSION_NONE);
  Mat_VarFree(var);
  Mat_Close(mat);
  return read_file(path);
}

QByteArray mat73_file(const std::vector<std::size_t>& dims, const std::vector<double>& values) {
  const QString path = scratch_path(".mat");
  mat_t* mat = Mat_CreateVer(QFile::encodeName(path).constData(), nullptr, MAT_FT_MAT73);
  if (!mat) return {};
  std::vector<std::size_t> d = dims;
  std::vector<double> v = values;
  matvar_t* var = Mat_VarCreate("vol", MAT_C_DOUBLE, MAT_T_DOUBLE, static_cast<int>(d.size()), d.data(), v.data(), 0);
  Mat_VarWrite(mat, var, MAT_COMPRESSION_NONE);
  Mat_VarFree(var);
  Mat_Close(mat);
  return read_file(path);
}

QByteArray hdf5_file(const std::function<void(long long file)>& build) {
  const QString path = scratch_path(".orb");
  hid_t fapl = H5Pcreate(H5P_FILE_ACCESS);
  // Latest bounds let the file use the newest HDF5 format features.
  H5Pset_libver_bounds(fapl, H5F_LIBVER_LATEST, H5F_LIBVER_LATEST);
  hid_t file = H5Fcreate(QFile::encodeName(path).constData(), H5F_ACC_TRUNC, H5P_DEFAULT, fapl);
  H5Pclose(fapl);
  if (file < 0) return {};
  // The file stays open only for the callback; closing it afterwards flushes everything before the
  // bytes are read.
  build(file);
  H5Fclose(file);
  return read_file(path);
}

void hdf5_int16_dataset(long long file, const char* name, const std::vector<unsigned long long>& dims, long long dcpl) {
  std::vector<hsize_t> d(dims.begin(), dims.end());
  hid_t space = H5Screate_simple(static_cast<int>(d.size()), d.data(), nullptr);
  // A dcpl of 0 selects default creation properties; a caller's list is used but not closed here.
  hid_t set = H5Dcreate2(file, name, H5T_STD_I16LE, space, H5P_DEFAULT, dcpl ? dcpl : H5P_DEFAULT, H5P_DEFAULT);
  std::size_t count = 1;
  for (auto v : dims) count *= v;
  std::vector<std::int16_t> values(count);
  // Values run -50, -47, -44… in row-major order, wrapping modulo 2^16 for large counts.
  for (std::size_t i = 0; i < count; ++i) values[i] = static_cast<std::int16_t>(i * 3 - 50);
  H5Dwrite(set, H5T_NATIVE_INT16, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
  H5Dclose(set);
  H5Sclose(space);
}

}  // namespace kestrel::test
