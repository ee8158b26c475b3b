#pragma once
// Small valid files of each format, written with the formats' own libraries and returned as
// bytes, plus a hand-made TIFF whose header can claim anything.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace kestrel::test {

using VoxelValue = std::function<double(std::uint32_t p, std::uint32_t y, std::uint32_t x)>;

// Grey 16-bit pages, `rows_per_strip` rows per strip.
QByteArray tiff_file(std::uint32_t pages, std::uint32_t height, std::uint32_t width, const VoxelValue& value,
                     std::uint16_t compression, std::uint32_t rows_per_strip = 2);

// One page of 8-bit grey in one strip: the header declares width x height; the strip is `strip`
// (stored at byte 8) and its byte count `strip_count` (the real length when 0).
QByteArray tiff_by_hand(std::uint32_t width, std::uint32_t height, std::uint16_t compression, const QByteArray& strip,
                        std::uint32_t strip_count = 0);

// One double variable "vol" of the given MATLAB dimensions, values in MATLAB (column-major) order.
QByteArray mat_file(const std::vector<std::size_t>& dims, const std::vector<double>& values, bool compressed);
// The same as a level 7.3 (HDF5) file; empty when matio was built without HDF5.
QByteArray mat73_file(const std::vector<std::size_t>& dims, const std::vector<double>& values);

// An HDF5 file made by `build(file)`; written with the latest format (checksummed metadata).
QByteArray hdf5_file(const std::function<void(long long file)>& build);

// Writes an int16 dataset `name` with `dims`, value i at flat index i * 3 - 50; `dcpl` optional.
void hdf5_int16_dataset(long long file, const char* name, const std::vector<unsigned long long>& dims,
                        long long dcpl = 0);

}  // namespace kestrel::test
