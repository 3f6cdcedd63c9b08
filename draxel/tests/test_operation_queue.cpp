#include "kit/VQMainThreadMailbox.h"
#include "kit/VQOperationQueue.h"
#include "kit/VQWorkerThreads.h"
#include "kit_test_support.h"

#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Recorder {
  std::mutex mutex;
  QStringList events;
  void add(const QString &e) {
    std::lock_guard lock(mutex);
    events << e;
  }
  QStringList snapshot() {
    std::lock_guard lock(mutex);
    return events;
  }
};

TEST(VQOperationQueueTest, WaitingOperationDoesNotBlockLaterReadyOnesOnASerialQueue) {
  // Two imports in phases: phase 0 on the serial queue posts phase 1 to the
  // main queue; phase 2, on the serial queue, waits for phase 1. A later
  // import's phase 0 must run while the earlier phase 2 still waits.
  VQOperationQueue importQueue("Library Import", 1);
  Recorder rec;
  auto phase1 = VQOperation::create([&] { rec.add("main:phase1"); });
  auto phase0 = VQOperation::create([&] {
    rec.add("queue:phase0");
    VQOperationQueue::mainQueue().addOperation(phase1);
  });
  auto phase2 = VQOperation::create([&] { rec.add("queue:phase2"); });
  phase2->addDependency(phase1);
  auto laterImport = VQOperation::create([&] { rec.add("queue:later"); });

  importQueue.setSuspended(true);
  importQueue.addOperation(phase0);
  importQueue.addOperation(phase2);
  importQueue.addOperation(laterImport);
  importQueue.setSuspended(false);

  // The main thread does not turn the loop while it waits here, so phase 1
  // cannot have run: the later import got past the waiting phase 2.
  while (!laterImport->isFinished())
    QThread::usleep(100);
  EXPECT_FALSE(phase2->isFinished());
  EXPECT_EQ(rec.snapshot(), QStringList({"queue:phase0", "queue:later"}));

  ASSERT_TRUE(spinUntil([&] { return phase2->isFinished(); }));
  const QStringList events = rec.snapshot();
  EXPECT_LT(events.indexOf("main:phase1"), events.indexOf("queue:phase2"));
  EXPECT_LT(events.indexOf("queue:later"), events.indexOf("queue:phase2"));
  EXPECT_EQ(events.size(), 4);
}

TEST(VQOperationQueueTest, ConcurrencyLimitIsNeverExceeded) {
  VQOperationQueue queue("drop import", 4);
  std::atomic<int> running{0}, peak{0}, done{0};
  for (int i = 0; i < 24; ++i)
    queue.addOperation([&] {
      const int now = ++running;
      int seen = peak.load();
      while (now > seen && !peak.compare_exchange_weak(seen, now)) {
      }
      // Hold the slot until four run together once, however slowly the
      // threads start on a loaded machine; a fifth would show up meanwhile.
      QDeadlineTimer deadline(5000);
      while (peak.load() < 4 && !deadline.hasExpired())
        QThread::usleep(200);
      QThread::msleep(1);
      --running;
      ++done;
    });
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_EQ(done.load(), 24);
  EXPECT_EQ(peak.load(), 4); // in parallel, up to the limit and no further
}

TEST(VQOperationQueueTest, SerialQueueRunsInOrderOneAtATime) {
  VQOperationQueue queue("serial", 1);
  Recorder rec;
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  for (int i = 0; i < 8; ++i)
    queue.addOperation([&, i] {
      if (++running > 1)
        overlapped = true;
      rec.add(QString::number(i));
      --running;
    });
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_FALSE(overlapped.load());
  EXPECT_EQ(rec.snapshot(), QStringList({"0", "1", "2", "3", "4", "5", "6", "7"}));
}

TEST(VQOperationQueueTest, AnOperationRunNowTakesTheIdleQueuesTurnOnTheCallingThread) {
  VQOperationQueue queue("serial", 1);
  Recorder rec;
  std::atomic<bool> overlapped{false};
  std::atomic<int> running{0};
  auto entry = [&](const QString &name) {
    return [&, name] {
      if (++running > 1)
        overlapped = true;
      rec.add(name);
      QThread::msleep(2);
      --running;
    };
  };
  std::thread::id ranOn;
  std::atomic<bool> released{false};
  const auto now = VQOperation::create([&] {
    ranOn = std::this_thread::get_id();
    // Added while the queue's turn is taken here: it waits for it, then
    // holds the queue until released.
    queue.addOperation([&, added = entry("added meanwhile")] {
      added();
      while (!released)
        QThread::usleep(100);
    });
    entry("now")();
    EXPECT_EQ(queue.operationCount(), 2);
  });
  ASSERT_TRUE(queue.runNowIfIdle(now));
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_TRUE(now->isFinished());
  EXPECT_FALSE(queue.runNowIfIdle(now)) << "an operation runs once";

  // A queue with work waiting or running refuses, and runs nothing.
  EXPECT_FALSE(queue.runNowIfIdle(VQOperation::create(entry("refused while busy"))));
  released = true;
  queue.waitUntilAllOperationsAreFinished();
  queue.setSuspended(true);
  queue.addOperation(entry("waiting"));
  EXPECT_FALSE(queue.runNowIfIdle(VQOperation::create(entry("refused while one waits"))));
  queue.setSuspended(false);
  queue.waitUntilAllOperationsAreFinished();

  EXPECT_FALSE(overlapped.load());
  EXPECT_EQ(rec.snapshot(), QStringList({"now", "added meanwhile", "waiting"}));
}

TEST(VQOperationQueueTest, CancelBeforeStartNeverRunsButCompletes) {
  VQOperationQueue queue("thumbnails", 2);
  queue.setSuspended(true);
  std::atomic<int> ran{0};
  int completions = 0;
  auto cancelled = VQOperation::create([&] { ++ran; });
  cancelled->setCompletion([&] { ++completions; });
  auto kept = VQOperation::create([&] { ran += 10; });
  kept->setCompletion([&] { ++completions; });
  queue.addOperation(cancelled);
  queue.addOperation(kept);
  cancelled->cancel();
  queue.setSuspended(false);
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_EQ(ran.load(), 10);
  EXPECT_TRUE(cancelled->isFinished());
  EXPECT_TRUE(cancelled->isCancelled());
  ASSERT_TRUE(spinUntil([&] { return completions == 2; })); // on the main thread
}

TEST(VQOperationQueueTest, CancelledOperationStopsWaitingForItsDependency) {
  VQOperationQueue queue("q", 1);
  auto never = VQOperation::create([] {});
  auto waiting = VQOperation::create([] { FAIL() << "cancelled operation ran"; });
  waiting->addDependency(never);
  queue.addOperation(waiting);
  waiting->cancel();
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(waiting->isFinished());
  EXPECT_FALSE(never->isFinished());
}

TEST(VQOperationQueueTest, CancelAllLeavesRunningOperationToFinish) {
  VQOperationQueue queue("q", 1);
  std::atomic<bool> release{false}, started{false};
  std::atomic<int> ran{0};
  queue.addOperation([&] {
    started = true;
    while (!release)
      QThread::usleep(200);
    ++ran;
  });
  for (int i = 0; i < 5; ++i)
    queue.addOperation([&] { ran += 100; });
  while (!started)
    QThread::usleep(200);
  queue.cancelAllOperations();
  release = true;
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_EQ(ran.load(), 1);
}

TEST(VQOperationQueueTest, SuspendHoldsNewWorkUntilResume) {
  VQOperationQueue queue("q", 2);
  std::atomic<int> ran{0};
  queue.setSuspended(true);
  for (int i = 0; i < 3; ++i)
    queue.addOperation([&] { ++ran; });
  QThread::msleep(30);
  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(queue.operationCount(), 3);
  queue.setSuspended(false);
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_EQ(ran.load(), 3);
}

TEST(VQOperationQueueTest, DependenciesAcrossQueuesAndPriority) {
  VQOperationQueue a("a", 1), b("b", 2);
  Recorder rec;
  b.setSuspended(true);
  auto first = VQOperation::create([&] { rec.add("b:first"); });
  auto afterFirst = VQOperation::create([&] { rec.add("a:afterFirst"); });
  afterFirst->addDependency(first);
  a.addOperation(afterFirst);
  b.addOperation(first);
  QThread::msleep(20);
  EXPECT_TRUE(rec.snapshot().isEmpty());
  b.setSuspended(false);
  a.waitUntilAllOperationsAreFinished();
  EXPECT_EQ(rec.snapshot(), QStringList({"b:first", "a:afterFirst"}));

  // Among ready operations the higher priority starts first.
  VQOperationQueue serial("s", 1);
  Recorder order;
  serial.setSuspended(true);
  auto low = VQOperation::create([&] { order.add("low"); });
  auto high = VQOperation::create([&] { order.add("high"); });
  high->setQueuePriority(VQOperation::High);
  serial.addOperation(low);
  serial.addOperation(high);
  serial.setSuspended(false);
  serial.waitUntilAllOperationsAreFinished();
  EXPECT_EQ(order.snapshot(), QStringList({"high", "low"}));
}

TEST(VQOperationQueueTest, MainQueueRunsOnTheMainThreadInOrder) {
  QStringList ran;
  bool onMain = true;
  for (int i = 0; i < 3; ++i)
    VQOperationQueue::mainQueue().addOperation([&, i] {
      onMain = onMain && QThread::currentThread() == QCoreApplication::instance()->thread();
      ran << QString::number(i);
    });
  EXPECT_TRUE(ran.isEmpty());
  ASSERT_TRUE(spinUntil([&] { return ran.size() == 3; }));
  EXPECT_EQ(ran, QStringList({"0", "1", "2"}));
  EXPECT_TRUE(onMain);
}

TEST(VQOperationQueueTest, WaitingOnTheMainThreadLetsMainQueueWorkRun) {
  VQOperationQueue queue("q", 1);
  auto onMain = VQOperation::create([] {});
  auto after = queue.addOperation([] {});
  auto waiting = VQOperation::create([] {});
  waiting->addDependency(onMain);
  queue.addOperation(waiting);
  VQOperationQueue::mainQueue().addOperation(onMain);
  queue.waitUntilAllOperationsAreFinished(); // would never return if the loop stood still
  EXPECT_TRUE(waiting->isFinished());
  EXPECT_TRUE(after->isFinished());
}

TEST(VQOperationQueueTest, DestroyingAQueueCancelsWhatHasNotStarted) {
  std::atomic<int> ran{0};
  auto pending = VQOperation::create([&] { ++ran; });
  {
    VQOperationQueue queue("short", 1);
    queue.setSuspended(true);
    queue.addOperation(pending);
  }
  EXPECT_TRUE(pending->isFinished());
  EXPECT_TRUE(pending->isCancelled());
  EXPECT_EQ(ran.load(), 0);
}

bool runsOnTheMainThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

TEST(VQMainThreadMailbox, LettersFromManyThreadsRunOnTheMainThreadOnceEachInTheOrderEachWasSent) {
  constexpr int kThreads = 4;
  constexpr int kLetters = 500;
  // Written on the main thread only, by the letters themselves.
  std::vector<std::vector<int>> received(kThreads);
  bool allOnMain = true;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t)
    senders.emplace_back([&, t] {
      for (int i = 0; i < kLetters; ++i)
        VQMainThreadMailbox::post([&, t, i] {
          allOnMain = allOnMain && runsOnTheMainThread();
          received[t].push_back(i);
        });
    });
  for (std::thread &sender : senders)
    sender.join();
  ASSERT_TRUE(spinUntil([&] {
    size_t total = 0;
    for (const auto &letters : received)
      total += letters.size();
    return total == kThreads * kLetters;
  }));
  EXPECT_TRUE(allOnMain);
  for (const auto &letters : received) {
    ASSERT_EQ(int(letters.size()), kLetters);
    for (int i = 0; i < kLetters; ++i)
      ASSERT_EQ(letters[size_t(i)], i);
  }
}

TEST(VQMainThreadMailbox, ALetterSentWhileLettersRunComesAfterThem) {
  QStringList ran;
  VQMainThreadMailbox::post([&] {
    ran << "first";
    VQMainThreadMailbox::post([&] { ran << "sent by first"; });
  });
  VQMainThreadMailbox::post([&] { ran << "second"; });
  ASSERT_TRUE(spinUntil([&] { return ran.size() == 3; }));
  EXPECT_EQ(ran, QStringList({"first", "second", "sent by first"}));
  // The list is empty again: the next letter still gets its event.
  bool later = false;
  VQMainThreadMailbox::post([&] { later = true; });
  EXPECT_TRUE(spinUntil([&] { return later; }));
}

TEST(VQMainThreadMailbox, AnAwaitedReplyEndsTheMainThreadsWaitForEventsOnceWhetherItComesInTheWatchOrAfter) {
  // As the inspector's steps: the main thread announces a reply, hands the
  // work to a thread and waits in its event loop. Replies come at once (the
  // watching main thread posts their event), late (their sender posts it),
  // or together with letters from other threads.
  VQWorkerThreads worker(1);
  bool timedOut = false;
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] { timedOut = true; });
  watchdog.start(20000);
  std::atomic<int> others{0};
  int replies = 0, twice = 0;
  constexpr int kSteps = 600;
  for (int step = 0; step < kSteps && !timedOut; ++step) {
    std::shared_ptr<void> awaited = VQMainThreadMailbox::awaitReply();
    ASSERT_TRUE(awaited);
    bool ran = false;
    const int delay = step % 4 == 1 ? 300 : step % 4 == 2 ? 20 : 0;
    worker.start([&, awaited, delay, step] {
      if (delay)
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
      if (step % 4 == 3)
        VQMainThreadMailbox::post([&] { ++others; });
      VQMainThreadMailbox::post([&, awaited] {
        twice += ran;
        ran = true;
        ++replies;
      });
    });
    awaited.reset();
    while (!ran && !timedOut)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  EXPECT_FALSE(timedOut) << "a reply came and the main thread slept on";
  worker.waitForDone();
  vqTurnEventLoop();
  EXPECT_EQ(replies, kSteps);
  EXPECT_EQ(twice, 0);
  EXPECT_EQ(others.load(), kSteps / 4);
}

TEST(VQWorkerThreads, TasksHandedOverWhileThreadsRunOrSleepOrEndRunOnceEach) {
  // Threads sleep after their tasks and end after 1 ms idle: tasks come
  // during each spell, one at a time or in bursts from two senders.
  constexpr int kTasks = 800;
  std::atomic<int> ran{0};
  std::vector<std::atomic<int>> runs(kTasks);
  {
    VQWorkerThreads workers(2, std::chrono::milliseconds(1));
    auto send = [&](int first) {
      for (int i = first; i < kTasks; i += 2) {
        workers.start([&, i] {
          ++runs[size_t(i)];
          ++ran;
        });
        if (i % 5 == 0)
          std::this_thread::sleep_for(std::chrono::microseconds(i % 11 * 150));
      }
    };
    std::thread other(send, 1);
    send(0);
    other.join();
    ASSERT_TRUE(spinUntil([&] { return ran.load() == kTasks; }));
    workers.waitForDone();
    // Going away with a task just handed over.
    workers.start([&] { ++ran; });
  }
  EXPECT_EQ(ran.load(), kTasks + 1);
  for (int i = 0; i < kTasks; ++i)
    ASSERT_EQ(runs[size_t(i)].load(), 1) << i;
}

TEST(VQWorkerThreads, ATaskHandedOverAsTheLastActOfOneRunsOnTheSameThreadInTurn) {
  // How a serial queue passes its next operation on: no thread sleeps in
  // between, and none may lose the task.
  constexpr int kChain = 2000;
  std::mutex mutex;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  VQWorkerThreads workers(1);
  std::function<void(int)> link = [&](int i) {
    {
      std::lock_guard lock(mutex);
      order.push_back(i);
      threads.push_back(std::this_thread::get_id());
    }
    if (i + 1 < kChain)
      workers.start([&, i] { link(i + 1); });
  };
  workers.start([&] { link(0); });
  ASSERT_TRUE(spinUntil([&] {
    std::lock_guard lock(mutex);
    return int(order.size()) == kChain;
  }));
  workers.waitForDone();
  for (int i = 0; i < kChain; ++i)
    ASSERT_EQ(order[size_t(i)], i);
  EXPECT_EQ(std::count(threads.begin(), threads.end(), threads.front()), kChain);
}

TEST(VQWorkerThreads, GoingAwayRunsWhatWasHandedOverAndWakesSleepingThreads) {
  std::atomic<int> ran{0};
  {
    VQWorkerThreads workers(3);
    workers.start([&] { ++ran; });
    workers.waitForDone();
    // The threads sleep now; later tasks wake them.
    QThread::msleep(20);
    for (int i = 0; i < 50; ++i)
      workers.start([&] {
        QThread::usleep(100);
        ++ran;
      });
  }
  EXPECT_EQ(ran.load(), 51);
}

TEST(VQWorkerThreads, ThreadsEndingAfterAnIdleSpellLoseNoTask) {
  // Sleepers whose idle time runs out while tasks come in: each task wakes
  // one, or finds a running or a new thread.
  constexpr int kTasks = 600;
  std::atomic<int> ran{0};
  {
    VQWorkerThreads workers(3, std::chrono::milliseconds(1));
    for (int i = 0; i < kTasks; ++i) {
      workers.start([&] { ++ran; });
      if (i % 3 == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(i % 7 * 250));
    }
    ASSERT_TRUE(spinUntil([&] { return ran.load() == kTasks; }));
    workers.waitForDone();
  }
  EXPECT_EQ(ran.load(), kTasks);
}

TEST(VQWorkerThreads, ATaskThatBlocksDoesNotHoldUpTheNextWhileAThreadIsSpare) {
  VQWorkerThreads workers(2);
  // One thread made and asleep: the first task below wakes it.
  workers.start([] {});
  workers.waitForDone();
  QThread::msleep(20);
  std::atomic<bool> released{false}, sawRelease{false};
  workers.start([&] {
    QDeadlineTimer deadline(5000);
    while (!released && !deadline.hasExpired())
      QThread::usleep(200);
    sawRelease = released.load();
  });
  workers.start([&] { released = true; });
  workers.waitForDone();
  EXPECT_TRUE(sawRelease.load()) << "the second task waited for the first";
}

} // namespace
