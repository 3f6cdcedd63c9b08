// The frame block pool: a short list of free blocks guarded by one lock.
#include "vqbase/vq_pixel_pool.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include "vq_media_values.h"

namespace vq_pixel_pool {

namespace {

// Enough for the frames in flight between decoders and their consumer, and
// for the renders in flight behind it.
constexpr size_t kBlocksPerSize = 6;
constexpr uint64_t kMaxHeldBytes = uint64_t{128} << 20;
constexpr auto kIdleLimit = std::chrono::seconds(3);

using clock = std::chrono::steady_clock;

struct free_block {
  uint8_t* block;
  uint64_t size;
  clock::time_point since;
};

struct pool {
  std::mutex lock;
  std::vector<free_block> blocks;  // most recently given last
  uint64_t bytes = 0;

  static pool& shared() {
    static pool* const p = new pool;  // lives for the whole process
    return *p;
  }

  // Takes the blocks idle too long out of the list; the caller frees them unlocked.
  void collect_idle(clock::time_point now, std::vector<free_block>& out) {
    auto idle = [&](const free_block& b) { return now - b.since > kIdleLimit; };
    for (const free_block& b : blocks)
      if (idle(b)) out.push_back(b), bytes -= b.size;
    blocks.erase(std::remove_if(blocks.begin(), blocks.end(), idle), blocks.end());
  }
};

void free_all(const std::vector<free_block>& blocks) {
  for (const free_block& b : blocks) __vq_dealloc(b.block, b.size);
}

}  // namespace

uint8_t* take(uint64_t size) {
  if (!size) return nullptr;
  pool& p = pool::shared();
  std::vector<free_block> idle;
  uint8_t* found = nullptr;
  {
    std::lock_guard<std::mutex> guard(p.lock);
    p.collect_idle(clock::now(), idle);
    for (size_t i = p.blocks.size(); i-- > 0;) {
      if (p.blocks[i].size != size) continue;
      found = p.blocks[i].block;
      p.bytes -= size;
      p.blocks.erase(p.blocks.begin() + ptrdiff_t(i));
      break;
    }
  }
  free_all(idle);
  return found ? found : vq_media_alloc_pixels(size);
}

void give(uint8_t* block, uint64_t size) {
  if (!block) return;
  pool& p = pool::shared();
  std::vector<free_block> freed;
  {
    std::lock_guard<std::mutex> guard(p.lock);
    const clock::time_point now = clock::now();
    p.collect_idle(now, freed);
    const size_t same = size_t(std::count_if(p.blocks.begin(), p.blocks.end(), [&](const free_block& b) { return b.size == size; }));
    if (same < kBlocksPerSize && p.bytes + size <= kMaxHeldBytes) {
      p.blocks.push_back({block, size, now});
      p.bytes += size;
      block = nullptr;
    }
  }
  free_all(freed);
  if (block) __vq_dealloc(block, size);
}

void release_all() {
  pool& p = pool::shared();
  std::vector<free_block> held;
  {
    std::lock_guard<std::mutex> guard(p.lock);
    held.swap(p.blocks);
    p.bytes = 0;
  }
  free_all(held);
}

}  // namespace vq_pixel_pool
