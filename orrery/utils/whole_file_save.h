#pragma once
// Saves that either write the whole file or leave the old one as it was. The bytes go to a
// temporary file beside the target; only after every byte was written, flushed and synced is it
// renamed over the target. On any failure the temporary file is removed and std::runtime_error
// carries the system's reason ("No space left on device").
//
// Qt's own savers are not used for this: QSaveFile::commit() and QImageWriter::write() ignore a
// failed final flush of their buffer and report an empty or cut file as saved.

#include <QByteArrayView>
#include <QString>

namespace orrery {

// Replaces the content of `path` by `bytes`. A symbolic link is followed: the file it names is
// replaced, the link stays. A target that exists but is no regular file (a folder, a device) is
// refused. An existing file keeps its permissions.
void save_whole_file(const QString& path, QByteArrayView bytes);

// A file being written beside its target under a temporary name, for writers that open the file
// themselves by temporary_path(). The target gets the content only in commit(); a pending file
// dropped without commit() is removed.
class PendingFile {
 public:
  // Creates the empty temporary file; throws when the target's folder cannot take one.
  explicit PendingFile(const QString& target);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const QString& temporary_path() const { return _temporary; }

  // Appends all of `bytes`, or throws.
  void write(QByteArrayView bytes);
  // Syncs the temporary file to the disk and renames it over the target; throws (and removes
  // the temporary file) when either fails. Call at most once.
  void commit();
  // Removes the temporary file; the target is left alone.
  void discard() noexcept;

 private:
  QString _target;  // links resolved
  QString _temporary;
  int _fd = -1;
  bool _finished = false;
};

}  // namespace orrery
