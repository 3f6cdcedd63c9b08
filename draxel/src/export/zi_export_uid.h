#pragma once
// The scheduler identity of one export run: every frame context of the run
// carries it, so the media readers see one sequential consumer per run.

#include "vqbase/vq_port.h"
#include "vqbase/vq_uniq.h"

#include <cstdint>

class zi_export_uid : public zu_uniq<zi_export_uid> {
public:
  static constexpr vq_v2lu kId{0x3547a765e89a84f0ull, 0x0634feb8d9a0f46bull};
  explicit zi_export_uid(const vq_sptr<zi_dict> &descriptor) : zu_uniq<zi_export_uid>(descriptor) {}
  // The counter of an identity; 0 for none.
  static uint32_t counterOf(const zi_export_uid *uid);
};

// The class record, declared once for the process.
zi_class *export_uid_factory();
// A new identity with the next process-wide counter (the first is 1); null on failure.
vq_sptr<zi_export_uid> export_uid_create();
// The export command port "velmora.export", made at load and kept for the process.
zi_port *export_port();
