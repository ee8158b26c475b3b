/*
 * Helpers shared by the reader tests. A global gtest environment installs the real file readers
 * before any test runs and removes the provider afterwards. Files are written to and read from the
 * test temp folder. expect_load_failures writes each bad file there and checks the text of the
 * exception the volume load throws. peak_growth_in_child forks, runs the work in the child, reads
 * VmRSS before and VmHWM after from /proc/self/status, and sends the difference back to the parent
 * through a pipe.
 */
#include "reader_test_util.h"

#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "orrery/utils/readers/file_readers.h"
#include "scan_grid/scan_grid.h"
#include "support/fixtures.h"

namespace kestrel::test {

namespace {
// Every test here loads through the real readers.
class RealReaders : public ::testing::Environment {
 public:
  void SetUp() override { orrery::install_file_readers(); }
  void TearDown() override { orrery::FileIO::install_provider(nullptr); }
};
// Registered during static initialisation, so it applies to every test in the binary; gtest takes
// ownership of the environment object.
[[maybe_unused]] ::testing::Environment* const real_readers = ::testing::AddGlobalTestEnvironment(new RealReaders);
}  // namespace

QString reader_path(const QString& name) { return QDir(temp_dir()).filePath(name); }

void write_file(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // ASSERT in a void function only returns from this helper, so a caller carries on after a failed
  // write unless it checks for a fatal failure.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray read_file(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

void expect_load_failures(const std::vector<BadFile>& cases) {
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const QString path = reader_path(c.name);
    write_file(path, c.bytes);
    try {
      ScanGrid::load_from_file(path);
      ADD_FAILURE() << "loaded " << c.name.toStdString();
    } catch (const std::invalid_argument& e) {
      const std::string text = e.what();
      const std::string prefix = "Failed to load volume from " + path.toStdString() + ": ";
      EXPECT_TRUE(text.starts_with(prefix)) << text;
      EXPECT_GT(text.size(), prefix.size()) << text;
      // An empty reason is found at position 0, so it accepts any failure text after the prefix.
      EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
  }
}

namespace {
// A line of /proc/self/status in bytes ("VmRSS", "VmHWM").
long long status_bytes(const char* key) {
  long long kilobytes = -1;
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    const std::size_t key_length = std::strlen(key);
    while (std::fgets(line, sizeof line, status))
      if (std::strncmp(line, key, key_length) == 0 && line[key_length] == ':')
        kilobytes = std::atoll(line + key_length + 1);
    std::fclose(status);
  }
  return kilobytes * 1024;
}
}  // namespace

long long peak_growth_in_child(const std::function<void()>& work) {
  // Flushes stdio before forking so that buffered output is not written twice, once by each
  // process.
  std::fflush(nullptr);
  int channel[2];
  if (pipe(channel) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    // A new process starts its high-water mark at its resident set, so the peak below is this
    // work's alone.
    const long long before = status_bytes("VmRSS");
    try {
      // The loads measured here are expected to throw, so the exception is swallowed and the peak
      // is still reported.
      work();
    } catch (...) {
    }
    const long long growth = status_bytes("VmHWM") - before;
    const bool written = write(channel[1], &growth, sizeof growth) == sizeof growth;
    // _exit skips static destructors and gtest's teardown in the child's copy of the test process;
    // exit code 1 tells the parent the write fell short.
    _exit(written ? 0 : 1);
  }
  // Closing the parent's write end lets read see end of file if the child dies without writing,
  // instead of waiting forever.
  close(channel[1]);
  long long growth = -1;
  int status = 0;
  const bool read_ok = child > 0 && read(channel[0], &growth, sizeof growth) == sizeof growth;
  close(channel[0]);
  // Fork failure, a short read, a failed wait, death by signal or a nonzero exit code each give
  // -1.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !read_ok)
    return -1;
  return growth;
}

}  // namespace kestrel::test
