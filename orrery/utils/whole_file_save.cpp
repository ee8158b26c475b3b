#include "orrery/utils/whole_file_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

namespace orrery {

namespace {

[[noreturn]] void fail_with_errno(int error) { throw std::runtime_error(std::system_category().message(error)); }

// The file a save to `path` replaces: links followed, so that a link to a file stays a link.
QString resolved_target(const QString& path) {
  const QFileInfo info(path);
  if (info.exists()) {
    if (!info.isFile()) throw std::runtime_error("not a regular file");
    return info.canonicalFilePath();
  }
  if (info.isSymLink()) return info.symLinkTarget();  // a dangling link: create what it names
  return info.absoluteFilePath();
}

constexpr int RANDOM_LETTERS = 8;
const QString PART_SUFFIX = QStringLiteral(".part");

// "." + stem + "." + random letters + ".part", within the folder's limit on a name's bytes: every
// name the folder accepts for the target can be saved, however long.
QString temporary_stem(const QString& folder, const QString& file_name) {
  long name_max = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
  if (name_max <= 0) name_max = 255;
  const long room = name_max - 2 - RANDOM_LETTERS - PART_SUFFIX.size();
  QString stem = file_name;
  while (!stem.isEmpty() && QFile::encodeName(stem).size() > room) {
    // Whole characters only: half a pair would leave a name no decoder reads back.
    const bool pair = stem.size() > 1 && stem.back().isLowSurrogate() && stem.at(stem.size() - 2).isHighSurrogate();
    stem.chop(pair ? 2 : 1);
  }
  return QStringLiteral(".") + stem + QStringLiteral(".");
}

QString random_suffix() {
  static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  QString suffix;
  for (int i = 0; i < RANDOM_LETTERS; ++i) suffix += QLatin1Char(LETTERS[QRandomGenerator::global()->bounded(36)]);
  return suffix;
}

// The folder's entry of a renamed file reaches the disk too; a folder that cannot be synced
// (some file systems refuse) still holds the new file, so this is best effort.
void sync_folder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

PendingFile::PendingFile(const QString& target) : _target(resolved_target(target)) {
  const QFileInfo info(_target);
  const QString stem = temporary_stem(info.absolutePath(), info.fileName());
  struct stat old_file {};
  const bool replacing = ::stat(QFile::encodeName(_target).constData(), &old_file) == 0;
  for (int attempt = 0; _fd < 0; ++attempt) {
    _temporary = QDir(info.absolutePath()).filePath(stem + random_suffix() + PART_SUFFIX);
    _fd = ::open(QFile::encodeName(_temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (_fd < 0 && (errno != EEXIST || attempt >= 100)) fail_with_errno(errno);
  }
  // Saving over a file must not widen or narrow who may read it.
  if (replacing) ::fchmod(_fd, old_file.st_mode & 07777);
}

PendingFile::~PendingFile() {
  if (!_finished) discard();
}

void PendingFile::write(QByteArrayView bytes) {
  if (_finished) throw std::logic_error("the file is already saved or discarded");
  const char* data = bytes.data();
  auto left = static_cast<std::size_t>(bytes.size());
  while (left > 0) {
    const ssize_t written = ::write(_fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      const int error = errno;
      discard();
      fail_with_errno(error);
    }
    if (written == 0) {
      discard();
      fail_with_errno(ENOSPC);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

void PendingFile::commit() {
  if (_finished) throw std::logic_error("the file is already saved or discarded");
  // A file system that allocates late reports a full disk only here.
  if (::fsync(_fd) != 0) {
    const int error = errno;
    discard();
    fail_with_errno(error);
  }
  const int fd = _fd;
  _fd = -1;
  if (::close(fd) != 0 && errno != EINTR) {
    const int error = errno;
    discard();
    fail_with_errno(error);
  }
  if (::rename(QFile::encodeName(_temporary).constData(), QFile::encodeName(_target).constData()) != 0) {
    const int error = errno;
    discard();
    fail_with_errno(error);
  }
  _finished = true;
  sync_folder(QFileInfo(_target).absolutePath());
}

void PendingFile::discard() noexcept {
  if (_fd >= 0) ::close(_fd);
  _fd = -1;
  if (!_finished) ::unlink(QFile::encodeName(_temporary).constData());
  _finished = true;
}

void save_whole_file(const QString& path, QByteArrayView bytes) {
  PendingFile file(path);
  file.write(bytes);
  file.commit();
}

}  // namespace orrery
