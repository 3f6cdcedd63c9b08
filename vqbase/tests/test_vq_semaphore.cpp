// Counting semaphores: banked tokens, sleeping and waking, timed waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "vqbase/vq_object.h"

namespace {

using namespace std::chrono_literals;
constexpr uint64_t kMs = 1000000;

TEST(Semaphore, AnswersItsInterface) {
  auto semaphore = vq_semaphore_create(0);
  ASSERT_TRUE(semaphore);
  EXPECT_EQ(vq_query<zi_semaphore>(semaphore).get(), semaphore.get());
  EXPECT_TRUE(vq_query<zi_object>(semaphore));
  EXPECT_FALSE(vq_query<zi_weak>(semaphore));
}

TEST(Semaphore, InitialTokensAreTakenThenWaitBlocksUntilSignal) {
  auto semaphore = vq_semaphore_create(2);
  EXPECT_EQ(semaphore->_wait(), 0);
  EXPECT_EQ(semaphore->_wait(), 0);
  std::atomic<bool> through{false};
  std::thread waiter([&] {
    semaphore->_wait();
    through = true;
  });
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(through.load()) << "third wait must sleep";
  EXPECT_EQ(semaphore->_signal(), 0);
  waiter.join();
  EXPECT_TRUE(through.load());
}

TEST(Semaphore, TimedWaitOfZeroNeverTries) {
  auto semaphore = vq_semaphore_create(1);
  EXPECT_EQ(semaphore->_timed_wait(0), 0u);
  EXPECT_GT(semaphore->_timed_wait(100 * kMs), 0u) << "the token is still there";
}

TEST(Semaphore, TimedWaitTimesOutAndLeavesNoSleeperBehind) {
  auto semaphore = vq_semaphore_create(0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(semaphore->_timed_wait(20 * kMs), 0u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
  // With the registration withdrawn, a signal banks its token for the next taker.
  semaphore->_signal();
  EXPECT_GT(semaphore->_timed_wait(1 * kMs), 0u);
  EXPECT_EQ(semaphore->_timed_wait(1 * kMs), 0u) << "one signal, one token";
}

TEST(Semaphore, TimedWaitWokenBySignalReportsTimeLeft) {
  const uint64_t timeouts[] = {2000 * kMs, uint64_t{1} << 60, ~uint64_t{0}};  // the last two: no limit
  for (uint64_t timeout : timeouts) {
    auto semaphore = vq_semaphore_create(0);
    std::atomic<bool> about_to_wait{false};
    std::thread signaller([&] {
      // Counted from just before the wait, so a slow start of this thread under
      // load cannot bank the token before the wait begins.
      while (!about_to_wait.load()) std::this_thread::yield();
      std::this_thread::sleep_for(20ms);
      semaphore->_signal();
    });
    // The time left is checked against the wait as measured around the call.
    uint64_t start = vq_host_time();
    about_to_wait = true;
    uint64_t left = semaphore->_timed_wait(timeout);
    uint64_t spent = vq_host_time() - start;
    signaller.join();
    EXPECT_GT(left, 0u) << timeout;
    if (timeout >= uint64_t{1} << 60) continue;  // no limit: nothing to count down
    EXPECT_GE(left + spent, timeout) << timeout;
    EXPECT_LE(left, timeout) << timeout;
  }
}

TEST(Semaphore, TokensCountIndependently) {
  auto semaphore = vq_semaphore_create(0);
  for (int i = 0; i < 5; ++i) semaphore->_signal();
  for (int i = 0; i < 5; ++i) EXPECT_GT(semaphore->_timed_wait(1 * kMs), 0u) << i;
  EXPECT_EQ(semaphore->_timed_wait(1 * kMs), 0u);
}

// Waiters with very short time-outs race a signaller, so signals regularly land
// between a time-out and its withdrawal. Every signal must be received exactly once.
TEST(Semaphore, SignalsRacingTimeOutsAreNeitherLostNorDoubled) {
  constexpr int kSignals = 4000;
  auto semaphore = vq_semaphore_create(0);
  std::atomic<int> received{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> waiters;
  for (int w = 0; w < 2; ++w) {
    waiters.emplace_back([&, w] {
      uint64_t timeout = w == 0 ? 2000 : 60000;
      while (!done.load()) {
        if (semaphore->_timed_wait(timeout) != 0) ++received;
      }
    });
  }
  for (int i = 0; i < kSignals; ++i) {
    semaphore->_signal();
    if (i % 2 == 0) std::this_thread::sleep_for(10us);  // lets waiters time out mid-stream
  }
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (received.load() < kSignals && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  done = true;
  for (auto& t : waiters) t.join();
  EXPECT_EQ(received.load(), kSignals);
  EXPECT_EQ(semaphore->_timed_wait(5 * kMs), 0u) << "no phantom token left behind";
}

TEST(Semaphore, RecycledSemaphoreStartsWithItsOwnCount) {
  for (uint32_t initial : {3u, 0u, 1u}) {
    auto semaphore = vq_semaphore_create(initial);
    for (uint32_t i = 0; i < initial; ++i) EXPECT_GT(semaphore->_timed_wait(1 * kMs), 0u);
    EXPECT_EQ(semaphore->_timed_wait(1 * kMs), 0u) << initial;
  }
}

}  // namespace
