// Spin locks: pointer locks and reader/writer words, alone and under contention.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "vqbase/vq_object.h"

namespace {

using namespace std::chrono_literals;

// Runs acquire on another thread and reports whether it got through within a grace
// period; release() must then let it through.
template <class Acquire, class Release>
void expect_blocks_until(Acquire acquire, Release release) {
  // The waiter writes this flag while the test thread reads it, so it has to be atomic.
  std::atomic<bool> through{false};
  std::thread waiter([&] {
    acquire();
    through = true;
  });
  // A waiter that starts late can only hide a lock granted too early; it cannot make a correct
  // lock fail.
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(through.load()) << "lock granted while it should be refused";
  release();
  // If release() does not let the waiter in, the test hangs here. The join also makes plain
  // variables written by acquire() readable afterwards.
  waiter.join();
  EXPECT_TRUE(through.load());
}

TEST(SyncPtr, LockReturnsTheValueAndUnlockStoresTheNewOne) {
  uint64_t word = 0;
  EXPECT_EQ(__vq_sync_lock_ptr(&word), 0u);
  // Locking swaps in all ones and returns what was there, so all ones marks a held lock and cannot
  // serve as a stored value.
  EXPECT_EQ(word, ~uint64_t{0});
  __vq_sync_unlock_ptr(&word, 42);
  EXPECT_EQ(word, 42u);
  EXPECT_EQ(__vq_sync_lock_ptr(&word), 42u);
  __vq_sync_unlock_ptr(&word, 42);
  EXPECT_EQ(__vq_sync_lock_ptr(nullptr), 0u);
  __vq_sync_unlock_ptr(nullptr, 1);
}

TEST(SyncPtr, SecondLockerWaitsForTheUnlock) {
  uint64_t word = 7;
  ASSERT_EQ(__vq_sync_lock_ptr(&word), 7u);
  uint64_t seen = 0;
  expect_blocks_until([&] { seen = __vq_sync_lock_ptr(&word); }, [&] { __vq_sync_unlock_ptr(&word, 9); });
  // The waiter receives the 9 stored by the unlock, not the 7 that was there when it began to
  // wait.
  EXPECT_EQ(seen, 9u);
}

TEST(SyncReadWrite, ReaderGrantedForAnyNonNegativeValue) {
  // 0x7ffffffe is the largest count that can take one more reader: the result, 0x7fffffff, is the
  // highest non-negative value of a signed 32-bit word.
  for (uint32_t readers : {0u, 1u, 5u, 0x7ffffffeu}) {
    uint32_t word = readers;
    __vq_sync_lock_read(&word);
    EXPECT_EQ(word, readers + 1);
    __vq_sync_unlock_read(&word);
    EXPECT_EQ(word, readers);
  }
}

TEST(SyncReadWrite, ReaderRefusedWhileAWriterHoldsTheWord) {
  uint32_t word = 0;
  __vq_sync_lock_write(&word);
  EXPECT_EQ(word, 0xFFFFFFFFu);
  expect_blocks_until([&] { __vq_sync_lock_read(&word); }, [&] { __vq_sync_unlock_write(&word); });
  // The writer's unlock puts the word back to 0 and the waiting reader then adds itself, which
  // gives 1.
  EXPECT_EQ(word, 1u);
}

TEST(SyncReadWrite, WriterGrantedOnlyAtZero) {
  uint32_t word = 0;
  __vq_sync_lock_read(&word);
  __vq_sync_lock_read(&word);
  expect_blocks_until([&] { __vq_sync_lock_write(&word); },
                      [&] {
                        // The first unlock only lowers the count from 2 to 1, so the writer gets
                        // in after the second.
                        __vq_sync_unlock_read(&word);
                        __vq_sync_unlock_read(&word);
                      });
  EXPECT_EQ(word, 0xFFFFFFFFu);
  __vq_sync_unlock_write(&word);
  EXPECT_EQ(word, 0u);
}

// Two threads doing non-atomic read-modify-writes under each lock lose no update.
TEST(SyncContention, LocksExcludeEachOther) {
  constexpr uint64_t kRounds = 200000;
  uint64_t ptr_word = 0;
  uint64_t ptr_guarded = 0;
  uint32_t rw_word = 0;
  uint64_t rw_guarded = 0;
  auto work = [&] {
    for (uint64_t i = 0; i < kRounds; ++i) {
      // Storing value + 1 on unlock makes the lock word itself a counter. A lost exchange would
      // leave it below 400000.
      uint64_t value = __vq_sync_lock_ptr(&ptr_word);
      ++ptr_guarded;
      __vq_sync_unlock_ptr(&ptr_word, value + 1);
      __vq_sync_lock_write(&rw_word);
      ++rw_guarded;
      __vq_sync_unlock_write(&rw_word);
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(ptr_word, 2 * kRounds);
  EXPECT_EQ(ptr_guarded, 2 * kRounds);
  EXPECT_EQ(rw_guarded, 2 * kRounds);
}

}  // namespace
