#include "vq_audio_swr_pool.h"

#include <array>
#include <utility>
#include <cstdint>
#include <mutex>

extern "C" {
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace vq_audio::swr_pool {
namespace {

// Enough for the rates a project mixes; a far resampler's bank reaches megabytes.
constexpr size_t kKept = 4;

struct kept_contexts {
  std::mutex mutex;
  std::array<SwrContext*, kKept> slots{};
  size_t next = 0;  // the slot replaced when all are taken
};

// Never destroyed: readers may end on other threads while the process exits.
kept_contexts& kept() {
  static auto* contexts = new kept_contexts;
  return *contexts;
}

bool has_rates(SwrContext* s, int in_rate, int out_rate) {
  int64_t in = 0, out = 0;
  return av_opt_get_int(s, "in_sample_rate", 0, &in) >= 0 && av_opt_get_int(s, "out_sample_rate", 0, &out) >= 0 &&
         in == in_rate && out == out_rate;
}

}  // namespace

SwrContext* take(int in_rate, int out_rate) {
  kept_contexts& k = kept();
  const std::lock_guard<std::mutex> lock(k.mutex);
  SwrContext** any = nullptr;
  for (SwrContext*& s : k.slots) {
    if (!s) continue;
    if (has_rates(s, in_rate, out_rate)) {
      SwrContext* found = s;
      s = nullptr;
      return found;
    }
    if (!any) any = &s;
  }
  if (!any) return nullptr;
  SwrContext* found = *any;
  *any = nullptr;
  return found;
}

void give(SwrContext*& s) {
  if (!s) return;
  swr_close(s);
  kept_contexts& k = kept();
  const std::lock_guard<std::mutex> lock(k.mutex);
  for (SwrContext*& slot : k.slots) {
    if (!slot) {
      slot = s;
      s = nullptr;
      return;
    }
  }
  std::swap(k.slots[k.next], s);
  k.next = (k.next + 1) % kKept;
  swr_free(&s);
}

}  // namespace vq_audio::swr_pool
