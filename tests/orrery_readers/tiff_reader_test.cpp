// TIFF headers that claim more than their strips hold, and compressed data near the codec's
// real limit, which must still load.

#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstring>

#include "format_writers.h"
#include "orrery/utils/readers/file_readers.h"
#include "reader_test_util.h"

namespace kestrel {
namespace {

QByteArray deflated(const QByteArray& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  QByteArray out(static_cast<qsizetype>(size), '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
            static_cast<uLong>(raw.size()), 9);
  out.resize(static_cast<qsizetype>(size));
  return out;
}

// Sets the value of a one-value LONG or SHORT tag of the first directory (little-endian file).
QByteArray with_tag(QByteArray bytes, std::uint16_t tag, std::uint32_t value) {
  const auto u16 = [&](qsizetype at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1])
                                                                                  << 8);
  };
  std::uint32_t ifd = 0;
  std::memcpy(&ifd, bytes.constData() + 4, 4);
  const std::uint16_t entries = u16(ifd);
  for (std::uint16_t i = 0; i < entries; ++i) {
    const qsizetype at = ifd + 2 + 12 * i;
    if (u16(at) != tag) continue;
    if (u16(at + 2) == 3) {
      const std::uint16_t short_value = static_cast<std::uint16_t>(value);
      std::memcpy(bytes.data() + at + 8, &short_value, 2);
    } else {
      std::memcpy(bytes.data() + at + 8, &value, 4);
    }
  }
  return bytes;
}

TEST(TiffReader, HeadersClaimingMoreThanTheStripsHoldFail) {
  const QByteArray small(64, '\x07');
  const QByteArray valid = test::tiff_file(
      2, 8, 8, [](auto p, auto y, auto x) { return p * 100 + y * 8 + x; }, COMPRESSION_NONE);
  test::expect_load_failures({
      // One strip: libtiff would replace the byte count by a guess from the claimed size.
      {"claims_4gb.tif", test::tiff_by_hand(65536, 65536, COMPRESSION_NONE, small), "StripByteCounts"},
      {"claims_wider.tif", test::tiff_by_hand(16, 8, COMPRESSION_NONE, small), "StripByteCounts"},
      // Strips of two rows written by libtiff, then a header patched to claim more.
      {"patched_width.tif", with_tag(valid, TIFFTAG_IMAGEWIDTH, 65535),
       "TIFF page 0 declares 1048560 bytes but its uncompressed strips hold 128"},
      {"patched_deflate.tif",
       with_tag(test::tiff_file(
                    1, 8, 8, [](auto, auto y, auto x) { return y + x; }, COMPRESSION_ADOBE_DEFLATE, 8),
                TIFFTAG_IMAGEWIDTH, 65535),
       "more than its strips can hold"},
      {"deflate_4gb.tif", test::tiff_by_hand(65536, 65536, COMPRESSION_ADOBE_DEFLATE, deflated(QByteArray(4096, 0))),
       "more than its strips can hold"},
      {"strip_outside.tif", test::tiff_by_hand(8, 8, COMPRESSION_NONE, small, 1 << 20), "StripByteCounts"},
      {"cut.tif", valid.left(valid.size() - 40), ""},
      {"magic_only.tif", QByteArray("II*\0", 4), ""},
  });
}

TEST(TiffReader, DeflateNearItsRealLimitStillLoads) {
  // A mostly empty 8-bit mask: deflate packs 2 MB of zeros close to its 1032:1 limit.
  QByteArray mask(2048 * 1024, '\0');
  mask[1000] = 1;
  const QByteArray strip = deflated(mask);
  ASSERT_GT(mask.size() / strip.size(), 900);
  const QString path = test::reader_path("mask.tif");
  test::write_file(path, test::tiff_by_hand(2048, 1024, COMPRESSION_ADOBE_DEFLATE, strip));
  const auto image = orrery::readers::read_tiff_stack(path);
  ASSERT_TRUE(image.stack);
  EXPECT_EQ(image.stack->shape(), (orrery::Shape{1024, 2048}));
  EXPECT_EQ(image.stack->at({0, 1000}), 1.0);
}

}  // namespace
}  // namespace kestrel
