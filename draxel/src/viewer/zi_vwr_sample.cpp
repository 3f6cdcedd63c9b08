/*
 * Hands samples from many threads to one consumer, and makes numbered stream identities. push()
 * links nodes onto an atomic stack; pop() and top() work on a private chain that refill() takes
 * from that stack in one exchange. Identities come from a descriptor holding a process-wide
 * counter.
 */
#include "viewer/zi_vwr_sample.h"

#include "vqbase/vq_dict_builder.h"

#include <immintrin.h>

zi_vwr_sample::~zi_vwr_sample() {
  player = nullptr;
  result = nullptr;
  // Takes the device and sampler, so it runs before their references are dropped.
  vq_scene_texture_release(device.get(), sampler.get(), &drawn);
  device = nullptr;
  texture = nullptr;
  sampler = nullptr;
  context = nullptr;
  pin = nullptr;
}

zi_vwr_smp_queue::~zi_vwr_smp_queue() {
  drain();
  // drain() leaves nothing behind; a consumer racing destruction is a caller fault.
}

void zi_vwr_smp_queue::push(const vq_sptr<zi_vwr_sample> &sample) {
  zi_qsmp *node = vq_new<zi_qsmp>(sample).detach();
  if (!node) return;
  zi_qsmp *head = lifo_.load(std::memory_order_relaxed);
  do {
    node->next = head;
    // A failed exchange reloads head, so next is set again on each turn. Release pairs with the
    // acquire in refill(), which makes the node's contents visible to the consumer.
    if (lifo_.compare_exchange_weak(head, node, std::memory_order_release, std::memory_order_relaxed)) break;
    _mm_pause();
  } while (true);
  // Counted after the node is visible, so size() can briefly lag the chain.
  count_.fetch_add(1, std::memory_order_acq_rel);
}

void zi_vwr_smp_queue::refill() {
  // Older samples must leave first, so the stack waits until this chain is empty. Pushes 1, 2, 3
  // stack as 3, 2, 1 and come out as 1, 2, 3.
  if (fifo_) return;
  zi_qsmp *chain = lifo_.exchange(nullptr, std::memory_order_acquire);
  // The chain runs newest first: putting each in front reverses it.
  while (chain) {
    zi_qsmp *next = chain->next;
    chain->next = fifo_;
    fifo_ = chain;
    chain = next;
  }
}

vq_sptr<zi_vwr_sample> zi_vwr_smp_queue::pop() {
  refill();
  if (!fifo_) return {};
  zi_qsmp *node = fifo_;
  vq_sptr<zi_vwr_sample> sample = node->sample;
  fifo_ = node->next;
  vq_release(node);
  count_.fetch_sub(1, std::memory_order_acq_rel);
  return sample;
}

vq_sptr<zi_vwr_sample> zi_vwr_smp_queue::top() {
  refill();
  return fifo_ ? fifo_->sample : nullptr;
}

void zi_vwr_smp_queue::drain() {
  while (pop()) {
  }
}

namespace {
const vq_sptr<zi_string> &kUidClassName() { VQ_KEY_STRING("zi_vwr_uid"); }
const vq_sptr<zi_string> &kCounterKey() { VQ_KEY_STRING("counter"); }
std::atomic<uint32_t> g_streamCounter{0};
zi_factory *const uid_factory = vq_uniq_declare<zi_vwr_uid>("zi_vwr_uid");
} // namespace

zi_class *vq_vwr_uid_class() { return uid_factory; }

vq_sptr<zi_vwr_uid> zi_vwr_uid::newStreamUid() {
  vq_vwr_uid_class();
  // fetch_add returns the old value; adding 1 starts at 1 and leaves 0 for no identity.
  const uint32_t c = g_streamCounter.fetch_add(1, std::memory_order_acq_rel) + 1;
  const vq_sptr<zi_dict> descriptor =
      vq_dict_of({{zi_instance::kClassNameKey(), kUidClassName()}, {kCounterKey(), vq_value_of<uint32_t>({c})}});
  return vq_query<zi_vwr_uid>(zi_class::create_instance(descriptor));
}

uint32_t zi_vwr_uid::counterOf(const zi_vwr_uid *uid) {
  if (!uid) return 0;
  const vq_sptr<zi_dict> state = uid->_state();
  const vq_sptr<zi_value> value = vq_query<zi_value>(state ? state->_value_for_key(kCounterKey()) : nullptr);
  uint32_t c = 0;
  if (value) value->_copy_values(vq_type_of<uint32_t>::value, 0, &c, 1);
  return c;
}
