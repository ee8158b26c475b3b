// MATLAB files whose dimensions, types or compressed streams disagree with the data stored.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "format_writers.h"
#include "orrery/utils/readers/file_readers.h"
#include "reader_test_util.h"

namespace kestrel {
namespace {

// Stores 0, 1, ..., n - 1, so each value equals its own column-major index.
std::vector<double> ramp(std::size_t n) {
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<double>(i);
  return v;
}

// Byte offsets in an uncompressed level 5 file with one variable (after the 128-byte header):
// matrix tag 8, array flags 16, dimensions tag 8 + three 4-byte values padded to 16.
constexpr qsizetype DIMS_AT = 128 + 8 + 16 + 8;
// These work out to DIMS_AT = 160 and REAL_TAG_AT = 184; the real part's own tag starts at
// REAL_TAG_AT.
constexpr qsizetype REAL_TAG_AT = DIMS_AT + 16 + 8;  // after the dims and the small element "vol"

void put_u32(QByteArray& bytes, qsizetype at, std::uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

// Wraps a matrix element in a zlib stream at level 6 behind an 8-byte tag: type code 15, then the
// stream's length. compressBound sizes the buffer for the worst case, and the resize trims it to
// the length compress2 actually wrote.
QByteArray compressed_element(const QByteArray& matrix) {
  uLongf size = compressBound(static_cast<uLong>(matrix.size()));
  QByteArray out(static_cast<qsizetype>(size), '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(matrix.constData()),
            static_cast<uLong>(matrix.size()), 6);
  out.resize(static_cast<qsizetype>(size));
  QByteArray element(8, '\0');
  put_u32(element, 0, 15);
  put_u32(element, 4, static_cast<std::uint32_t>(out.size()));
  return element + out;
}

TEST(MatReader, DeclarationsBeyondTheStoredDataFail) {
  const QByteArray valid = test::mat_file({2, 3, 4}, ramp(24), false);
  // Pins the offsets above: 184 + 8 + 24 * 8 = 384 bytes. Any change to the file layout fails here
  // before the patches go wrong.
  ASSERT_EQ(valid.size(), REAL_TAG_AT + 8 + 24 * 8);
  QByteArray patched_dims = valid;
  // 2048 x 2048 x 128 is 536870912 doubles, or 4294967296 bytes, declared by a matrix that still
  // stores only 192.
  put_u32(patched_dims, DIMS_AT, 2048), put_u32(patched_dims, DIMS_AT + 4, 2048),
      put_u32(patched_dims, DIMS_AT + 8, 128);
  QByteArray unknown_type = valid;
  // Replaces the real part's type code and leaves its byte count as it was.
  put_u32(unknown_type, REAL_TAG_AT, 11);
  // The same patched matrix, compressed: a file of a few hundred bytes asking for 4 GB.
  const QByteArray patched_compressed = valid.left(128) + compressed_element(patched_dims.mid(128));
  QByteArray cut_stream = valid.left(128) + compressed_element(valid.mid(128));
  cut_stream.chop(20);
  // The tag at byte 128 keeps its byte count in bytes 132 to 135. Setting it to the shortened
  // length, minus the 128-byte header and the 8-byte tag, keeps the tag consistent with the file,
  // so only the zlib stream itself is cut.
  put_u32(cut_stream, 132, static_cast<std::uint32_t>(cut_stream.size() - 136));

  // Worked example: the matrix tag declares 384 - 136 = 248 bytes, and cutting 50 bytes leaves 198
  // after it. An empty reason accepts any failure.
  test::expect_load_failures({
      {"truncated.mat", valid.left(valid.size() - 50), "declares 248 bytes but the file holds 198 after it"},
      {"patched_dims.mat", patched_dims, "declares 2048 x 2048 x 128 values (4294967296 bytes) but stores 192"},
      {"unknown_type.mat", unknown_type, "stores values of unknown type 11"},
      {"patched_compressed.mat", patched_compressed, "declares 2048 x 2048 x 128 values"},
      {"cut_stream.mat", cut_stream, "cut or damaged compressed stream"},
      {"header_only.mat", valid.left(128), ""},
      {"level4_short.mat", QByteArray("\0\0\0\0\x10\0\0\0\x10\0\0\0\0\0\0\0\x02\0\0\0v\0", 22), "declares 16 x 16"},
  });
  EXPECT_LT(patched_compressed.size(), 700);
}

TEST(MatReader, CompressedAndPlainVariablesStillLoad) {
  for (bool compressed : {false, true}) {
    const QString path = test::reader_path(compressed ? "z.mat" : "plain.mat");
    test::write_file(path, test::mat_file({2, 3, 4}, ramp(24), compressed));
    const auto values = orrery::readers::read_mat_variables(path);
    ASSERT_EQ(values.size(), 1u);
    ASSERT_TRUE(values[0].array);
    // The column-major index of {1, 2, 3} in dims {2, 3, 4} is 1 + 2 * 2 + 3 * 6 = 23, and ramp
    // stored 23 there.
    EXPECT_EQ(values[0].array->at({1, 2, 3}), 1 + 2 * 2 + 3 * 6);
  }
  const QByteArray hdf5_based = test::mat73_file({2, 3, 4}, ramp(24));
  if (hdf5_based.isEmpty()) GTEST_SKIP() << "matio writes no level 7.3 files here";
  const QString path = test::reader_path("v73.mat");
  test::write_file(path, hdf5_based);
  const auto values = orrery::readers::read_mat_variables(path);
  ASSERT_EQ(values.size(), 1u);
  ASSERT_TRUE(values[0].array);
  EXPECT_EQ(values[0].array->at({1, 2, 3}), 1 + 2 * 2 + 3 * 6);
}

}  // namespace
}  // namespace kestrel
