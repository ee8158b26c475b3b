// MP4 writing, checked with ffprobe: codec, frame count, size, duration; and its failures.
#include "ui/hub_window/movie_writer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <optional>

#include "probe.h"
#include "support/disk_budget.h"
#include "support/fixtures.h"

namespace {

using kestrel::MovieFrame;
using kestrel::MovieWriter;

// Fills three bytes per pixel, with the size widened to size_t before multiplying. Byte i gets (i
// + shift) mod 251, so each frame index passed as shift moves the pattern by one byte and
// consecutive frames differ.
MovieFrame gradient(int width, int height, int shift) {
  MovieFrame frame{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
  for (std::size_t i = 0; i < frame.rgb.size(); ++i) frame.rgb[i] = static_cast<std::uint8_t>((i + shift) % 251);
  return frame;
}

QString movie_path(const QString& name) { return QDir(kestrel::test::temp_dir()).filePath(name); }

TEST(MovieWriter, WritesAPlayableH264MovieAtThirtyFramesPerSecond) {
  struct Case {
    int width, height, probed_width, probed_height;
  };
  // Each case pairs an input size with the size ffprobe should report. 64x48 comes back unchanged,
  // while the odd 65x47 is expected back as 66x48, with each side rounded up to an even number.
  for (const Case& c : {Case{64, 48, 64, 48}, Case{65, 47, 66, 48}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const QString path = movie_path(QStringLiteral("round_trip_%1x%2.mp4").arg(c.width).arg(c.height));
    MovieWriter writer(path);
    // Thirty frames at the 30/1 rate checked below should last one second, which the duration
    // check allows within 0.05 s.
    for (int i = 0; i < 30; ++i) writer.append_frame(gradient(c.width, c.height, i));
    writer.close();
    EXPECT_EQ(writer.frames_written(), 30);
    const auto movie = kestrel::test::probe_movie(path);
    EXPECT_EQ(movie.codec, "h264");
    EXPECT_EQ(movie.frames, 30);
    EXPECT_EQ(movie.width, c.probed_width);
    EXPECT_EQ(movie.height, c.probed_height);
    EXPECT_EQ(movie.frame_rate, "30/1");
    EXPECT_NEAR(movie.duration, 1.0, 0.05);
  }
}

TEST(MovieWriter, AFrameOfAnotherSizeIsScaledIntoTheMovie) {
  const QString path = movie_path(QStringLiteral("mixed_sizes.mp4"));
  MovieWriter writer(path);
  writer.append_frame(gradient(64, 48, 0));
  // The second frame is 101x33, yet the movie still holds both frames and keeps the first frame's
  // width, 64.
  writer.append_frame(gradient(101, 33, 1));
  writer.close();
  const auto movie = kestrel::test::probe_movie(path);
  EXPECT_EQ(movie.frames, 2);
  EXPECT_EQ(movie.width, 64);
}

TEST(MovieWriter, FailuresAreReportedNotSwallowed) {
  // A movie with no frame is no movie: closing says so and leaves no file behind.
  const QString empty_path = movie_path(QStringLiteral("empty.mp4"));
  MovieWriter empty(empty_path);
  EXPECT_THROW(empty.close(), std::runtime_error);
  EXPECT_FALSE(QFileInfo::exists(empty_path));
  EXPECT_FALSE(empty.kept());

  // The constructor itself throws when the target folder does not exist, before any frame is
  // given.
  EXPECT_THROW(MovieWriter(movie_path(QStringLiteral("no/such/folder/x.mp4"))), std::runtime_error);

  // A frame that fails is not the end of the file: the frames before it still make a movie.
  const QString path = movie_path(QStringLiteral("bad_frame.mp4"));
  MovieWriter writer(path);
  for (int i = 0; i < 3; ++i) writer.append_frame(gradient(64, 48, i));
  // A 4x4 frame needs 4*4*3 = 48 bytes but gets 5, so append_frame throws invalid_argument; the
  // three frames before it must still close into a movie.
  EXPECT_THROW(writer.append_frame(MovieFrame{4, 4, std::vector<std::uint8_t>(5)}), std::invalid_argument);
  writer.close();
  EXPECT_TRUE(writer.kept());
  EXPECT_EQ(kestrel::test::probe_movie(path).frames, 3);
}

// Records `frames` frames as the movie commands do: the first failure counts, and the writer is
// closed whatever happened. Returns the failure's text.
std::optional<std::string> record(MovieWriter& writer, int frames) {
  // Catching the append failure first lets close still run on the same writer. Close's error is
  // kept only when no append failed, so the earlier cause is the one reported.
  std::optional<std::string> failure;
  try {
    for (int i = 0; i < frames; ++i) writer.append_frame(gradient(160, 120, i));
  } catch (const std::exception& error) {
    failure = error.what();
  }
  try {
    writer.close();
  } catch (const std::exception& error) {
    if (!failure) failure = error.what();
  }
  return failure;
}

TEST(MovieWriter, AMovieWhoseEndCannotBeWrittenLeavesNoFileAndAnOldOneStays) {
  constexpr int FRAMES = 20;
  const QString measured = movie_path(QStringLiteral("measured.mp4"));
  {
    MovieWriter writer(measured);
    ASSERT_EQ(record(writer, FRAMES), std::nullopt);
  }
  // This is the size of a complete 20-frame movie written with no budget, so the cases below can
  // set a budget just under a whole movie.
  const qint64 size = QFileInfo(measured).size();
  const QByteArray old = "an earlier movie";
  struct Case {
    const char* what;
    bool old_file;
    std::int64_t space;
    bool fsync_fails;
    const char* reason;
  };
  const Case cases[] = {
      {"nothing fits", false, 0, false, "No space left on device"},
      {"the end does not fit", false, size - 64, false, "No space left on device"},
      {"the end does not fit, over a movie", true, size - 64, false, "No space left on device"},
      {"the disk loses it on sync", false, size * 2, true, "Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The static counter gives each case a fresh folder, full_1 to full_4, so a file left by one
    // case cannot be seen by the next.
    static int serial = 0;
    const QString folder = movie_path(QStringLiteral("full_%1").arg(++serial));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(QStringLiteral("movie.mp4"));
    if (c.old_file) {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(old);
    }
    MovieWriter writer(path);
    std::optional<std::string> failure;
    {
      // The budget lives only for the recording, and the file checks below run after it is gone.
      const kestrel::test::ScopedDiskBudget disk(folder, c.space, c.fsync_fails);
      failure = record(writer, FRAMES);
    }
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find(c.reason), std::string::npos) << *failure;
    EXPECT_NE(failure->find(path.toStdString()), std::string::npos) << *failure;
    EXPECT_FALSE(writer.kept());
    QFile file(path);
    // An unopenable file reads as (none). A failed movie must leave either nothing or the earlier
    // file's exact bytes.
    EXPECT_EQ(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)"),
              c.old_file ? old : QByteArray("(none)"));
    // Hidden entries are listed too, so any leftover temporary file would push the count above 0,
    // or above 1 when an old movie was there.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), c.old_file ? 1 : 0) << "no leftover file";
  }
}

}  // namespace
