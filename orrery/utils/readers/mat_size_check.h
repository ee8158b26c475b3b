#pragma once
// A walk over a MATLAB file's variables before matio reads them. matio allocates each variable
// at the size its header declares and fills what it can; a short, cut or patched file would
// load as uninitialised or zero memory. The walk checks that every variable's declared values
// are really stored: level 5 files element by element (compressed variables are inflated into
// a small scratch buffer to find their true size), level 4 files record by record; level 7.3
// files are HDF5 and get the HDF5 reader's storage check.

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace orrery::readers {

// Throws std::runtime_error with the variable and the sizes when a declaration exceeds the file.
// Returns the number of variables found, or none for a level 7.3 file.
std::optional<std::size_t> check_mat_file(const QByteArray& native_path, std::uint64_t file_size);

}  // namespace orrery::readers
