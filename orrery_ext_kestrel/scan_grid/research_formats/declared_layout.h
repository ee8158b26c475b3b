#pragma once
// What a NIfTI, NRRD or MetaImage header declares, checked against the bytes present before any
// pixel is read. ITK's readers trust their headers: they zero-fill a cut file, run for minutes on
// a header that declares far more than the file holds and abort on some malformed fields, so
// nothing reaches them until these checks pass.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orrery/utils/readers/native_path.h"

namespace kestrel::research {

struct DeclaredVolume {
  std::vector<std::uint64_t> sizes;  // per axis, fastest first, as the header lists them
  std::uint64_t voxels = 0;
  std::size_t element_bytes = 0;
  // A detached data file and what it was when checked; empty when the data follow the header.
  QByteArray data_file;
  orrery::readers::FileIdentity data_file_identity;
  // NIfTI with an sform and no qform: the origin and voxel sizes that sform gives, in ITK's space,
  // for when ITK's own test of the sform refuses it (nifti_header_check.cpp).
  struct Geometry {
    std::array<double, 3> origin;
    std::array<double, 3> spacing;
  };
  std::optional<Geometry> sform_geometry;
  std::uint64_t data_bytes() const { return voxels * element_bytes; }
};

// Sizes of 2 or 3 axes (more only when the extra ones are 1), none zero, whose product and byte
// count fit 64 bits. Throws std::runtime_error naming `format`.
DeclaredVolume declared_volume(const char* format, std::vector<std::uint64_t> sizes, std::size_t element_bytes);

// A data file the header names, as it is now; throws when it is missing or not a regular file (a
// pipe or device would never end).
orrery::readers::FileIdentity data_file_identity(const QByteArray& native, const std::string& shown_name);

// Raw data needs exactly the declared bytes: fewer would be zero-filled, more means the header
// misstates the type or the sizes.
void require_raw_bytes(std::uint64_t present, std::uint64_t declared, const std::string& what);
// Raw data after a skip of `skip` bytes; a skip of -1 means the data are the file's last bytes.
void require_raw_data(std::uint64_t present, std::int64_t skip, std::uint64_t declared, const std::string& what);

// Inflates the zlib or gzip stream at [offset, offset + length) of the file without keeping it, and
// throws unless it ends properly after exactly `declared` bytes. Further gzip members count only
// where the format's reader goes on into them.
void require_inflated_bytes(const QByteArray& native, std::uint64_t offset, std::uint64_t length,
                            std::uint64_t declared, const std::string& what, bool read_members = true);

// The first `count` decompressed bytes of a gzip file (fewer when the stream is shorter); throws
// when the stream is damaged before that.
std::vector<unsigned char> inflated_prefix(const QByteArray& native, std::size_t count);

// Hands the first `count` bytes of the file (decompressed when `gzipped`) to `take` in order, a
// chunk at a time, until `take` returns false or the bytes end.
void each_chunk(const QByteArray& native, bool gzipped, std::uint64_t count,
                const std::function<bool(std::span<const unsigned char>)>& take);

// Reads up to `count` bytes at `offset`.
std::vector<unsigned char> read_bytes(const QByteArray& native, std::uint64_t offset, std::size_t count);

// The path of a detached data file: as written when absolute, else beside the header.
QByteArray beside(const QByteArray& header_native, const std::string& name);

// Number parsing independent of the locale; throw std::runtime_error naming `field`.
double parse_double(std::string_view text, const std::string& field);
std::int64_t parse_integer(std::string_view text, const std::string& field);
std::vector<std::string_view> split_words(std::string_view text);
std::string lower(std::string_view text);
std::string_view trimmed(std::string_view text);

}  // namespace kestrel::research
