// The element-stream walk: headers only, values are skipped by seeking.

#include "orrery/utils/readers/dicom_stream_check.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "orrery/utils/readers/native_path.h"

namespace orrery::readers {

namespace {

// A length of all ones means the value is closed by a delimiter, not by a byte count; items and
// both delimiters share group FFFE and differ only in their element number.
constexpr std::uint32_t UNDEFINED_LENGTH = 0xFFFFFFFFu;
constexpr std::uint16_t ITEM_GROUP = 0xFFFE;
constexpr std::uint16_t ITEM = 0xE000;
constexpr std::uint16_t ITEM_END = 0xE00D;
constexpr std::uint16_t SEQUENCE_END = 0xE0DD;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Big endian applies to the data set only: the file meta group is always read little endian.
enum class Encoding { ImplicitLittle, ExplicitLittle, ExplicitBig };

// Visits each element header by offset and seeks past values, so memory stays flat. Open sequences
// and items live in the `open` vector, not on the call stack, so depth is bounded by
// MAX_DICOM_NESTING and not by stack size.
class Walker {
 public:
  Walker(std::FILE* file, std::uint64_t size) : file_(file), size_(size) {}

  void walk() {
    char magic[4] = {};
    // A Part 10 file has a 128-byte preamble, then "DICM" at bytes 128 to 131; the meta group
    // starts at byte 132.
    if (size_ >= 132 && seek(128) && read(magic, 4) && std::string(magic, 4) == "DICM") {
      std::uint64_t start = 0;
      const Encoding encoding = read_meta_group(132, start);
      walk_data_set(start, encoding);
      return;
    }
    // Bare data sets are rare; a file without the marker that does not read as one is most
    // likely something else named .dcm.
    try {
      walk_data_set(0, guess_encoding());
    } catch (const std::runtime_error& failure) {
      throw std::runtime_error(std::string("Not a DICOM file (no DICM marker; ") + failure.what() + ")");
    }
  }

 private:
  // One open sequence or item; `end` is the offset just past its value.
  struct Container {
    std::uint64_t end;  // UNDEFINED: closed by a delimiter
    bool fragments;     // encapsulated pixel data: its items hold bytes, not elements
  };
  static constexpr std::uint64_t UNDEFINED = UINT64_MAX;

  // Offsets past the file's size are refused here, so a header that points beyond the end makes
  // the caller fault instead of reading nothing.
  bool seek(std::uint64_t offset) {
    return offset <= size_ && fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
  }
  bool read(void* out, std::size_t count) { return std::fread(out, 1, count, file_) == count; }

  // Bytes are combined by hand, so the result does not depend on the host's byte order.
  std::uint16_t u16(const unsigned char* p, bool big) const {
    return big ? static_cast<std::uint16_t>(p[0] << 8 | p[1]) : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
  }
  std::uint32_t u32(const unsigned char* p, bool big) const {
    return big ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3])
               : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0]);
  }

  // Every structural error carries the offset of the header being read.
  [[noreturn]] static void fault(const std::string& what, std::uint64_t offset) {
    throw std::runtime_error("Malformed DICOM element stream at byte " + std::to_string(offset) + ": " + what);
  }

  // The file meta group is always explicit little endian; its transfer syntax names the rest.
  Encoding read_meta_group(std::uint64_t offset, std::uint64_t& data_start) {
    std::string syntax;
    // The loop stops at the first tag outside group 0002, and that offset becomes the data set's
    // start.
    while (offset + 8 <= size_) {
      unsigned char h[12];
      if (!seek(offset) || !read(h, 8)) fault("cannot read an element header", offset);
      if (u16(h, false) != 0x0002) break;
      const std::uint16_t element = u16(h + 2, false);
      std::uint64_t length = 0;
      std::uint64_t header = 8;
      // Long-form value representations have two reserved bytes and a 4-byte length, giving a
      // 12-byte header; the others keep a 2-byte length in an 8-byte header.
      if (long_form_vr(h[4], h[5])) {
        if (!read(h + 8, 4)) fault("cannot read an element header", offset);
        length = u32(h + 8, false);
        header = 12;
      } else {
        length = u16(h + 6, false);
      }
      if (length == UNDEFINED_LENGTH || offset + header + length > size_)
        fault("file meta element length " + std::to_string(length) + " runs past the end of the file", offset);
      // Only element (0002,0010) sets the syntax, and only when its value is 64 bytes or fewer;
      // otherwise the syntax stays empty and the default below applies.
      if (element == 0x0010 && length <= 64) {
        syntax.resize(length);
        if (!read(syntax.data(), length)) fault("cannot read the transfer syntax", offset);
        while (!syntax.empty() && (syntax.back() == '\0' || syntax.back() == ' ')) syntax.pop_back();
      }
      offset += header + length;
    }
    data_start = offset;
    if (syntax == "1.2.840.10008.1.2") return Encoding::ImplicitLittle;
    if (syntax == "1.2.840.10008.1.2.2") return Encoding::ExplicitBig;
    if (syntax == "1.2.840.10008.1.2.1.99") throw std::runtime_error("Deflated DICOM files are not read");
    // Any other or missing syntax, compressed ones included, is walked as explicit little endian.
    return Encoding::ExplicitLittle;
  }

  // Without a meta group: explicit when the bytes after the first tag spell a value representation.
  Encoding guess_encoding() {
    unsigned char h[6];
    // A file shorter than 6 bytes is called implicit; the walk then ends at once, because no
    // 8-byte header fits.
    if (!seek(0) || !read(h, 6)) return Encoding::ImplicitLittle;
    const bool letters = h[4] >= 'A' && h[4] <= 'Z' && h[5] >= 'A' && h[5] <= 'Z';
    return letters ? Encoding::ExplicitLittle : Encoding::ImplicitLittle;
  }

  static bool long_form_vr(unsigned char a, unsigned char b) {
    static const char* const long_forms[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                             "SV", "UC", "UN", "UR", "UT", "UV"};
    for (const char* vr : long_forms)
      if (a == static_cast<unsigned char>(vr[0]) && b == static_cast<unsigned char>(vr[1])) return true;
    return false;
  }

  // A defined-length container must end inside a defined-length parent; nothing is checked when
  // either end is unknown. The depth check follows the push, so the 65th open container throws.
  void push(std::vector<Container>& open, Container container, std::uint64_t offset) {
    if (!open.empty() && open.back().end != UNDEFINED && container.end != UNDEFINED && container.end > open.back().end)
      fault("a nested length runs past its container", offset);
    open.push_back(container);
    if (open.size() > MAX_DICOM_NESTING)
      throw std::runtime_error("DICOM sequences are nested more than " + std::to_string(MAX_DICOM_NESTING) + " deep");
  }

  void walk_data_set(std::uint64_t offset, Encoding encoding) {
    const bool big = encoding == Encoding::ExplicitBig;
    std::vector<Container> open;
    while (true) {
      while (!open.empty() && open.back().end != UNDEFINED && offset >= open.back().end) open.pop_back();
      if (offset + 8 > size_) return;  // the library reports a short tail itself
      unsigned char h[12];
      if (!seek(offset) || !read(h, 8)) fault("cannot read an element header", offset);
      const std::uint16_t group = u16(h, big);
      const std::uint16_t element = u16(h + 2, big);
      // Item and delimiter tags carry no value representation in any encoding: their 4-byte length
      // always sits at byte 4.
      if (group == ITEM_GROUP) {
        const std::uint32_t length = u32(h + 4, big);
        if (element == ITEM) {
          const std::uint64_t end = length == UNDEFINED_LENGTH ? UNDEFINED : offset + 8 + length;
          if (end != UNDEFINED && end > size_) fault("an item runs past the end of the file", offset);
          // Inside encapsulated pixel data, items are fragments: their bytes are skipped and
          // nothing is pushed.
          if (!open.empty() && open.back().fragments) {
            if (end == UNDEFINED) fault("a pixel data fragment has no length", offset);
            offset = end;
            continue;
          }
          push(open, {end, false}, offset);
        } else if (element == ITEM_END || element == SEQUENCE_END) {
          if (!open.empty() && open.back().end == UNDEFINED) open.pop_back();
        }
        // Only the 8-byte item header is passed, so the walk steps into the item's elements.
        offset += 8;
        continue;
      }
      bool sequence = false;
      std::uint64_t length = 0;
      std::uint64_t header = 8;
      if (encoding == Encoding::ImplicitLittle) {
        length = u32(h + 4, false);
        // Without value representations a defined-length sequence shows only by its first item
        // tag; pixel and overlay data never hold items, whatever their first bytes say.
        const bool pixel_values = group == 0x7FE0 || (group & 0xFF00) == 0x6000;
        sequence = length == UNDEFINED_LENGTH || (!pixel_values && starts_with_item(offset + 8, length));
      } else if (long_form_vr(h[4], h[5])) {
        if (!read(h + 8, 4)) fault("cannot read an element header", offset);
        length = u32(h + 8, big);
        header = 12;
        sequence = (h[4] == 'S' && h[5] == 'Q') || length == UNDEFINED_LENGTH;
      } else {
        length = u16(h + 6, big);
      }
      const std::uint64_t value_start = offset + header;
      if (length == UNDEFINED_LENGTH) {
        // An undefined-length value in group 7FE0, or with an O* long-form value representation,
        // is taken as encapsulated pixel data whose items are fragments. In implicit encoding the
        // header is 8 bytes, so only the group decides.
        const bool pixels = group == 0x7FE0 || (header == 12 && h[4] == 'O');
        push(open, {UNDEFINED, pixels}, offset);
        offset = value_start;
        continue;
      }
      if (value_start + length > size_)
        fault("element length " + std::to_string(length) + " runs past the end of the file", offset);
      // A defined-length sequence is entered rather than skipped, so its items are checked against
      // its end.
      if (sequence) {
        push(open, {value_start + length, false}, offset);
        offset = value_start;
      } else {
        offset = value_start + length;
      }
    }
  }

  // Reads little endian because only the implicit little-endian branch calls it.
  bool starts_with_item(std::uint64_t offset, std::uint64_t length) {
    unsigned char h[4];
    if (length < 8 || !seek(offset) || !read(h, 4)) return false;
    return u16(h, false) == ITEM_GROUP && u16(h + 2, false) == ITEM;
  }

  std::FILE* file_;
  std::uint64_t size_;
};

}  // namespace

// Measures the file's size by seeking to its end; the walker's bounds checks all compare against
// that size.
void check_dicom_element_stream(const QByteArray& native_path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(native_path.constData(), "rb"));
  if (!file) throw std::runtime_error(cannot_open_text(errno));
  if (fseeko(file.get(), 0, SEEK_END) != 0) throw std::runtime_error("Cannot read the file's size");
  const off_t size = ftello(file.get());
  if (size < 0) throw std::runtime_error("Cannot read the file's size");
  Walker(file.get(), static_cast<std::uint64_t>(size)).walk();
}

}  // namespace orrery::readers
