#pragma once
// TIFF files the loaders must refuse or read although Qt does not: cut, crafted byte by byte,
// pages laid out after their directories, and 32-bit float samples.

#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace kestrel::test {

inline void write_bytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// Keeps the first half of a file's bytes, as an interrupted copy would.
inline void cut_at_half(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  file.close();
  write_bytes(path, bytes.left(bytes.size() / 2));
}

inline QByteArray deflated(const QByteArray& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  QByteArray out(static_cast<qsizetype>(size), '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
            static_cast<uLong>(raw.size()), 9);
  out.resize(static_cast<qsizetype>(size));
  return out;
}

// A little-endian TIFF of `pages` 8-bit grey pages of width x height in one strip each. Every
// directory comes first and the strips follow, so the file ends where the last page's strip ends.
// Page p's strip is strips[p], or the last strip for pages beyond them (the pages then share it).
inline QByteArray tiff_directories_first(std::uint32_t pages, std::uint32_t width, std::uint32_t height,
                                         std::uint16_t compression, const std::vector<QByteArray>& strips) {
  constexpr std::uint32_t ENTRIES = 9;
  constexpr std::uint32_t DIRECTORY_BYTES = 2 + ENTRIES * 12 + 4;
  QByteArray b;
  const auto u16 = [&](std::uint32_t v) {
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>((v >> 8) & 0xFF));
  };
  const auto u32 = [&](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
    u16(tag), u16(type), u32(1);
    if (type == 3)
      u16(value), u16(0);
    else
      u32(value);
  };
  const std::uint32_t data_start = 8 + pages * DIRECTORY_BYTES;
  std::vector<std::uint32_t> offsets;
  std::uint32_t at = data_start;
  for (const QByteArray& strip : strips) {
    offsets.push_back(at);
    at += static_cast<std::uint32_t>(strip.size());
  }
  b.append("II*", 3).append('\0');
  u32(8);
  for (std::uint32_t p = 0; p < pages; ++p) {
    const std::size_t s = std::min<std::size_t>(p, strips.size() - 1);
    u16(ENTRIES);
    entry(256, 4, width);
    entry(257, 4, height);
    entry(258, 3, 8);
    entry(259, 3, compression);
    entry(262, 3, PHOTOMETRIC_MINISBLACK);
    entry(273, 4, offsets[s]);
    entry(277, 3, 1);
    entry(278, 4, height);
    entry(279, 4, static_cast<std::uint32_t>(strips[s].size()));
    u32(p + 1 < pages ? 8 + (p + 1) * DIRECTORY_BYTES : 0);
  }
  for (const QByteArray& strip : strips) b.append(strip);
  return b;
}

// About 1.2 MB that declares 10,000 pages of 4000 x 4000 (160 GB): every page names the same
// small deflate strip.
inline QByteArray tiff_claiming_160_gb() {
  return tiff_directories_first(10000, 4000, 4000, COMPRESSION_ADOBE_DEFLATE,
                                {deflated(QByteArray(4000 * 4000, '\0'))});
}

// Grey pages of 32-bit floats; page p, row y, column x holds value(p, y, x).
inline void write_float_tiff(const QString& path, int pages, int height, int width,
                             const std::function<float(int, int, int)>& value) {
  TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
  ASSERT_NE(tif, nullptr);
  std::vector<float> row(static_cast<std::size_t>(width));
  for (int p = 0; p < pages; ++p) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t{32});
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t{1});
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (pages > 1) TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) row[static_cast<std::size_t>(x)] = value(p, y, x);
      ASSERT_EQ(TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0), 1);
    }
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
}

}  // namespace kestrel::test
