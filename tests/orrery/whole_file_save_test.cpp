// Whole-file saves on a disk that fills up: the new content arrives whole, or the save fails
// with the system's reason and the old file stays byte for byte.
#include "orrery/utils/whole_file_save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

#include "support/disk_budget.h"
#include "support/fixtures.h"

namespace {

using kestrel::test::ScopedDiskBudget;

QString fresh_folder() {
  static int serial = 0;
  const QString path = QDir(kestrel::test::temp_dir()).filePath(QStringLiteral("save_%1").arg(++serial));
  QDir().mkpath(path);
  return path;
}

QByteArray read_all(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

TEST(WholeFileSave, OnAFillingDiskTheFileIsWholeOrTheOldOneStays) {
  const QByteArray fresh(100'000, 'n');
  const QByteArray old = "old content, still wanted";
  struct Case {
    const char* what;
    std::optional<QByteArray> before;
    std::int64_t space;
    bool fsync_fails;
    const char* error;  // nullptr: the save succeeds
  };
  const Case cases[] = {
      {"fits, new file", std::nullopt, 1'000'000, false, nullptr},
      {"fits, over a file", old, 1'000'000, false, nullptr},
      {"nothing fits", std::nullopt, 0, false, "No space left on device"},
      {"nothing fits, over a file", old, 0, false, "No space left on device"},
      {"the tail does not fit, over a file", old, 60'000, false, "No space left on device"},
      {"the disk loses it on sync", old, 1'000'000, true, "Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString folder = fresh_folder();
    const QString path = QDir(folder).filePath("data.bin");
    if (c.before) put(path, *c.before);
    std::optional<std::string> error;
    {
      const ScopedDiskBudget disk(folder, c.space, c.fsync_fails);
      try {
        orrery::save_whole_file(path, fresh);
      } catch (const std::runtime_error& failure) {
        error = failure.what();
      }
    }
    EXPECT_EQ(error.value_or("saved"), c.error ? c.error : "saved");
    const std::optional<QByteArray> expected = c.error ? c.before : fresh;
    EXPECT_EQ(QFileInfo::exists(path), expected.has_value());
    if (expected) {
      EXPECT_EQ(read_all(path), *expected);
    }
    EXPECT_EQ(entries(folder), expected ? QStringList{"data.bin"} : QStringList{}) << "no temporary file is left";
  }
}

TEST(WholeFileSave, KeepsLinksAndPermissionsAndRefusesWhatIsNoFile) {
  const QString folder = fresh_folder();
  const QDir dir(folder);

  // A link to a file: the file gets the content and the link stays a link.
  put(dir.filePath("real.json"), "old");
  ASSERT_TRUE(QFile::link(dir.filePath("real.json"), dir.filePath("link.json")));
  orrery::save_whole_file(dir.filePath("link.json"), "new");
  EXPECT_TRUE(QFileInfo(dir.filePath("link.json")).isSymLink());
  EXPECT_EQ(read_all(dir.filePath("real.json")), "new");

  // A private file stays private.
  put(dir.filePath("private.json"), "old");
  ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath("private.json")).constData(), 0600), 0);
  orrery::save_whole_file(dir.filePath("private.json"), "new");
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("private.json")).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  struct Refusal {
    QString path;
    const char* error;
  };
  ASSERT_TRUE(dir.mkdir("sub"));
  for (const Refusal& r :
       {Refusal{dir.filePath("sub"), "not a regular file"}, Refusal{"/dev/null", "not a regular file"},
        Refusal{dir.filePath("missing/x.json"), "No such file or directory"}}) {
    SCOPED_TRACE(r.path.toStdString());
    try {
      orrery::save_whole_file(r.path, "new");
      ADD_FAILURE() << "saved";
    } catch (const std::runtime_error& failure) {
      EXPECT_STREQ(failure.what(), r.error);
    }
  }
  EXPECT_TRUE(QFileInfo(dir.filePath("sub")).isDir());

  // A pending file dropped before its commit leaves nothing.
  {
    orrery::PendingFile pending(dir.filePath("never.bin"));
    pending.write("bytes");
    EXPECT_TRUE(QFileInfo::exists(pending.temporary_path()));
  }
  EXPECT_EQ(entries(folder), (QStringList{"link.json", "private.json", "real.json"}));
}

// The temporary name is longer than the target's; a name near the folder's limit must still save.
TEST(WholeFileSave, EveryNameTheFolderTakesCanBeSaved) {
  const QString folder = fresh_folder();
  const QString four_bytes = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, a surrogate pair
  const QString names[] = {
      QString(241, QLatin1Char('a')) + ".png",               // 245 bytes
      QString(250, QLatin1Char('b')) + ".json",              // 255 bytes, the limit
      four_bytes.repeated(62) + "c.mp4",                     // 253 bytes of four-byte characters
      QString::fromUtf8("\xC3\xA9").repeated(125) + ".tif",  // 254 bytes of two-byte characters
  };
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    const QString path = QDir(folder).filePath(name);
    put(path, "old");
    ASSERT_EQ(read_all(path), "old") << "the folder takes this name";
    orrery::save_whole_file(path, "new");
    EXPECT_EQ(read_all(path), "new");
    orrery::PendingFile pending(path);
    // The stem keeps whole characters: the name decodes back to what was created.
    EXPECT_TRUE(QFileInfo::exists(pending.temporary_path()));
    EXPECT_LE(QFile::encodeName(QFileInfo(pending.temporary_path()).fileName()).size(), 255);
    pending.write("newer");
    pending.commit();
    EXPECT_EQ(read_all(path), "newer");
  }
  EXPECT_EQ(entries(folder).size(), 4);
}

}  // namespace
