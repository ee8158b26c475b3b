#pragma once
// What ffprobe reads from a movie file.
#include <QString>

namespace kestrel::test {

struct ProbedMovie {
  QString codec;
  int width = 0;
  int height = 0;
  int frames = 0;
  double duration = 0.0;
  QString frame_rate;
};

// Runs ffprobe on `path`; fails the calling test (and returns an empty record) when it cannot.
ProbedMovie probe_movie(const QString& path);

}  // namespace kestrel::test
