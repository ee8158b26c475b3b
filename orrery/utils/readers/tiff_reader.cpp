// Grey-scale TIFF stacks through libtiff.

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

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

int collect_error(TIFF*, void* user_data, const char* module, const char* format, va_list args) {
  auto* messages = static_cast<TiffMessages*>(user_data);
  if (messages && messages->first_error.empty()) {
    char buffer[512];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    messages->first_error = buffer;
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
      fail(messages, "TIFF page " + std::to_string(page) + " is truncated at strip " + std::to_string(strip));
    offset += static_cast<std::size_t>(expected);
  }
}

}  // namespace

StackImage read_tiff_stack(const QString& path) {
  TiffMessages messages;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, &collect_error, &messages);
  TIFFOpenOptionsSetWarningHandlerExtR(options, &collect_warning, &messages);
  const QByteArray native = native_path(path);
  const std::uint64_t file_size = regular_file_size(native);
  TiffHandle tif(TIFFOpenExt(native.constData(), "r", options));
  TIFFOpenOptionsFree(options);
  if (!tif) fail(messages, "Cannot open TIFF file");

  const PageFormat format = page_format(tif.get(), 0);
  const std::size_t pages = TIFFNumberOfDirectories(tif.get());
  if (pages == 0) fail(messages, "TIFF file holds no page");
  // Counting walks every page; a broken chain (a truncated file) must not pass as a shorter stack.
  if (!messages.first_error.empty()) fail(messages, "");
  // A guessed strip size would read whatever bytes follow the strip as pixels.
  if (!messages.strip_warning.empty())
    throw std::runtime_error("TIFF strip sizes are damaged: " + messages.strip_warning);
  const std::uint64_t page_bytes = std::uint64_t{format.width} * format.height * dtype_size(format.dtype);
  check_tiff_fits_file(tif.get(), pages, page_bytes, file_size);
  const std::size_t page_elements = std::size_t{format.width} * format.height;

  StackImage image;
  image.page_count = pages;
  float x_resolution = 0.0f, y_resolution = 0.0f;
  if (TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &x_resolution) &&
      TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &y_resolution) && x_resolution > 0.0f && y_resolution > 0.0f &&
      std::isfinite(x_resolution) && std::isfinite(y_resolution))
    image.pixel_size = std::array<double, 2>{1.0 / x_resolution, 1.0 / y_resolution};
  Shape shape = pages == 1 ? Shape{format.height, format.width} : Shape{pages, format.height, format.width};
  image.stack = visit_dtype(format.dtype, [&](auto* tag) {
    using T = std::remove_pointer_t<decltype(tag)>;
    // read_page fills a page or throws, so the buffer need not be cleared first.
    return NdArray::generate_for_overwrite<T>(shape, [&](std::span<T> out) {
      for (std::size_t page = 0; page < pages; ++page) {
        if (page > 0 && !TIFFReadDirectory(tif.get())) fail(messages, "Cannot read TIFF page " + std::to_string(page));
        if (!(page_format(tif.get(), page) == format))
          throw std::runtime_error("TIFF page " + std::to_string(page) + " differs in size or type from the first");
        auto bytes = std::as_writable_bytes(out.subspan(page * page_elements, page_elements));
        read_page(tif.get(), messages, page,
                  std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
      }
    });
  });
  if (!messages.first_error.empty()) fail(messages, "");
  return image;
}

}  // namespace orrery::readers
