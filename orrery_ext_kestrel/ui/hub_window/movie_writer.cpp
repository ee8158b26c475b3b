// MP4 writing through libavformat, libavcodec (libx264) and libswscale.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <QFile>
#include <stdexcept>
#include <string>

#include "orrery/utils/whole_file_save.h"
#include "ui/hub_window/movie_writer.h"

namespace kestrel {

namespace {

// av_strerror writes into a zeroed buffer of FFmpeg's maximum error-text size.
std::string av_error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Builds "what (path): reason", leaving out the reason when it is empty.
[[noreturn]] void fail(const QString& path, const std::string& what, const std::string& reason) {
  std::string message = what + " (" + path.toStdString() + ")";
  if (!reason.empty()) message += ": " + reason;
  throw std::runtime_error(message);
}

// Only negative codes are FFmpeg errors and get their text; 0, the default, adds none.
[[noreturn]] void fail(const QString& path, const std::string& what, int code = 0) {
  fail(path, what, code < 0 ? av_error_text(code) : std::string());
}

// Rounds odd sizes up to even, which YUV 4:2:0 needs: 641 gives 642 and 640 stays 640.
int even_up(int size) { return size + (size & 1); }

bool libavcodec_has_encoder(const char* name) { return avcodec_find_encoder_by_name(name) != nullptr; }

}  // namespace

// Holds every FFmpeg object of one recording. The destructor releases each of them
// unconditionally, so a partly built encoder can be destroyed too.
struct MovieWriter::Encoder {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* picture = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  int width = 0;  // encoded size, even
  int height = 0;
  // The frame size the current scaler was built for; a frame of any other size rebuilds it.
  int scaler_source_width = 0;
  int scaler_source_height = 0;
  bool header_written = false;
  // Reused from frame to frame; it is refilled each time a frame needs padding.
  std::vector<std::uint8_t> padded;  // an odd-sized frame grown to the encoded size

  ~Encoder() {
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&picture);
    avcodec_free_context(&codec);
    if (format) {
      // The output handle is closed here explicitly, because freeing the format context does not
      // close it.
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }
};

// Replaceable lookup used by missing_dependency; by default it asks libavcodec for the encoder by
// name.
MovieWriter::EncoderLookup MovieWriter::encoder_lookup = &libavcodec_has_encoder;

std::optional<std::string> MovieWriter::missing_dependency() {
  if (encoder_lookup(ENCODER_NAME)) return std::nullopt;
  return std::string("The H.264 encoder ") + ENCODER_NAME + " was not found in libavcodec";
}

// A writer with no encoder and no file: append_frame only counts frames, and close only checks
// that at least one came.
MovieWriter::MovieWriter(NoFile, const QString& path) : _path(path) {}

// Checks run in order: frame rate, then encoder, then the pending file, then the output context.
// If any step throws, the members built so far are destroyed by the language's rules.
MovieWriter::MovieWriter(const QString& path, int fps) : _path(path), _fps(fps), _encoder(std::make_unique<Encoder>()) {
  if (fps <= 0) fail(path, "The movie frame rate must be positive");
  if (const std::optional<std::string> missing = missing_dependency()) fail(path, *missing);
  // A movie whose end cannot be written does not play: it takes its name only once complete.
  try {
    _file = std::make_unique<orrery::PendingFile>(path);
  } catch (const std::runtime_error& failure) {
    fail(path, "Cannot create the movie file", failure.what());
  }
  // The final path only names the context; the container is forced to MP4, and the bytes go to the
  // temporary path below.
  int code = avformat_alloc_output_context2(&_encoder->format, nullptr, "mp4", QFile::encodeName(path).constData());
  if (code < 0 || !_encoder->format) fail(path, "Cannot start an MP4 file", code);
  code = avio_open(&_encoder->format->pb, QFile::encodeName(_file->temporary_path()).constData(), AVIO_FLAG_WRITE);
  if (code < 0) fail(path, "Cannot create the movie file", code);
}

MovieWriter::~MovieWriter() {
  // After close() the encoder has been moved out, so a closed writer and an encoder-less writer
  // are both skipped.
  if (_closed || !_encoder) return;
  try {
    close();
  } catch (...) {
    // Destruction cannot report; close() is where failures are seen.
  }
}

void MovieWriter::append_frame(const MovieFrame& frame) {
  if (_closed) throw std::runtime_error("The movie is already closed (" + _path.toStdString() + ")");
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.rgb.size() != static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 3)
    throw std::invalid_argument("A movie frame must be a non-empty RGB picture");
  if (!_encoder) {  // a substituted writer
    ++_frames_written;
    return;
  }
  Encoder& e = *_encoder;
  // The encoder and stream are set up on the first frame, because only then is the size known.
  // Frames that arrive later at other sizes are scaled to this one.
  if (!e.header_written) {
    e.width = even_up(frame.width);
    e.height = even_up(frame.height);
    const AVCodec* h264 = avcodec_find_encoder_by_name(ENCODER_NAME);
    e.codec = avcodec_alloc_context3(h264);
    if (!e.codec) fail(_path, "Cannot allocate the H.264 encoder");
    e.codec->width = e.width;
    e.codec->height = e.height;
    // With time base 1/fps and pts equal to the frame index, frame 45 at 30 fps is shown at 1.5 s.
    e.codec->time_base = AVRational{1, _fps};
    e.codec->framerate = AVRational{_fps, 1};
    e.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    // Keyframes are at most fps frames apart, i.e. at least one each second.
    e.codec->gop_size = _fps;
    // x264's own frame threads encode beside the recording loop; FFmpeg's default would be one.
    e.codec->thread_count = 0;
    av_opt_set(e.codec->priv_data, "preset", "veryfast", 0);
    av_opt_set(e.codec->priv_data, "crf", "18", 0);
    // Some containers, MP4 among them, want codec headers in the stream description rather than in
    // each keyframe.
    if (e.format->oformat->flags & AVFMT_GLOBALHEADER) e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int code = avcodec_open2(e.codec, h264, nullptr);
    if (code < 0) fail(_path, "Cannot start the H.264 encoder", code);
    e.stream = avformat_new_stream(e.format, nullptr);
    if (!e.stream) fail(_path, "Cannot add a video stream");
    // The muxer may change the stream's time base when it writes the header, so packets are
    // rescaled from the codec's time base below.
    e.stream->time_base = e.codec->time_base;
    e.stream->avg_frame_rate = e.codec->framerate;
    code = avcodec_parameters_from_context(e.stream->codecpar, e.codec);
    if (code < 0) fail(_path, "Cannot describe the video stream", code);
    code = avformat_write_header(e.format, nullptr);
    if (code < 0) fail(_path, "Cannot write the movie header", code);
    e.header_written = true;
    e.picture = av_frame_alloc();
    e.packet = av_packet_alloc();
    if (!e.picture || !e.packet) fail(_path, "Cannot allocate a movie frame");
    e.picture->format = AV_PIX_FMT_YUV420P;
    e.picture->width = e.width;
    e.picture->height = e.height;
    code = av_frame_get_buffer(e.picture, 0);
    if (code < 0) fail(_path, "Cannot allocate a movie frame", code);
  }

  // An odd size is grown by one black row or column instead of being scaled.
  const std::uint8_t* source = frame.rgb.data();
  int source_width = frame.width;
  int source_height = frame.height;
  // Padding only applies when the frame's even-rounded size equals the encoded size and the frame
  // itself is odd. With an encoded size of 642×480, a 641×480 frame gets one black column, 642×480
  // passes as is, and 800×600 is scaled.
  if (even_up(frame.width) == e.width && even_up(frame.height) == e.height &&
      (frame.width != e.width || frame.height != e.height)) {
    e.padded.assign(static_cast<std::size_t>(e.width) * e.height * 3, 0);
    for (int row = 0; row < frame.height; ++row)
      std::copy_n(frame.rgb.data() + static_cast<std::size_t>(row) * frame.width * 3,
                  static_cast<std::size_t>(frame.width) * 3,
                  e.padded.data() + static_cast<std::size_t>(row) * e.width * 3);
    source = e.padded.data();
    source_width = e.width;
    source_height = e.height;
  }
  // The scaler is rebuilt only when the source size changes, so a steady frame size reuses one
  // context.
  if (!e.scaler || e.scaler_source_width != source_width || e.scaler_source_height != source_height) {
    sws_freeContext(e.scaler);
    e.scaler = sws_getContext(source_width, source_height, AV_PIX_FMT_RGB24, e.width, e.height, AV_PIX_FMT_YUV420P,
                              SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!e.scaler) fail(_path, "Cannot convert the frame to the movie's picture format");
    e.scaler_source_width = source_width;
    e.scaler_source_height = source_height;
  }
  // The encoder may still hold the previous frame's buffer; this gives the picture its own buffer
  // before it is overwritten.
  int code = av_frame_make_writable(e.picture);
  if (code < 0) fail(_path, "Cannot prepare a movie frame", code);
  const std::uint8_t* planes[1] = {source};
  // A single packed RGB24 plane with rows exactly width × 3 bytes apart, matching MovieFrame's
  // layout.
  const int strides[1] = {source_width * 3};
  sws_scale(e.scaler, planes, strides, 0, source_height, e.picture->data, e.picture->linesize);
  e.picture->pts = _frames_written;

  code = avcodec_send_frame(e.codec, e.picture);
  if (code < 0) fail(_path, "Cannot encode a movie frame", code);
  // Drains every packet that is ready. EAGAIN means the encoder wants more input, so any other
  // ending code, EOF included, counts as a failure here.
  while ((code = avcodec_receive_packet(e.codec, e.packet)) == 0) {
    av_packet_rescale_ts(e.packet, e.codec->time_base, e.stream->time_base);
    e.packet->stream_index = e.stream->index;
    code = av_interleaved_write_frame(e.format, e.packet);
    if (code < 0) fail(_path, "Cannot write a movie frame", code);
  }
  if (code != AVERROR(EAGAIN)) fail(_path, "Cannot encode a movie frame", code);
  // Catches I/O errors that the avio layer records without returning them from the write calls.
  if (e.format->pb && e.format->pb->error < 0) fail(_path, "Cannot write the movie file", e.format->pb->error);
  // A frame is counted only after it has been fully handed over, so pts stays 0, 1, 2, … without
  // gaps.
  ++_frames_written;
}

void MovieWriter::close() {
  if (_closed) return;
  // Set first, so a failed close is not retried, neither by a second call nor by the destructor.
  _closed = true;
  if (!_encoder) {
    if (_frames_written == 0) throw std::runtime_error("No frame was recorded (" + _path.toStdString() + ")");
    _kept = true;
    return;
  }
  // Whatever happens below, the encoder and the file handle are released on the way out, and
  // a movie that cannot be finished is taken away.
  const std::unique_ptr<Encoder> e = std::move(_encoder);
  const std::unique_ptr<orrery::PendingFile> file = std::move(_file);
  if (!e->header_written) {
    // With no header written there is nothing to finish; the handle is closed before reporting.
    avio_closep(&e->format->pb);
    throw std::runtime_error("No frame was recorded (" + _path.toStdString() + ")");
  }
  // A null frame starts draining; the loop below runs until the encoder reports EOF.
  int code = avcodec_send_frame(e->codec, nullptr);
  if (code < 0) fail(_path, "Cannot finish the movie", code);
  while ((code = avcodec_receive_packet(e->codec, e->packet)) == 0) {
    av_packet_rescale_ts(e->packet, e->codec->time_base, e->stream->time_base);
    e->packet->stream_index = e->stream->index;
    code = av_interleaved_write_frame(e->format, e->packet);
    if (code < 0) fail(_path, "Cannot write a movie frame", code);
  }
  if (code != AVERROR_EOF) fail(_path, "Cannot finish the movie", code);
  code = av_write_trailer(e->format);
  if (code < 0) fail(_path, "Cannot write the end of the movie", code);
  // The flush comes before the error check so that failures in buffered writes are seen.
  avio_flush(e->format->pb);
  if (e->format->pb->error < 0) fail(_path, "Cannot write the movie file", e->format->pb->error);
  code = avio_closep(&e->format->pb);
  if (code < 0) fail(_path, "Cannot close the movie file", code);
  try {
    // Runs only after the trailer is written and the file is closed; _kept is set only if it
    // succeeds.
    file->commit();
  } catch (const std::runtime_error& failure) {
    fail(_path, "Cannot write the movie file", failure.what());
  }
  _kept = true;
}

// If the movie was kept, the failure passes on unchanged. Otherwise its text gains a line saying
// no movie was kept, and a non-standard exception becomes "unknown error".
void rethrow_recording_failure(const std::exception_ptr& failure, const MovieWriter& writer) {
  if (writer.kept()) std::rethrow_exception(failure);
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    throw std::runtime_error(std::string(error.what()) + "\nNo movie was kept.");
  } catch (...) {
    throw std::runtime_error("unknown error\nNo movie was kept.");
  }
}

}  // namespace kestrel
