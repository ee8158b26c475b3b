/*
 * Runs ffprobe on a movie, asking for the first video stream's codec, size, counted frames and
 * frame rate, plus the container duration, as plain key=value lines. It parses them into a
 * ProbedMovie; a hang or nonzero exit fails the calling test instead.
 */
#include "probe.h"

#include <gtest/gtest.h>

#include <QProcess>

#include "support/waiting.h"

namespace kestrel::test {

ProbedMovie probe_movie(const QString& path) {
  QProcess ffprobe;
  ffprobe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                 QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=codec_name,width,height,nb_read_frames,r_frame_rate:format=duration"),
                 QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1"), path});
  // A timeout of hang_limit_ms or a nonzero exit ends here. Callers then see zero size and frames,
  // which fail their own checks too.
  if (!ffprobe.waitForFinished(hang_limit_ms) || ffprobe.exitCode() != 0) {
    ADD_FAILURE() << "ffprobe failed on " << path.toStdString() << ": " << ffprobe.readAllStandardError().toStdString();
    return {};
  }
  ProbedMovie movie;
  // A line such as width=64 splits into key and value. section(1) keeps everything after the first
  // =, and empty lines and unlisted keys match nothing.
  for (const QString& line : QString::fromUtf8(ffprobe.readAllStandardOutput()).split('\n')) {
    const QString key = line.section('=', 0, 0);
    const QString value = line.section('=', 1);
    if (key == QStringLiteral("codec_name")) movie.codec = value;
    if (key == QStringLiteral("width")) movie.width = value.toInt();
    if (key == QStringLiteral("height")) movie.height = value.toInt();
    if (key == QStringLiteral("nb_read_frames")) movie.frames = value.toInt();
    if (key == QStringLiteral("r_frame_rate")) movie.frame_rate = value;
    if (key == QStringLiteral("duration")) movie.duration = value.toDouble();
  }
  return movie;
}

}  // namespace kestrel::test
