// Two threads retaining, releasing, holding and weak-locking the same objects, with
// a weak lock racing the last release; and the allocator's free lists under contention.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstring>
#include <thread>
#include <vector>

#include "vqbase/vq_object.h"

namespace {

class zi_counted : public zi_object {
 public:
  explicit zi_counted(std::atomic<int>* destroyed) : destroyed_(destroyed) {}
  ~zi_counted() override { destroyed_->fetch_add(1); }

 private:
  std::atomic<int>* destroyed_;
};

// Each round both threads share one object (with a held child): both churn strong
// references and weak locks, then thread A drops its last reference while thread B
// keeps locking the weak block. Every object must be destroyed exactly once, by
// whichever side ends up last, and the weak block must then refuse to lock.
TEST(ObjectStress, WeakLockRacesTheLastRelease) {
  constexpr int kRounds = 20000;
  std::atomic<int> destroyed{0};
  std::atomic<int> locked_after_release{0};
  vq_sptr<zi_counted> shared;
  vq_sptr<zi_weak> weak;
  std::barrier sync(2);

  auto churn = [&](vq_sptr<zi_counted>& mine) {
    for (int j = 0; j < 4; ++j) {
      vq_sptr<zi_counted> copy = mine;
      vq_sptr<zi_object> strong = weak->_lock();
      EXPECT_EQ(strong.get(), static_cast<zi_object*>(mine.get()));
    }
  };

  std::thread b([&] {
    for (int round = 0; round < kRounds; ++round) {
      sync.arrive_and_wait();  // A has published the round's object
      vq_sptr<zi_counted> mine = shared;
      vq_sptr<zi_weak> my_weak = weak;
      sync.arrive_and_wait();
      churn(mine);
      mine.reset();
      // Racing A's release: each lock either wins a reference or finds it dying.
      for (int j = 0; j < 3; ++j) {
        if (vq_sptr<zi_object> strong = my_weak->_lock()) locked_after_release.fetch_add(1);
      }
      sync.arrive_and_wait();
    }
  });

  for (int round = 0; round < kRounds; ++round) {
    shared = vq_new<zi_counted>(&destroyed);
    weak = shared->_weak();
    shared->_hold(vq_new<zi_counted>(&destroyed).get());
    vq_sptr<zi_counted> mine = shared;
    sync.arrive_and_wait();
    sync.arrive_and_wait();  // B has its references
    shared.reset();
    churn(mine);
    mine.reset();
    sync.arrive_and_wait();
    ASSERT_EQ(destroyed.load(), 2 * (round + 1)) << "round " << round;
    ASSERT_FALSE(weak->_alive());
    ASSERT_FALSE(weak->_lock());
    weak.reset();
  }
  b.join();
  // Not asserted, but shows the race really ran both ways.
  RecordProperty("locked_after_release", locked_after_release.load());
}

// Blocks written with a per-thread pattern must come back intact: a free-list race
// would hand one block to both threads.
TEST(AllocStress, TwoThreadsShareTheFreeLists) {
  constexpr int kRounds = 30000;
  auto work = [](uint8_t pattern) {
    std::vector<std::pair<uint8_t*, uint64_t>> live;
    uint64_t seed = pattern;
    for (int i = 0; i < kRounds; ++i) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      uint64_t size = 8ull << ((seed >> 33) % 7);  // 8 .. 512 bytes
      auto* block = static_cast<uint8_t*>(__vq_alloc(size));
      ASSERT_NE(block, nullptr);
      std::memset(block, pattern, size);
      live.emplace_back(block, size);
      if (live.size() > 64 || (seed >> 40) % 3 == 0) {
        auto [old, old_size] = live[(seed >> 20) % live.size()];
        for (uint64_t k = 0; k < old_size; ++k) ASSERT_EQ(old[k], pattern);
        __vq_dealloc(old, old_size);
        live.erase(live.begin() + static_cast<long>((seed >> 20) % live.size()));
      }
    }
    for (auto [block, size] : live) __vq_dealloc(block, size);
  };
  std::thread a(work, uint8_t{0x5A}), b(work, uint8_t{0xC3});
  a.join();
  b.join();
}


// Blocks made on one thread and freed on another pass through both threads'
// caches and the shared lists (page-sized ones also past the unmapping bound);
// short-lived threads hand their caches back as they end. A block handed to two
// owners at once would show the other owner's pattern.
TEST(AllocStress, BlocksFreedOnOtherThreadsComeBackIntact) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 6;
  constexpr int kBlocks = 400;
  // What each thread made in the previous round and in this one.
  std::vector<std::pair<uint8_t*, uint64_t>> handed[2][kThreads];
  std::atomic<int> failures{0};
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        // First free what the neighbour made last round, checking its pattern.
        auto& inbox = handed[(round + 1) % 2][(t + 1) % kThreads];
        const auto neighbour = static_cast<uint8_t>((t + 1) % kThreads + 1);
        for (auto [block, size] : inbox) {
          if (block[0] != neighbour || block[size - 1] != neighbour) ++failures;
          __vq_dealloc(block, size);
        }
        inbox.clear();
        // Then make blocks for the other neighbour to free next round.
        std::vector<std::pair<uint8_t*, uint64_t>> made;
        uint64_t seed = uint64_t(round * kThreads + t + 1);
        for (int i = 0; i < kBlocks; ++i) {
          seed = seed * 6364136223846793005ull + 1442695040888963407ull;
          uint64_t size = 16ull << ((seed >> 33) % 13);  // 16 B .. 64 KiB
          auto* block = static_cast<uint8_t*>(__vq_alloc(size));
          if (block == nullptr) {
            ++failures;
            continue;
          }
          std::memset(block, t + 1, size);
          made.emplace_back(block, size);
        }
        // Half go straight back on this thread, the rest to the neighbour.
        for (size_t i = 0; i < made.size(); i += 2) {
          auto [block, size] = made[i];
          if (block[size / 2] != t + 1) ++failures;
          __vq_dealloc(block, size);
        }
        std::vector<std::pair<uint8_t*, uint64_t>> out;
        for (size_t i = 1; i < made.size(); i += 2) out.push_back(made[i]);
        made.swap(out);
        handed[round % 2][t].swap(made);
      });
    }
    for (auto& th : threads) th.join();
  }
  for (auto& generation : handed)
    for (auto& blocks : generation)
      for (auto [block, size] : blocks) __vq_dealloc(block, size);
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
