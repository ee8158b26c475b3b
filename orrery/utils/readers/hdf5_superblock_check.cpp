// The HDF5 superblock records where the file ends. libhdf5 finds a truncated file itself, but
// some of its failure paths leak, so a file shorter than it says is refused before it opens.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "orrery/utils/readers/hdf5_storage_check.h"
#include "orrery/utils/readers/native_path.h"

namespace orrery::readers {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

constexpr unsigned char SIGNATURE[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1A, '\n'};

std::uint64_t little_endian(const unsigned char* p, unsigned size) {
  std::uint64_t value = 0;
  for (unsigned i = size; i-- > 0;) value = value << 8 | p[i];
  return value;
}

}  // namespace

void check_hdf5_extent(const QByteArray& native_path, std::uint64_t file_size) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(native_path.constData(), "rb"));
  if (!file) throw std::runtime_error(cannot_open_text(errno));
  // The superblock sits at 0, 512, 1024, 2048, ... (after a user block).
  for (std::uint64_t at = 0; at + 8 <= file_size; at = at == 0 ? 512 : at * 2) {
    unsigned char block[96] = {};
    if (fseeko(file.get(), static_cast<off_t>(at), SEEK_SET) != 0) break;
    const std::size_t read = std::fread(block, 1, sizeof block, file.get());
    if (read < 8 || std::memcmp(block, SIGNATURE, 8) != 0) continue;
    const unsigned version = block[8];
    std::size_t offset_size = 0, field = 0;
    if (version <= 1) {
      offset_size = block[13];
      field = 24 + (version == 1 ? 4 : 0);  // base address follows the fixed fields
    } else if (version <= 3) {
      offset_size = block[9];
      field = 12;
    } else {
      throw std::runtime_error("HDF5 superblock version " + std::to_string(version) + " is not read");
    }
    if (offset_size != 2 && offset_size != 4 && offset_size != 8)
      throw std::runtime_error("HDF5 superblock is damaged");
    const std::size_t end_field = field + 2 * offset_size;  // after the base and one more address
    if (end_field + offset_size > read) throw std::runtime_error("HDF5 file is cut inside its superblock");
    const std::uint64_t end = little_endian(block + end_field, static_cast<unsigned>(offset_size));
    // Writers differ on whether the end counts from the base address (after a user block) or
    // from the file's start; the file must reach at least the nearer reading.
    if (end > file_size)
      throw std::runtime_error("HDF5 file ends at byte " + std::to_string(file_size) + " but its superblock says " +
                               std::to_string(end));
    return;
  }
  throw std::runtime_error("Not a readable HDF5 file");
}

}  // namespace orrery::readers
