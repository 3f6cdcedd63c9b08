#include "vq_audio_computed.h"

#include <cstring>

void vq_audio_computed::start() {
  const vq_sptr<zi_event> gate = vq_event_create();
  if (!gate) return;
  vq_sptr<zi_cond> open = gate->_condition();
  // Every input's pending job holds the gate open until it has run.
  for (const vq_sptr<zi_event>& input : input_events()) {
    const vq_sptr<zi_cond> pending = input ? input->_condition() : nullptr;
    if (pending && open) pending->_hold(open.get());
  }
  // Without its port the job never runs and the result stays empty.
  ready_ = vq_audio_then(gate.get(), port_kind(), &vq_audio_computed::job, this);
  open.reset();
}

void vq_audio_computed::job(zi_object* self, zi_object*) { static_cast<vq_audio_computed*>(self)->run(); }

uint8_t* vq_audio_computed::allocate_result(uint64_t bytes, bool cleared) {
  if (!bytes) return nullptr;
  auto* block = static_cast<uint8_t*>(__vq_alloc(bytes));
  if (!block) return nullptr;
  if (cleared) std::memset(block, 0, bytes);
  result_bytes_ = bytes;
  return block;
}
