// Asynchronous work items (decoded media buffers, GPU work): unique objects
// that later classes extend with their own operations, usually handing out the
// completion event of the work that produces them.
#pragma once
#include "vqbase/vq_event.h"
#include "vqbase/vq_uniq.h"

class VQ_EXPORT zi_task : public zi_uniq {
 public:
  static constexpr vq_v2lu kId{0x704a93f8f0bfbe3full, 0x5e209718e04db029ull};

  explicit zi_task(const vq_sptr<zi_dict>& descriptor) : zi_uniq(descriptor) {}

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_task, zi_uniq>(this, id); }
};
