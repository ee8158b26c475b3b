/*
 * Keeps a TIFF header from asking for more memory than its file could fill. check_tiff_page runs
 * on one directory at a time: it reads each strip's offset and byte count, rejects strips that
 * reach past the file's end, and sums a per-codec ceiling from tiff_decoded_bound. It returns the
 * strips as (offset, bound) pairs. check_tiff_pages_fit then totals these pairs over all pages.
 * tiff_decoded_page_bytes supplies a page's declared size to callers that have not worked it out
 * themselves.
 */
#include "orrery/utils/readers/tiff_size_bound.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_set>

namespace orrery::readers {

// The result is a long double, so a 64-bit byte count times a ratio does not wrap. For example,
// 100 PackBits bytes give 100 × 64 + 128 = 6528.
long double tiff_decoded_bound(std::uint16_t compression, std::uint64_t raw_bytes) {
  const long double raw = static_cast<long double>(raw_bytes);
  switch (compression) {
    case COMPRESSION_NONE:
      return raw;
    case COMPRESSION_PACKBITS:
      return raw * 64.0L + 128.0L;  // two bytes repeat one byte 128 times
    case COMPRESSION_LZW:
      return raw * 8.0L / 9.0L * 4096.0L + 4096.0L;  // a 9-bit code at best names a 4096-byte string
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      return raw * 1032.0L + 4096.0L;  // deflate's limit: 258 bytes per 2-bit match code
    default:
      // Codecs with run-length modes (JPEG, LZMA, ZSTD, WebP) reach far higher ratios; their
      // bound only keeps a header from asking for memory no file of this size could fill.
      return raw * 32768.0L + 65536.0L;
  }
}

PageStrips check_tiff_page(TIFF* tif, std::size_t page, std::uint64_t page_bytes, std::uint64_t file_size) {
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  // Tiles are stored as strips are; libtiff counts strips from the rows per strip alone.
  const std::uint32_t strips = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  PageStrips found;
  found.declared_bytes = page_bytes;
  found.strips.reserve(strips);
  long double page_can_decode = 0.0L;
  std::uint64_t page_raw = 0;
  for (std::uint32_t strip = 0; strip < strips; ++strip) {
    int missing = 0;
    // `missing` starts at zero for each strip and either lookup may set it, so one test covers
    // both.
    const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tif, strip, &missing);
    const std::uint64_t bytes = TIFFGetStrileByteCountWithErr(tif, strip, &missing);
    if (missing) throw std::runtime_error("TIFF page " + std::to_string(page) + " lacks strip positions");
    // Testing offset first keeps file_size - offset from going below zero, and comparing against
    // that difference avoids overflow in offset + bytes. For example, a file of 1000 bytes with a
    // strip of 200 bytes at offset 900 fails, because 200 > 100.
    if (offset > file_size || bytes > file_size - offset)
      throw std::runtime_error("TIFF page " + std::to_string(page) + " has a strip of " + std::to_string(bytes) +
                               " bytes at " + std::to_string(offset) + ", outside the file of " +
                               std::to_string(file_size) + " bytes");
    page_raw += bytes;
    const long double bound = tiff_decoded_bound(compression, bytes);
    page_can_decode += bound;
    found.strips.emplace_back(offset, bound);
  }
  // Uncompressed strips hold the page, the last one perhaps padded to a whole strip; a header
  // that disagrees describes another image.
  std::uint32_t height = 0, rows_per_strip = 0;
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
  const std::uint64_t row_bytes = height ? page_bytes / height : 0;
  // For example, page_bytes 1000 and height 10 give row_bytes 100; with 4 rows per strip the slack
  // is 400, so uncompressed strips must total 1000 to 1399 bytes. With a slack of 0, the max with
  // 1 demands exactly 1000.
  const std::uint64_t slack = row_bytes * std::min<std::uint64_t>(rows_per_strip, height);
  if (compression == COMPRESSION_NONE &&
      (page_raw < page_bytes || page_raw - page_bytes >= std::max<std::uint64_t>(slack, 1)))
    throw std::runtime_error("TIFF page " + std::to_string(page) + " declares " + std::to_string(page_bytes) +
                             " bytes but its uncompressed strips hold " + std::to_string(page_raw));
  // A page must not declare more than its strips can decode to; for an uncompressed page this only
  // repeats what the test above has already checked.
  if (static_cast<long double>(page_bytes) > page_can_decode)
    throw std::runtime_error("TIFF page " + std::to_string(page) + " declares " + std::to_string(page_bytes) +
                             " bytes, more than its strips can hold in a file of " + std::to_string(file_size) +
                             " bytes");
  return found;
}

// Totals are kept in long double so that many large pages cannot overflow. equal_pages only
// chooses between the two wordings of the error.
void check_tiff_pages_fit(std::span<const PageStrips> pages, std::uint64_t file_size) {
  std::unordered_set<std::uint64_t> counted_strips;
  long double can_decode = 0.0L;
  long double declared = 0.0L;
  bool equal_pages = true;
  for (const PageStrips& page : pages) {
    declared += static_cast<long double>(page.declared_bytes);
    equal_pages = equal_pages && page.declared_bytes == pages.front().declared_bytes;
    for (const auto& [offset, bound] : page.strips)
      if (counted_strips.insert(offset).second) can_decode += bound;
  }
  // A total equal to the bound still passes.
  if (declared <= can_decode) return;
  const std::string what = equal_pages
                               ? " pages of " + std::to_string(pages.front().declared_bytes) + " bytes"
                               : " pages of " + std::to_string(static_cast<std::uint64_t>(declared)) + " bytes in all";
  throw std::runtime_error("TIFF file of " + std::to_string(file_size) + " bytes declares " +
                           std::to_string(pages.size()) + what + ", more than its strips can hold");
}

// For tiles, the size is one tile's bytes times the tile count. For strips, it is the size of a
// strip spanning every row, times the sample count when samples lie in separate planes.
// __builtin_mul_overflow reports a product that does not fit instead of letting it wrap.
std::uint64_t tiff_decoded_page_bytes(TIFF* tif, std::size_t page) {
  std::uint64_t bytes = 0;
  bool overflow = false;
  if (TIFFIsTiled(tif)) {
    overflow = __builtin_mul_overflow(static_cast<std::uint64_t>(TIFFTileSize64(tif)),
                                      static_cast<std::uint64_t>(TIFFNumberOfTiles(tif)), &bytes);
  } else {
    std::uint32_t height = 0;
    std::uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const std::uint64_t planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
    overflow = __builtin_mul_overflow(static_cast<std::uint64_t>(TIFFVStripSize64(tif, height)), planes, &bytes);
  }
  if (overflow)
    throw std::runtime_error("TIFF page " + std::to_string(page) + " declares more bytes than can be counted");
  return bytes;
}

}  // namespace orrery::readers
