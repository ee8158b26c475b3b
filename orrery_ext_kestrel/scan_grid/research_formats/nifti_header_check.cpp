// NIfTI-1 single files (.nii, .nii.gz): the 348-byte header, then the voxels from vox_offset.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>

#include "scan_grid/research_formats/header_checks.h"

namespace kestrel::research {

namespace {

constexpr std::size_t NIFTI1_HEADER = 348;
constexpr std::size_t NIFTI2_HEADER = 540;

class HeaderView {
 public:
  HeaderView(const std::vector<unsigned char>& bytes, bool swapped) : bytes_(bytes), swapped_(swapped) {}

  template <class T>
  T at(std::size_t offset) const {
    std::array<unsigned char, sizeof(T)> raw{};
    std::memcpy(raw.data(), bytes_.data() + offset, sizeof(T));
    if (swapped_) std::reverse(raw.begin(), raw.end());
    return std::bit_cast<T>(raw);
  }
  std::int32_t int32(std::size_t offset) const { return at<std::int32_t>(offset); }
  std::int16_t int16(std::size_t offset) const { return at<std::int16_t>(offset); }
  float float32(std::size_t offset) const { return at<float>(offset); }

 private:
  const std::vector<unsigned char>& bytes_;
  bool swapped_;
};

std::size_t element_bytes(std::int16_t datatype) {
  switch (datatype) {
    case 2: case 256: return 1;        // uint8, int8
    case 4: case 512: return 2;        // int16, uint16
    case 8: case 768: case 16: return 4;  // int32, uint32, float32
    case 1024: case 1280: case 64: return 8;  // int64, uint64, float64
    default: break;
  }
  throw std::runtime_error("NIfTI data type " + std::to_string(datatype) +
                           " is not read (only whole numbers and real numbers of one channel are)");
}

// ITK's NIfTI library copies its whole list of header extensions for every one it adds, so its
// time grows with the square of their count (50,000 take seconds). Real files carry a handful.
constexpr std::uint64_t MAX_EXTENSIONS = 1000;

// Walks the extension chain between the header and the voxels as the library does (each entry
// a size of 16 or more, a multiple of 16, that fits before `vox_offset`) and refuses a chain
// longer than MAX_EXTENSIONS.
void check_extension_count(const QByteArray& native, bool gzipped, std::uint64_t vox_offset, bool swapped) {
  constexpr std::uint64_t EXTENDER = NIFTI1_HEADER, FIRST = NIFTI1_HEADER + 4;
  if (vox_offset < FIRST + 16) return;
  std::uint64_t at = 0, next = FIRST, count = 0;
  std::vector<unsigned char> head;
  each_chunk(native, gzipped, vox_offset, [&](std::span<const unsigned char> chunk) {
    const std::uint64_t end = at + chunk.size();
    if (EXTENDER >= at && EXTENDER < end && chunk[EXTENDER - at] == 0) return false;
    while (next + head.size() < end) {
      head.push_back(chunk[next + head.size() - at]);
      if (head.size() < 8) continue;
      const std::int32_t size = HeaderView(head, swapped).int32(0);
      head.clear();
      if (size < 16 || size % 16 != 0 || static_cast<std::uint64_t>(size) > vox_offset - next) return false;
      if (++count > MAX_EXTENSIONS)
        throw std::runtime_error("NIfTI header carries more than " + std::to_string(MAX_EXTENSIONS) +
                                 " header extensions, which are not read");
      next += static_cast<std::uint64_t>(size);
      if (vox_offset - next < 16) return false;
    }
    at = end;
    return true;
  });
}

// ITK 5.2 tests an sform in single precision, with a fixed floor under its determinant, before
// it takes it: it refuses sound sforms that place the volume some tens of metres out or have
// voxels under about 0.02 mm. It also refuses an sform whose voxel sizes (its column lengths)
// differ from pixdim, though the NIfTI standard puts the sform first. Without a qform to fall back
// on it refuses the file. An sform whose directions are orthonormal (within 1e-4, in double
// precision) gives here the origin ITK would take from it, in ITK's space (x and y turned), and
// its own voxel sizes.
std::optional<DeclaredVolume::Geometry> sform_only_geometry(const HeaderView& header) {
  if (header.int16(252) > 0 || header.int16(254) <= 0) return std::nullopt;
  std::array<std::array<double, 3>, 3> directions{};  // directions[j][i]: row i of the sform, column j
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) directions[j][i] = header.float32(280 + 16 * i + 4 * j);
  DeclaredVolume::Geometry geometry{.origin = {-header.float32(292), -header.float32(308), header.float32(324)},
                                    .spacing = {}};
  for (int j = 0; j < 3; ++j) {
    const double length = std::hypot(directions[j][0], directions[j][1], directions[j][2]);
    if (length == 0.0) return std::nullopt;
    for (double& component : directions[j]) component /= length;
    geometry.spacing[j] = length;
  }
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      double product = 0.0;
      for (int j = 0; j < 3; ++j) product += directions[j][a] * directions[j][b];
      if (std::abs(product - (a == b ? 1.0 : 0.0)) > 1e-4) return std::nullopt;
    }
  return geometry;
}

}  // namespace

DeclaredVolume check_nifti_file(const QByteArray& native, bool gzipped, std::uint64_t file_size) {
  const std::vector<unsigned char> bytes =
      gzipped ? inflated_prefix(native, NIFTI1_HEADER) : read_bytes(native, 0, NIFTI1_HEADER);
  if (bytes.size() < 4) throw std::runtime_error("File is too short for a NIfTI header");
  std::int32_t size_field = 0;
  std::memcpy(&size_field, bytes.data(), 4);
  const bool swapped = size_field != static_cast<std::int32_t>(NIFTI1_HEADER) &&
                       size_field != static_cast<std::int32_t>(NIFTI2_HEADER);
  const HeaderView header(bytes, swapped);
  const std::int32_t declared_header = header.int32(0);
  if (declared_header == static_cast<std::int32_t>(NIFTI2_HEADER))
    throw std::runtime_error("NIfTI-2 files are not read");
  if (declared_header != static_cast<std::int32_t>(NIFTI1_HEADER)) throw std::runtime_error("Not a NIfTI-1 file");
  if (bytes.size() < NIFTI1_HEADER) throw std::runtime_error("File ends inside the NIfTI header");
  if (std::memcmp(bytes.data() + 344, "n+1\0", 4) != 0) {
    if (std::memcmp(bytes.data() + 344, "ni1\0", 4) == 0)
      throw std::runtime_error("NIfTI header keeps its voxels in a separate file, which is not read");
    throw std::runtime_error("NIfTI header has no valid magic text");
  }

  const std::int16_t rank = header.int16(40);
  if (rank < 1 || rank > 7) throw std::runtime_error("NIfTI header declares " + std::to_string(rank) + " dimensions");
  std::vector<std::uint64_t> sizes;
  for (int axis = 1; axis <= rank; ++axis) {
    const std::int16_t size = header.int16(40 + 2 * axis);
    if (size < 0) throw std::runtime_error("NIfTI header declares a negative size");
    sizes.push_back(static_cast<std::uint64_t>(size));
  }
  DeclaredVolume volume = declared_volume("NIfTI", sizes, element_bytes(header.int16(70)));

  // pixdim, quatern_b..qoffset_z and the three srow rows: all feed ITK's geometry, which aborts on
  // a value that is not finite.
  for (int i = 0; i < 8; ++i)
    if (!std::isfinite(header.float32(76 + 4 * i))) throw std::runtime_error("NIfTI voxel spacing is not finite");
  for (std::size_t offset = 256; offset < 328; offset += 4)
    if (!std::isfinite(header.float32(offset))) throw std::runtime_error("NIfTI orientation is not finite");
  for (const std::size_t offset : {112, 116})
    if (!std::isfinite(header.float32(offset))) throw std::runtime_error("NIfTI value scaling is not finite");
  volume.sform_geometry = sform_only_geometry(header);

  const float vox_offset = header.float32(108);
  if (!std::isfinite(vox_offset) || vox_offset < 352.0f || vox_offset != std::floor(vox_offset) ||
      vox_offset > 1e15f)
    throw std::runtime_error("NIfTI voxel offset is not valid");
  const auto start = static_cast<std::uint64_t>(vox_offset);
  if (volume.data_bytes() > std::numeric_limits<std::uint64_t>::max() - start)
    throw std::runtime_error("NIfTI header declares more voxels than can be addressed");
  check_extension_count(native, gzipped, start, swapped);
  if (gzipped)
    require_inflated_bytes(native, 0, file_size, start + volume.data_bytes(), "The compressed NIfTI file");
  else
    require_raw_bytes(file_size, start + volume.data_bytes(), "The NIfTI file");
  return volume;
}

}  // namespace kestrel::research
