#include "ui/hub_window/image_frames.h"

#include <unistd.h>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "orrery/utils/readers/file_readers.h"
#include "orrery/utils/readers/native_path.h"

namespace kestrel::volume_io {

using orrery::DType;
using orrery::NdArray;

QString base_name(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? path : path.mid(slash + 1);
}

NameParts split_name(const QString& path) {
  const QString name = base_name(path);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  qsizetype first_other = 0;
  while (first_other < name.size() && name[first_other] == QLatin1Char('.')) ++first_other;
  if (dot <= 0 || dot < first_other) return {name, {}};
  return {name.left(dot), name.mid(dot)};
}

QString series_volume_name(const QString& first_path) {
  const qsizetype slash = first_path.lastIndexOf(QLatin1Char('/'));
  const QString folder = slash < 0 ? QString() : base_name(first_path.left(slash));
  const QString stem = split_name(first_path).stem;
  return folder.isEmpty() ? stem : folder + QLatin1Char('/') + stem;
}

namespace {

bool is_ascii_digit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// -1, 0 or 1 for two digit runs by value; equal values compare equal whatever their zeros.
int compare_numbers(QStringView a, QStringView b) {
  const auto strip = [](QStringView run) {
    qsizetype zeros = 0;
    while (zeros < run.size() - 1 && run[zeros] == QLatin1Char('0')) ++zeros;
    return run.mid(zeros);
  };
  a = strip(a);
  b = strip(b);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int order = a.compare(b);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int natural_compare(const QString& a, const QString& b) {
  qsizetype i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (is_ascii_digit(a[i]) && is_ascii_digit(b[j])) {
      qsizetype i_end = i, j_end = j;
      while (i_end < a.size() && is_ascii_digit(a[i_end])) ++i_end;
      while (j_end < b.size() && is_ascii_digit(b[j_end])) ++j_end;
      if (const int order = compare_numbers(QStringView(a).mid(i, i_end - i), QStringView(b).mid(j, j_end - j)))
        return order;
      i = i_end;
      j = j_end;
      continue;
    }
    const QChar x = a[i].toCaseFolded();
    const QChar y = b[j].toCaseFolded();
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace

bool natural_less(const QString& a, const QString& b) {
  if (const int order = natural_compare(a, b)) return order < 0;
  return code_point_less(a, b);
}

QStringList natural_sorted(QStringList paths) {
  std::stable_sort(paths.begin(), paths.end(), natural_less);
  return paths;
}

bool code_point_less(const QString& a, const QString& b) {
  const QList<uint> x = a.toUcs4();
  const QList<uint> y = b.toUcs4();
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

void GreyFrameStack::expect_frames(std::size_t frames) {
  // Before the first frame its size is unknown: the room is made when it comes.
  if (frames_ == 0)
    expected_before_first_ = std::max(expected_before_first_, frames);
  else
    reserve_frames(frames);
}

void GreyFrameStack::reserve_frames(std::size_t frames) {
  const std::size_t frame_bytes = rows_ * columns_;
  if (frame_bytes == 0 || frames == 0) return;
  if (frames > (values_.max_size() - values_.size()) / frame_bytes) return;  // the appends will fail instead
  const std::size_t wanted = values_.size() + frames * frame_bytes;
  if (wanted > values_.capacity()) values_.reserve(wanted);
}

void GreyFrameStack::append(const QImage& frame) {
  const QImage grey =
      frame.format() == QImage::Format_Grayscale8 ? frame : frame.convertToFormat(QImage::Format_Grayscale8);
  if (grey.isNull()) throw std::runtime_error("the image could not be converted to 8-bit grey");
  const auto rows = static_cast<std::size_t>(grey.height());
  const auto columns = static_cast<std::size_t>(grey.width());
  if (frames_ == 0) {
    rows_ = rows;
    columns_ = columns;
    reserve_frames(std::max<std::size_t>(expected_before_first_, 1));
  } else if (rows != rows_ || columns != columns_) {
    const auto shape = [](std::size_t r, std::size_t c) { return orrery::shape_text({r, c}); };
    throw std::invalid_argument("all arrays must have the same shape and type to be stacked; got " +
                                shape(rows_, columns_) + " and " + shape(rows, columns));
  }
  for (int y = 0; y < grey.height(); ++y) {
    const uchar* line = grey.constScanLine(y);
    values_.insert(values_.end(), line, line + columns);
  }
  ++frames_;
}

NdArray GreyFrameStack::take() {
  if (frames_ == 0) throw std::invalid_argument("need at least one array to stack");
  values_.shrink_to_fit();  // no-op when the expected frame count was right
  NdArray stack = NdArray::from_vector<std::uint8_t>({frames_, rows_, columns_}, std::move(values_));
  values_ = {};
  frames_ = rows_ = columns_ = expected_before_first_ = 0;
  return stack;
}

namespace {

constexpr long double MEBIBYTE = 1024.0L * 1024.0L;

// The memory the system could give this process now, in bytes; none when it cannot tell.
std::optional<long double> available_memory() {
  QFile meminfo(QStringLiteral("/proc/meminfo"));
  if (meminfo.open(QIODevice::ReadOnly)) {
    for (QByteArray line = meminfo.readLine(); !line.isEmpty(); line = meminfo.readLine()) {
      if (!line.startsWith("MemAvailable:")) continue;
      bool ok = false;
      const qulonglong kib = line.mid(13).trimmed().split(' ').value(0).toULongLong(&ok);
      if (ok) return static_cast<long double>(kib) * 1024.0L;
    }
  }
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return std::nullopt;
  return static_cast<long double>(pages) * static_cast<long double>(page_size);
}

// Qt refuses every image above its allocation limit (128 MB, counted at 32 bits per pixel at
// least, so an 8-bit grey frame of 32 M pixels already fails) however much memory the machine
// has. For one read the limit becomes what the reader's current frame needs, when the machine has
// that much free; when it has not, the frame is refused with that reason.
class FrameAllocationLimit {
 public:
  explicit FrameAllocationLimit(QImageReader& reader) {
    const QSize size = reader.size();
    if (previous_ <= 0 || !size.isValid() || size.isEmpty()) return;
    const QImage::Format format = reader.imageFormat();
    const int depth = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    const long double pixels = static_cast<long double>(size.width()) * static_cast<long double>(size.height());
    const long double limit_mib = std::ceil(pixels * std::max(depth, 32) / 8.0L / MEBIBYTE) + 1.0L;
    if (limit_mib <= previous_) return;
    // The read takes the decoded frame and then its 8-bit share of the stack.
    const long double needed = pixels * depth / 8.0L + pixels;
    const std::optional<long double> free_bytes = available_memory();
    if (!free_bytes) return;
    if (needed > *free_bytes || limit_mib > INT_MAX)
      throw std::runtime_error(QStringLiteral("The image of %1 x %2 pixels needs %3 MB to read, more than the %4 MB "
                                              "of memory available")
                                   .arg(size.width())
                                   .arg(size.height())
                                   .arg(static_cast<qulonglong>(std::ceil(needed / MEBIBYTE)))
                                   .arg(static_cast<qulonglong>(*free_bytes / MEBIBYTE))
                                   .toStdString());
    QImageReader::setAllocationLimit(static_cast<int>(limit_mib));
    raised_ = true;
  }
  ~FrameAllocationLimit() {
    if (raised_) QImageReader::setAllocationLimit(previous_);
  }
  FrameAllocationLimit(const FrameAllocationLimit&) = delete;
  FrameAllocationLimit& operator=(const FrameAllocationLimit&) = delete;

 private:
  int previous_ = QImageReader::allocationLimit();
  bool raised_ = false;
};

// The file a reader reads, as it stood when the reader opened it. Qt's TIFF plug-in hands back
// the page it is still on when libtiff cannot reach the one asked for, so a file cut or rewritten
// during the read would come in as copies of its last good page: any change refuses the file.
class FileWatch {
 public:
  FileWatch(const QString& path, QIODevice* device) : native_(orrery::readers::native_path(path)) {
    const auto* file = qobject_cast<const QFile*>(device);
    if (file && file->isOpen() && file->handle() >= 0) opened_ = orrery::readers::file_identity(file->handle());
  }
  void check() const {
    if (opened_) orrery::readers::check_unchanged(native_, *opened_);
  }

 private:
  QByteArray native_;
  std::optional<orrery::readers::FileIdentity> opened_;
};

[[noreturn]] void refuse_for_view(const QString& path, const QString& what, int max_side) {
  throw FrameTooLarge((QStringLiteral("The image ") + base_name(path) + what +
                       QStringLiteral("; the 3D view can draw at most %1 voxels along each axis").arg(max_side))
                          .toStdString());
}

void check_size_fits(const QString& path, qint64 width, qint64 height, int max_side) {
  if (width <= max_side && height <= max_side) return;
  refuse_for_view(path, QStringLiteral(" is %1 x %2 pixels").arg(width).arg(height), max_side);
}

// Refuses a frame whose declared size the 3D view cannot draw, before its pixels are decoded.
void check_frame_fits(const QString& path, QImageReader& reader, std::optional<int> max_side) {
  if (!max_side) return;
  const QSize size = reader.size();
  if (size.isValid()) check_size_fits(path, size.width(), size.height(), *max_side);
}

// Refuses a file with more frames than the 3D view can stack, before any is decoded.
void check_frame_count_fits(const QString& path, int count, std::optional<int> max_side) {
  if (max_side && count > *max_side) refuse_for_view(path, QStringLiteral(" holds %1 frames").arg(count), *max_side);
}

QImage read_current_frame(QImageReader& reader) {
  const FrameAllocationLimit limit(reader);
  return reader.read();
}

// A sample brought to 8 bits over its type's nominal range, as Qt brings the depths it reads:
// integers over their whole range, floating point from 0 to 1 (clamped; not-a-number is 0).
template <class T>
std::uint8_t grey_level(T value) {
  long double unit = 0.0L;
  if constexpr (std::is_floating_point_v<T>) {
    if (std::isnan(value)) return 0;
    unit = std::clamp(static_cast<long double>(value), 0.0L, 1.0L);
  } else {
    constexpr long double low = std::numeric_limits<T>::min();
    constexpr long double high = std::numeric_limits<T>::max();
    unit = (static_cast<long double>(value) - low) / (high - low);
  }
  return static_cast<std::uint8_t>(std::nearbyint(unit * 255.0L));
}

// Grey pages whose samples Qt's TIFF plug-in does not decode (32-bit integers and floats among
// them) come from the host's TIFF reader.
int read_tiff_grey_samples(const QString& path, GreyFrameStack& stack, const FrameReport& after_frame,
                           const QString& image_reader_error) {
  orrery::StackImage image;
  try {
    image = orrery::readers::read_tiff_stack(path);
  } catch (const std::exception& failure) {
    throw std::runtime_error(image_reader_error.toStdString() + "; " + failure.what());
  }
  const NdArray& pages = image.stack.value();
  const std::size_t rows = pages.dim(pages.ndim() - 2);
  const std::size_t columns = pages.dim(pages.ndim() - 1);
  const std::size_t count = pages.size() / (rows * columns);
  orrery::visit_dtype(pages.dtype(), [&](auto* tag) {
    using T = std::remove_pointer_t<decltype(tag)>;
    const std::span<const T> values = pages.view<T>();
    QImage grey(static_cast<int>(columns), static_cast<int>(rows), QImage::Format_Grayscale8);
    if (grey.isNull()) throw std::runtime_error("the image could not be converted to 8-bit grey");
    for (std::size_t page = 0; page < count; ++page) {
      for (std::size_t y = 0; y < rows; ++y) {
        const std::span<const T> row = values.subspan((page * rows + y) * columns, columns);
        std::transform(row.begin(), row.end(), grey.scanLine(static_cast<int>(y)), grey_level<T>);
      }
      stack.append(grey);
      if (page == 0) stack.expect_frames(count - 1);
      if (after_frame) after_frame(static_cast<int>(page), static_cast<int>(count));
    }
  });
  return static_cast<int>(count);
}

}  // namespace

int read_image_frames(const QString& path, GreyFrameStack& stack, const FrameReport& after_frame,
                      std::optional<int> max_side) {
  QImageReader reader(path);
  // A TIFF file's pages pass the host reader's checks before anything is sized from their
  // count: a broken chain of pages is a damaged file, not a shorter one, and pages that declare
  // more than their data can hold are refused before any is read.
  const bool tiff = reader.format() == "tiff";
  const FileWatch watch(path, reader.device());
  // Asked before the first read: Qt's TIFF plug-in counts its pages from where the file starts.
  int count = std::max(reader.imageCount(), 1);
  // Every page's declared size comes from the same walk along the chain of pages: Qt's TIFF
  // plug-in finds each page it is asked for from the first one on, so asking it page by page
  // would cost the square of the page count before a late page too large is found.
  std::vector<orrery::readers::TiffPageSize> pages;
  if (tiff) {
    pages = orrery::readers::check_tiff_pages(path);
    if (pages.size() > static_cast<std::size_t>(INT_MAX))
      throw std::runtime_error("The TIFF file holds too many pages");
    count = static_cast<int>(pages.size());
  }
  check_frame_count_fits(path, count, max_side);
  if (max_side)
    for (const orrery::readers::TiffPageSize& page : pages) check_size_fits(path, page.width, page.height, *max_side);
  for (int index = 0; index < count; ++index) {
    // Multi-page files (TIFF) select each page; animations (GIF, WebP) read on from the last one.
    if (count > 1 && index > 0 && !reader.jumpToImage(index)) {
      if (tiff) throw std::runtime_error("Cannot read TIFF page " + std::to_string(index));
      if (!reader.supportsAnimation() || !reader.canRead()) break;  // past the last frame
    }
    if (!tiff) check_frame_fits(path, reader, max_side);
    const QImage frame = read_current_frame(reader);
    watch.check();
    if (frame.isNull()) {
      if (tiff && index == 0) {
        const int pages = read_tiff_grey_samples(path, stack, after_frame, reader.errorString());
        watch.check();
        return pages;
      }
      // Qt's reader says "File not found" for a file it could not open, whatever the reason.
      if (reader.error() == QImageReader::FileNotFoundError)
        orrery::readers::require_readable(orrery::readers::native_path(path));
      throw std::runtime_error(reader.errorString().toStdString());
    }
    stack.append(frame);
    // Only a checked count makes room ahead; other formats' counts are what their headers claim.
    if (index == 0 && tiff) stack.expect_frames(static_cast<std::size_t>(count - 1));
    if (after_frame) after_frame(index, count);
  }
  return count;
}

NdArray volume_values(const NdArray& array) {
  return array.dtype() == DType::UInt8 ? array : array.astype(DType::Float32);
}

}  // namespace kestrel::volume_io
