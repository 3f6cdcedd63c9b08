#include "viewer/zi_audio_player.h"

#include "viewer/VQSoundLibrary.h"
#include "vqbase/vq_thread.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
// SDL's audio subsystem is started once for the process and never stopped:
// several players may exist and SDL counts nothing across devices.
bool audioSubsystem() {
  static const bool started = [] {
    const VQSoundLibrary *sdl = vqSoundLibrary();
    if (!sdl) return false;
    if (sdl->initSubSystem(SDL_INIT_AUDIO) == 0) return true;
    std::fprintf(stderr, "audio output unavailable: %s\n", sdl->getError());
    return false;
  }();
  return started;
}

// A device is open only once the library is loaded.
const VQSoundLibrary &sdl() { return *vqSoundLibrary(); }

// The pool holds a job's arguments for as long as the job runs, and the audio
// thread runs until the player is destroyed: it gets a plain pointer in a box.
struct player_box final : zi_object {
  explicit player_box(zi_audio_player *player) : player(player) {}
  zi_audio_player *player;
};

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void callback(void *player, Uint8 *stream, int length) {
  static_cast<zi_audio_player *>(player)->fill(stream, length);
}
} // namespace

vq_sptr<zi_audio_player> zi_audio_player::create() {
  vq_sptr<zi_audio_player> player = vq_new<zi_audio_player>();
  if (!player) return {};
  player->threadExited_ = vq_event_create();
  vq_sptr<zi_cond> exited = player->threadExited_ ? player->threadExited_->_condition() : nullptr;
  // Destruction stops the thread by a command and waits for it.
  const vq_sptr<player_box> box = vq_new<player_box>(player.get());
  vq_thread_pool_submit(&zi_audio_player::threadBody, box.get(), exited.get(), 1);
  return player;
}

zi_audio_player::~zi_audio_player() {
  post(command{nullptr, nullptr, true});
  vq_event_wait(threadExited_.get());
  closeDevice();
}

void zi_audio_player::threadBody(zi_object *object, zi_object *) {
  vq_thread_set_name("velmora.audio_playback");
  zi_audio_player *self = static_cast<player_box *>(object)->player;
  for (;;) {
    command c;
    {
      std::unique_lock lock(self->commandsLock_);
      self->commandsReady_.wait(lock, [self] { return !self->commands_.empty(); });
      c = std::move(self->commands_.front());
      self->commands_.pop_front();
    }
    if (c.quit) return; // the second argument (the exit condition) goes with the job
    if (c.warm) audioSubsystem();
    self->process(c);
  }
}

void zi_audio_player::post(command c) {
  {
    std::lock_guard lock(commandsLock_);
    commands_.push_back(std::move(c));
  }
  commandsReady_.notify_one();
}

vq_sptr<zi_event> zi_audio_player::push(const vq_sptr<zi_sound> &sound, int64_t ordinal) {
  vq_sptr<zi_event> done = vq_event_create();
  post(command{sound ? sound->_source() : nullptr, done ? done->_condition() : nullptr, false, ordinal});
  return done;
}

void zi_audio_player::warm() {
  if (warmed_.exchange(true)) return;
  command c;
  c.warm = true;
  post(std::move(c));
}

void zi_audio_player::process(const command &c) {
  const uint64_t f = framesPerBuffer_;
  if (f == 0) return;
  const vq_pixbuf pixels = c.buffer ? c.buffer->_buffer() : vq_pixbuf{};
  const uint64_t frames = pixels.data ? pixels.width : 0;
  // A sound whose samples cannot be made plays as silence: counted, so a run
  // that hears only that is reported.
  if (c.buffer && !pixels.data) unreadSounds_.fetch_add(1, std::memory_order_relaxed);
  if (frames == 0) {
    // A frame of the run without sound keeps its place as silence.
    if (c.ordinal >= 0) {
      std::lock_guard lock(chunksLock_);
      chunks_.push_back({nullptr, 0, f, c.ordinal});
    }
    return;
  }
  pushedSignal_.fetch_add(1, std::memory_order_relaxed);
  const uint64_t n = frames / f;
  std::lock_guard lock(chunksLock_);
  if (n < 2) {
    chunks_.push_back({c.buffer, 0, frames, c.ordinal});
    return;
  }
  // Frames past n whole buffers are not played.
  for (uint64_t i = 0; i < n; ++i) chunks_.push_back({c.buffer, i * f, f, c.ordinal < 0 ? -1 : c.ordinal + int64_t(i)});
}

bool zi_audio_player::popChunk(zi_audio_chunk &out) {
  std::lock_guard lock(chunksLock_);
  if (chunks_.empty()) return false;
  out = std::move(chunks_.front());
  chunks_.pop_front();
  return true;
}

void zi_audio_player::flushChunks() {
  std::deque<zi_audio_chunk> dropped;
  {
    std::lock_guard lock(chunksLock_);
    dropped.swap(chunks_);
  }
  current_ = {};
  currentOffset_ = 0;
}

void zi_audio_player::fill(uint8_t *stream, int length) {
  auto *out = reinterpret_cast<float *>(stream);
  const uint64_t needed = uint64_t(length) / (kChannels * kBytesPerSample);
  const uint64_t f = framesPerBuffer_;
  const float gain = volume_.load(std::memory_order_relaxed);
  if (restarted_.exchange(false)) outputFrames_ = 0;
  const uint64_t position = outputFrames_;
  uint64_t done = 0;
  auto silence = [&](uint64_t frames) {
    std::memset(out + done * kChannels, 0, size_t(frames) * kChannels * kBytesPerSample);
    done += frames;
    outputFrames_ += frames;
  };
  while (done < needed) {
    if (current_.count == 0 || currentOffset_ >= current_.count) {
      current_ = {};
      currentOffset_ = 0;
      if (!popChunk(current_)) break;
      chunksPlayed_.fetch_add(1, std::memory_order_relaxed);
    }
    const bool framed = current_.ordinal >= 0 && f;
    if (framed) {
      // A frame's sound plays while that frame is due: late, it is dropped;
      // early, silence comes first; within its frame, it starts where the frame stands.
      const auto due = int64_t(outputFrames_ / f);
      if (current_.ordinal < due) {
        droppedChunks_.fetch_add(1, std::memory_order_relaxed);
        current_ = {};
        continue;
      }
      if (current_.ordinal > due) {
        silence(std::min(needed - done, f - outputFrames_ % f));
        continue;
      }
      currentOffset_ = outputFrames_ % f;
    }
    // A chunk never reads past its buffer's frames; one without a buffer is a frame of silence.
    const vq_pixbuf pixels = current_.buffer ? current_.buffer->_buffer() : vq_pixbuf{};
    const uint64_t available =
        pixels.data ? std::min<uint64_t>(current_.count, pixels.width - std::min<uint64_t>(pixels.width, current_.first))
                    : 0;
    if (currentOffset_ >= available) {
      if (framed) {
        // The rest of the frame is silent: the clock goes on through it.
        silence(std::min(needed - done, f - outputFrames_ % f));
        if (outputFrames_ % f == 0) current_ = {};
      } else {
        current_ = {};
      }
      continue;
    }
    const uint64_t take = std::min(needed - done, available - currentOffset_);
    const auto *source = reinterpret_cast<const float *>(pixels.data) + (current_.first + currentOffset_) * kChannels;
    if (currentOffset_ == 0) lastChunkFirstSample_.store(source[0], std::memory_order_relaxed);
    float *target = out + done * kChannels;
    bool signal = false;
    for (uint64_t i = 0; i < take * kChannels; ++i) {
      signal |= source[i] != 0.0f;
      target[i] = source[i] * gain;
    }
    if (signal) signalFrames_.fetch_add(take, std::memory_order_relaxed);
    done += take;
    outputFrames_ += take;
    currentOffset_ += take;
    if (framed && outputFrames_ % f == 0) current_ = {}; // its frame is over
  }
  if (done < needed) {
    // Nothing to play: silence that holds the clock, so the sound goes on
    // where it stopped instead of skipping what comes late.
    std::memset(out + done * kChannels, 0, size_t(needed - done) * kChannels * kBytesPerSample);
    if (startNs_.load(std::memory_order_relaxed)) starvedFrames_.fetch_add(needed - done, std::memory_order_relaxed);
  }
  writtenFrames_.store(outputFrames_, std::memory_order_relaxed);
  callbackNs_.store(nowNs(), std::memory_order_release);
  if (tap_) tap_(out, needed, position);
}

zi_audio_player::Clock zi_audio_player::heardSeconds(double &seconds) {
  const int64_t started = startNs_.load(std::memory_order_acquire);
  if (!device_ || !started || !(rate_ > 0)) return Clock::None;
  const int64_t now = nowNs(), called = callbackNs_.load(std::memory_order_acquire);
  // A device that takes nothing for this long is not playing: the picture keeps its own time.
  constexpr int64_t kDeadNs = 750'000'000;
  if (!called || called < started) {
    if (now - started < kDeadNs) return Clock::Waiting;
    reportFault("the sound device took no sound since playback started");
    return Clock::None;
  }
  if (now - called > kDeadNs) {
    reportFault("the sound device stopped taking sound");
    return Clock::None;
  }
  const auto written = double(writtenFrames_.load(std::memory_order_relaxed));
  const auto held = double(deviceBufferFrames_.load(std::memory_order_relaxed));
  const double heard = std::clamp(written - held + double(now - called) * rate_ / 1e9, 0.0, written);
  // Never back: a callback that runs early says less of the buffer was heard.
  uint64_t frames = heardFrames_.load(std::memory_order_relaxed);
  while (uint64_t(heard) > frames && !heardFrames_.compare_exchange_weak(frames, uint64_t(heard))) {
  }
  frames = std::max<uint64_t>(frames, uint64_t(heard));
  seconds = double(frames) / rate_;
  // Two seconds heard without a sample of signal while the run had sound to
  // play: it was all zeros, or its samples could not be made.
  constexpr double kSilentRunSeconds = 2;
  if (seconds >= kSilentRunSeconds && signalFrames_.load() == 0) {
    if (pushedSignal_.load() > 0) reportFault("no sound was heard in two seconds of playback with sound");
    else if (unreadSounds_.load() > 0) reportFault("the sound to play could not be read: only silence was played");
  }
  return Clock::Running;
}

void zi_audio_player::reportFault(const std::string &what) {
  std::lock_guard lock(faultLock_);
  if (!fault_.empty()) return;
  fault_ = what;
  std::fprintf(stderr, "audio output: %s\n", what.c_str());
}

std::string zi_audio_player::fault() const {
  std::lock_guard lock(faultLock_);
  return fault_;
}

void zi_audio_player::setOutputTap(OutputTap tap) {
  // The callback reads the tap: change it only while the callback is out.
  if (device_) sdl().lockAudioDevice(device_);
  tap_ = std::move(tap);
  if (device_) sdl().unlockAudioDevice(device_);
}

void zi_audio_player::closeDevice() {
  if (device_) sdl().closeAudioDevice(device_);
  device_ = 0;
}

int zi_audio_player::_ready(uint64_t framesPerBuffer, double rate) {
  if (!std::isfinite(rate) || rate <= 0 || framesPerBuffer == 0) {
    std::fprintf(stderr, "audio output: refused %llu frames per buffer at %g Hz\n",
                 (unsigned long long)framesPerBuffer, rate);
    return 22;
  }
  // Closing waits for a running callback, so the chunks have one consumer at a time.
  closeDevice();
  // Everything pushed before is cut (or dropped) before the flush; what it
  // held is not this run's.
  vq_sptr<zi_event> reached = vq_event_create();
  post(command{nullptr, reached ? reached->_condition() : nullptr, false});
  vq_event_wait(reached.get());
  flushChunks();
  pushedSignal_ = 0;
  unreadSounds_ = 0;
  rate_ = rate;
  framesPerBuffer_ = framesPerBuffer;
  if (!audioSubsystem()) return 0;
  SDL_AudioSpec want{}, have{};
  want.freq = int(std::lrint(rate));
  want.format = AUDIO_F32SYS;
  want.channels = kChannels;
  // About 85 ms at 48 kHz: a callback may come that late on a busy machine
  // without the device running dry.
  want.samples = 4096;
  want.callback = callback;
  want.userdata = this;
  device_ = sdl().openAudioDevice(nullptr, 0, &want, &have, 0);
  if (!device_) std::fprintf(stderr, "audio output: %s\n", sdl().getError());
  deviceBufferFrames_ = device_ ? have.samples : 0;
  return 0;
}

void zi_audio_player::start() {
  // The sound's clock counts from here.
  writtenFrames_ = 0;
  heardFrames_ = 0;
  callbackNs_ = 0;
  signalFrames_ = 0;
  droppedChunks_ = 0;
  starvedFrames_ = 0;
  {
    std::lock_guard lock(faultLock_);
    fault_.clear();
  }
  restarted_ = true;
  startNs_.store(nowNs(), std::memory_order_release);
  if (device_) sdl().pauseAudioDevice(device_, 0);
}

void zi_audio_player::stop() {
  startNs_ = 0;
  if (device_) sdl().pauseAudioDevice(device_, 1);
}

void zi_audio_player::pause() {
  if (!device_) return;
  sdl().pauseAudioDevice(device_, 1);
  sdl().lockAudioDevice(device_);
  flushChunks();
  sdl().unlockAudioDevice(device_);
}

void zi_audio_player::set_volume(float volume) { volume_.store(volume); }
