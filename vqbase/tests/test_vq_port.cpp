// Command ports, the thread pool, thread keys and OS thread set-up.
#include <dirent.h>
#include <errno.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vqbase/vq_port.h"

namespace {

// Lines appended from any thread.
struct journal {
  std::mutex mutex;
  std::vector<std::string> lines;
  void add(std::string line) {
    std::lock_guard<std::mutex> lock(mutex);
    lines.push_back(std::move(line));
  }
};
journal* g_journal = nullptr;

void record_label(zi_object* label, zi_object*) {
  g_journal->add(std::string("run ") + static_cast<zi_string*>(label)->_characters());
}
void record_completion(zi_object* label, zi_object*) {
  g_journal->add(std::string("done ") + static_cast<zi_string*>(label)->_characters());
}

// Opens when a test releases it; commands block on it to hold a port busy.
void wait_on_gate(zi_object* gate, zi_object*) { static_cast<zi_semaphore*>(gate)->_wait(); }

std::string read_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

std::string own_os_name() { return read_line("/proc/self/task/" + std::to_string(gettid()) + "/comm"); }

std::multiset<std::string> os_thread_names() {
  std::multiset<std::string> names;
  DIR* dir = opendir("/proc/self/task");
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    names.insert(read_line(std::string("/proc/self/task/") + entry->d_name + "/comm"));
  }
  closedir(dir);
  return names;
}

vq_sptr<zi_string> str(const char* s) { return zi_string::create(s); }

// Something observed on a port or pool thread, handed back to the test.
struct probe {
  bool ran = false;
  zi_port* port = nullptr;
  zi_thread* worker = nullptr;
  int policy = -1;
  int priority = -1;
  std::string os_name;
};
probe* g_probe = nullptr;
std::atomic<bool> g_probe_taken{false};  // for waits that have no event

void take_probe(zi_object*, zi_object*) {
  sched_param param{};
  pthread_getschedparam(pthread_self(), &g_probe->policy, &param);
  g_probe->priority = param.sched_priority;
  g_probe->port = vq_port_current();
  g_probe->worker = vq_thread_current();
  g_probe->os_name = own_os_name();
  g_probe->ran = true;
  g_probe_taken = true;
}

// Runs take_probe on a port and waits for it.
probe probe_port(zi_port* port) {
  probe seen;
  g_probe = &seen;
  vq_event_wait(port->_post(&take_probe, nullptr, nullptr).get());
  EXPECT_TRUE(seen.ran);
  g_probe = nullptr;
  return seen;
}

// Pools live for the process; tests leak theirs on purpose.
zi_thread_pool* new_pool() { return vq_thread_pool_create().detach(); }

void wait_until_idle(zi_thread* worker) {
  while (worker->_function() != nullptr) std::this_thread::yield();
  // The worker parks on its idle stack right after clearing its job.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TEST(Port, CommandsOnOneThreadRunAndCompleteInPostingOrder) {
  journal log;
  g_journal = &log;
  vq_sptr<zi_port> port = vq_port_create(1, 0, nullptr);
  ASSERT_TRUE(port);
  // Keep the thread busy so that all three are queued before any runs.
  vq_sptr<zi_semaphore> gate = vq_semaphore_create(0);
  port->_post(&wait_on_gate, gate.get(), nullptr);

  std::vector<vq_sptr<zi_event>> events;
  for (const char* label : {"a", "b", "c"}) {
    vq_sptr<zi_event> posted = port->_post(&record_label, str(label).get(), nullptr);
    ASSERT_TRUE(posted);
    EXPECT_TRUE(posted->_pending());
    events.push_back(posted->_then(nullptr, &record_completion, str(label).get()));
  }
  gate->_signal();
  for (auto& e : events) vq_event_wait(e.get());
  EXPECT_EQ(log.lines, (std::vector<std::string>{"run a", "done a", "run b", "done b", "run c", "done c"}));
  g_journal = nullptr;
}

std::atomic<int> g_active{0};
std::atomic<int> g_most_active{0};

void count_overlap(zi_object*, zi_object*) {
  int now = ++g_active;
  for (int seen = g_most_active; now > seen && !g_most_active.compare_exchange_weak(seen, now);) {
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  --g_active;
}

std::atomic<int> g_ran{0};
void count_run(zi_object*, zi_object*) { ++g_ran; }

// Posts from two threads with pauses around the time an idle port thread
// watches before it sleeps: every post must wake a thread that has gone to
// sleep (a lost wake-up leaves commands waiting, and the count short).
TEST(Port, PostsAroundTheIdleWatchAreNeverLeftWaiting) {
  for (int threads : {1, 3}) {
    vq_sptr<zi_port> port = vq_port_create(threads, 0, nullptr);
    ASSERT_TRUE(port);
    g_ran = 0;
    constexpr int kPerPoster = 300;
    auto post_with_pauses = [&](unsigned seed) {
      for (int i = 0; i < kPerPoster; ++i) {
        ASSERT_TRUE(port->_post(&count_run, nullptr, nullptr));
        seed = seed * 1103515245u + 12345u;
        const int pause_us = int((seed >> 16) % 4) * 15;  // 0, 15, 30 or 45 us
        if (pause_us > 0) std::this_thread::sleep_for(std::chrono::microseconds(pause_us));
      }
    };
    std::thread other(post_with_pauses, 7u);
    post_with_pauses(11u);
    other.join();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (g_ran < 2 * kPerPoster && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(g_ran, 2 * kPerPoster) << threads << " threads";
  }
}

TEST(Port, ThreadCountBelowOneGivesOneThread) {
  for (int32_t count : {0, -3}) {
    g_most_active = 0;
    vq_sptr<zi_port> port = vq_port_create(count, 0, nullptr);
    vq_sptr<zi_event> last;
    for (int i = 0; i < 8; ++i) last = port->_post(&count_overlap, nullptr, nullptr);
    vq_event_wait(last.get());
    EXPECT_EQ(g_most_active, 1) << "thread count " << count;
  }
}

// Each command waits (bounded) until `g_rendezvous_size` commands run at once.
std::atomic<int> g_arrived{0};
int g_rendezvous_size = 0;
std::atomic<int> g_met{0};

void rendezvous(zi_object*, zi_object*) {
  ++g_arrived;
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (g_arrived < g_rendezvous_size && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
  if (g_arrived >= g_rendezvous_size) ++g_met;
}

TEST(Port, CommandsPostedTogetherShareTheThreads) {
  g_rendezvous_size = 3;
  g_arrived = 0;
  g_met = 0;
  vq_sptr<zi_port> port = vq_port_create(3, 0, nullptr);
  std::vector<vq_sptr<zi_event>> events;
  for (int i = 0; i < 3; ++i) events.push_back(port->_post(&rendezvous, nullptr, nullptr));
  for (auto& e : events) vq_event_wait(e.get());
  EXPECT_EQ(g_met, 3) << "the three commands did not run at the same time";
}

TEST(Port, CurrentPortAndWorker) {
  EXPECT_EQ(vq_port_current(), nullptr);
  EXPECT_EQ(vq_thread_current(), nullptr);
  vq_sptr<zi_port> port = vq_port_create(2, 0, nullptr);
  probe seen = probe_port(port.get());
  EXPECT_EQ(seen.port, port.get());
  EXPECT_NE(seen.worker, nullptr);  // port threads are pool workers
}

TEST(Port, ThreadsCarryTheNameCutTo15Bytes) {
  const char* name = "velmora.test - Long Port Name";
  const size_t before = os_thread_names().count("velmora.test - ");  // ports live on
  vq_sptr<zi_port> port = vq_port_create(2, 0, str(name));
  EXPECT_STREQ(port->_name()->_characters(), name);
  EXPECT_EQ(probe_port(port.get()).os_name, "velmora.test - ");
  // The second thread names itself when it starts, which may be a moment later.
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (os_thread_names().count("velmora.test - ") < before + 2 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(os_thread_names().count("velmora.test - "), before + 2);
}

TEST(Port, UnnamedPortKeepsOsThreadName) {
  const std::string before = own_os_name();
  vq_sptr<zi_port> port = vq_port_create(1, 0, nullptr);
  EXPECT_FALSE(port->_name());
  EXPECT_EQ(probe_port(port.get()).os_name, before);  // inherited from the creating thread
}

void set_name_and_probe(zi_object* name, zi_object*) {
  vq_thread_set_name(static_cast<zi_string*>(name)->_characters());
  take_probe(nullptr, nullptr);
}

TEST(ThreadName, CutsAtACharacterBoundary) {
  struct {
    const char* name;
    const char* os_name;
  } cases[] = {
      {"short", "short"},
      {"exactly 15 byte", "exactly 15 byte"},
      {"vqbase - Audio Decode", "vqbase - Audio "},
      {"fourteen bytes\xc3\xa9", "fourteen bytes"},     // a two-byte character across the cut
      {"thirteen byte\xe2\x82\xac", "thirteen byte"},   // a three-byte one
  };
  vq_sptr<zi_port> port = vq_port_create(1, 0, nullptr);
  for (const auto& c : cases) {
    probe seen;
    g_probe = &seen;
    vq_event_wait(port->_post(&set_name_and_probe, str(c.name).get(), nullptr).get());
    EXPECT_EQ(seen.os_name, c.os_name) << c.name;
  }
  g_probe = nullptr;
}

bool may_use_round_robin() {
  sched_param param{};
  param.sched_priority = sched_get_priority_min(SCHED_RR);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
  pthread_attr_setschedpolicy(&attr, SCHED_RR);
  pthread_attr_setschedparam(&attr, &param);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, [](void*) -> void* { return nullptr; }, nullptr);
  if (rc == 0) pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  return rc == 0;
}

TEST(ThreadPool, PriorityLevelsMapOntoRoundRobinPriorities) {
  const int lo = sched_get_priority_min(SCHED_RR), hi = sched_get_priority_max(SCHED_RR);
  const bool privileged = may_use_round_robin();
  struct {
    uint32_t level;
    int priority;
  } cases[] = {
      {uint32_t(-2), lo},
      {uint32_t(-1), (3 * lo + hi) / 4},
      {0, (lo + hi) / 2},
      {1, (3 * hi + lo) / 4},
      {2, hi},
      {7, lo},  // out of range: the lowest level
  };
  zi_thread_pool* pool = new_pool();
  for (const auto& c : cases) {
    probe seen;
    g_probe = &seen;
    g_probe_taken = false;
    vq_sptr<zi_thread> worker = pool->_run(&take_probe, nullptr, nullptr, int32_t(c.level));
    ASSERT_TRUE(worker);
    while (!g_probe_taken) std::this_thread::yield();
    wait_until_idle(worker.get());
    EXPECT_EQ(seen.worker, worker.get());
    if (privileged) {
      EXPECT_EQ(seen.policy, SCHED_RR) << "level " << int32_t(c.level);
      EXPECT_EQ(seen.priority, c.priority) << "level " << int32_t(c.level);
    } else {
      EXPECT_EQ(seen.policy, SCHED_OTHER) << "level " << int32_t(c.level);
    }
  }
  g_probe = nullptr;
}

void do_nothing(zi_object*, zi_object*) {}

TEST(ThreadPool, IdleWorkersAreReusedOnlyAtTheirOwnLevel) {
  zi_thread_pool* pool = new_pool();
  std::set<zi_thread*> lowest, upper;
  // Runs jobs at a level until a worker seen before at that level is handed out
  // again (it may take a moment for a finished worker to park).
  auto runs_until_reused = [&](int32_t level, std::set<zi_thread*>& seen) {
    for (int attempt = 0; attempt < 200; ++attempt) {
      vq_sptr<zi_thread> worker = pool->_run(&do_nothing, nullptr, nullptr, level);
      wait_until_idle(worker.get());
      if (!seen.insert(worker.get()).second) return true;
    }
    return false;
  };
  EXPECT_TRUE(runs_until_reused(7, lowest));  // out of range: runs at -2
  EXPECT_TRUE(runs_until_reused(1, upper));
  EXPECT_TRUE(runs_until_reused(-2, lowest));
  for (zi_thread* worker : lowest) EXPECT_EQ(upper.count(worker), 0u);
}

TEST(ThreadPool, OutOfRangeLevelSharesTheLowestLevelsIdleWorkers) {
  zi_thread_pool* pool = new_pool();
  vq_sptr<zi_thread> first = pool->_run(&do_nothing, nullptr, nullptr, 7);
  ASSERT_TRUE(first);
  vq_sptr<zi_semaphore> gate = vq_semaphore_create(0);
  // Jobs held on the gate keep every other worker busy, so once `first` parks it
  // is the only idle worker of its level and the next run at -2 must get it.
  int held = 0;
  bool reused = false;
  for (auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       !reused && std::chrono::steady_clock::now() < give_up; ++held) {
    vq_sptr<zi_thread> worker = pool->_run(&wait_on_gate, gate.get(), nullptr, -2);
    ASSERT_TRUE(worker);
    reused = worker == first;
    if (!reused) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(reused) << "a run at -2 never got the worker of a run at 7";
  // Other levels never see it, whether it is busy or idle.
  for (int32_t level : {-1, 0, 1, 2}) EXPECT_NE(pool->_run(&do_nothing, nullptr, nullptr, level), first) << level;
  for (int i = 0; i < held; ++i) gate->_signal();
  wait_until_idle(first.get());
  for (int32_t level : {-1, 0, 1, 2}) EXPECT_NE(pool->_run(&do_nothing, nullptr, nullptr, level), first) << level;
}

TEST(ThreadPool, WorkerShowsItsJobAndReleasesTheArgumentsAfterIt) {
  vq_sptr<zi_semaphore> gate = vq_semaphore_create(0);
  vq_sptr<zi_string> second = str("second");
  vq_sptr<zi_weak> second_weak = second->_weak();
  vq_sptr<zi_thread> worker = vq_thread_pool_submit(&wait_on_gate, gate.get(), second.get(), 0);
  ASSERT_TRUE(worker);
  second.reset();  // the worker keeps it alive during the job
  EXPECT_EQ(worker->_function(), &wait_on_gate);
  EXPECT_EQ(worker->_first(), gate);
  EXPECT_TRUE(second_weak->_alive());
  EXPECT_STREQ(static_cast<zi_string*>(worker->_second().get())->_characters(), "second");
  gate->_signal();
  wait_until_idle(worker.get());
  EXPECT_FALSE(second_weak->_alive());
  EXPECT_FALSE(worker->_first());
  EXPECT_FALSE(worker->_second());
}

std::atomic<int> g_refusals{0};

// Behaves like pthread_create in a process without real-time privileges.
int refuse_round_robin(pthread_t* thread, const pthread_attr_t* attr, void* (*body)(void*), void* argument) {
  int policy = SCHED_OTHER;
  pthread_attr_getschedpolicy(attr, &policy);
  if (policy == SCHED_RR) {
    ++g_refusals;
    return EPERM;
  }
  return pthread_create(thread, attr, body, argument);
}

TEST(Port, RunsWhenRealTimePrioritiesAreRefused) {
  vq_thread_set_create_function(&refuse_round_robin);
  vq_sptr<zi_port> port = vq_port_create(2, -1, str("velmora.unprivileged"));
  zi_thread_pool* pool = new_pool();
  vq_sptr<zi_thread> worker = pool->_run(&do_nothing, nullptr, nullptr, 2);
  vq_thread_set_create_function(nullptr);

  EXPECT_GE(g_refusals, 3);
  EXPECT_TRUE(worker);
  probe seen = probe_port(port.get());
  EXPECT_EQ(seen.port, port.get());
  EXPECT_EQ(seen.policy, SCHED_OTHER);
}

int refuse_every_thread(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }

TEST(Port, APortWithoutAnyThreadIsNotMade) {
  // Priority +2 in a fresh process: no idle worker of that level to fall back on.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        vq_thread_set_create_function(&refuse_every_thread);
        const bool refused = !vq_port_create(2, 2, str("velmora.threadless"));
        vq_thread_set_create_function(nullptr);
        vq_sptr<zi_port> later = vq_port_create(1, 2, str("velmora.threadless"));
        std::_Exit(refused && later && probe_port(later.get()).port == later.get() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "error: command port: no thread could be started");
}

// The same without the hook: the binary runs itself with the capability dropped.
TEST(Port, RunsWithoutTheNiceCapability) {
  if (getenv("VQ_TEST_WITHOUT_NICE") != nullptr) {
    ASSERT_FALSE(may_use_round_robin());
    vq_sptr<zi_port> port = vq_port_create(1, 2, str("velmora.capless"));
    EXPECT_EQ(probe_port(port.get()).policy, SCHED_OTHER);
    return;
  }
  if (geteuid() != 0 || access("/usr/sbin/capsh", X_OK) != 0 ||
      std::system("/usr/sbin/capsh --drop=cap_sys_nice -- -c true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "needs root and a capsh that may drop capabilities";
  }
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  const std::string command = std::string("VQ_TEST_WITHOUT_NICE=1 /usr/sbin/capsh --drop=cap_sys_nice -- -c '") +
                              self + " --gtest_filter=Port.RunsWithoutTheNiceCapability >/dev/null 2>&1'";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(ThreadPool, DestroyingAPoolIsReported) {
  testing::internal::CaptureStderr();
  vq_thread_pool_create().reset();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: thread pool deleted\n");
}

TEST(ThreadKey, NullAndUnsetKeys) {
  static vq_thread_key never_set{};
  EXPECT_EQ(vq_thread_key_set(nullptr, &never_set), 22);
  EXPECT_EQ(vq_thread_key_get(nullptr), nullptr);
  EXPECT_EQ(vq_thread_key_get(&never_set), nullptr);
}

TEST(ThreadKey, EachThreadSeesItsOwnValue) {
  static vq_thread_key key{};
  int mine = 1, theirs = 2;
  EXPECT_EQ(vq_thread_key_set(&key, &mine), 0);
  EXPECT_EQ(key.state, kVqThreadKeyReady);
  void* seen_there = &mine;
  std::thread other([&] {
    seen_there = vq_thread_key_get(&key);  // not set on this thread yet
    vq_thread_key_set(&key, &theirs);
  });
  other.join();
  EXPECT_EQ(seen_there, nullptr);
  EXPECT_EQ(vq_thread_key_get(&key), &mine);
}

}  // namespace
