// MP4 writing, checked with ffprobe: codec, frame count, size, duration; and its failures.
#include "ui/hub_window/movie_writer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "probe.h"
#include "support/fixtures.h"

namespace {

using kestrel::MovieFrame;
using kestrel::MovieWriter;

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
  for (const Case& c : {Case{64, 48, 64, 48}, Case{65, 47, 66, 48}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const QString path = movie_path(QStringLiteral("round_trip_%1x%2.mp4").arg(c.width).arg(c.height));
    MovieWriter writer(path);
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

  // A full disk: the trailer cannot be written, and the writer must not pretend it was.
  MovieWriter full(QStringLiteral("/dev/full"));
  bool failed = false;
  try {
    for (int i = 0; i < 5; ++i) full.append_frame(gradient(64, 48, i));
    full.close();
  } catch (const std::runtime_error&) {
    failed = true;
  }
  EXPECT_TRUE(failed);
  EXPECT_FALSE(QFileInfo(QStringLiteral("/dev/full")).isFile()) << "a file the writer did not make stays";

  EXPECT_THROW(MovieWriter(movie_path(QStringLiteral("no/such/folder/x.mp4"))), std::runtime_error);
  MovieWriter writer(movie_path(QStringLiteral("bad_frame.mp4")));
  EXPECT_THROW(writer.append_frame(MovieFrame{4, 4, std::vector<std::uint8_t>(5)}), std::invalid_argument);
}

}  // namespace
