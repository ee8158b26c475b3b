#pragma once
// File names as the system stores them: bytes. A name that is not valid UTF-8 cannot pass
// through Qt's conversion, so each byte that does not decode travels in a QString as a lone
// surrogate U+DC80..U+DCFF and turns back into that byte when the file is opened.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>

namespace orrery::readers {

// The bytes to open: UTF-8 for every character, the original byte for each escaped one.
QByteArray native_path(const QString& path);

// A path for native bytes: valid UTF-8 decodes as usual; every other byte is escaped.
QString path_from_native(const QByteArray& bytes);

// Whether `path` names an existing file system entry, directory or regular file (links followed).
bool path_exists(const QString& path);
bool is_directory(const QString& path);
bool is_regular_file(const QString& path);

// The absolute, lexically cleaned form of `path` (no trailing separator), by its bytes.
QString absolute_path(const QString& path);

// A file URL that carries the path's bytes (percent-encoded), and the local path such a URL
// carries (empty for a URL that is not a local file). Qt's own forms decode the bytes as UTF-8.
QUrl url_from_local_path(const QString& path);
QString local_path_from_url(const QUrl& url);

// What tells one state of a file from another: a file cut, rewritten or replaced while a reader
// is in it differs in one of these, even when it was grown back to its old size. The change time
// is kept beside the modification time because a copy that keeps times (cp -p, rsync -t) sets
// the modification time back, and nothing but the clock sets the change time.
struct FileIdentity {
  std::uint64_t size = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  timespec modified{};
  timespec changed{};
};

// The identity of the regular file at `native`, or of the file open as `fd`; throws
// std::runtime_error for a missing file and for anything that is not a regular file (a directory,
// a pipe that would never end, a device).
FileIdentity file_identity(const QByteArray& native);
FileIdentity file_identity(int fd);

// The size of the regular file at `native`; throws as file_identity does.
std::uint64_t regular_file_size(const QByteArray& native);

// "Cannot open the file: " and the system's reason for `error` (an errno value).
std::string cannot_open_text(int error);

// Throws std::runtime_error "Cannot open the file: <reason>" unless the file at `native` opens for
// reading: for libraries that open files themselves and then say only that they could not, or
// something else (Qt's image reader says "File not found" for a file it may not read).
void require_readable(const QByteArray& native);

// A file that changed while a reader was in it. Its own type: nothing read from such a file
// stands, and another reader tried on the same file would only read the changed bytes again.
class FileChanged : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws FileChanged when the file at `native` is no longer the one `identity` was taken of.
// Libraries fill what a cut file no longer holds with zeros and report success, so a reader asks
// this once its data is in memory.
void check_unchanged(const QByteArray& native, const FileIdentity& identity);

// Runs `read` on the file at `native`, taken as `identity` before it began. The result stands
// only when the file is still that one; when `read` fails on a file that changed meanwhile, the
// change is the reason, not the damage or the early end that the read then stumbled on.
template <class Read>
auto read_unchanged(const QByteArray& native, const FileIdentity& identity, Read&& read) {
  try {
    auto result = read();
    check_unchanged(native, identity);
    return result;
  } catch (const FileChanged&) {
    throw;
  } catch (...) {
    check_unchanged(native, identity);
    throw;
  }
}

}  // namespace orrery::readers
