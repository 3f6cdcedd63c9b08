// The player against plain libavcodec loops drawing into a window of the same
// size (run under an X server with EGL, e.g. xvfb-run -a):
// - playback of 20 s of 1080p25 H.264, unthrottled and in real time: frames
//   presented per second (the viewer's frameSwapped) and frames dropped,
//   against decode + sws_scale + glTexSubImage2D + one quad;
// - still frames at 50 random times of a 2-minute 1080p movie (GOP 250) until
//   the viewer holds the texture, against av_seek_frame + decode + upload.

#include "coded_timeline.h"

#include "shell/VQStartup.h"
#include "viewer/VQGLSharing.h"
#include "viewer/VQPlayerBase.h"
#include "viewer/VQViewerBase.h"

#include "vqbase/vq_host.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QOpenGLExtraFunctions>
#include <QOpenGLWidget>
#include <QTest>
#include <QThread>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <random>
#include <set>

namespace {
constexpr int kFps = 25;
constexpr int64_t kFrameNs = 1000000000 / kFps;
constexpr int kWidth = 1920, kHeight = 1080;
const QSize kWindow(960, 540);

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void spinUntil(const std::function<bool()> &condition, int ms = 20000) {
  QDeadlineTimer deadline(ms);
  while (!condition() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// Draws one RGBA texture over the whole view; frames are uploaded in paintGL.
class ReferenceView : public QOpenGLWidget, protected QOpenGLExtraFunctions {
public:
  std::vector<uint8_t> pending; // width x height RGBA, uploaded at the next paint

  void upload() {
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pending.data());
  }
  // Outside a paint: the upload done before it returns.
  void uploadNow() {
    makeCurrent();
    upload();
    glFinish();
    doneCurrent();
  }

protected:
  void initializeGL() override {
    initializeOpenGLFunctions();
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    const char *vs = "#version 330 core\nlayout(location=0) in vec2 p; out vec2 uv;\n"
                     "void main() { uv = vec2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5); gl_Position = vec4(p, 0, 1); }";
    const char *fs = "#version 330 core\nin vec2 uv; out vec4 c; uniform sampler2D t;\n"
                     "void main() { c = texture(t, uv); }";
    program_ = glCreateProgram();
    for (auto [kind, text] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
      const GLuint shader = glCreateShader(kind);
      glShaderSource(shader, 1, &text, nullptr);
      glCompileShader(shader);
      glAttachShader(program_, shader);
      glDeleteShader(shader);
    }
    glLinkProgram(program_);
    const float quad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    GLuint vbo = 0;
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    glEnableVertexAttribArray(0);
  }
  void paintGL() override {
    if (!pending.empty()) upload();
    glUseProgram(program_);
    glBindVertexArray(vao_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }

private:
  GLuint texture_ = 0, program_ = 0, vao_ = 0;
};

// Decodes the movie's pictures in order or from a seek, scaled to RGBA.
class ReferenceDecoder {
public:
  explicit ReferenceDecoder(const std::string &path) {
    avformat_open_input(&format_, path.c_str(), nullptr, nullptr);
    avformat_find_stream_info(format_, nullptr);
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodecParameters *par = format_->streams[stream_]->codecpar;
    codec_ = avcodec_alloc_context3(avcodec_find_decoder(par->codec_id));
    avcodec_parameters_to_context(codec_, par);
    codec_->thread_count = 0;
    avcodec_open2(codec_, codec_->codec, nullptr);
    scaler_ = sws_getContext(par->width, par->height, AVPixelFormat(par->format), kWidth, kHeight, AV_PIX_FMT_RGBA,
                             SWS_BILINEAR, nullptr, nullptr, nullptr);
  }
  ~ReferenceDecoder() {
    sws_freeContext(scaler_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
  }

  // The next picture into rgba; its frame index, -1 at the end.
  int64_t next(std::vector<uint8_t> &rgba) {
    for (;;) {
      const int rc = avcodec_receive_frame(codec_, frame_);
      if (rc == 0) {
        rgba.resize(size_t(kWidth) * kHeight * 4);
        uint8_t *planes[1] = {rgba.data()};
        const int strides[1] = {kWidth * 4};
        sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, planes, strides);
        const AVRational base = format_->streams[stream_]->time_base;
        return std::llround(double(frame_->best_effort_timestamp) * av_q2d(base) * kFps);
      }
      if (rc == AVERROR_EOF) return -1;
      if (av_read_frame(format_, packet_) < 0) {
        avcodec_send_packet(codec_, nullptr);
        continue;
      }
      if (packet_->stream_index == stream_) avcodec_send_packet(codec_, packet_);
      av_packet_unref(packet_);
    }
  }

  // The picture of frame index k, decoded from the key frame before it.
  bool seek(int64_t k, std::vector<uint8_t> &rgba) {
    const AVRational base = format_->streams[stream_]->time_base;
    const int64_t target = av_rescale_q(k, {1, kFps}, base);
    if (av_seek_frame(format_, stream_, target, AVSEEK_FLAG_BACKWARD) < 0) return false;
    avcodec_flush_buffers(codec_);
    for (int64_t got = next(rgba); got >= 0; got = next(rgba))
      if (got >= k) return true;
    return false;
  }

private:
  AVFormatContext *format_ = nullptr;
  AVCodecContext *codec_ = nullptr;
  SwsContext *scaler_ = nullptr;
  AVFrame *frame_ = av_frame_alloc();
  AVPacket *packet_ = av_packet_alloc();
  int stream_ = -1;
};

// Frames presented per second and frames dropped by one kind of playback.
struct Run {
  double fps = 0;
  int dropped = 0;
};

Run playerRun(const CodedTimeline &movie, bool realTime) {
  VQViewerBase viewer;
  viewer.setFormat({kWidth, kHeight});
  viewer.resize(kWindow);
  viewer.show();
  QTest::qWaitForWindowExposed(&viewer);
  viewer.setFit(true);
  VQPlayerBase player(&viewer, true);
  int swaps = 0;
  QObject::connect(&viewer, &QOpenGLWidget::frameSwapped, [&] { ++swaps; });
  player.setPin(VQObjectFromVariant(movie.pin()));
  player.setContext(VQObjectFromVariant(movie.contextAt(0)));
  player.setTimescale(kFps);
  player.setEnd(movie.seconds());
  player.startPlayback();
  spinUntil([&] { return player.playbackState() == VQPlayerBase::Playing; }, 120000);
  std::set<int64_t> shown;
  const int frames = movie.recipe.frames;
  swaps = 0;
  const auto start = Clock::now();
  if (realTime) {
    while (secondsSince(start) < movie.seconds()) {
      player.displayLink()->tick(int64_t(secondsSince(start) * 1e9));
      if (viewer.sample()) shown.insert(viewer.sample()->index);
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
  } else {
    for (int k = 0; k < frames; ++k) {
      spinUntil([&] { return player.sampleQueueTop() != nullptr; }, 5000);
      const int before = swaps;
      player.displayLink()->tick(k * kFrameNs + 1000);
      if (viewer.sample()) shown.insert(viewer.sample()->index);
      spinUntil([&] { return swaps > before; }, 1000);
    }
  }
  const double elapsed = secondsSince(start);
  player.stopPlayback();
  spinUntil([&] { return !player.isPlaying() && player.opQueue()->operationCount() == 0; });
  return {swaps / elapsed, frames - int(shown.size())};
}

Run referenceRun(const CodedTimeline &movie, bool realTime) {
  ReferenceView view;
  view.resize(kWindow);
  view.show();
  QTest::qWaitForWindowExposed(&view);
  int swaps = 0;
  QObject::connect(&view, &QOpenGLWidget::frameSwapped, [&] { ++swaps; });
  ReferenceDecoder decoder(movie.path);
  int presented = 0;
  const auto start = Clock::now();
  for (int64_t k = decoder.next(view.pending); k >= 0; k = decoder.next(view.pending)) {
    if (realTime) {
      const double due = double(k) / kFps;
      if (secondsSince(start) > due + 1.0 / kFps) continue; // too late: dropped
      while (secondsSince(start) < due) QThread::usleep(500);
    }
    const int before = swaps;
    view.update();
    spinUntil([&] { return swaps > before; }, 1000);
    ++presented;
  }
  const double elapsed = secondsSince(start);
  return {swaps / elapsed, movie.recipe.frames - presented};
}

const CodedTimeline &playbackMovie() {
  static CodedTimeline *movie = new CodedTimeline({kWidth, kHeight, kFps, 20 * kFps, kFps, false});
  return *movie;
}

void report(benchmark::State &state, const Run &subject, const Run &reference) {
  state.counters["fps"] = subject.fps;
  state.counters["dropped"] = subject.dropped;
  state.counters["ref_fps"] = reference.fps;
  state.counters["ref_dropped"] = reference.dropped;
  state.counters["fps_ratio"] = reference.fps > 0 ? subject.fps / reference.fps : 0;
}

void BM_PlaybackUnthrottled(benchmark::State &state) {
  const CodedTimeline &movie = playbackMovie();
  if (!movie.error.empty()) return state.SkipWithError(movie.error.c_str());
  for (auto _ : state) report(state, playerRun(movie, false), referenceRun(movie, false));
}
BENCHMARK(BM_PlaybackUnthrottled)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_PlaybackRealTime(benchmark::State &state) {
  const CodedTimeline &movie = playbackMovie();
  if (!movie.error.empty()) return state.SkipWithError(movie.error.c_str());
  for (auto _ : state) report(state, playerRun(movie, true), referenceRun(movie, true));
}
BENCHMARK(BM_PlaybackRealTime)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_RandomStills(benchmark::State &state) {
  static CodedTimeline *movie = new CodedTimeline({kWidth, kHeight, kFps, 120 * kFps, 250, false});
  if (!movie->error.empty()) return state.SkipWithError(movie->error.c_str());
  std::mt19937 random(7);
  std::vector<int64_t> frames(50);
  for (int64_t &f : frames) f = std::uniform_int_distribution<int64_t>(0, movie->recipe.frames - 1)(random);

  VQViewerBase viewer;
  viewer.setFormat({kWidth, kHeight});
  viewer.resize(kWindow);
  viewer.show();
  QTest::qWaitForWindowExposed(&viewer);
  VQPlayerBase player(&viewer, true);
  ReferenceView view;
  view.resize(kWindow);
  view.show();
  QTest::qWaitForWindowExposed(&view);
  ReferenceDecoder decoder(movie->path);
  double subject = 0, reference = 0;
  for (auto _ : state) {
    for (int64_t f : frames) {
      const vq_sptr<zi_array> before = viewer.samples();
      auto t = Clock::now();
      player.displayFramesForPins({movie->pin()}, {movie->contextAt(f)}, {QVariantMap()});
      spinUntil([&] { return !player.isBusy() && viewer.samples() != before; });
      subject += secondsSince(t);

      t = Clock::now();
      decoder.seek(f, view.pending);
      view.uploadNow();
      reference += secondsSince(t);
    }
  }
  const double n = double(state.iterations() * frames.size());
  state.counters["still_ms"] = 1e3 * subject / n;
  state.counters["ref_ms"] = 1e3 * reference / n;
  state.counters["ratio"] = reference > 0 ? subject / reference : 0;
}
BENCHMARK(BM_RandomStills)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
} // namespace

int main(int argc, char **argv) {
  VQStartup::prepareEnvironment();
  QApplication app(argc, argv);
  if (!VQGLSharing::shareWithEngine()) {
    std::fputs("run under an X server with EGL (xvfb-run -a): the engine cannot share Qt's GL context\n", stderr);
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
