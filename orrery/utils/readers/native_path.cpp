/*
 * Converts between QString paths and the byte paths that the POSIX calls take, and builds the
 * stat, open and URL helpers on that conversion. Bytes that are not valid UTF-8 survive a round
 * trip: path_from_native turns each such byte b into the lone low surrogate 0xDC00 + b, and
 * native_path turns the lone surrogates 0xDC80-0xDCFF back into bytes. file_identity records size,
 * device, inode and both timestamps, so check_unchanged can throw FileChanged when any of them
 * differs later.
 */
#include "orrery/utils/readers/native_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace orrery::readers {

namespace {
constexpr char16_t ESCAPE_BASE = 0xDC00;

// Only bytes 0x80-0xFF are ever escaped, since each byte below 0x80 is valid UTF-8 on its own.
bool is_escaped_byte(char16_t unit) { return unit >= 0xDC80 && unit <= 0xDCFF; }

// Length of the valid UTF-8 sequence starting at `i`, or 0.
qsizetype utf8_length(const QByteArray& bytes, qsizetype i) {
  const auto byte = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(i);
  qsizetype length = 0;
  char32_t minimum = 0;
  char32_t code = 0;
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, minimum = 0x80, code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, minimum = 0x800, code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, minimum = 0x10000, code = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the array is invalid, so its lead byte gets escaped.
  if (i + length > bytes.size()) return 0;
  for (qsizetype k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to code 0, below the minimum 0x80), values past U+10FFFF
  // and encoded surrogates.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}
}  // namespace

QByteArray native_path(const QString& path) {
  QByteArray out;
  out.reserve(path.size());
  qsizetype run_start = 0;
  // Runs of ordinary characters go through toUtf8 in one piece, so surrogate pairs stay together.
  const auto flush = [&](qsizetype end) {
    if (end > run_start) out.append(path.mid(run_start, end - run_start).toUtf8());
  };
  for (qsizetype i = 0; i < path.size(); ++i) {
    const char16_t unit = path[i].unicode();
    // A lone low surrogate (not following a high one) carries a byte.
    const bool lone = is_escaped_byte(unit) && !(i > 0 && path[i - 1].isHighSurrogate());
    if (!lone) continue;
    flush(i);
    // U+DCFF becomes the byte 0xFF.
    out.append(static_cast<char>(unit - ESCAPE_BASE));
    run_start = i + 1;
  }
  flush(path.size());
  return out;
}

QString path_from_native(const QByteArray& bytes) {
  QString out;
  qsizetype run_start = 0;
  qsizetype i = 0;
  while (i < bytes.size()) {
    const qsizetype length = utf8_length(bytes, i);
    if (length > 0) {
      i += length;
      continue;
    }
    // The valid run before the bad byte is decoded first; then a byte 0xFF becomes U+DCFF, which
    // native_path turns back into 0xFF.
    out.append(QString::fromUtf8(bytes.mid(run_start, i - run_start)));
    out.append(QChar(static_cast<char16_t>(ESCAPE_BASE + static_cast<unsigned char>(bytes[i]))));
    run_start = ++i;
  }
  out.append(QString::fromUtf8(bytes.mid(run_start)));
  return out;
}

namespace {
bool stat_mode(const QString& path, mode_t& mode) {
  struct stat info {};
  // An empty path counts as missing without calling stat; stat follows symlinks.
  if (path.isEmpty() || ::stat(native_path(path).constData(), &info) != 0) return false;
  mode = info.st_mode;
  return true;
}
}  // namespace

bool path_exists(const QString& path) {
  mode_t mode = 0;
  return stat_mode(path, mode);
}

bool is_directory(const QString& path) {
  mode_t mode = 0;
  return stat_mode(path, mode) && S_ISDIR(mode);
}

bool is_regular_file(const QString& path) {
  mode_t mode = 0;
  return stat_mode(path, mode) && S_ISREG(mode);
}

QString absolute_path(const QString& path) {
  std::error_code error;
  // absolute only joins the path to the current directory, so a missing file still resolves; on
  // error the input comes back unchanged.
  std::filesystem::path absolute = std::filesystem::absolute(native_path(path).toStdString(), error);
  if (error) return path;
  absolute = absolute.lexically_normal();
  // Drops the trailing slash that lexically_normal keeps, so /a/b/ becomes /a/b, while / stays as
  // it is.
  if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
  return path_from_native(QByteArray::fromStdString(absolute.native()));
}

QUrl url_from_local_path(const QString& path) {
  const QByteArray native = native_path(path);
  // Paths with no escaped bytes use Qt's own conversion; the others are percent-encoded byte by
  // byte so that the raw bytes reach the URL.
  if (native == path.toUtf8()) return QUrl::fromLocalFile(path);
  QUrl url;
  url.setScheme(QStringLiteral("file"));
  url.setPath(QString::fromLatin1(native.toPercentEncoding("/")), QUrl::TolerantMode);
  return url;
}

QString local_path_from_url(const QUrl& url) {
  if (!url.isLocalFile()) return QString();
  // Decoding the fully encoded path to bytes recovers non-UTF-8 bytes, which path_from_native
  // escapes again.
  const QString path = path_from_native(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
  const QString host = url.host();
  if (host.isEmpty()) return path;
  // A share on another host, as Qt's own local-file form writes it.
  return QStringLiteral("//") + host + (path.isEmpty() || path.startsWith(u'/') ? QString() : QStringLiteral("/")) +
         path;
}

namespace {
FileIdentity identity_of(const struct stat& info) {
  // Directories, pipes and devices are refused, so every identity describes a regular file.
  if (!S_ISREG(info.st_mode)) throw std::runtime_error("Not a regular file");
  return {.size = static_cast<std::uint64_t>(info.st_size),
          .device = static_cast<std::uint64_t>(info.st_dev),
          .inode = static_cast<std::uint64_t>(info.st_ino),
          .modified = info.st_mtim,
          .changed = info.st_ctim};
}

// Nanoseconds are compared too, so a rewrite within the same second still differs.
bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
}  // namespace

std::string cannot_open_text(int error) { return std::string("Cannot open the file: ") + std::strerror(error); }

FileIdentity file_identity(const QByteArray& native) {
  struct stat info {};
  if (::stat(native.constData(), &info) != 0) throw std::runtime_error(cannot_open_text(errno));
  return identity_of(info);
}

FileIdentity file_identity(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw std::runtime_error(cannot_open_text(errno));
  return identity_of(info);
}

void require_readable(const QByteArray& native) {
  // Non-blocking: opening a pipe for reading would otherwise wait for a writer.
  const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(cannot_open_text(errno));
  ::close(fd);
}

std::uint64_t regular_file_size(const QByteArray& native) { return file_identity(native).size; }

// Uses stat by path, so a file replaced by rename shows as a new device or inode. The change time
// also moves on any write, even when size and modification time are put back.
void check_unchanged(const QByteArray& native, const FileIdentity& identity) {
  struct stat info {};
  if (::stat(native.constData(), &info) != 0)
    throw FileChanged(std::string("The file changed while it was read: ") + std::strerror(errno));
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size != identity.size)
    throw FileChanged("The file changed while it was read: it held " + std::to_string(identity.size) +
                      " bytes and now holds " + std::to_string(size));
  if (static_cast<std::uint64_t>(info.st_dev) != identity.device ||
      static_cast<std::uint64_t>(info.st_ino) != identity.inode || !same_time(info.st_mtim, identity.modified) ||
      !same_time(info.st_ctim, identity.changed))
    throw FileChanged("The file changed while it was read");
}

}  // namespace orrery::readers
