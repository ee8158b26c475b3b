/*
 * Checks what a volume header declares against the bytes the file actually holds, and supplies the
 * file and text helpers the NIfTI, NRRD and MetaImage readers share. declared_volume validates
 * axis sizes and overflow. The require_* functions compare raw byte counts, or inflate a
 * compressed stream end to end, counting bytes without keeping them. The compressed check runs
 * inside read_unchanged with the identity of the opened file. Inflater runs zlib over a FILE*,
 * reading no more than a given length and, when asked, continuing through concatenated gzip
 * members. Each FILE* is held by a unique_ptr that closes it on every path.
 */
#include "scan_grid/research_formats/declared_layout.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>

#include "orrery/utils/readers/native_path.h"

namespace kestrel::research {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File open_file(const QByteArray& native) {
  File file(std::fopen(native.constData(), "rb"));
  // errno is read right after fopen fails, before any other call can change it.
  if (!file) throw std::runtime_error(orrery::readers::cannot_open_text(errno));
  return file;
}

// Offsets beyond off_t's range are refused instead of being cast to a wrong or negative position.
bool seek(std::FILE* file, std::uint64_t offset) {
  return offset <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) &&
         fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// Deflate turns at most about 1032 output bytes out of one input byte.
constexpr std::uint64_t MAX_INFLATE_RATIO = 1032;

// Feeds compressed input from the file in blocks of up to 64 KiB, never reading more than `length`
// bytes in total, and fills the caller's buffers with inflated bytes. It owns zlib state and holds
// its input buffer inline, so it cannot be copied.
class Inflater {
 public:
  Inflater(std::FILE* file, std::uint64_t length, bool read_members)
      : file_(file), left_(length), read_members_(read_members) {
    // 15 + 32: a zlib or a gzip stream, told apart by its first bytes.
    if (inflateInit2(&stream_, 15 + 32) != Z_OK) throw std::runtime_error("Cannot start the decompressor");
  }
  ~Inflater() { inflateEnd(&stream_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Writes up to `size` bytes; returns how many, 0 once the stream (every gzip member) ended.
  std::size_t read(unsigned char* out, std::size_t size, const std::string& what) {
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(size);
    while (stream_.avail_out > 0 && !ended_) {
      if (stream_.avail_in == 0 && left_ > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left_, sizeof(input_)));
        const std::size_t got = std::fread(input_, 1, want, file_);
        // A zero-byte read, at end of file or on error, sets left_ to 0, so the next empty input
        // throws "cut short" instead of looping.
        left_ = got == 0 ? 0 : left_ - got;
        stream_.next_in = input_;
        stream_.avail_in = static_cast<uInt>(got);
      }
      if (stream_.avail_in == 0) throw std::runtime_error(what + " is cut short: its compressed stream has no end");
      const int status = inflate(&stream_, Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        // A gzip file may hold further members; anything else after the stream is not data.
        if (read_members_ && stream_.avail_in < 2 && left_ > 0) {
          const uInt kept = stream_.avail_in;
          if (kept == 1) input_[0] = stream_.next_in[0];
          const std::size_t got = std::fread(input_ + kept, 1, std::min<std::uint64_t>(left_, 2 - kept), file_);
          left_ = got == 0 ? 0 : left_ - got;
          stream_.next_in = input_;
          stream_.avail_in = kept + static_cast<uInt>(got);
        }
        // inflateReset keeps the 15 + 32 setting, so the next member's header is still detected
        // automatically. Without magic bytes, the stream ends and any trailing bytes are ignored.
        if (read_members_ && stream_.avail_in >= 2 && stream_.next_in[0] == 0x1f && stream_.next_in[1] == 0x8b) {
          inflateReset(&stream_);
        } else {
          ended_ = true;
        }
      } else if (status != Z_OK && status != Z_BUF_ERROR) {
        throw std::runtime_error(what + " is damaged: " + (stream_.msg ? stream_.msg : "bad compressed data"));
      }
    }
    // Callers treat 0 as the end. That happens once ended_ is set, or when size is 0.
    return size - stream_.avail_out;
  }

 private:
  std::FILE* file_;
  std::uint64_t left_;
  bool read_members_;
  z_stream stream_{};
  unsigned char input_[1 << 16];
  // ended_ never clears, so every read after the end returns 0.
  bool ended_ = false;
};

}  // namespace

// Trailing axes of size 1 beyond the third are dropped. Sizes {256, 256, 40, 1, 1} keep three
// axes, but {256, 256, 40, 2} keeps four and is refused, as is a single axis. Every listed size,
// including dropped ones, must be nonzero.
DeclaredVolume declared_volume(const char* format, std::vector<std::uint64_t> sizes, std::size_t element_bytes) {
  const std::string name(format);
  if (sizes.empty()) throw std::runtime_error(name + " header declares no dimensions");
  std::size_t spatial = sizes.size();
  while (spatial > 3 && sizes[spatial - 1] == 1) --spatial;
  if (spatial < 2 || spatial > 3)
    throw std::runtime_error(name + " volumes of " + std::to_string(sizes.size()) + " dimensions are not read");
  DeclaredVolume volume{.sizes = {}, .voxels = 1, .element_bytes = element_bytes};
  for (const std::uint64_t size : sizes) {
    if (size == 0) throw std::runtime_error(name + " header declares an axis of size 0");
    // voxels > max / size is true exactly when voxels * size would exceed 64 bits, so the test is
    // made before multiplying.
    if (volume.voxels > std::numeric_limits<std::uint64_t>::max() / size)
      throw std::runtime_error(name + " header declares more voxels than can be addressed");
    volume.voxels *= size;
  }
  // A zero element size is refused, and this bound keeps data_bytes() from overflowing.
  if (element_bytes == 0 || volume.voxels > std::numeric_limits<std::uint64_t>::max() / element_bytes)
    throw std::runtime_error(name + " header declares more voxels than can be addressed");
  // Sizes are trimmed only after all of them have been checked.
  sizes.resize(spatial);
  volume.sizes = std::move(sizes);
  return volume;
}

// Any failure, whether taking the identity or the readability check, is rethrown with the shown
// name as a prefix.
orrery::readers::FileIdentity data_file_identity(const QByteArray& native, const std::string& shown_name) {
  try {
    const orrery::readers::FileIdentity identity = orrery::readers::file_identity(native);
    // Raw data go to ITK unopened by us, and ITK's text for a file it may not read is its own.
    orrery::readers::require_readable(native);
    return identity;
  } catch (const std::exception& failure) {
    throw std::runtime_error("Data file " + shown_name + ": " + failure.what());
  }
}

void require_raw_bytes(std::uint64_t present, std::uint64_t declared, const std::string& what) {
  if (present != declared)
    throw std::runtime_error(what + " holds " + std::to_string(present) + " bytes where the header declares " +
                             std::to_string(declared));
}

// With a skip of -1, a longer file passes and only a shorter one fails. Otherwise the bytes after
// the skip must match exactly. A 1000-byte file with a skip of 352 and 648 declared bytes passes;
// with a skip of 400 it holds 600 and fails. A skip past the end counts as 0 bytes instead of
// wrapping.
void require_raw_data(std::uint64_t present, std::int64_t skip, std::uint64_t declared, const std::string& what) {
  if (skip == -1) {
    if (present < declared) require_raw_bytes(present, declared, what);
    return;
  }
  const auto skipped = static_cast<std::uint64_t>(skip);
  require_raw_bytes(present < skipped ? 0 : present - skipped, declared, what);
}

void require_inflated_bytes(const QByteArray& native, std::uint64_t offset, std::uint64_t length,
                            std::uint64_t declared, const std::string& what, bool read_members) {
  if (length < declared / MAX_INFLATE_RATIO)
    throw std::runtime_error(what + " holds " + std::to_string(length) + " compressed bytes, too few for the " +
                             std::to_string(declared) + " bytes the header declares");
  File file = open_file(native);
  // The identity comes from the open descriptor, so it describes the file actually being inflated.
  const orrery::readers::FileIdentity identity = orrery::readers::file_identity(fileno(file.get()));
  // A stream that is damaged or ends early may be a data file rewritten under the check.
  orrery::readers::read_unchanged(native, identity, [&] {
    if (!seek(file.get(), offset)) throw std::runtime_error(what + " cannot be read");
    auto inflater = std::make_unique<Inflater>(file.get(), length, read_members);
    // The inflated bytes are overwritten on each pass; only their count is kept.
    std::vector<unsigned char> scratch(1 << 18);
    std::uint64_t total = 0;
    while (const std::size_t got = inflater->read(scratch.data(), scratch.size(), what)) {
      total += got;
      // Inflation stops as soon as the declared size is passed, so an oversized stream is never
      // fully expanded.
      if (total > declared)
        throw std::runtime_error(what + " holds more than the " + std::to_string(declared) +
                                 " bytes the header declares");
    }
    // A stream that ends properly but short is caught here.
    if (total != declared)
      throw std::runtime_error(what + " holds " + std::to_string(total) + " bytes where the header declares " +
                               std::to_string(declared));
    return total;
  });
}

std::vector<unsigned char> inflated_prefix(const QByteArray& native, std::size_t count) {
  File file = open_file(native);
  // The window is the whole file, and later gzip members are followed.
  auto inflater = std::make_unique<Inflater>(file.get(), std::numeric_limits<std::uint64_t>::max(), true);
  std::vector<unsigned char> bytes(count);
  std::size_t filled = 0;
  while (filled < count) {
    const std::size_t got = inflater->read(bytes.data() + filled, count - filled, "The compressed file");
    // The stream ended before `count` bytes, so the result is shorter.
    if (got == 0) break;
    filled += got;
  }
  bytes.resize(filled);
  return bytes;
}

void each_chunk(const QByteArray& native, bool gzipped, std::uint64_t count,
                const std::function<bool(std::span<const unsigned char>)>& take) {
  File file = open_file(native);
  std::unique_ptr<Inflater> inflater;
  // A plain file is read with fread; a gzipped one goes through an Inflater over the whole file.
  if (gzipped) inflater = std::make_unique<Inflater>(file.get(), std::numeric_limits<std::uint64_t>::max(), true);
  std::vector<unsigned char> chunk(1 << 16);
  while (count > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count, chunk.size()));
    const std::size_t got = inflater ? inflater->read(chunk.data(), want, "The compressed file")
                                     : std::fread(chunk.data(), 1, want, file.get());
    // A zero-byte read stops without throwing, whether from end of file or a read error. A damaged
    // gzip stream still throws from Inflater.
    if (got == 0 || !take(std::span<const unsigned char>(chunk.data(), got))) return;
    count -= got;
  }
}

std::vector<unsigned char> read_bytes(const QByteArray& native, std::uint64_t offset, std::size_t count) {
  File file = open_file(native);
  // A seek that cannot be made gives an empty result instead of throwing. A short file gives fewer
  // than `count` bytes.
  if (!seek(file.get(), offset)) return {};
  std::vector<unsigned char> bytes(count);
  bytes.resize(std::fread(bytes.data(), 1, count, file.get()));
  return bytes;
}

QByteArray beside(const QByteArray& header_native, const std::string& name) {
  // Only a leading '/' marks a name as absolute.
  if (!name.empty() && name.front() == '/') return QByteArray::fromStdString(name);
  const qsizetype slash = header_native.lastIndexOf('/');
  // Header "/d/scan.mhd" with "scan.raw" gives "/d/scan.raw". A header path with no slash leaves
  // the name as written.
  const QByteArray folder = slash < 0 ? QByteArray() : header_native.left(slash + 1);
  return folder + QByteArray::fromStdString(name);
}

double parse_double(std::string_view text, const std::string& field) {
  text = trimmed(text);
  // std::from_chars rejects a leading '+', so one is stripped: "+1.5" gives 1.5, but "++1" still
  // fails.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole trimmed text must be consumed, so "1.5mm" fails, and empty text fails too.
  if (error != std::errc() || end != text.data() + text.size() || text.empty())
    throw std::runtime_error(field + " holds '" + std::string(text) + "', not a number");
  return value;
}

std::int64_t parse_integer(std::string_view text, const std::string& field) {
  text = trimmed(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  // Out-of-range values report result_out_of_range and throw. "1.0" fails because parsing stops at
  // the dot.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty())
    throw std::runtime_error(field + " holds '" + std::string(text) + "', not a whole number");
  return value;
}

// The words are views into `text`, which must outlive them.
std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

std::string lower(std::string_view text) {
  std::string out(text);
  // Each byte is cast to unsigned char, since std::tolower is undefined for negative values other
  // than EOF.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Returns a view into the same text, without copying.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

}  // namespace kestrel::research
