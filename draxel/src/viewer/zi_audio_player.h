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
#include <string>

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
  // The sound is playback's clock. Running: seconds of this run's sound heard
  // by now (what the device still holds not counted), never going back;
  // Waiting: started, nothing taken by the device yet; None: no device, not
  // started, or a device that stopped taking sound (then the picture keeps
  // its own time). Any thread.
  enum class Clock { None, Waiting, Running };
  Clock heardSeconds(double &seconds);
  // What went wrong with the sound in this run, reported once on standard
  // error too: empty while it is heard (or nothing was to be heard).
  std::string fault() const;
  // Tests: sees every buffer handed to the device (on the device's thread)
  // with its place on the sound's clock: the frames since the start at which
  // its first frame is heard.
  using OutputTap = std::function<void(const float *stereo, uint64_t frames, uint64_t position)>;
  void setOutputTap(OutputTap tap);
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
  // The output position: frames of this run's sound written (device thread;
  // reset by start). It moves only with sound written, never by the wall
  // clock: a late callback delays the sound, it never skips it.
  uint64_t outputFrames_ = 0;
  std::atomic<int64_t> startNs_{0}; // 0: not started
  std::atomic<bool> restarted_{false};
  std::atomic<bool> warmed_{false};

  SDL_AudioDeviceID device_ = 0;
  std::atomic<uint64_t> chunksPlayed_{0};
  std::atomic<float> lastChunkFirstSample_{0};
  std::atomic<uint64_t> deviceBufferFrames_{0};
  OutputTap tap_;

  // The heard clock: frames written by the last callback and when it ran
  // (ns, 0: none since the start), the device's buffer in between.
  std::atomic<uint64_t> writtenFrames_{0};
  std::atomic<int64_t> callbackNs_{0};
  std::atomic<uint64_t> heardFrames_{0};
  // What this run played: frames of sound with signal, chunks dropped as late,
  // frames of silence written while no sound was there (the clock held).
  std::atomic<uint64_t> signalFrames_{0};
  std::atomic<uint64_t> droppedChunks_{0};
  std::atomic<uint64_t> starvedFrames_{0};
  std::atomic<uint64_t> pushedSignal_{0};
  std::atomic<uint64_t> unreadSounds_{0}; // sounds pushed whose samples could not be made
  mutable std::mutex faultLock_;
  std::string fault_;
  void reportFault(const std::string &what);
};
