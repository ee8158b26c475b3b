#include "reader_test_util.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cstdio>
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
[[maybe_unused]] ::testing::Environment* const real_readers = ::testing::AddGlobalTestEnvironment(new RealReaders);
}  // namespace

QString reader_path(const QString& name) { return QDir(temp_dir()).filePath(name); }

void write_file(const QString& path, const QByteArray& bytes) {
  QFile file(path);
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
      EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
  }
}

namespace {
long long resident_bytes() {
  long pages = 0, resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<long long>(resident) * sysconf(_SC_PAGESIZE);
}
}  // namespace

long long peak_growth_in_child(const std::function<void()>& work) {
  std::fflush(nullptr);
  const long long before = resident_bytes();
  const pid_t child = fork();
  if (child == 0) {
    try {
      work();
    } catch (...) {
    }
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)) return -1;
  return usage.ru_maxrss * 1024LL - before;
}

}  // namespace kestrel::test
