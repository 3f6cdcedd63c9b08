// The player pane against the fast plain loop, in one run (under an X server
// with EGL, e.g. xvfb-run -a):
// - real-time playback of a 1080p25 H.264 movie with sound (the library's
//   item) in a 1280 x 720 viewer, Play pressed on the pane once its still has
//   been up a moment (its playback stream opened): distinct frames shown per
//   second, the longest a picture stays up after the first second (in frame
//   times), Play to the first picture after the still and to the one after
//   that (the first moving picture), the offset of the sound heard from the
//   picture shown, the share of the time sound is heard, and page faults
//   per shown frame in steady playback; from the first picture on, the
//   largest step between pictures, how far a step outran the time it took
//   (a catch-up jump) and how far the shown frame fell behind the clock that
//   picture started;
//   against a decoding thread (libavcodec) feeding the GUI thread, which
//   uploads the Y, U and V planes into persistent textures with
//   glTexSubImage2D and converts them in one draw, dropping late frames;
// - real-time playback of a composited 1080p30 timeline (two clips joined by
//   a one-second dissolve, a title over them, a tone under them: the
//   composed project's layout; and laid out long, a 6 s dissolve) in the
//   same viewer: distinct frames shown
//   per second against the timeline's rate and against the same plain loop
//   showing one of its movies, the longest hold and the share of the time
//   the tone is heard;
// - each playback at rest and with one busy process per core beside it
//   (children spinning, so their time is not the benchmark's), reporting the
//   process CPU time per distinct frame shown for the pane and for the plain
//   loop, and their ratio;
// - still frames at 50 random times of a 2-minute 1080p movie (GOP 250) until
//   the viewer holds the texture, against seek + decode + plane upload.

#include "coded_timeline.h"
#include "export_composition.h"

#include "document/VQFrameRequests.h"
#include "library/VQObject.h"
#include "shell/VQStartup.h"
#include "viewer/VQGLSharing.h"
#include "viewer/VQPlayerBase.h"
#include "viewer/VQPlayerViewController.h"
#include "viewer/VQViewerBase.h"

#include <QApplication>
#include <QEventLoop>
#include <QOpenGLExtraFunctions>
#include <QOpenGLContext>
#include <QThread>
#include <QWindow>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace {
constexpr int kFps = 25;
constexpr int kWidth = 1920, kHeight = 1080;
const QSize kViewer(1280, 720);
constexpr double kPlaySeconds = 12;

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Asleep in the event loop between checks: a polling wait would take a core
// from the playback it measures and count its spinning as the player's CPU.
void spinUntil(const std::function<bool()> &condition, int ms = 20000) {
  if (condition()) return;
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (condition()) loop.quit();
  });
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  check.start(5);
  loop.exec();
}

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The calling thread's CPU time.
double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double loadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// One spinning child process per core while it lives: a busy machine whose
// work is not counted in this process's CPU time.
class BusyCores {
public:
  explicit BusyCores(bool busy) {
    if (!busy) return;
    // The cores this process may run on (taskset), not the machine's.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const long cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                           ? std::max(1, CPU_COUNT(&allowed))
                           : std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
    for (long i = 0; i < cores; ++i) {
      const pid_t child = fork();
      if (child == 0) {
        volatile uint64_t spin = 0;
        for (;;) spin = spin + 1;
      }
      if (child > 0) children_.push_back(child);
    }
  }
  ~BusyCores() {
    for (pid_t child : children_) kill(child, SIGKILL);
    for (pid_t child : children_) waitpid(child, nullptr, 0);
  }
  BusyCores(const BusyCores &) = delete;
  BusyCores &operator=(const BusyCores &) = delete;

private:
  std::vector<pid_t> children_;
};

int64_t pageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// What one playback showed: each presented frame's index and time since Play.
struct Presentations {
  explicit Presentations(int fps) : frameS(1.0 / fps) {}
  double frameS;
  Clock::time_point play;
  std::vector<std::pair<double, int64_t>> shown;
  int64_t faultsAtSteady = -1, faultsAtEnd = 0;
  size_t shownAtSteady = 0;
  double cpuAtPlay = 0, cpuAtEnd = 0;
  std::mutex lock; // the clock's thread and the GUI thread both present

  double guiCpuAtPlay = 0, guiCpuAtEnd = 0; // the GUI thread's own
  void started() {
    cpuAtPlay = processCpuSeconds();
    guiCpuAtPlay = threadCpuSeconds();
    play = Clock::now();
  }
  void ended() {
    cpuAtEnd = processCpuSeconds();
    guiCpuAtEnd = threadCpuSeconds();
    faultsAtEnd = pageFaults();
  }
  void presented(int64_t index) {
    std::lock_guard hold(lock);
    const double t = secondsSince(play);
    if (faultsAtSteady < 0 && t >= 1.0) {
      faultsAtSteady = pageFaults();
      shownAtSteady = shown.size();
    }
    shown.emplace_back(t, index);
  }
  // The time index was first presented; -1 when never.
  double timeOf(int64_t index) const {
    for (const auto &[t, i] : shown)
      if (i == index) return t;
    return -1;
  }
};

struct Figures {
  double distinctFps = 0, longestHold = 0, firstPicture = -1, firstMoving = -1, faultsPerFrame = 0, cpuMsPerFrame = 0, guiCpuMsPerFrame = 0;
  double largestJump = 0, jumpPastClock = 0, clockLag = 0; // in frames
  double avOffsetMs = 0, soundHeard = 0;
  int avSamples = 0;
};

Figures figuresOf(Presentations &p, double elapsed) {
  std::lock_guard hold(p.lock);
  Figures f;
  std::vector<std::pair<double, int64_t>> changes; // distinct pictures in order
  for (const auto &s : p.shown)
    if (changes.empty() || changes.back().second != s.second) changes.push_back(s);
  std::set<int64_t> distinct;
  for (const auto &c : changes) distinct.insert(c.second);
  f.distinctFps = double(distinct.size()) / elapsed;
  f.cpuMsPerFrame = distinct.empty() ? 0 : 1e3 * (p.cpuAtEnd - p.cpuAtPlay) / double(distinct.size());
  f.guiCpuMsPerFrame = distinct.empty() ? 0 : 1e3 * (p.guiCpuAtEnd - p.guiCpuAtPlay) / double(distinct.size());
  if (!changes.empty()) f.firstPicture = changes[0].first;
  if (changes.size() >= 2) f.firstMoving = changes[1].first;
  double last = 1.0;
  for (const auto &c : changes) {
    if (c.first < 1.0) continue;
    f.longestHold = std::max(f.longestHold, (c.first - last) / p.frameS);
    last = c.first;
  }
  f.longestHold = std::max(f.longestHold, (elapsed - last) / p.frameS);
  // Pictures that follow the clock skip only the frames whose time passed
  // while the one before them showed, and stay within a frame of the clock
  // their first picture started.
  for (size_t k = 1; k < changes.size(); ++k) {
    const auto &[t, index] = changes[k];
    const auto &[before, previous] = changes[k - 1];
    f.largestJump = std::max(f.largestJump, double(index - previous));
    f.jumpPastClock = std::max(f.jumpPastClock, double(index - previous) - (t - before) / p.frameS);
  }
  if (!changes.empty()) {
    const double start = changes.front().first;
    const int64_t first = changes.front().second;
    const auto behindAt = [&](double t, int64_t index) { return (t - start) / p.frameS - double(index - first) - 1; };
    for (size_t k = 1; k < changes.size(); ++k)
      f.clockLag = std::max(f.clockLag, behindAt(changes[k].first, changes[k - 1].second));
    f.clockLag = std::max(f.clockLag, behindAt(elapsed, changes.back().second));
  }
  const size_t steadyFrames = p.shown.size() - std::min(p.shown.size(), p.shownAtSteady);
  std::set<int64_t> steadyDistinct;
  for (size_t k = p.shownAtSteady; k < p.shown.size(); ++k) steadyDistinct.insert(p.shown[k].second);
  if (p.faultsAtSteady >= 0 && steadyFrames)
    f.faultsPerFrame = double(p.faultsAtEnd - p.faultsAtSteady) / double(std::max<size_t>(1, steadyDistinct.size()));
  return f;
}

// Sound heard: the level code of each window and when it was heard.
struct Heard {
  std::mutex lock;
  std::vector<std::tuple<double, int, double>> windows; // heard at (s since Play), code, place in its frame (0..1)
  int64_t total = 0;                                     // windows heard, silent ones included
};

// The mean offset of the sound from the picture: for each heard window whose
// frame was shown, when that frame's sound began against when it was shown.
void addAvOffset(Figures &f, Heard &heard, const Presentations &p) {
  std::lock_guard hold(heard.lock);
  double sum = 0;
  int n = 0;
  for (const auto &[t, code, place] : heard.windows) {
    const double soundBegan = t - place * p.frameS;
    double best = 1e9;
    for (const auto &[shownAt, index] : p.shown)
      if (index % coded_movie::kLevelCodes == code && std::abs(soundBegan - shownAt) < std::abs(best)) best = soundBegan - shownAt;
    if (std::abs(best) > 1.0) continue;
    sum += best;
    ++n;
  }
  f.avSamples = n;
  f.avOffsetMs = n ? 1e3 * sum / n : 0;
}

// Draws 4:2:0 planes over a native window of its own, converted (BT.709,
// video range) in one pass, on whichever thread makes its context current.
class ReferenceView {
public:
  ReferenceView() {
    window_.setSurfaceType(QSurface::OpenGLSurface);
    window_.resize(kViewer);
    window_.show();
    (void)QTest::qWaitForWindowExposed(&window_);
  }
  ~ReferenceView() { end(); }
  ReferenceView(const ReferenceView &) = delete;
  ReferenceView &operator=(const ReferenceView &) = delete;

  // On the thread that draws from now on (one at a time).
  bool begin() {
    context_ = std::make_unique<QOpenGLContext>();
    if (!context_->create() || !context_->makeCurrent(&window_)) return false;
    gl_ = context_->extraFunctions();
    createPlanes();
    createProgram();
    return true;
  }
  void end() {
    if (context_) context_->doneCurrent();
    context_.reset();
  }

  void upload(const AVFrame *frame) {
    for (int p = 0; p < 3; ++p) {
      const int w = p ? kWidth / 2 : kWidth, h = p ? kHeight / 2 : kHeight;
      gl_->glActiveTexture(GL_TEXTURE0 + p);
      gl_->glBindTexture(GL_TEXTURE_2D, planes_[p]);
      gl_->glPixelStorei(GL_UNPACK_ROW_LENGTH, frame->linesize[p]);
      gl_->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RED, GL_UNSIGNED_BYTE, frame->data[p]);
    }
    gl_->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }
  // Back to this view's context after another's drew on the thread.
  void makeCurrent() { context_->makeCurrent(&window_); }
  void finish() { gl_->glFinish(); }

  // The planes drawn over the window and put on the screen.
  void drawAndSwap() {
    const qreal ratio = window_.devicePixelRatio();
    gl_->glViewport(0, 0, int(window_.width() * ratio), int(window_.height() * ratio));
    gl_->glUseProgram(program_);
    gl_->glBindVertexArray(vao_);
    for (int p = 0; p < 3; ++p) {
      gl_->glActiveTexture(GL_TEXTURE0 + p);
      gl_->glBindTexture(GL_TEXTURE_2D, planes_[p]);
    }
    gl_->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    context_->swapBuffers(&window_);
  }

private:
  void createPlanes() {
    gl_->glGenTextures(3, planes_);
    for (int p = 0; p < 3; ++p) {
      gl_->glBindTexture(GL_TEXTURE_2D, planes_[p]);
      gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, p ? kWidth / 2 : kWidth, p ? kHeight / 2 : kHeight, 0, GL_RED,
                        GL_UNSIGNED_BYTE, nullptr);
    }
  }
  void createProgram() {
    const char *vs = "#version 330 core\nlayout(location=0) in vec2 p; out vec2 uv;\n"
                     "void main() { uv = vec2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5); gl_Position = vec4(p, 0, 1); }";
    const char *fs = "#version 330 core\nin vec2 uv; out vec4 c; uniform sampler2D y, u, v;\n"
                     "void main() {\n"
                     "  vec3 yuv = vec3((texture(y, uv).r - 16.0 / 255.0) * 255.0 / 219.0,\n"
                     "                  (texture(u, uv).r - 128.0 / 255.0) * 255.0 / 224.0,\n"
                     "                  (texture(v, uv).r - 128.0 / 255.0) * 255.0 / 224.0);\n"
                     "  c = vec4(mat3(1, 1, 1, 0, -0.1873, 1.8556, 1.5748, -0.4681, 0) * yuv, 1);\n"
                     "}";
    program_ = gl_->glCreateProgram();
    for (auto [kind, text] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
      const GLuint shader = gl_->glCreateShader(kind);
      gl_->glShaderSource(shader, 1, &text, nullptr);
      gl_->glCompileShader(shader);
      gl_->glAttachShader(program_, shader);
      gl_->glDeleteShader(shader);
    }
    gl_->glLinkProgram(program_);
    gl_->glUseProgram(program_);
    gl_->glUniform1i(gl_->glGetUniformLocation(program_, "y"), 0);
    gl_->glUniform1i(gl_->glGetUniformLocation(program_, "u"), 1);
    gl_->glUniform1i(gl_->glGetUniformLocation(program_, "v"), 2);
    const float quad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
    gl_->glGenVertexArrays(1, &vao_);
    gl_->glBindVertexArray(vao_);
    GLuint vbo = 0;
    gl_->glGenBuffers(1, &vbo);
    gl_->glBindBuffer(GL_ARRAY_BUFFER, vbo);
    gl_->glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    gl_->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    gl_->glEnableVertexAttribArray(0);
  }

  QWindow window_;
  std::unique_ptr<QOpenGLContext> context_;
  QOpenGLExtraFunctions *gl_ = nullptr;
  GLuint planes_[3] = {}, program_ = 0, vao_ = 0;
};

// Decodes the movie's pictures in order or from a seek.
class ReferenceDecoder {
public:
  explicit ReferenceDecoder(const std::string &path, int fps = kFps) : fps_(fps) {
    avformat_open_input(&format_, path.c_str(), nullptr, nullptr);
    avformat_find_stream_info(format_, nullptr);
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodecParameters *par = format_->streams[stream_]->codecpar;
    codec_ = avcodec_alloc_context3(avcodec_find_decoder(par->codec_id));
    avcodec_parameters_to_context(codec_, par);
    codec_->thread_count = 0;
    avcodec_open2(codec_, codec_->codec, nullptr);
  }
  ~ReferenceDecoder() {
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
  }

  // The next picture into frame; its frame index, -1 at the end.
  int64_t next(AVFrame *frame) {
    for (;;) {
      const int rc = avcodec_receive_frame(codec_, frame);
      if (rc == 0) {
        const AVRational base = format_->streams[stream_]->time_base;
        return std::llround(double(frame->best_effort_timestamp) * av_q2d(base) * fps_);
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
  bool seek(int64_t k, AVFrame *frame) {
    const AVRational base = format_->streams[stream_]->time_base;
    if (av_seek_frame(format_, stream_, av_rescale_q(k, {1, fps_}, base), AVSEEK_FLAG_BACKWARD) < 0) return false;
    avcodec_flush_buffers(codec_);
    for (int64_t got = next(frame); got >= 0; got = next(frame))
      if (got >= k) return true;
    return false;
  }

private:
  AVFormatContext *format_ = nullptr;
  AVCodecContext *codec_ = nullptr;
  AVPacket *packet_ = av_packet_alloc();
  int stream_ = -1;
  int fps_;
};

// The plain loop: a thread decodes up to 8 frames ahead; a presenting
// thread with the window's context sleeps until the next frame is due, drops
// the frames whose time has passed, uploads the due one's planes, draws and
// swaps. No thread hand-off but the decoded frame's, and the GUI thread idle.
Figures referenceRun(const std::string &path, int fps) {
  ReferenceView view;
  Presentations p(fps);
  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::pair<int64_t, AVFrame *>> ready;
  bool quit = false;
  p.started();
  std::thread decoding([&] {
    ReferenceDecoder decoder(path, fps);
    for (;;) {
      AVFrame *frame = av_frame_alloc();
      const int64_t k = decoder.next(frame);
      std::unique_lock hold(lock);
      changed.wait(hold, [&] { return ready.size() < 8 || quit; });
      if (k < 0 || quit) {
        av_frame_free(&frame);
        return;
      }
      ready.emplace_back(k, frame);
      changed.notify_all();
    }
  });
  std::unique_ptr<QThread> presenting(QThread::create([&] {
    if (!view.begin()) return;
    const auto timeOfFrame = [&](int64_t k) { return p.play + std::chrono::duration_cast<Clock::duration>(
                                                                  std::chrono::duration<double>(double(k) / fps)); };
    int64_t shownIndex = -1;
    std::unique_lock hold(lock);
    while (!quit) {
      // The next picture to wait for: the one after that shown, or the
      // queue's head when that has passed.
      const auto due = int64_t(secondsSince(p.play) * fps);
      AVFrame *next = nullptr;
      int64_t index = -1;
      while (!ready.empty() && ready.front().first <= due) {
        if (next) av_frame_free(&next);
        std::tie(index, next) = ready.front();
        ready.pop_front();
      }
      if (!next) {
        const int64_t waitFor = ready.empty() ? std::max(shownIndex, due) + 1 : ready.front().first;
        changed.notify_all();
        changed.wait_until(hold, timeOfFrame(waitFor));
        continue;
      }
      changed.notify_all();
      hold.unlock();
      view.upload(next);
      av_frame_free(&next);
      view.drawAndSwap();
      p.presented(index);
      shownIndex = index;
      hold.lock();
    }
    hold.unlock();
    view.end();
  }));
  presenting->start();
  spinUntil([&] { return secondsSince(p.play) >= kPlaySeconds; }, int(kPlaySeconds * 1000) + 5000);
  p.ended();
  const double elapsed = secondsSince(p.play);
  {
    std::lock_guard hold(lock);
    quit = true;
  }
  changed.notify_all();
  presenting->wait();
  decoding.join();
  for (auto &[k, frame] : ready) av_frame_free(&frame);
  return figuresOf(p, elapsed);
}

// The movie as the library shows it: its asset's output, not a timeline.
QVariant moviePin(const CodedTimeline &movie) {
  const vq_sptr<zi_asset> asset = movie.library ? movie.library->_asset(movie.handle) : nullptr;
  return QVariant::fromValue(VQObject::newWithObject(asset ? vq_query<zi_pin>(asset->_object()) : nullptr));
}

// What the pane plays: its frame info, rate and how a window of its sound is
// read (a code, -1 when silent).
struct Playable {
  QVariantMap frameInfo;
  int fps;
  std::function<int(const float *stereo, int64_t frames, int64_t centre)> soundCode;
};

// Play pressed on the pane, with the real display clock and sound device.
Figures playerRun(const Playable &playable, Presentations &p, Heard &heard) {
  VQPlayerViewController pane;
  pane.view()->resize(kViewer + QSize(200, 200));
  pane.view()->show();
  (void)QTest::qWaitForWindowExposed(pane.view());
  VQViewerBase *viewer = pane.viewer();
  pane.view()->resize(pane.view()->size() + kViewer - viewer->size());
  spinUntil([&] { return viewer->size() == kViewer; }, 2000);
  if (viewer->size() != kViewer)
    std::fprintf(stderr, "the viewer is %dx%d, not %dx%d\n", viewer->width(), viewer->height(), kViewer.width(),
                 kViewer.height());
  VQPlayerBase *player = pane.player();
  pane.setViewerFormat({kWidth, kHeight});
  pane.setFrameInfo(playable.frameInfo);
  spinUntil([&] { return !player->isBusy() && viewer->sample(); }, 120000);
  // Play pressed on a still that has been up a moment, as a user presses it.
  spinUntil([&] { return player->isPrimedForPlayback(); }, 5000);

  // On the thread that swapped: the clock's during playback.
  QObject::connect(viewer, &VQViewerBase::frameSwapped, viewer, [&] {
    const vq_sptr<zi_vwr_sample> sample = viewer->sample();
    if (sample && sample->player) p.presented(sample->index);
  }, Qt::DirectConnection);
  const double rate = coded_movie::kSampleRate;
  player->audioPlayer()->setOutputTap([&](const float *stereo, uint64_t frames, uint64_t position) {
    const double t = secondsSince(p.play);
    const auto perFrame = int64_t(player->audioPlayer()->framesPerBuffer());
    const double lag = double(player->audioPlayer()->deviceBufferFrames()) / rate;
    if (perFrame <= 0) return;
    std::lock_guard hold(heard.lock);
    // Only windows that fit in the buffer can be heard: counting the others
    // would read as silence.
    const int64_t half = coded_movie::levelWindowHalf();
    for (int64_t at = half; at + half <= int64_t(frames); at += 256) {
      ++heard.total;
      const int code = playable.soundCode(stereo, int64_t(frames), at);
      if (code < 0) continue;
      const auto placeInFrame = double((int64_t(position) + at) % perFrame) / double(perFrame);
      heard.windows.emplace_back(t + lag + double(at) / rate, code, placeInFrame);
    }
  });
  p.started();
  pane.togglePlayback(nullptr);
  spinUntil([&] { return secondsSince(p.play) >= kPlaySeconds; }, int(kPlaySeconds * 1000) + 5000);
  p.ended();
  const double elapsed = secondsSince(p.play);
  pane.togglePlayback(nullptr);
  player->audioPlayer()->setOutputTap(nullptr);
  spinUntil([&] { return !player->isPlaying() && player->opQueue()->operationCount() == 0; });
  Figures f = figuresOf(p, elapsed);
  std::lock_guard hold(heard.lock);
  f.soundHeard = heard.total ? double(heard.windows.size()) / double(heard.total) : 0;
  return f;
}

// The pane's distinct frames per second on the plain movie, by load.
std::map<int64_t, double> &plainPaneFps() {
  static std::map<int64_t, double> rates;
  return rates;
}

const CodedTimeline &playbackMovie() {
  static CodedTimeline *movie = new CodedTimeline({kWidth, kHeight, kFps, 20 * kFps, kFps, true});
  return *movie;
}

// What every playback run reports, against the plain loop's run beside it.
void reportPlayback(benchmark::State &state, const Figures &subject, const Figures &reference) {
  state.counters["busy"] = double(state.range(0));
  state.counters["load_avg"] = loadAverage();
  state.counters["cpu_ms_per_frame"] = subject.cpuMsPerFrame;
  state.counters["ref_cpu_ms_per_frame"] = reference.cpuMsPerFrame;
  state.counters["gui_cpu_ms_per_frame"] = subject.guiCpuMsPerFrame;
  state.counters["ref_gui_cpu_ms_per_frame"] = reference.guiCpuMsPerFrame;
  state.counters["cpu_ratio"] = reference.cpuMsPerFrame > 0 ? subject.cpuMsPerFrame / reference.cpuMsPerFrame : 0;
  state.counters["distinct_fps"] = subject.distinctFps;
  state.counters["ref_distinct_fps"] = reference.distinctFps;
  state.counters["fps_ratio"] = reference.distinctFps > 0 ? subject.distinctFps / reference.distinctFps : 0;
  state.counters["longest_hold_frames"] = subject.longestHold;
  state.counters["ref_longest_hold_frames"] = reference.longestHold;
  state.counters["largest_jump_frames"] = subject.largestJump;
  state.counters["clock_lag_frames"] = subject.clockLag;
  state.counters["first_picture_s"] = subject.firstPicture;
  state.counters["first_moving_s"] = subject.firstMoving;
  state.counters["sound_heard"] = subject.soundHeard;
  state.counters["faults_per_frame"] = subject.faultsPerFrame;
}

void BM_PlaybackInThePane(benchmark::State &state) {
  const CodedTimeline &movie = playbackMovie();
  if (!movie.error.empty()) return state.SkipWithError(movie.error.c_str());
  const Playable playable{{{VQInfoPin, moviePin(movie)},
                           {VQInfoContext, movie.contextAt(0)},
                           {VQInfoTimescale, double(kFps)},
                           {VQInfoBgnTimestamp, 0.0},
                           {VQInfoEndTimestamp, movie.seconds()},
                           {VQInfoTimestamp, 0.0}},
                          kFps,
                          coded_movie::levelCode};
  for (auto _ : state) {
    const BusyCores busy(state.range(0) != 0);
    const Figures reference = referenceRun(movie.path, kFps);
    Presentations shown(kFps);
    Heard heard;
    Figures subject = playerRun(playable, shown, heard);
    plainPaneFps()[state.range(0)] = subject.distinctFps;
    addAvOffset(subject, heard, shown);
    reportPlayback(state, subject, reference);
    state.counters["ref_largest_jump_frames"] = reference.largestJump;
    state.counters["jump_past_clock_frames"] = subject.jumpPastClock;
    state.counters["ref_jump_past_clock_frames"] = reference.jumpPastClock;
    state.counters["ref_clock_lag_frames"] = reference.clockLag;
    state.counters["ref_first_moving_s"] = reference.firstMoving;
    state.counters["av_offset_ms"] = subject.avOffsetMs;
    state.counters["av_windows"] = subject.avSamples;
    state.counters["ref_faults_per_frame"] = reference.faultsPerFrame;
  }
}
BENCHMARK(BM_PlaybackInThePane)->Arg(0)->Arg(1)->ArgName("busy")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The export's composition laid out as the composed project the program
// opens (write_composed_project): over 12 s, 0-5 s the first clip, a
// one-second dissolve, then the second clip from 2 s into its movie; the
// title from 2 s to 10 s. Laid out long, over 14 s most of it is two movies
// dissolving under the title: 0-3 s the first clip, 3-9 s the dissolve,
// then the second clip; the title from 1 s to 13 s.
const ExportComposition &playbackComposition(bool longDissolve) {
  const auto laidOut = [](bool longDissolve) {
    ExportComposition::Layout layout;
    if (longDissolve) {
      layout.dissolveBegin = 3, layout.dissolveEnd = 9, layout.secondSourceIn = 7;
      layout.titleBegin = 1, layout.titleEnd = 13, layout.end = 14;
    } else {
      layout.dissolveBegin = 5, layout.dissolveEnd = 6, layout.secondSourceIn = 2;
      layout.titleBegin = 2, layout.titleEnd = 10, layout.end = 12;
    }
    layout.sourceFrames = int(layout.end) * ExportComposition::kSourceFps;
    return new ExportComposition(false, ExportComposition::TitleMotion::None, layout);
  };
  static ExportComposition *compositions[2] = {};
  ExportComposition *&composition = compositions[longDissolve];
  if (!composition) composition = laidOut(longDissolve);
  return *composition;
}

// Any tone louder than a whisper is heard.
int toneHeard(const float *stereo, int64_t frames, int64_t centre) {
  const int64_t half = coded_movie::levelWindowHalf();
  double sum = 0;
  for (int64_t i = std::max<int64_t>(0, centre - half); i < std::min(frames, centre + half); ++i)
    sum += double(stereo[2 * i]) * stereo[2 * i];
  return sum / double(2 * half) > 0.01 ? 0 : -1;
}

void BM_CompositionInThePane(benchmark::State &state) {
  const ExportComposition &composition = playbackComposition(state.range(1) != 0);
  if (!composition.error.empty()) return state.SkipWithError(composition.error.c_str());
  constexpr int fps = ExportComposition::kSourceFps;
  const auto context = QVariant::fromValue(
      VQObject::newWithObject(zi_context::create(composition.library, vq_timestamp(0), nullptr)));
  const Playable playable{{{VQInfoPin, QVariant::fromValue(VQObject::newWithObject(composition.timeline))},
                           {VQInfoContext, context},
                           {VQInfoTimescale, double(fps)},
                           {VQInfoBgnTimestamp, 0.0},
                           {VQInfoEndTimestamp, composition.layout.end},
                           {VQInfoTimestamp, 0.0}},
                          fps,
                          toneHeard};
  for (auto _ : state) {
    const BusyCores busy(state.range(0) != 0);
    const Figures reference = referenceRun(composition.firstPath, fps);
    Presentations shown(fps);
    Heard heard;
    const Figures subject = playerRun(playable, shown, heard);
    reportPlayback(state, subject, reference);
    state.counters["rate_ratio"] = subject.distinctFps / fps;
    // Against the pane playing the plain movie under the same load (its
    // benchmark runs first): each at its own movie's rate.
    const auto plain = plainPaneFps().find(state.range(0));
    if (plain != plainPaneFps().end() && plain->second > 0)
      state.counters["vs_plain_movie_ratio"] = (subject.distinctFps / fps) / (plain->second / kFps);
  }
}
BENCHMARK(BM_CompositionInThePane)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"busy", "long_dissolve"})
    ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_RandomStills(benchmark::State &state) {
  static CodedTimeline *movie = new CodedTimeline({kWidth, kHeight, kFps, 120 * kFps, 250, false});
  if (!movie->error.empty()) return state.SkipWithError(movie->error.c_str());
  std::mt19937 random(7);
  std::vector<int64_t> frames(50);
  for (int64_t &f : frames) f = std::uniform_int_distribution<int64_t>(0, movie->recipe.frames - 1)(random);

  VQViewerBase viewer;
  viewer.setFormat({kWidth, kHeight});
  viewer.resize(kViewer);
  viewer.show();
  (void)QTest::qWaitForWindowExposed(&viewer);
  VQPlayerBase player(&viewer, true);
  ReferenceView view;
  if (!view.begin()) return state.SkipWithError("the plain loop's window has no GL context");
  ReferenceDecoder decoder(movie->path);
  AVFrame *picture = av_frame_alloc();
  double subject = 0, reference = 0;
  for (auto _ : state) {
    for (int64_t f : frames) {
      const vq_sptr<zi_array> before = viewer.samples();
      auto t = Clock::now();
      player.displayFramesForPins({movie->pin()}, {movie->contextAt(f)}, {QVariantMap()});
      spinUntil([&] { return !player.isBusy() && viewer.samples() != before; });
      subject += secondsSince(t);

      t = Clock::now();
      decoder.seek(f, picture);
      view.makeCurrent();
      view.upload(picture);
      view.finish();
      reference += secondsSince(t);
    }
  }
  av_frame_free(&picture);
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
