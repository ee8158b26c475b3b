#pragma once
// How many decoded bytes a TIFF file can really produce. A header can declare any image size;
// before the stack is allocated, every page's declared bytes must fit in what its strips can
// decode to: the strip bytes themselves when uncompressed, the most each codec can expand its
// input otherwise. Strips shared by several pages count once.

#include <tiffio.h>

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace orrery::readers {

// The most `raw_bytes` of data compressed with `compression` can decode to.
long double tiff_decoded_bound(std::uint16_t compression, std::uint64_t raw_bytes);

// Where one page's strips lie, the most each can decode to, and the bytes the page declares.
struct PageStrips {
  std::vector<std::pair<std::uint64_t, long double>> strips;  // (offset, bound)
  std::uint64_t declared_bytes = 0;
};

// Checks the current directory of `tif`, page `page`, on its own, and throws std::runtime_error
// when a strip lies outside the file of `file_size` bytes or the page declares more than its
// strips can hold.
PageStrips check_tiff_page(TIFF* tif, std::size_t page, std::uint64_t page_bytes, std::uint64_t file_size);

// Throws std::runtime_error when all pages together declare more than their strips can hold,
// each strip counted once however many pages name it (the first page's bound counts).
void check_tiff_pages_fit(std::span<const PageStrips> pages, std::uint64_t file_size);

// The bytes libtiff decodes the current page of `tif` to, whatever its layout (strips or tiles,
// samples together or in planes); throws std::runtime_error when that does not fit 64 bits.
std::uint64_t tiff_decoded_page_bytes(TIFF* tif, std::size_t page);

}  // namespace orrery::readers
