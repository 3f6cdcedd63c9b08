#include "export/VQRecycledBuffers.h"

namespace {
// A buffer comes back as the encoder takes a picture and goes out again as the
// next is converted: a few spares keep that cycle off the allocator, more
// would only hold memory.
constexpr size_t kMostKept = 4;
} // namespace

std::shared_ptr<uint8_t> VQRecycledBuffers::take(size_t bytes) {
  Block block;
  {
    std::lock_guard guard(lock_);
    for (auto it = free_.begin(); it != free_.end(); ++it)
      if (it->bytes == bytes) {
        block = std::move(*it);
        free_.erase(it);
        break;
      }
  }
  if (!block.data) block = {std::unique_ptr<uint8_t[]>(new uint8_t[bytes]), bytes};
  uint8_t *data = block.data.get();
  std::weak_ptr<VQRecycledBuffers> pool = weak_from_this();
  auto holder = std::make_shared<Block>(std::move(block));
  return std::shared_ptr<uint8_t>(data, [pool, holder](uint8_t *) {
    if (const std::shared_ptr<VQRecycledBuffers> owner = pool.lock()) owner->giveBack(std::move(*holder));
  });
}

void VQRecycledBuffers::giveBack(Block block) {
  std::lock_guard guard(lock_);
  if (free_.size() < kMostKept) free_.push_back(std::move(block));
}

void VQRecycledBuffers::releaseKept() {
  std::vector<Block> kept;
  std::lock_guard guard(lock_);
  kept.swap(free_);
}
