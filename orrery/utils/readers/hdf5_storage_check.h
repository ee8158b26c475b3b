#pragma once
// The HDF5 storage check, shared by the HDF5 reader and the MATLAB 7.3 path.

#include <QByteArray>
#include <cstdint>

namespace orrery::readers {

// Throws std::runtime_error when a dataset keeps its values outside the file (external raw
// files, virtual layouts) or declares more values than its storage can decode to.
void check_hdf5_storage(const QByteArray& native_path);

// Throws std::runtime_error when the file has no HDF5 superblock or is shorter than the end
// its superblock records (a truncated file).
void check_hdf5_extent(const QByteArray& native_path, std::uint64_t file_size);

}  // namespace orrery::readers
