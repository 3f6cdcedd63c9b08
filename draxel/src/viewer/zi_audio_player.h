#pragma once
// Sound output of playback: the render thread pushes each frame's sound, an
// audio thread cuts it into chunks of one output buffer (one video frame of
// sound), and the audio device's callback plays the chunks in order, or
// silence when none is ready.

#include "vqbase/vq_event.h"
#include "vqbase/vq_pbo.h"
#include "vqbase/vq_sound.h"

#include <SDL2/SDL_audio.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

// One chunk of a sound buffer: frames [first, first + count) of its 8-byte stereo
// frames; ordinal: the video frame it goes with, counted from the start (-1: none).
struct zi_audio_chunk {
  vq_sptr<zi_pbo> buffer;
  uint64_t first = 0;
  uint64_t count = 0;
  int64_t ordinal = -1;
};

class zi_audio_player : public zi_object {
public:
  static constexpr vq_v2lu kId{0xa659e7d0c2d5c7bfull, 0x7947163b2e64246dull};
  static vq_sptr<zi_audio_player> create();
  ~zi_audio_player() override;
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_audio_player, zi_object>(this, id); }

  // Queues a sound (null: nothing to play); the event completes once the
  // audio thread has cut it into chunks. A sound given the ordinal of its video
  // frame plays while that frame is due by the sound's own clock: when it comes
  // too late it is cut or dropped, and frames without sound are silent, so the
  // sound never drifts from the picture when rendering falls behind or skips.
  vq_sptr<zi_event> push(const vq_sptr<zi_sound> &sound, int64_t ordinal = -1);
  // Rebuilds the output for frames per buffer and a rate; discards every chunk
  // pushed before. A rate not finite and positive, or no frames, is refused: 22.
  int _ready(uint64_t framesPerBuffer, double rate);
  // Loads the sound library and starts its output on the audio thread, ahead
  // of the first _ready, which would otherwise wait for them.
  void warm();
  double rate() const { return rate_; }
  uint64_t framesPerBuffer() const { return framesPerBuffer_; }
  void start();
  void stop();
  void pause();
  void set_volume(float volume);
  float volume() const { return volume_.load(); }

  // What the device has taken so far: chunks played and the first sample of
  // the last one (tests read the level codes of their fixtures through it).
  uint64_t chunksPlayed() const { return chunksPlayed_.load(); }
  float lastChunkFirstSample() const { return lastChunkFirstSample_.load(); }
  bool hasDevice() const { return device_ != 0; }
  // Frames the device takes per callback: what it plays lags what it took by that.
  uint64_t deviceBufferFrames() const { return deviceBufferFrames_.load(); }
  // Tests: sees every buffer handed to the device (on the device's thread)
  // with its place on the sound's clock: the frames since the start at which
  // its first frame is heard.
  using OutputTap = std::function<void(const float *stereo, uint64_t frames, uint64_t position)>;
  void setOutputTap(OutputTap tap);
  // The clock the sound follows, in nanoseconds (by default the monotonic
  // clock): the player gives its display clock, so that picture and sound
  // keep one time even when that clock is driven by hand.
  using Clock = std::function<int64_t()>;
  void setClock(Clock clock);

  // The device callback's work, public for the C trampoline.
  void fill(uint8_t *stream, int length);

private:
  struct command {
    vq_sptr<zi_pbo> buffer;
    vq_sptr<zi_cond> token; // released after processing: completes the push's event
    bool quit = false;
    int64_t ordinal = -1;
    bool warm = false;
  };
  static void threadBody(zi_object *player, zi_object *exited);
  void post(command c);
  void process(const command &c);
  void closeDevice();
  bool popChunk(zi_audio_chunk &out);
  // Moves the output position to the wall clock when the device has drifted from it.
  void followClock();
  int64_t now() const;
  void flushChunks();

  std::atomic<float> volume_{1.0f};
  double rate_ = 0;
  uint64_t framesPerBuffer_ = 0;
  static constexpr uint32_t kChannels = 2;
  static constexpr uint32_t kBytesPerSample = 4;

  std::mutex commandsLock_;
  std::condition_variable commandsReady_;
  std::deque<command> commands_;
  vq_sptr<zi_event> threadExited_;

  // Chunks ready for the device: producers append under the lock, the callback
  // takes the front. The lock is held only to move a chunk.
  std::mutex chunksLock_;
  std::deque<zi_audio_chunk> chunks_;
  // The callback's cursor into its current chunk (device thread only).
  zi_audio_chunk current_;
  uint64_t currentOffset_ = 0;
  // The output position: frames of sound since the start (device thread; reset
  // by start), kept within a quarter frame of the wall clock since the start.
  uint64_t outputFrames_ = 0;
  static constexpr uint64_t kDriftDivisor = 4;
  std::atomic<int64_t> startNs_{0};
  std::atomic<bool> clockStarted_{false};
  std::atomic<bool> restarted_{false};
  std::atomic<bool> warmed_{false};

  SDL_AudioDeviceID device_ = 0;
  std::atomic<uint64_t> chunksPlayed_{0};
  std::atomic<float> lastChunkFirstSample_{0};
  std::atomic<uint64_t> deviceBufferFrames_{0};
  OutputTap tap_;
  Clock clock_;
};
