#pragma once
// The text of a failure as the window's loading and saving commands report it.

#include <QString>
#include <exception>
#include <stdexcept>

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

// A path that names no existing regular file; its text is the path and why ("<path>: No such file
// or directory", "<path>: Not a regular file"), or nothing for an empty path.
class FileNotFound : public std::runtime_error {
 public:
  FileNotFound(const QString& path, const QString& reason)
      : std::runtime_error(path.isEmpty() ? std::string() : (path + QStringLiteral(": ") + reason).toStdString()) {}
};

}  // namespace kestrel::volume_io
