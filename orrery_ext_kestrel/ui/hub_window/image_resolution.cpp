// The resolution an image file records, read from the file's own fields. Qt's readers report a
// default resolution for files that record none, so they cannot answer this.
#include <tiffio.h>

#include <QFile>
#include <cmath>
#include <cstdarg>
#include <memory>

#include "ui/hub_window/image_frames.h"

namespace kestrel::volume_io {

namespace {

using Dpi = std::optional<std::array<double, 2>>;

constexpr double INCHES_PER_METRE = 39.37007874015748;
constexpr double CM_PER_INCH = 2.54;
// Enough of a file's head for every field read here but TIFF's (libtiff seeks itself).
constexpr qint64 HEAD_BYTES = 64 * 1024;

Dpi usable(double x, double y) {
  if (!(x > 0.0) || !(y > 0.0) || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  return std::array<double, 2>{x, y};
}

std::uint32_t big_endian_32(const QByteArray& bytes, qsizetype at) {
  const auto b = [&](qsizetype k) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + k])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

std::uint32_t big_endian_16(const QByteArray& bytes, qsizetype at) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) << 8 |
         static_cast<std::uint8_t>(bytes[at + 1]);
}

std::int32_t little_endian_i32(const QByteArray& bytes, qsizetype at) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<std::uint8_t>(bytes[at + k]);
  return static_cast<std::int32_t>(v);
}

// PNG: the pHYs chunk, when its unit is the metre.
Dpi png_dpi(const QByteArray& head) {
  qsizetype at = 8;
  while (at + 8 <= head.size()) {
    const std::uint32_t length = big_endian_32(head, at);
    const QByteArray type = head.mid(at + 4, 4);
    if (type == "IDAT" || type == "IEND") break;  // pHYs comes before the image data
    if (type == "pHYs" && length >= 9 && at + 8 + 9 <= head.size()) {
      if (static_cast<std::uint8_t>(head[at + 16]) != 1) return std::nullopt;
      return usable(big_endian_32(head, at + 8) / INCHES_PER_METRE, big_endian_32(head, at + 12) / INCHES_PER_METRE);
    }
    if (length > static_cast<std::uint32_t>(head.size())) break;
    at += 12 + static_cast<qsizetype>(length);
  }
  return std::nullopt;
}

// JPEG: the JFIF header's density, in dots per inch or per centimetre.
Dpi jpeg_dpi(const QByteArray& head) {
  const qsizetype app0 = 2;
  if (head.size() < app0 + 16 || static_cast<std::uint8_t>(head[app0]) != 0xFF ||
      static_cast<std::uint8_t>(head[app0 + 1]) != 0xE0 || head.mid(app0 + 4, 5) != QByteArray("JFIF\0", 5))
    return std::nullopt;
  const int unit = static_cast<std::uint8_t>(head[app0 + 11]);
  const double x = big_endian_16(head, app0 + 12);
  const double y = big_endian_16(head, app0 + 14);
  if (unit == 1) return usable(x, y);
  if (unit == 2) return usable(x * CM_PER_INCH, y * CM_PER_INCH);
  return std::nullopt;
}

// BMP: the information header's pixels per metre.
Dpi bmp_dpi(const QByteArray& head) {
  if (head.size() < 46 || little_endian_i32(head, 14) < 40) return std::nullopt;
  return usable(little_endian_i32(head, 38) / INCHES_PER_METRE, little_endian_i32(head, 42) / INCHES_PER_METRE);
}

// libtiff drops a resolution tag it finds odd (NaN, negative, an unknown unit) with an error; a
// dropped unit would read as the inch, so such a file records no usable resolution.
int note_tiff_error(TIFF*, void* user_data, const char*, const char*, va_list) {
  *static_cast<bool*>(user_data) = true;
  return 1;
}

int quiet_tiff_message(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// TIFF: the resolution tags; the unit is the inch unless the file says centimetre (or none).
Dpi tiff_dpi(const QString& path) {
  bool complained = false;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, &note_tiff_error, &complained);
  TIFFOpenOptionsSetWarningHandlerExtR(options, &quiet_tiff_message, nullptr);
  // Not mapped: a mapped file cut while it is read kills the process.
  std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpenExt(QFile::encodeName(path).constData(), "rm", options),
                                             [](TIFF* t) { TIFFClose(t); });
  TIFFOpenOptionsFree(options);
  if (!tif || complained) return std::nullopt;
  float x = 0.0f, y = 0.0f;
  if (!TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &x) || !TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &y))
    return std::nullopt;
  std::uint16_t unit = RESUNIT_INCH;
  TIFFGetField(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
  if (unit == RESUNIT_INCH) return usable(x, y);
  if (unit == RESUNIT_CENTIMETER) return usable(x * CM_PER_INCH, y * CM_PER_INCH);
  return std::nullopt;
}

}  // namespace

std::optional<std::array<double, 2>> recorded_dpi(const QString& path) {
  try {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray head = file.read(HEAD_BYTES);
    file.close();
    if (head.startsWith("\x89PNG\r\n\x1a\n")) return png_dpi(head);
    if (head.startsWith("\xFF\xD8")) return jpeg_dpi(head);
    if (head.startsWith("BM")) return bmp_dpi(head);
    for (const QByteArrayView tiff_magic : {QByteArrayView("II*\0", 4), QByteArrayView("MM\0*", 4),
                                            QByteArrayView("II+\0", 4), QByteArrayView("MM\0+", 4)})
      if (head.startsWith(tiff_magic)) return tiff_dpi(path);
    return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace kestrel::volume_io
