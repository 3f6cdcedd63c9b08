#pragma once
// Frames travelling between the player's threads: one requested viewer frame,
// the lock-free queue rendered frames wait in until the display clock shows
// them, and the interned identity of one stream of sequential requests.

#include "vqbase/vq_device.h"
#include "vqbase/vq_effect.h"
#include "vqbase/vq_graph.h"
#include "vqbase/vq_pbo.h"
#include "vqbase/vq_sampler.h"
#include "vqbase/vq_scene_texture.h"
#include "vqbase/vq_texture.h"
#include "vqbase/vq_uniq.h"
#include "vqbase/vq_ycbcr_planes.h"

#include <atomic>
#include <cstdint>

class VQPlayerBase;

// The identity of one request stream, interned by its counter.
class zi_vwr_uid : public zu_uniq<zi_vwr_uid> {
public:
  static constexpr vq_v2lu kId{0x9e87b40e2bd1a3c0ull, 0x75575cd802b7f62dull};
  explicit zi_vwr_uid(const vq_sptr<zi_dict> &descriptor) : zu_uniq<zi_vwr_uid>(descriptor) {}
  // A new identity with the next process-wide counter (the first is 1).
  static vq_sptr<zi_vwr_uid> newStreamUid();
  // The counter of an identity; 0 for none.
  static uint32_t counterOf(const zi_vwr_uid *uid);
};

// One viewer frame: what to evaluate, how to texture it, which playback frame
// it is and, once rendered, the texture. The requester sets device, index and
// player before the sample is shared.
class zi_vwr_sample : public zi_object {
public:
  static constexpr vq_v2lu kId{0xe33261a95f3cfedbull, 0xabf92b3fae94ed13ull};
  zi_vwr_sample(const vq_sptr<zi_pin> &pin, const vq_sptr<zi_context> &context, const vq_sptr<zi_sampler> &sampler)
      : pin(pin), context(context), sampler(sampler) {}
  ~zi_vwr_sample() override;
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_vwr_sample, zi_object>(this, id); }

  vq_sptr<zi_pin> pin;
  vq_sptr<zi_context> context;
  vq_sptr<zi_sampler> sampler;
  // The frame's size in the format's pixels when the sampler draws it
  // smaller (playback); zero when it is the sampler's.
  vq_v2u frameSize{};
  // The picture: drawn straight into a texture of the sampler's shape, or
  // (scenes that draw other scenes first) uploaded from a read-back.
  vq_scene_texture drawn;
  vq_sptr<zi_texture> texture;
  // Or a movie picture shown as it is: its decoded planes, held by their
  // buffer, converted and scaled in the viewer's own draw.
  vq_sptr<zi_pbo> planesBuffer;
  vq_ycbcr::planes planes{};
  // With planes, the box of the drawn picture (in its pixels, row 0 at the
  // bottom) that lies over them: the rest of it is the planes' picture.
  vq_recti over{0, 0, 0, 0};
  // Playback: a composite drawn in the working space, which the viewer's
  // draw encodes into the video's colours.
  bool encodeInViewer = false;
  vq_sptr<zi_device> device;
  // The requesting player, none for stills. The player is a program object
  // that flushes its port before it goes away, so no command outlives it.
  VQPlayerBase *player = nullptr;
  int64_t index = 0;
  // Playback: frames since the start, skipped ones counted, wraps not undone (the sound's place).
  int64_t ordinal = -1;
  // Playback: evaluated on the sound port; the picture is still to draw.
  bool evaluated = false;
  // Playback: the stream it was requested on; frames skipped before it are heard from the same one.
  vq_sptr<zi_vwr_uid> stream;
  // Playback: the display clock's time (ns) when it was requested.
  int64_t requestedAt = 0;
  // How long its render command took (ns): a still's tells what the first
  // frames of a run from it will cost.
  int64_t renderNs = 0;
  vq_sptr<zi_sample> result;

  // The picture's GL name (0: none) and the fence a sampling context waits on.
  uint32_t glName() { return drawn.name ? drawn.name : texture ? texture->_gl_name() : 0; }
  void *fence() { return drawn.name ? drawn.fence : texture ? texture->_fence() : nullptr; }
};

// A node of the queue; destruction releases the sample only (pop moves next on first).
class zi_qsmp : public zi_object {
public:
  explicit zi_qsmp(const vq_sptr<zi_vwr_sample> &sample) : sample(sample) {}
  vq_sptr<zi_vwr_sample> sample;
  zi_qsmp *next = nullptr;
};

// Many producers push without a lock; one consumer at a time pops in push order.
class zi_vwr_smp_queue : public zi_object {
public:
  ~zi_vwr_smp_queue() override;
  static vq_sptr<zi_vwr_smp_queue> create() { return vq_new<zi_vwr_smp_queue>(); }

  void push(const vq_sptr<zi_vwr_sample> &sample);
  vq_sptr<zi_vwr_sample> pop();
  vq_sptr<zi_vwr_sample> top();
  int64_t size() const { return count_.load(std::memory_order_acquire); }
  bool isEmpty() const { return size() == 0; }
  void drain();

private:
  void refill();
  std::atomic<zi_qsmp *> lifo_{nullptr};
  zi_qsmp *fifo_ = nullptr; // owned chain, consumer only
  std::atomic<int64_t> count_{0};
};

// The class record, declared once; calling it keeps the declaration linked.
zi_class *vq_vwr_uid_class();
