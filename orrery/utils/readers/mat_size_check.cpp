/*
 * Walks a MATLAB file's variables before matio opens it and throws std::runtime_error when a
 * declared size exceeds what is stored. check_mat_file reads the 128-byte header and picks a path:
 * without the level 5 marker the file is read as level 4 records; version 0x0200 goes to the HDF5
 * storage check; otherwise check_level5 follows each top-level tag. Plain matrices are read only
 * up to a 64 KiB prefix, and compressed ones are inflated by inflate_variable. Both go to
 * check_matrix, which parses the flags, dimensions, name and real part with MatrixBytes.
 */
#include "orrery/utils/readers/mat_size_check.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "orrery/utils/readers/hdf5_storage_check.h"
#include "orrery/utils/readers/native_path.h"

namespace orrery::readers {

namespace {

// Level 5 element type codes. element_size gives the byte width of each numeric and text type, and
// 0 for MI_MATRIX, MI_COMPRESSED and any unknown code.
constexpr std::uint32_t MI_INT8 = 1, MI_UINT8 = 2, MI_INT16 = 3, MI_UINT16 = 4, MI_INT32 = 5, MI_UINT32 = 6,
                        MI_SINGLE = 7, MI_DOUBLE = 9, MI_INT64 = 12, MI_UINT64 = 13, MI_MATRIX = 14, MI_COMPRESSED = 15,
                        MI_UTF8 = 16, MI_UTF16 = 17, MI_UTF32 = 18;
// The matrix classes that hold numbers (mxDOUBLE_CLASS .. mxUINT64_CLASS).
constexpr std::uint32_t FIRST_NUMERIC_CLASS = 6, LAST_NUMERIC_CLASS = 15;
// How much of a compressed variable is kept to read its header; the rest is only counted.
constexpr std::size_t KEPT_PREFIX = 1 << 16;

// Lets unique_ptr close the FILE on every exit, including the throws from refuse and the checks.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// check_matrix treats 0 as an unusable type for the real part, and requires 4 for the dimensions
// element.
std::uint64_t element_size(std::uint32_t type) {
  switch (type) {
    case MI_INT8:
    case MI_UINT8:
    case MI_UTF8:
      return 1;
    case MI_INT16:
    case MI_UINT16:
    case MI_UTF16:
      return 2;
    case MI_INT32:
    case MI_UINT32:
    case MI_SINGLE:
    case MI_UTF32:
      return 4;
    case MI_DOUBLE:
    case MI_INT64:
    case MI_UINT64:
      return 8;
    default:
      return 0;
  }
}

// Prefixes every message with the variable's label, so index 2 gives "MATLAB variable #3 has no
// name".
[[noreturn]] void refuse(const std::string& variable, const std::string& what) {
  throw std::runtime_error("MATLAB variable " + variable + " " + what);
}

// Reads data elements out of one matrix's bytes (as stored, or inflated).
class MatrixBytes {
 public:
  // The bytes are not owned and must outlive the reader; swap byte-reverses every word read
  // through u32.
  MatrixBytes(const unsigned char* data, std::size_t size, bool swap) : data_(data), size_(size), swap_(swap) {}

  // value is an offset into the same buffer; for a small element it lies inside the element's own
  // 8-byte slot.
  struct Element {
    std::uint32_t type = 0;
    std::uint64_t bytes = 0;
    std::size_t value = 0;  // offset of the value
  };

  // Returns false only when fewer than 8 bytes remain or a small element claims more than 4 bytes.
  // A normal element's value is padded to a multiple of 8: a 10-byte value moves offset_ on by 8 +
  // 16.
  bool next(Element& e) {
    if (offset_ + 8 > size_) return false;
    const std::uint32_t first = u32(offset_);
    // A nonzero upper half marks the small format, with the byte count in the upper 16 bits and
    // the type in the lower 16; 0x00040005 is 4 bytes of MI_INT32.
    if (first >> 16) {  // small element: size and type in one word, value in the next
      e = {first & 0xFFFF, first >> 16, offset_ + 4};
      if (e.bytes > 4) return false;
      offset_ += 8;
      return true;
    }
    e = {first, u32(offset_ + 4), offset_ + 8};
    const std::uint64_t padded = (e.bytes + 7) / 8 * 8;
    // When the padded value runs past the buffer, offset_ becomes size_ + 1 so the next call
    // fails, yet this element is still returned; callers check available() before reading its
    // value.
    offset_ = e.value + padded > size_ ? size_ + 1 : e.value + static_cast<std::size_t>(padded);
    return true;
  }
  // memcpy avoids an unaligned read. There is no bounds check, so at + 4 must lie within size_.
  std::uint32_t u32(std::size_t at) const {
    std::uint32_t v;
    std::memcpy(&v, data_ + at, 4);
    return swap_ ? __builtin_bswap32(v) : v;
  }
  // Bytes from an element's value to the end of the kept buffer, or 0 when the value starts beyond
  // it.
  std::size_t available(const Element& e) const { return e.value <= size_ ? size_ - e.value : 0; }

 private:
  const unsigned char* data_;
  std::size_t size_;
  bool swap_;
  std::size_t offset_ = 0;
};

// Checks one matrix: `bytes` starts at its array flags (after the matrix tag); `stored` is the
// matrix's size in the file (or inflated), of which `bytes` may hold only a prefix.
void check_matrix(const unsigned char* bytes, std::size_t kept, std::uint64_t stored, bool swap, std::size_t index) {
  const std::string variable = "#" + std::to_string(index + 1);
  MatrixBytes m(bytes, kept, swap);
  MatrixBytes::Element flags, dims, name, real;
  // The flags element must hold 8 readable bytes; the low byte of its first word is the array
  // class.
  if (!m.next(flags) || flags.bytes < 8 || m.available(flags) < 8) refuse(variable, "has no array flags");
  const std::uint32_t matrix_class = m.u32(flags.value) & 0xFF;
  // Dimensions must be 32-bit, at least two of them (8 bytes) and at most 1024 (4096 bytes), all
  // inside the kept prefix.
  if (!m.next(dims) || element_size(dims.type) != 4 || dims.bytes < 8 || dims.bytes > 4096 ||
      m.available(dims) < dims.bytes)
    refuse(variable, "has no usable dimensions");
  // A long double count does not wrap as an integer product would; 100000 x 100000 x 1000 stays
  // 1e13.
  long double count = 1.0L;
  std::string shape;
  for (std::size_t k = 0; k < dims.bytes / 4; ++k) {
    const std::uint32_t d = m.u32(dims.value + 4 * k);
    count *= d;
    shape += (shape.empty() ? "" : " x ") + std::to_string(d);
  }
  // The name element is only stepped over; its contents are not read.
  if (!m.next(name)) refuse(variable, "has no name");
  // Classes 6 to 15 hold numbers. Others need only one stored byte per element, so a 1000 x 1000
  // cell in 4096 bytes is refused.
  if (matrix_class < FIRST_NUMERIC_CLASS || matrix_class > LAST_NUMERIC_CLASS) {
    // Cells, structures and text keep at least one stored byte per element.
    if (count > static_cast<long double>(stored))
      refuse(variable, "declares " + shape + " elements in " + std::to_string(stored) + " bytes");
    return;
  }
  if (!m.next(real)) refuse(variable, "(" + shape + ") has no stored values");
  // The width comes from the stored element type, not from the array class.
  const std::uint64_t size = element_size(real.type);
  if (size == 0) refuse(variable, "stores values of unknown type " + std::to_string(real.type));
  const long double declared = count * static_cast<long double>(size);
  // An exact match is required: 3 x 4 values stored as MI_DOUBLE need real.bytes of exactly 96.
  if (static_cast<long double>(real.bytes) != declared)
    refuse(variable, "declares " + shape + " values (" + std::to_string(static_cast<unsigned long long>(declared)) +
                         " bytes) but stores " + std::to_string(real.bytes));
  // real.value counts from the flags, as stored does, so the values are tested against the
  // matrix's full size even when only a prefix was kept.
  if (static_cast<long double>(real.value) + static_cast<long double>(real.bytes) > static_cast<long double>(stored))
    refuse(variable, "has values running past its end");
}

// Inflates one compressed variable, keeping its first bytes and counting the rest.
std::vector<unsigned char> inflate_variable(std::FILE* file, std::uint64_t compressed, std::uint64_t& inflated,
                                            std::size_t index) {
  // The guard calls inflateEnd on every exit, including the throw below.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw std::runtime_error("Cannot start zlib");
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, inflateEnd);
  std::vector<unsigned char> kept;
  // Works in 64 KiB chunks, so memory stays bounded whatever the inflated size is.
  std::vector<unsigned char> in(1 << 16), out(1 << 16);
  inflated = 0;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (z.avail_in == 0) {
      // Input that runs out, here or on a short fread, before Z_STREAM_END stops the loop, and the
      // throw below reports a cut stream.
      if (compressed == 0) break;
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(in.size(), compressed));
      if (std::fread(in.data(), 1, want, file) != want) break;
      compressed -= want;
      z.next_in = in.data();
      z.avail_in = static_cast<uInt>(want);
    }
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    status = inflate(&z, Z_NO_FLUSH);
    // Any zlib error ends the loop with status other than Z_STREAM_END.
    if (status != Z_OK && status != Z_STREAM_END) break;
    const std::size_t produced = out.size() - z.avail_out;
    inflated += produced;
    // Appends only until kept reaches KEPT_PREFIX; later output is counted in inflated and
    // dropped.
    const std::size_t keep = std::min(produced, KEPT_PREFIX - std::min(KEPT_PREFIX, kept.size()));
    kept.insert(kept.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(keep));
  }
  if (status != Z_STREAM_END)
    throw std::runtime_error("MATLAB variable #" + std::to_string(index + 1) +
                             " has a cut or damaged compressed stream");
  return kept;
}

// Data starts after the 128-byte header, and each top-level element is an 8-byte tag (type, byte
// count) followed by its bytes. Only matrix and compressed elements are counted; other types are
// stepped over.
std::size_t check_level5(std::FILE* file, std::uint64_t file_size, bool swap) {
  std::uint64_t offset = 128;
  std::size_t index = 0;
  while (offset + 8 <= file_size) {
    unsigned char tag[8];
    // A failed seek or a short tag read ends the walk without an error, as does a tail of fewer
    // than 8 bytes.
    if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0 || std::fread(tag, 1, 8, file) != 8) break;
    MatrixBytes t(tag, 8, swap);
    const std::uint32_t type = t.u32(0);
    const std::uint64_t bytes = t.u32(4);
    // file_size - offset - 8 cannot underflow, because the loop keeps offset + 8 <= file_size.
    if (bytes > file_size - offset - 8)
      throw std::runtime_error("MATLAB variable #" + std::to_string(index + 1) + " declares " + std::to_string(bytes) +
                               " bytes but the file holds " + std::to_string(file_size - offset - 8) + " after it");
    if (type == MI_MATRIX) {
      // Only the prefix is read, but check_matrix measures offsets against bytes, the full size.
      const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, KEPT_PREFIX));
      std::vector<unsigned char> head(kept);
      if (std::fread(head.data(), 1, kept, file) != kept) throw std::runtime_error("Cannot read the MATLAB file");
      check_matrix(head.data(), kept, bytes, swap, index);
    } else if (type == MI_COMPRESSED) {
      std::uint64_t inflated = 0;
      const std::vector<unsigned char> inner = inflate_variable(file, bytes, inflated, index);
      MatrixBytes i(inner.data(), inner.size(), swap);
      // The inflated content must itself begin with an MI_MATRIX tag.
      if (inner.size() < 8 || i.u32(0) != MI_MATRIX)
        throw std::runtime_error("MATLAB variable #" + std::to_string(index + 1) + " is not an array");
      // inflated is at least 8 here, since inner holds 8 bytes; the inner declared size must fit
      // in what the stream really produced.
      if (i.u32(4) > inflated - 8)
        throw std::runtime_error("MATLAB variable #" + std::to_string(index + 1) + " declares " +
                                 std::to_string(i.u32(4)) + " bytes but inflates to " + std::to_string(inflated - 8));
      // Skipping the inner tag starts the matrix at its flags, as in the uncompressed branch.
      check_matrix(inner.data() + 8, inner.size() - 8, i.u32(4), swap, index);
    }
    if (type == MI_MATRIX || type == MI_COMPRESSED) ++index;
    // The tag's byte count is taken as the exact distance to the next tag.
    offset += 8 + bytes;
  }
  return index;
}

// Level 4: records of five 32-bit words (type, rows, columns, imaginary flag, name length).
std::size_t check_level4(std::FILE* file, std::uint64_t file_size) {
  std::uint64_t offset = 0;
  std::size_t index = 0;
  // Records follow one another with no file header. The loop ends when offset reaches file_size,
  // and a record that overruns the file throws.
  for (; offset < file_size; ++index) {
    std::int32_t header[5];
    if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0 || std::fread(header, 1, 20, file) != 20)
      throw std::runtime_error("MATLAB record #" + std::to_string(index + 1) + " is cut short");
    std::int32_t type = header[0];
    // A type outside this range when read natively is taken as the other byte order, and all five
    // words are reversed.
    const bool swapped = type < 0 || type > 4052;
    if (swapped)
      for (auto& word : header) word = static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(word)));
    type = header[0];
    // After any swap, the type must be in range, rows and columns non-negative and the name length
    // at least 1.
    if (type < 0 || type > 4052 || header[1] < 0 || header[2] < 0 || header[4] < 1)
      throw std::runtime_error("Not a readable MATLAB file");
    static constexpr std::uint64_t precision_size[] = {8, 4, 4, 2, 2, 1};
    // The tens digit of the type picks the element width: type 10 gives precision 1, so 4 bytes;
    // type 0 gives 8.
    const int precision = (type / 10) % 10;
    if (precision > 5) throw std::runtime_error("Not a readable MATLAB file");
    // The imaginary flag doubles the data: 3 x 4 at precision 0 with the flag set needs 192 bytes.
    const long double data =
        static_cast<long double>(header[1]) * header[2] * precision_size[precision] * (header[3] ? 2 : 1);
    const long double need = 20.0L + header[4] + data;
    if (need > static_cast<long double>(file_size - offset))
      throw std::runtime_error("MATLAB record #" + std::to_string(index + 1) + " declares " +
                               std::to_string(header[1]) + " x " + std::to_string(header[2]) + " values (" +
                               std::to_string(static_cast<unsigned long long>(data)) + " bytes) but the file holds " +
                               std::to_string(file_size - offset - 20) + " after it");
    // need was checked against the remaining size, so the cast fits.
    offset += static_cast<std::uint64_t>(need);
  }
  return index;
}

}  // namespace

std::optional<std::size_t> check_mat_file(const QByteArray& native_path, std::uint64_t file_size) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(native_path.constData(), "rb"));
  if (!file) throw std::runtime_error(cannot_open_text(errno));
  // Zero-filled, so a short read leaves no stale bytes to match the marker.
  unsigned char header[128] = {};
  // Level 5 files carry IM or MI at bytes 126-127; anything else, including a file under 128
  // bytes, is read as level 4.
  const bool level5_header = file_size >= 128 && std::fread(header, 1, 128, file.get()) == 128 &&
                             ((header[126] == 'I' && header[127] == 'M') || (header[126] == 'M' && header[127] == 'I'));
  if (!level5_header) return check_level4(file.get(), file_size);
  const bool swap = header[126] == 'M';  // written on a machine of the other byte order
  // The version is the 16-bit word at byte 124, read in the file's byte order.
  const std::uint16_t version = swap ? static_cast<std::uint16_t>(header[124] << 8 | header[125])
                                     : static_cast<std::uint16_t>(header[125] << 8 | header[124]);
  if (version == 0x0200) {
    // The variable count is unknown for an HDF5 file, so nullopt tells the caller to skip its
    // count comparison.
    check_hdf5_storage(native_path);
    return std::nullopt;
  }
  return check_level5(file.get(), file_size, swap);
}

}  // namespace orrery::readers
