#pragma once
// How many decoded bytes a TIFF file can really produce. A header can declare any image size;
// before the stack is allocated, every page's declared bytes must fit in what its strips can
// decode to: the strip bytes themselves when uncompressed, the most each codec can expand its
// input otherwise. Strips shared by several pages count once.

#include <tiffio.h>

#include <cstdint>

namespace orrery::readers {

// The most `raw_bytes` of data compressed with `compression` can decode to.
long double tiff_decoded_bound(std::uint16_t compression, std::uint64_t raw_bytes);

// Walks every page from the first (the current directory is left at page 0) and throws
// std::runtime_error when the pages declare more bytes than their strips can hold, or when a
// strip lies outside the file of `file_size` bytes.
void check_tiff_fits_file(TIFF* tif, std::size_t pages, std::uint64_t page_bytes, std::uint64_t file_size);

}  // namespace orrery::readers
