// Grey-scale TIFF stacks through libtiff.

#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "orrery/core/huge_pages.h"
#include "orrery/core/parallel_chunks.h"
#include "orrery/utils/readers/file_readers.h"
#include "orrery/utils/readers/native_path.h"
#include "orrery/utils/readers/tiff_size_bound.h"

namespace orrery::readers {

namespace {

// libtiff reports through handlers; the first error of this file becomes the failure's text.
struct TiffMessages {
  std::string first_error;
  std::string strip_warning;  // libtiff replaces strip sizes it finds bogus by guesses
};

// Writers leave odd resolution tags (NaN, negative, unknown units); libtiff drops such a tag
// with an error, but it says nothing of whether the pages can be read.
bool is_resolution_complaint(std::string_view module, std::string_view text) {
  if (module != "_TIFFVSetField") return false;
  for (const std::string_view tag : {"\"XResolution\" tag", "\"YResolution\" tag", "\"ResolutionUnit\" tag"})
    if (text.ends_with(tag)) return true;
  return false;
}

// The whole text, however long the file's name in it.
std::string formatted(const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

int collect_error(TIFF*, void* user_data, const char* module, const char* format, va_list args) {
  auto* messages = static_cast<TiffMessages*>(user_data);
  if (messages && messages->first_error.empty()) {
    std::string text = formatted(format, args);
    if (!is_resolution_complaint(module ? module : "", text)) messages->first_error = std::move(text);
  }
  return 1;  // handled: keep libtiff's global handler quiet
}

int collect_warning(TIFF*, void* user_data, const char*, const char* format, va_list args) {
  auto* messages = static_cast<TiffMessages*>(user_data);
  char buffer[512];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  if (messages && messages->strip_warning.empty() &&
      std::string_view(buffer).find("StripByteCounts") != std::string_view::npos)
    messages->strip_warning = buffer;
  return 1;
}

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

struct PageFormat {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  DType dtype = DType::UInt8;
  bool operator==(const PageFormat&) const = default;
};

[[noreturn]] void fail(const TiffMessages& messages, const std::string& fallback) {
  throw std::runtime_error(messages.first_error.empty() ? fallback : messages.first_error);
}

PageFormat page_format(TIFF* tif, std::size_t page) {
  const std::string where = "TIFF page " + std::to_string(page);
  PageFormat format;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &format.width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &format.height))
    throw std::runtime_error(where + " has no image size");
  std::uint16_t bits = 1, samples = 1, sample_format = SAMPLEFORMAT_UINT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sample_format);
  if (samples != 1)
    throw std::runtime_error(where + " has " + std::to_string(samples) +
                             " samples per pixel; only grey-scale images are read");
  if (TIFFIsTiled(tif)) throw std::runtime_error(where + " is tiled; only images in strips are read");
  const auto type_of = [&]() -> std::optional<DType> {
    if (sample_format == SAMPLEFORMAT_UINT) {
      if (bits == 8) return DType::UInt8;
      if (bits == 16) return DType::UInt16;
      if (bits == 32) return DType::UInt32;
    } else if (sample_format == SAMPLEFORMAT_INT) {
      if (bits == 8) return DType::Int8;
      if (bits == 16) return DType::Int16;
      if (bits == 32) return DType::Int32;
    } else if (sample_format == SAMPLEFORMAT_IEEEFP) {
      if (bits == 32) return DType::Float32;
      if (bits == 64) return DType::Float64;
    }
    return std::nullopt;
  };
  const auto dtype = type_of();
  if (!dtype)
    throw std::runtime_error(where + " holds " + std::to_string(bits) + "-bit samples of format " +
                             std::to_string(sample_format) + ", which are not read");
  format.dtype = *dtype;
  if (format.width == 0 || format.height == 0) throw std::runtime_error(where + " is empty");
  return format;
}

// Reads the current page's strips into `out`, which holds exactly one page.
void read_page(TIFF* tif, const TiffMessages& messages, std::size_t page, std::span<std::uint8_t> out) {
  const tmsize_t row_bytes = TIFFScanlineSize(tif);
  if (row_bytes <= 0 || out.size() % static_cast<std::size_t>(row_bytes) != 0)
    fail(messages, "TIFF page " + std::to_string(page) + " has an unexpected row size");
  const std::size_t rows = out.size() / static_cast<std::size_t>(row_bytes);
  std::uint32_t rows_per_strip = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
  if (rows_per_strip == 0 || rows_per_strip > rows) rows_per_strip = static_cast<std::uint32_t>(rows);
  const std::size_t strips = (rows + rows_per_strip - 1) / rows_per_strip;
  if (TIFFNumberOfStrips(tif) < strips) fail(messages, "TIFF page " + std::to_string(page) + " lacks strips");
  std::size_t offset = 0;
  for (std::size_t strip = 0; strip < strips; ++strip) {
    const std::size_t strip_rows = std::min<std::size_t>(rows_per_strip, rows - strip * rows_per_strip);
    const auto expected = static_cast<tmsize_t>(strip_rows * static_cast<std::size_t>(row_bytes));
    const tmsize_t read = TIFFReadEncodedStrip(tif, static_cast<std::uint32_t>(strip), out.data() + offset, expected);
    if (read != expected)
      throw std::runtime_error("TIFF page " + std::to_string(page) + " is truncated at strip " + std::to_string(strip) +
                               (messages.first_error.empty() ? "" : ": " + messages.first_error));
    offset += static_cast<std::size_t>(expected);
  }
}

// Opens `native` with its own messages; a handle serves one thread at a time.
TiffHandle open_tiff(const QByteArray& native, TiffMessages& messages) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, &collect_error, &messages);
  TIFFOpenOptionsSetWarningHandlerExtR(options, &collect_warning, &messages);
  // "m": no mapping. A mapped file that is cut while its pages are read kills the process
  // (SIGBUS); read through the descriptor, a cut shows as a short read.
  TiffHandle tif(TIFFOpenExt(native.constData(), "rm", options));
  TIFFOpenOptionsFree(options);
  if (!tif) {
    // libtiff names the file and then the reason; the reason alone, as every reader gives it.
    require_readable(native);
    fail(messages, "Cannot open TIFF file");
  }
  return tif;
}

// One thread's way into the file: the first keeps the handle the file was opened with, the
// others open their own (a libtiff handle serves one thread at a time).
struct PageReader {
  PageReader() = default;
  PageReader(const PageReader&) = delete;  // libtiff holds the address of `own_messages`
  PageReader& operator=(const PageReader&) = delete;

  TIFF* tif = nullptr;
  const TiffMessages* messages = nullptr;
  std::size_t at = 0;  // the page the handle stands at
  TiffMessages own_messages;
  TiffHandle own;

  // Moves to `page`: the next page is one step along the chain, others are found from the first
  // page (or from pages this handle has seen).
  bool go_to(std::size_t page) {
    if (page == at) return true;
    if (!(page == at + 1 ? TIFFReadDirectory(tif) : TIFFSetDirectory(tif, static_cast<tdir_t>(page)))) return false;
    at = page;
    return true;
  }
};

// Calls `per_run(reader, first, last)` for runs of pages that up to one thread per reader take in
// turn, each thread through a reader of its own. A failure is kept at its run's first page, and
// the earliest is thrown once all end.
template <class PerRun>
void over_page_runs(std::vector<PageReader>& readers, const QByteArray& native, std::size_t pages,
                    std::size_t page_bytes, PerRun&& per_run) {
  // A run of a stack on huge pages fills at least one of them (see huge_pages.h).
  // Sizes come from the header here, before the pages are checked: nothing may overflow.
  const std::size_t bytes = std::max<std::size_t>(page_bytes, 1);
  const bool on_huge_pages = static_cast<long double>(pages) * static_cast<long double>(bytes) >= kHugePagesFrom;
  const std::size_t pages_per_huge_page = on_huge_pages ? kHugePageBytes / bytes + (kHugePageBytes % bytes != 0) : 1;
  const std::size_t run = std::max({std::size_t{1}, pages / (readers.size() * 4), pages_per_huge_page});
  std::atomic<std::size_t> next_run{0}, next_reader{0};
  std::vector<std::optional<std::string>> failures(pages);
  run_shared(readers.size() - 1, [&] {
    const std::size_t slot = next_reader.fetch_add(1);
    if (slot >= readers.size()) return;
    PageReader& reader = readers[slot];
    for (std::size_t first = next_run.fetch_add(1) * run; first < pages; first = next_run.fetch_add(1) * run) {
      try {
        if (!reader.tif) {
          reader.own = open_tiff(native, reader.own_messages);
          reader.tif = reader.own.get();
          reader.messages = &reader.own_messages;
        }
        per_run(reader, first, std::min(pages, first + run));
      } catch (const std::exception& failure) {
        failures[first] = failure.what();
        return;  // the handle may stand anywhere now
      } catch (...) {
        failures[first] = "TIFF page " + std::to_string(first) + " cannot be read";
        return;
      }
    }
  });
  for (const auto& failure : failures)
    if (failure) throw std::runtime_error(*failure);
}

// Reads pages [first, last) into their place in `out` and finds each page's minimum and
// maximum while the page is still in cache.
template <class T>
void read_pages(PageReader& reader, const PageFormat& format, std::size_t first, std::size_t last, std::span<T> out,
                std::span<nd::MinMax> page_minmax) {
  const std::size_t page_elements = std::size_t{format.width} * format.height;
  for (std::size_t page = first; page < last; ++page) {
    if (!reader.go_to(page)) fail(*reader.messages, "Cannot read TIFF page " + std::to_string(page));
    if (!(page_format(reader.tif, page) == format))
      throw std::runtime_error("TIFF page " + std::to_string(page) + " differs in size or type from the first");
    const std::span<T> values = out.subspan(page * page_elements, page_elements);
    auto bytes = std::as_writable_bytes(values);
    read_page(reader.tif, *reader.messages, page,
              std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    page_minmax[page] = nd::minmax<T>(values);
  }
  if (!reader.messages->first_error.empty()) fail(*reader.messages, "");
}

// The pages of a file opened at its first page.
std::size_t count_pages(TIFF* tif, const TiffMessages& messages) {
  if (!messages.first_error.empty()) fail(messages, "");
  const std::size_t pages = TIFFNumberOfDirectories(tif);
  if (pages == 0) fail(messages, "TIFF file holds no page");
  // Counting walks every page; a broken chain (a truncated file) must not pass as a shorter stack.
  if (!messages.first_error.empty())
    throw std::runtime_error("The chain of TIFF pages breaks after " + std::to_string(pages) +
                             " pages: " + messages.first_error);
  // A guessed strip size would read whatever bytes follow the strip as pixels.
  if (!messages.strip_warning.empty())
    throw std::runtime_error("TIFF strip sizes are damaged: " + messages.strip_warning);
  return pages;
}

StackImage read_stack(const QByteArray& native, std::uint64_t file_size) {
  TiffMessages messages;
  TiffHandle tif = open_tiff(native, messages);

  const PageFormat format = page_format(tif.get(), 0);
  const std::size_t pages = count_pages(tif.get(), messages);
  StackImage image;
  image.page_count = pages;
  float x_resolution = 0.0f, y_resolution = 0.0f;
  if (TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &x_resolution) &&
      TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &y_resolution) && x_resolution > 0.0f && y_resolution > 0.0f &&
      std::isfinite(x_resolution) && std::isfinite(y_resolution))
    image.pixel_size = std::array<double, 2>{1.0 / x_resolution, 1.0 / y_resolution};

  // Pages are checked, then read, by a few threads side by side; the stack is allocated in
  // between, once every page is known to fit in the file.
  std::vector<PageReader> readers(worker_count(pages, 1));
  readers[0].tif = tif.get();
  readers[0].messages = &messages;
  const std::uint64_t page_bytes = std::uint64_t{format.width} * format.height * dtype_size(format.dtype);
  std::vector<PageStrips> page_strips(pages);
  over_page_runs(readers, native, pages, page_bytes, [&](PageReader& reader, std::size_t first, std::size_t last) {
    for (std::size_t page = first; page < last; ++page) {
      if (!reader.go_to(page)) throw std::runtime_error("Cannot read TIFF page " + std::to_string(page));
      page_strips[page] = check_tiff_page(reader.tif, page, page_bytes, file_size);
    }
  });
  check_tiff_pages_fit(page_strips, file_size);

  Shape shape = pages == 1 ? Shape{format.height, format.width} : Shape{pages, format.height, format.width};
  std::vector<nd::MinMax> page_minmax(pages);
  const NdArray stack = visit_dtype(format.dtype, [&](auto* tag) {
    using T = std::remove_pointer_t<decltype(tag)>;
    // Every page is filled or the read fails, so the buffer need not be cleared first.
    return NdArray::generate_for_overwrite<T>(shape, [&](std::span<T> out) {
      over_page_runs(readers, native, pages, page_bytes, [&](PageReader& reader, std::size_t first, std::size_t last) {
        read_pages<T>(reader, format, first, last, out, page_minmax);
      });
    });
  });
  nd::MinMax found = page_minmax[0];
  for (std::size_t page = 1; page < pages; ++page) found = nd::merge_minmax(found, page_minmax[page]);
  image.stack = stack.with_minmax(found);
  return image;
}

}  // namespace

std::vector<TiffPageSize> check_tiff_pages(const QString& path) {
  TiffMessages messages;
  const QByteArray native = native_path(path);
  const std::uint64_t file_size = regular_file_size(native);
  TiffHandle tif = open_tiff(native, messages);
  const std::size_t pages = count_pages(tif.get(), messages);
  std::vector<PageStrips> page_strips(pages);
  std::vector<TiffPageSize> sizes(pages);
  for (std::size_t page = 0; page < pages; ++page) {
    if (page > 0 && !TIFFReadDirectory(tif.get())) fail(messages, "Cannot read TIFF page " + std::to_string(page));
    page_strips[page] = check_tiff_page(tif.get(), page, tiff_decoded_page_bytes(tif.get(), page), file_size);
    if (!messages.first_error.empty()) fail(messages, "");
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &sizes[page].width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &sizes[page].height);
  }
  check_tiff_pages_fit(page_strips, file_size);
  return sizes;
}

StackImage read_tiff_stack(const QString& path) {
  const QByteArray native = native_path(path);
  const FileIdentity identity = file_identity(native);
  // libtiff reads the zeros of a file cut and grown back during the read like any others, and a
  // page it cannot decode may be one rewritten under the read.
  return read_unchanged(native, identity, [&] { return read_stack(native, identity.size); });
}

}  // namespace orrery::readers
