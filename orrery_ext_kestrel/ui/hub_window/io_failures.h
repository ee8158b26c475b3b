#pragma once
// The text of a failure as the window's loading and saving commands report it.

#include <QString>
#include <exception>
#include <stdexcept>
#include <string>

#include "orrery/utils/readers/native_path.h"

namespace kestrel::volume_io {

// The text of the failure being handled; call only inside a catch block.
inline QString current_failure_text() {
  try {
    throw;
  } catch (const std::exception& failure) {
    return QString::fromUtf8(failure.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

// Whether the failure being handled, or one nested in it, is a file that changed while it was
// read; call only inside a catch block.
inline bool failure_is_file_change() {
  try {
    throw;
  } catch (const orrery::readers::FileChanged&) {
    return true;
  } catch (const std::nested_exception& outer) {
    if (!outer.nested_ptr()) return false;
    try {
      outer.rethrow_nested();
    } catch (...) {
      return failure_is_file_change();
    }
  } catch (...) {
  }
  return false;
}

// A path that names no existing regular file; its text is the path and why.
class FileNotFound : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Refuses, before anything opens it, a path that names no regular file: a pipe or a device would
// hold the window, with no way to cancel, for data that may never come. The text is the path and
// why ("<path>: Not a regular file", "<path>: Cannot open the file: No such file or directory"),
// or nothing for an empty path.
inline void require_regular_file(const QString& path) {
  try {
    orrery::readers::regular_file_size(orrery::readers::native_path(path));
  } catch (const std::exception& failure) {
    throw FileNotFound(path.isEmpty() ? std::string() : path.toStdString() + ": " + failure.what());
  }
}

}  // namespace kestrel::volume_io
