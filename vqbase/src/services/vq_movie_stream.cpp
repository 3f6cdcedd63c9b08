// The playback stream: sequential decoding on a pool worker, commands served in
// posting order.
#include "vq_movie_stream.h"

#include "vq_movie_decoder.h"
#include "vqbase/vq_thread.h"

zi_avf_cmd::zi_avf_cmd(vq_sptr<zi_avf_frame> frame, vq_sptr<zi_cond> token)
    : frame_(std::move(frame)), token_(std::move(token)) {}

zi_avf_cmd::~zi_avf_cmd() {
  if (frame_) {
    vq_error("frame %g failed to decode\n", frame_->requested_seconds());
    frame_->fail("the frame could not be decoded");
  }
  // Dropping the token completes the frame, empty when it was not served.
  token_.reset();
  frame_.reset();
}

void zi_avf_cmd::served() {
  token_.reset();
  frame_.reset();
}

zi_avf_stream::zi_avf_stream(settings s) : settings_(std::move(s)), wake_(vq_semaphore_create(0)) {}

zi_avf_stream::~zi_avf_stream() = default;

int zi_avf_stream::start() {
  if (!wake_) return -1;
  reader_ = settings_.opened ? std::move(settings_.opened) : vq_movie::reader::open(settings_.path);
  if (!reader_ || !reader_->video() || !reader_->seek_before(settings_.first)) {
    reader_.reset();
    return -1;
  }
  reading_ = true;
  {
    std::lock_guard<std::mutex> guard(lock_);
    started_ = true;
  }
  // The pool holds this stream until the worker returns.
  if (!vq_thread_pool_submit(&zi_avf_stream::worker_job, this, nullptr, 1)) {
    std::lock_guard<std::mutex> guard(lock_);
    started_ = false;
    return -1;
  }
  return 0;
}

void zi_avf_stream::post(std::unique_ptr<zi_avf_cmd> command) {
  std::unique_lock<std::mutex> guard(lock_);
  if (!started_) {
    guard.unlock();
    return;  // nobody would ever serve it: the command completes its frame now
  }
  commands_.push_back(std::move(command));
  if (waiting_) {
    waiting_ = false;
    wake_->_signal();
  }
}

std::unique_ptr<zi_avf_cmd> zi_avf_stream::take() {
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (!commands_.empty()) {
        std::unique_ptr<zi_avf_cmd> command = std::move(commands_.front());
        commands_.pop_front();
        return command;
      }
      waiting_ = true;
    }
    wake_->_wait();
  }
}

vq_movie::frame_ptr zi_avf_stream::read_next() {
  if (lookahead_) return std::move(lookahead_);
  return reader_->next();
}

// Reads one frame: the current frame becomes the previous one. Frames at or
// after the end of the range stop the reading.
void zi_avf_stream::advance() {
  if (!reading_) return;
  vq_movie::frame_ptr frame = read_next();
  if (frame && !previous_) {
    // The first read starts with the last frame showing at the range's start.
    while (vq_movie::frame_ptr following = read_next()) {
      if (reader_->compare(following.get(), settings_.first) > 0) {
        lookahead_ = std::move(following);
        break;
      }
      frame = std::move(following);
    }
  }
  if (!frame || reader_->compare(frame.get(), settings_.end) >= 0) {
    reading_ = false;
    return;
  }
  previous_ = std::move(current_);
  current_ = std::move(frame);
  if (!previous_) previous_.reset(av_frame_clone(current_.get()));
}

void zi_avf_stream::serve(std::unique_ptr<zi_avf_cmd> command, const AVFrame* frame) {
  served_until_.store(command->frame()->requested_seconds(), std::memory_order_relaxed);
  zi_avf_frame* served = command->frame();
  if (!settings_.keep_planes || !served->keep_planes(frame, settings_.convert))
    served->install(frame, converter_, settings_.convert);
  command->served();
}

// The reading's file, codec and pictures go now, not with the stream: a frame
// it served may hold its decoder, and so this stream, for as long as the
// frame is shown.
void zi_avf_stream::stop() {
  std::deque<std::unique_ptr<zi_avf_cmd>> unserved;
  {
    std::lock_guard<std::mutex> guard(lock_);
    started_ = false;
    unserved.swap(commands_);
  }
  unserved.clear();  // each completes its frame empty
  lookahead_.reset();
  previous_.reset();
  current_.reset();
  reader_.reset();
  converter_.reset();
}

void zi_avf_stream::worker_job(zi_object* stream, zi_object*) { static_cast<zi_avf_stream*>(stream)->run(); }

void zi_avf_stream::run() {
  advance();
  for (;;) {
    std::unique_ptr<zi_avf_cmd> command = take();
    zi_avf_frame* frame = command->frame();
    if (!frame) return stop();
    if (!previous_) continue;  // nothing was ever read: the command reports and completes empty
    const vq_movie::exact_time r = frame->requested();
    bool served = false;
    for (;;) {
      const int order = reader_->compare(current_.get(), r);
      if (order > 0) {
        // r lies before the current frame: the previous one shows at r.
        if (reader_->compare(previous_.get(), r) > 0)
          vq_error("time mismatch: requested %g, actual %g\n", frame->requested_seconds(),
                   reader_->seconds(previous_.get()));
        serve(std::move(command), previous_.get());
        served = true;
        break;
      }
      if (order == 0) {
        serve(std::move(command), current_.get());
        served = true;
        advance();
        break;
      }
      const bool was_reading = reading_;
      advance();
      if (!was_reading || !reading_) break;
    }
    if (!served) {
      vq_error("time mismatch: requested %g, actual %g\n", frame->requested_seconds(),
               reader_->seconds(current_.get()));
      serve(std::move(command), current_.get());
    }
  }
}
