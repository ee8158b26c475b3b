// TIFF headers that claim more than their strips hold, and compressed data near the codec's
// real limit, which must still load.

#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>

#include <QFile>
#include <cstring>
#include <vector>

#include "format_writers.h"
#include "orrery/utils/readers/file_readers.h"
#include "reader_test_util.h"

namespace kestrel {
namespace {

// Produces a raw zlib stream at level 9. The buffer is sized by compressBound and trimmed to the
// length actually written.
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
  // The first directory's offset is read from bytes 4 to 7.
  std::memcpy(&ifd, bytes.constData() + 4, 4);
  const std::uint16_t entries = u16(ifd);
  for (std::uint16_t i = 0; i < entries; ++i) {
    // Each 12-byte entry holds the tag at offset 0, its type at 2, the count at 4 and an inline
    // value at 8. Entries start 2 bytes into the directory, after the entry count.
    const qsizetype at = ifd + 2 + 12 * i;
    if (u16(at) != tag) continue;
    // Type 3 is SHORT, stored in the first 2 of the 4 value bytes; any other type gets all 4
    // bytes.
    if (u16(at + 2) == 3) {
      const std::uint16_t short_value = static_cast<std::uint16_t>(value);
      std::memcpy(bytes.data() + at + 8, &short_value, 2);
    } else {
      std::memcpy(bytes.data() + at + 8, &value, 4);
    }
  }
  // If the tag is absent, the bytes come back unchanged.
  return bytes;
}

TEST(TiffReader, HeadersClaimingMoreThanTheStripsHoldFail) {
  // 64 bytes is exactly one 8 x 8 page of 8-bit grey, so only a larger claim goes beyond the
  // strip.
  const QByteArray small(64, '\x07');
  // Two pages of 8 x 8 16-bit grey in strips of the default 2 rows, uncompressed: 128 bytes per
  // page.
  const QByteArray valid = test::tiff_file(
      2, 8, 8, [](auto p, auto y, auto x) { return p * 100 + y * 8 + x; }, COMPRESSION_NONE);
  // Worked examples: claims_wider needs 16 x 8 = 128 bytes from a 64-byte strip. patched_width
  // claims 65535 x 8 rows x 2 bytes = 1048560 bytes against 128 stored. Only the first directory
  // is patched, so page 0 is the one that fails.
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
  // One set byte gives a value to check at row 0, column 1000.
  mask[1000] = 1;
  const QByteArray strip = deflated(mask);
  // 2097152 bytes against the strip's length must exceed 900:1, so the file really sits near
  // deflate's ceiling.
  ASSERT_GT(mask.size() / strip.size(), 900);
  const QString path = test::reader_path("mask.tif");
  // Width 2048 and height 1024, so the stack's shape is {1024, 2048}, rows first.
  test::write_file(path, test::tiff_by_hand(2048, 1024, COMPRESSION_ADOBE_DEFLATE, strip));
  const auto image = orrery::readers::read_tiff_stack(path);
  ASSERT_TRUE(image.stack);
  EXPECT_EQ(image.stack->shape(), (orrery::Shape{1024, 2048}));
  EXPECT_EQ(image.stack->at({0, 1000}), 1.0);
}

// A two-page RGB file in 16 x 16 tiles, or in strips with each colour in its own plane.
QByteArray colour_tiff(bool tiled, std::uint16_t compression) {
  const QString path = test::reader_path(tiled ? "tiled.tif" : "planes.tif");
  // Writes through libtiff to a real file and returns its bytes, or empty bytes when the open
  // fails.
  TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
  if (!tif) return {};
  constexpr std::uint32_t WIDTH = 40, HEIGHT = 24;
  // Each pass fills one directory, and TIFFWriteDirectory closes it as a page, giving 2 pages.
  for (int page = 0; page < 2; ++page) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, WIDTH);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, HEIGHT);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t{8});
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t{3});
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    if (tiled) {
      TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, std::uint32_t{16});
      TIFFSetField(tif, TIFFTAG_TILELENGTH, std::uint32_t{16});
      // A 40 x 24 page takes 3 x 2 tiles of 16 x 16, and the right and bottom tiles overhang the
      // page. Every tile holds 16 * 16 * 3 bytes of value 90.
      std::vector<std::uint8_t> tile(static_cast<std::size_t>(TIFFTileSize(tif)), 90);
      for (std::uint32_t y = 0; y < HEIGHT; y += 16)
        for (std::uint32_t x = 0; x < WIDTH; x += 16) TIFFWriteTile(tif, tile.data(), x, y, 0, 0);
    } else {
      TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
      // 24 rows in strips of 5 give 5 strips per plane, the last with 4 rows. Each of the 3 colour
      // planes is written row by row.
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t{5});
      std::vector<std::uint8_t> row(WIDTH, 90);
      for (std::uint16_t plane = 0; plane < 3; ++plane)
        for (std::uint32_t y = 0; y < HEIGHT; ++y) TIFFWriteScanline(tif, row.data(), y, plane);
    }
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
  return test::read_file(path);
}

TEST(TiffPageCheck, PassesEveryLayoutAndRefusesWhatTheStackReaderRefuses) {
  const QString path = test::reader_path("page_check.tif");
  for (const bool tiled : {true, false}) {
    for (const std::uint16_t compression : {COMPRESSION_NONE, COMPRESSION_ADOBE_DEFLATE}) {
      SCOPED_TRACE(testing::Message() << (tiled ? "tiles" : "planes") << ", compression " << compression);
      test::write_file(path, colour_tiff(tiled, compression));
      // Two pages are expected for every layout: tiles and separate planes, each raw and deflated.
      EXPECT_EQ(orrery::readers::check_tiff_pages(path).size(), 2u);
    }
  }

  const QByteArray valid = test::tiff_file(
      2, 8, 8, [](auto p, auto y, auto x) { return p * 100 + y * 8 + x; }, COMPRESSION_NONE);
  // Each damaged file is one the stack reader already refuses in the test above.
  const QByteArray damaged[] = {
      with_tag(valid, TIFFTAG_IMAGEWIDTH, 65535),
      test::tiff_by_hand(65536, 65536, COMPRESSION_ADOBE_DEFLATE, deflated(QByteArray(4096, 0))),
      test::tiff_by_hand(8, 8, COMPRESSION_NONE, QByteArray(64, '\x07'), 1 << 20),
      valid.left(valid.size() - 40),
  };
  for (const QByteArray& bytes : damaged) {
    test::write_file(path, bytes);
    std::string stack_failure, check_failure;
    try {
      orrery::readers::read_tiff_stack(path);
    } catch (const std::exception& failure) {
      stack_failure = failure.what();
    }
    try {
      orrery::readers::check_tiff_pages(path);
    } catch (const std::exception& failure) {
      check_failure = failure.what();
    }
    EXPECT_FALSE(check_failure.empty());
    // If read_tiff_stack loads a file, stack_failure stays empty and this comparison fails.
    EXPECT_EQ(check_failure, stack_failure);
  }
}

}  // namespace
}  // namespace kestrel
