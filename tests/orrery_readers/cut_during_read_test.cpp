// Files cut while a reader is in the middle of them: the load fails with the reason, never with a
// crash (a mapped TIFF dies of SIGBUS).

#include "cut_during_read.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <QFile>
#include <functional>

#include "hub_window_io/tiff_files.h"
#include "reader_test_util.h"
#include "scan_grid/scan_grid.h"

namespace kestrel {
namespace {

TEST(CutDuringRead, TheLoadFailsWithTheReasonAndNothingInvented) {
  constexpr std::uint32_t PAGES = 4, SIDE = 64;
  std::vector<QByteArray> strips;
  for (std::uint32_t p = 0; p < PAGES; ++p) strips.push_back(QByteArray(SIDE * SIDE, static_cast<char>(10 + p)));
  // Directories first: every read at or past the first strip is a read of pixels.
  const QByteArray tiff = test::tiff_directories_first(PAGES, SIDE, SIDE, COMPRESSION_NONE, strips);
  const std::uint64_t tiff_pixels = static_cast<std::uint64_t>(tiff.size()) - PAGES * SIDE * SIDE;

  struct Case {
    QString name;
    QByteArray bytes;
    std::function<std::uint64_t(const QString&)> from;  // where the reader's data read starts
    std::string reason;
  };
  const auto at = [](std::uint64_t offset) { return [offset](const QString&) { return offset; }; };
  std::vector<Case> cases = {
      {"cut.tif", tiff, at(tiff_pixels), "TIFF page 0 is truncated at strip 0"},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const QString path = test::reader_path(c.name);
    test::write_file(path, c.bytes);
    const std::uint64_t from = c.from(path);
    ASSERT_LT(from + 1024, static_cast<std::uint64_t>(c.bytes.size()));
    std::string failure;
    {
      const test::CutDuringRead cut(path, from, from + 1024);
      try {
        ScanGrid::load_from_file(path);
      } catch (const std::invalid_argument& e) {
        failure = e.what();
      }
      EXPECT_TRUE(cut.happened());
    }
    const std::string prefix = "Failed to load volume from " + path.toStdString() + ": ";
    EXPECT_TRUE(failure.starts_with(prefix)) << failure;
    EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
  }
}

}  // namespace
}  // namespace kestrel
