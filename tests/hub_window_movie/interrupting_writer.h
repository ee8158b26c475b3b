#pragma once
// A substitute movie writer that counts the frames it receives and, once it has `frames` of
// them, has `interrupt` run in the recording's next pass of the event loop, where a user's
// close of the window would arrive.
#include <QTimer>
#include <functional>
#include <utility>

#include "ui/hub_window/movie_writer.h"

namespace kestrel::test {

class InterruptingWriter : public MovieWriter {
 public:
  InterruptingWriter(QObject* context, int frames, std::function<void()> interrupt, int& appended)
      : MovieWriter(NoFile{}, QStringLiteral("interrupted.mp4")),
        context_(context),
        frames_(frames),
        interrupt_(std::move(interrupt)),
        appended_(appended) {}
  // The same, writing a real movie at `path`.
  InterruptingWriter(const QString& path, QObject* context, int frames, std::function<void()> interrupt, int& appended)
      : MovieWriter(path), context_(context), frames_(frames), interrupt_(std::move(interrupt)), appended_(appended) {}

  void append_frame(const MovieFrame& frame) override {
    MovieWriter::append_frame(frame);
    if (++appended_ == frames_) QTimer::singleShot(0, context_, interrupt_);
  }

 private:
  QObject* context_;
  int frames_;
  std::function<void()> interrupt_;
  int& appended_;
};

}  // namespace kestrel::test
