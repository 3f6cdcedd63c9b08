// The playback stream of a movie decoder made with a scheduler: reads the video
// track once, in order, on a pool worker and serves each posted frame with the
// last decoded frame whose time is not after the frame's time.
#pragma once
#include <atomic>
#include <cmath>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "vq_movie_reader.h"
#include "vqbase/vq_event.h"

class zi_avf_frame;

// A request to the stream: a frame and its completion token. The stop command
// has no frame, and a token only when its sender waits for the stream to let
// go: the commands before it are served, those after it are not. A command
// destroyed while it still holds its frame reports the failure and completes
// the frame empty.
class zi_avf_cmd {
 public:
  zi_avf_cmd(vq_sptr<zi_avf_frame> frame, vq_sptr<zi_cond> token);
  ~zi_avf_cmd();
  zi_avf_frame* frame() const { return frame_.get(); }
  // Completes the frame (its pixels are in place).
  void served();

 private:
  vq_sptr<zi_avf_frame> frame_;
  vq_sptr<zi_cond> token_;
};

class zi_avf_stream final : public zi_object {
 public:
  static constexpr vq_v2lu kId{0xfb9024fb833822c0ull, 0xc52fa5a5fcf66ce4ull};

  struct settings {
    std::string path;
    vq_movie::exact_time first;  // where reading starts
    vq_movie::exact_time end;    // frames at or after this are not read
    vq_movie::convert_options convert;
    bool keep_planes;  // frames keep their planes for the GPU where they can
    uint32_t width, height;
    std::unique_ptr<vq_movie::reader> opened;  // the file already open, or null
  };

  explicit zi_avf_stream(settings s);
  ~zi_avf_stream() override;

  // Opens the reader and submits the worker: 0 started, -1 failed.
  int start();
  // Queues a command without waiting for the worker. A stream that did not
  // start serves nothing: the command is dropped at once, completing its frame empty.
  void post(std::unique_ptr<zi_avf_cmd> command);

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_avf_stream, zi_object>(this, id); }

  // The requested time of the last frame served, in seconds; -inf before the first.
  double served_until() const { return served_until_.load(std::memory_order_relaxed); }

 private:
  static void worker_job(zi_object* stream, zi_object*);
  void run();
  std::unique_ptr<zi_avf_cmd> take();
  void advance();
  vq_movie::frame_ptr read_next();
  void serve(std::unique_ptr<zi_avf_cmd> command, const AVFrame* frame);
  void stop();

  settings settings_;
  std::mutex lock_;
  std::deque<std::unique_ptr<zi_avf_cmd>> commands_;
  bool waiting_ = false;
  bool started_ = false;
  vq_sptr<zi_semaphore> wake_;
  std::unique_ptr<vq_movie::reader> reader_;
  vq_movie::converter converter_;
  bool reading_ = false;
  vq_movie::frame_ptr lookahead_;
  vq_movie::frame_ptr previous_, current_;
  std::atomic<double> served_until_{-INFINITY};
};
