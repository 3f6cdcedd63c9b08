// The engine allocator: size classes, page carving, limits, object blocks and
// giving free blocks back to the system.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "vqbase/vq_object.h"

namespace {

constexpr uint64_t kPage = 4096;

bool aligned(const void* p, uint64_t alignment) { return reinterpret_cast<uint64_t>(p) % alignment == 0; }

#ifdef VQ_SYSTEM_ALLOC
#define SKIP_WITH_SYSTEM_ALLOCATOR() GTEST_SKIP() << "free lists are bypassed by the system allocator"
#else
#define SKIP_WITH_SYSTEM_ALLOCATOR() (void)0
#endif

TEST(Alloc, ZeroAndOverflowingSizesGiveNull) {
  EXPECT_EQ(__vq_alloc(0), nullptr);
  EXPECT_EQ(__vq_alloc(~uint64_t{0}), nullptr);
  EXPECT_EQ(__vq_alloc(~uint64_t{0} - 6), nullptr);
  __vq_dealloc(nullptr, 16);  // does nothing
}

struct SizeCase {
  uint64_t request;
  uint64_t block;
};

class AllocSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(AllocSizes, RequestLandsInItsPowerOfTwoClass) {
  const SizeCase c = GetParam();
  void* p = __vq_alloc(c.request);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(aligned(p, 8));
  std::memset(p, 0xA5, c.request);
  __vq_dealloc(p, c.request);
#ifndef VQ_SYSTEM_ALLOC
  // Blocks of a class are aligned to their size (up to the page) and the free list
  // is last-in first-out, so asking for the whole block size returns the same block.
  EXPECT_TRUE(aligned(p, std::min(c.block, kPage)));
  void* whole = __vq_alloc(c.block);
  EXPECT_EQ(whole, p);
  __vq_dealloc(whole, c.block);
  if (c.block > 8) {
    void* half = __vq_alloc(c.block / 2);
    EXPECT_NE(half, p) << "a smaller class must not reuse this block";
    __vq_dealloc(half, c.block / 2);
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(Table, AllocSizes,
                         testing::Values(SizeCase{1, 8}, SizeCase{8, 8}, SizeCase{9, 16}, SizeCase{16, 16},
                                         SizeCase{17, 32}, SizeCase{4096, 4096}, SizeCase{4097, 8192},
                                         SizeCase{100000, 131072}),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                           return "bytes" + std::to_string(info.param.request);
                         });

TEST(Alloc, FreshSixteenByteClassCarvesOnePageInAddressOrder) {
  SKIP_WITH_SYSTEM_ALLOCATOR();
  // Drain whatever earlier tests left free in the 16-byte class (a free block
  // at a page's start may be all that is free of its page): the last pages
  // come from fresh mappings, and after a page-aligned block there the 255
  // blocks that follow must be the rest of that page, in order, before the
  // next page is mapped.
  std::vector<char*> blocks;
  for (int i = 0; i < 20000; ++i) blocks.push_back(static_cast<char*>(__vq_alloc(16)));
  size_t fresh = blocks.size() - 257;
  while (fresh > 0 && !aligned(blocks[fresh], kPage)) --fresh;
  ASSERT_TRUE(aligned(blocks[fresh], kPage));
  for (size_t i = 1; i < 256; ++i) ASSERT_EQ(blocks[fresh + i], blocks[fresh] + 16 * i) << "block " << i;
  EXPECT_TRUE(aligned(blocks[fresh + 256], kPage)) << "the 257th block needs a new page";
  for (auto b = blocks.rbegin(); b != blocks.rend(); ++b) __vq_dealloc(*b, 16);
}

// A structure let go of in another order than it was made in is built again
// in address order: past the thread's own cache (the blocks freed last, up to
// 256), blocks come back lowest address first, in runs of a refill each.
TEST(Alloc, BlocksFreedInAnyOrderComeBackLowestAddressFirst) {
  SKIP_WITH_SYSTEM_ALLOCATOR();
  constexpr size_t kBlocks = 4096, kCached = 256;
  std::vector<char*> blocks;
  for (size_t i = 0; i < kBlocks; ++i) blocks.push_back(static_cast<char*>(__vq_alloc(64)));
  // A fixed scramble: stride coprime with the count.
  for (size_t i = 0; i < kBlocks; ++i) __vq_dealloc(blocks[i * 1237 % kBlocks], 64);
  std::vector<char*> again;
  for (size_t i = 0; i < kBlocks; ++i) again.push_back(static_cast<char*>(__vq_alloc(64)));
  size_t descents = 0;
  for (size_t i = kCached + 1; i < kBlocks; ++i) descents += again[i] < again[i - 1];
  // A refill takes 129 blocks: one descent per refill at most.
  EXPECT_LE(descents, (kBlocks - kCached) / 129 + 1);
  for (char* b : again) __vq_dealloc(b, 64);
}

TEST(Alloc, RequestsBeyondTheLargestClassFailWithoutStopping) {
  struct Case {
    uint64_t size;
    const char* report;
  };
  const Case cases[] = {
      {(uint64_t{1} << 30) + 1, ""},                  // above the largest block: null, silently
      {uint64_t{1} << 32, ""},                        // still within the class table
      {(uint64_t{1} << 32) + 1, "error: large alloc\n"},  // input-sized requests must not kill the process
      {uint64_t{1} << 62, "error: large alloc\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    void* p = __vq_alloc(c.size);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(p, nullptr) << c.size;
    EXPECT_EQ(err, c.report) << c.size;
  }
}

TEST(AllocObject, HeaderHoldsCountLiveTagAndSizeClass) {
  struct Case {
    uint64_t size;
    uint32_t size_class;
  };
  for (const Case c : {Case{0, 4}, Case{16, 5}, Case{17, 6}, Case{48, 6}, Case{4080, 12}, Case{4081, 13}}) {
    void* object = __vq_alloc_object(c.size);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(aligned(object, 16));
    const vq_object_header* header = vq_header_of(object);
    EXPECT_EQ(header->count, 1u) << c.size;
    EXPECT_EQ(header->tag, 0x01234500u | c.size_class) << c.size;
    EXPECT_EQ(header->weak, 0u) << c.size;
    vq_header_of(object)->tag = kVqTagDead | c.size_class;
    __vq_dealloc_object(object);
  }
}

TEST(AllocObject, FreedObjectBlockReturnsToItsClass) {
  SKIP_WITH_SYSTEM_ALLOCATOR();
  void* object = __vq_alloc_object(16);
  vq_header_of(object)->tag = kVqTagDead | 5;
  __vq_dealloc_object(object);
  void* block = __vq_alloc(32);
  EXPECT_EQ(block, vq_header_of(object));
  __vq_dealloc(block, 32);
}

TEST(AllocObject, OversizedObjectFailsWithReport) {
  for (uint64_t size : {uint64_t{1} << 30, uint64_t{1} << 33}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(__vq_alloc_object(size), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: large alloc\n");
  }
}

TEST(AllocObjectDeathTest, FreeingALiveObjectStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  void* object = __vq_alloc_object(8);
  EXPECT_DEATH(__vq_dealloc_object(object), "");
  vq_header_of(object)->tag = kVqTagDead | 5;
  __vq_dealloc_object(object);
}


// Resident bytes of this process.
uint64_t resident_bytes() {
  FILE* statm = std::fopen("/proc/self/statm", "r");
  unsigned long long total = 0, resident = 0;
  if (statm != nullptr) {
    if (std::fscanf(statm, "%llu %llu", &total, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

TEST(Alloc, FreedPageBlocksGoBackToTheSystem) {
  SKIP_WITH_SYSTEM_ALLOCATOR();
  // 200 MB of 4 KiB blocks (the benchmark does the full million: page faults make
  // that slow for a test).
  constexpr size_t kBlocks = 50000;
  const uint64_t before = resident_bytes();
  ASSERT_NE(before, 0u);
  std::vector<char*> blocks(kBlocks);
  for (char*& b : blocks) {
    b = static_cast<char*>(__vq_alloc(kPage));
    ASSERT_NE(b, nullptr);
    b[0] = 1;  // touched, so it is resident
  }
  EXPECT_GT(resident_bytes(), before + (uint64_t{150} << 20));
  for (char* b : blocks) __vq_dealloc(b, kPage);
  EXPECT_LT(resident_bytes(), before + (uint64_t{64} << 20));
  // What is kept still serves: the same class hands out a block again.
  void* again = __vq_alloc(kPage);
  EXPECT_NE(again, nullptr);
  __vq_dealloc(again, kPage);
}

TEST(Alloc, LargeBlocksBeyondTheKeptBoundAreUnmapped) {
  SKIP_WITH_SYSTEM_ALLOCATOR();
  // 64 KiB blocks: once more are free than the class keeps, freed ones leave the
  // address space (reading /proc/self/maps would be slower; mincore says unmapped).
  constexpr size_t kBlocks = 600;  // 37.5 MiB, over the 16 MiB kept per class
  std::vector<char*> blocks(kBlocks);
  for (char*& b : blocks) {
    b = static_cast<char*>(__vq_alloc(64 << 10));
    ASSERT_NE(b, nullptr);
    b[0] = 1;
  }
  for (char* b : blocks) __vq_dealloc(b, 64 << 10);
  size_t unmapped = 0;
  for (char* b : blocks) {
    unsigned char resident = 0;
    if (mincore(b, kPage, &resident) != 0 && errno == ENOMEM) ++unmapped;
  }
  EXPECT_GE(unmapped, kBlocks - 256);
  EXPECT_LT(unmapped, kBlocks);  // but a bounded number stay for reuse
}

bool resident(const void* block) {
  unsigned char in = 0;
  const auto page = reinterpret_cast<uint64_t>(block) & ~(kPage - 1);
  return mincore(reinterpret_cast<void*>(page), kPage, &in) == 0 && (in & 1) != 0;
}

TEST(Alloc, ReleasingFreeBlocksKeepsLiveOnesAndGivesTheRestBack) {
  SKIP_WITH_SYSTEM_ALLOCATOR();
  // 64-byte blocks over 2,048 pages; one block in 16 pages stays live. Made and
  // freed on a thread that then ends, so nothing stays in this thread's cache.
  constexpr size_t kSmall = 64, kBlocks = 2048 * kPage / kSmall, kLiveEvery = 16 * kPage / kSmall;
  // Kept page-class blocks: 8 KiB (pages given back in place) and 4 MiB (unmapped).
  constexpr size_t kPageSize = 8 << 10, kLargeSize = 4 << 20;
  std::vector<char*> small(kBlocks), live, pages(8), large(2);
  std::thread([&] {
    for (size_t i = 0; i < kBlocks; ++i) {
      small[i] = static_cast<char*>(__vq_alloc(kSmall));
      std::memset(small[i], static_cast<int>(i & 0x7f) + 1, kSmall);
    }
    for (size_t i = 0; i < kBlocks; ++i)
      if (i % kLiveEvery == 0) live.push_back(small[i]);
      else __vq_dealloc(small[i], kSmall);
    for (char*& b : pages) std::memset(b = static_cast<char*>(__vq_alloc(kPageSize)), 1, kPageSize);
    for (char*& b : large) std::memset(b = static_cast<char*>(__vq_alloc(kLargeSize)), 1, kLargeSize);
    for (char* b : pages) __vq_dealloc(b, kPageSize);
    for (char* b : large) __vq_dealloc(b, kLargeSize);
  }).join();

  vq_alloc_release_free();

  // Live blocks keep their contents; whole free pages went back.
  for (size_t n = 0; n < live.size(); ++n)
    for (size_t j = 0; j < kSmall; ++j) ASSERT_EQ(live[n][j], static_cast<char>(((n * kLiveEvery) & 0x7f) + 1)) << n;
  const auto pageOf = [](const char* b) { return reinterpret_cast<uint64_t>(b) & ~(kPage - 1); };
  std::vector<uint64_t> livePages, freePages;
  for (char* b : live) livePages.push_back(pageOf(b));
  for (size_t i = 0; i < kBlocks; ++i)
    if (std::find(livePages.begin(), livePages.end(), pageOf(small[i])) == livePages.end())
      freePages.push_back(pageOf(small[i]));
  std::sort(freePages.begin(), freePages.end());
  freePages.erase(std::unique(freePages.begin(), freePages.end()), freePages.end());
  size_t released = 0;
  for (uint64_t page : freePages) released += resident(reinterpret_cast<const void*>(page)) ? 0 : 1;
  EXPECT_GT(released, freePages.size() / 2);
  for (char* b : pages) EXPECT_FALSE(resident(b));
  for (char* b : large) {
    unsigned char in = 0;
    EXPECT_TRUE(mincore(b, kPage, &in) != 0 && errno == ENOMEM) << "a kept 4 MiB block is unmapped";
  }
  // What was given back serves again.
  std::vector<char*> again(kBlocks);
  for (char*& b : again) std::memset(b = static_cast<char*>(__vq_alloc(kSmall)), 0x55, kSmall);
  for (char* b : again) EXPECT_EQ(b[kSmall - 1], 0x55);
  for (char* b : again) __vq_dealloc(b, kSmall);
  for (char* b : live) __vq_dealloc(b, kSmall);
}

TEST(Alloc, ReleasingWhileOtherThreadsAllocateLosesNoBlock) {
  SKIP_WITH_SYSTEM_ALLOCATOR();
  // Threads fill, check and free blocks of small, page and large classes while
  // the main thread gives free blocks back: a block given back while in use
  // reads as zeros, a block handed out twice gets another thread's mark.
  std::atomic<bool> stop{false};
  std::atomic<int> damaged{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      const uint64_t sizes[] = {64, 512, 4096, 16 << 10, 1 << 20};
      std::vector<std::pair<uint64_t*, uint64_t>> held;
      for (uint64_t round = 0; !stop.load(std::memory_order_relaxed) || round < 200; ++round) {
        const uint64_t size = sizes[round % 5];
        auto* b = static_cast<uint64_t*>(__vq_alloc(size));
        const uint64_t mark = (uint64_t(t + 1) << 48) | round;
        for (uint64_t w = 0; w < size / 8; w += 8) b[w] = mark;
        held.emplace_back(b, size);
        if (held.size() > 64 || round % 3 == 0) {
          const auto [old, oldSize] = held.front();
          held.erase(held.begin());
          const uint64_t first = old[0];
          for (uint64_t w = 0; w < oldSize / 8; w += 8)
            if (old[w] != first || first >> 48 != uint64_t(t + 1)) ++damaged;
          __vq_dealloc(old, oldSize);
        }
      }
      for (const auto& [b, size] : held) __vq_dealloc(b, size);
    });
  for (int i = 0; i < 200; ++i) vq_alloc_release_free();
  stop = true;
  for (std::thread& w : workers) w.join();
  EXPECT_EQ(damaged.load(), 0);
}

TEST(Alloc, BlocksCachedByAnEndedThreadAreReusedElsewhere) {
  SKIP_WITH_SYSTEM_ALLOCATOR();
  constexpr size_t kBlocks = 100;
  constexpr uint64_t kSize = 512;
  std::vector<void*> theirs;
  std::thread([&] {
    for (size_t i = 0; i < kBlocks; ++i) theirs.push_back(__vq_alloc(kSize));
    for (void* b : theirs) __vq_dealloc(b, kSize);  // stays in that thread's cache until it ends
  }).join();
  std::vector<void*> ours;
  for (size_t i = 0; i < 4 * kBlocks; ++i) ours.push_back(__vq_alloc(kSize));
  std::sort(ours.begin(), ours.end());
  for (void* b : theirs) EXPECT_TRUE(std::binary_search(ours.begin(), ours.end(), b)) << b;
  for (void* b : ours) __vq_dealloc(b, kSize);
}

}  // namespace
