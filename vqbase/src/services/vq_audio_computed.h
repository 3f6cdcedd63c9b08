// Base of the audio buffers computed once, lazily: the first caller of _event
// chains the job on its port behind the events of its inputs.
#pragma once
#include <atomic>
#include <vector>

#include "vq_once.h"
#include "vqbase/vq_audio.h"
#include "vqbase/vq_pbo.h"

class vq_audio_computed : public _zi_pbo {
 public:
  explicit vq_audio_computed(const vq_sptr<zi_dict>& descriptor) : _zi_pbo(descriptor) {}
  ~vq_audio_computed() override { __vq_dealloc(result_.data, result_bytes_); }

  vq_sptr<zi_event> _event() override {
    vq_once_start(state_, [this] { start(); });
    return ready_;
  }
  vq_pixbuf _buffer() override {
    vq_event_wait(_event().get());
    return result_;
  }

 protected:
  // The events the job must run after (null entries allowed); asking them starts them.
  virtual std::vector<vq_sptr<zi_event>> input_events() = 0;
  virtual vq_audio_port_kind port_kind() const = 0;
  // Fills result_ (and result_bytes_, the size of its block) on the port's thread.
  virtual void run() = 0;

  // A block of bytes from the engine allocator, kept as the result's; null on failure.
  uint8_t* allocate_result(uint64_t bytes, bool cleared);

  vq_pixbuf result_ = vq_pixbuf_empty;
  uint64_t result_bytes_ = 0;

 private:
  void start();
  static void job(zi_object* self, zi_object*);

  vq_sptr<zi_event> ready_;
  std::atomic<int32_t> state_{0};
};

// Bytes per frame of a format code (0 for none).
inline uint64_t vq_audio_frame_bytes(uint64_t format) { return vq_pixel_format_bytes_per_pixel(format); }
