#pragma once
// File names as the system stores them: bytes. A name that is not valid UTF-8 cannot pass
// through Qt's conversion, so each byte that does not decode travels in a QString as a lone
// surrogate U+DC80..U+DCFF and turns back into that byte when the file is opened.

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace orrery::readers {

// The bytes to open: UTF-8 for every character, the original byte for each escaped one.
QByteArray native_path(const QString& path);

// A path for native bytes: valid UTF-8 decodes as usual; every other byte is escaped.
QString path_from_native(const QByteArray& bytes);

// The size of the regular file at `native`; throws std::runtime_error for a missing file and for
// anything that is not a regular file (a directory, a pipe that would never end, a device).
std::uint64_t regular_file_size(const QByteArray& native);

}  // namespace orrery::readers
