#pragma once
// The movie file writer: MP4 with H.264 video (libx264, yuv420p) at a fixed frame rate, through
// FFmpeg's libraries. The encoder takes its picture size from the first frame (rounded up to even
// sizes, as yuv420p needs); later frames of another size are scaled to it.

#include <QString>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orrery {
class PendingFile;
}

namespace kestrel {

// One picture of a movie: red, green, blue bytes per pixel, rows top to bottom, no row padding.
struct MovieFrame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;

  bool operator==(const MovieFrame&) const = default;
};

class MovieWriter {
 public:
  static constexpr int MOVIE_FPS = 30;
  // The H.264 encoder every movie is written with.
  static constexpr const char* ENCODER_NAME = "libx264";

  // Whether libavcodec offers an encoder of that name; tests replace it to take one away.
  using EncoderLookup = bool (*)(const char* name);
  static EncoderLookup encoder_lookup;
  // Why no movie can be written in this process (the encoder is missing from libavcodec), or
  // nullopt when movies can be written.
  static std::optional<std::string> missing_dependency();

  // Creates the file; throws std::runtime_error naming the path when it cannot be created or
  // when the H.264 encoder is missing.
  explicit MovieWriter(const QString& path, int fps = MOVIE_FPS);
  virtual ~MovieWriter();
  MovieWriter(const MovieWriter&) = delete;
  MovieWriter& operator=(const MovieWriter&) = delete;

  // Encodes the frame as the next picture; throws std::runtime_error when it cannot be written.
  virtual void append_frame(const MovieFrame& frame);
  // Flushes the encoder, writes the trailer without which the file cannot play, and only then
  // gives the movie its name: until then it is written under a temporary name beside it. Throws
  // when that fails (a full disk, say) or when no frame was ever written; no file is then left,
  // and a file that had the name before stays as it was. A second call does nothing.
  virtual void close();

  int frames_written() const { return _frames_written; }
  const QString& path() const { return _path; }
  // Whether close() left a playable movie at path().
  bool kept() const { return _kept; }

 protected:
  // For writers that tests substitute: nothing is opened.
  struct NoFile {};
  MovieWriter(NoFile, const QString& path);
  int _frames_written = 0;

 private:
  struct Encoder;
  QString _path;
  int _fps = MOVIE_FPS;
  std::unique_ptr<orrery::PendingFile> _file;
  std::unique_ptr<Encoder> _encoder;
  bool _closed = false;
  bool _kept = false;
};

// Rethrows the failure that ended a recording with `writer`; when the writer kept no movie, the
// failure's text says so, so that the user does not look for one.
[[noreturn]] void rethrow_recording_failure(const std::exception_ptr& failure, const MovieWriter& writer);

}  // namespace kestrel
