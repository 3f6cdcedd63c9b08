#pragma once
// Byte buffers handed out and taken back when their last holder lets go, so
// each exported frame reuses the pages of the frames before it instead of
// having fresh ones zero-filled by the system.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class VQRecycledBuffers : public std::enable_shared_from_this<VQRecycledBuffers> {
public:
  static std::shared_ptr<VQRecycledBuffers> create() { return std::shared_ptr<VQRecycledBuffers>(new VQRecycledBuffers); }

  // A buffer of `bytes`, uninitialised; back here when released.
  std::shared_ptr<uint8_t> take(size_t bytes);
  // Frees the buffers kept for reuse (those held stay held).
  void releaseKept();

private:
  VQRecycledBuffers() = default;
  struct Block {
    std::unique_ptr<uint8_t[]> data;
    size_t bytes = 0;
  };
  void giveBack(Block block);

  std::mutex lock_;
  std::vector<Block> free_;
};
