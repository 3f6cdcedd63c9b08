// Completion events and chaining, directly and onto ports.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "vqbase/vq_port.h"

namespace {

// What a chained function saw when it ran.
struct sighting {
  // Stored last by note(), so a thread that reads true here can also read the plain fields below
  // without a race.
  std::atomic<bool> ran{false};
  std::thread::id thread;
  zi_port* port = nullptr;
  zi_object* argument = nullptr;
  zi_object* source = nullptr;
  // Starts as true, so finding false proves that note() ran and saw a completed source.
  bool source_pending = true;
};
// Chained functions are plain function pointers without captures, so note() reaches the current
// test's record through this global.
sighting* g_sighting = nullptr;

// The cast is valid only when the second object is the source event, as it is for functions
// chained with _then.
void note(zi_object* argument, zi_object* source) {
  g_sighting->thread = std::this_thread::get_id();
  g_sighting->port = vq_port_current();
  g_sighting->argument = argument;
  g_sighting->source = source;
  g_sighting->source_pending = static_cast<zi_event*>(source)->_pending();
  g_sighting->ran = true;
}

// Occupies the thread that runs it until the gate is signalled, which lets a test decide when a
// port becomes free.
void wait_on_gate(zi_object* gate, zi_object*) { static_cast<zi_semaphore*>(gate)->_wait(); }

class Event : public testing::Test {
 protected:
  // A new fixture is built for each test, so seen starts out blank. Tests must let a chained
  // note() finish before they end, because TearDown clears the pointer it uses.
  void SetUp() override { g_sighting = &seen; }
  void TearDown() override { g_sighting = nullptr; }
  sighting seen;
};

TEST_F(Event, CompletesWhenTheTakenConditionIsDropped) {
  vq_sptr<zi_event> event = vq_event_create();
  ASSERT_TRUE(event);
  EXPECT_TRUE(event->_pending());
  vq_sptr<zi_cond> first = event->_condition();   // takes the event's reference
  vq_sptr<zi_cond> second = event->_condition();  // through the weak block
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  EXPECT_TRUE(first->_pending());
  // One of two references is gone, so the event stays pending; only dropping the last one
  // completes it.
  second.reset();
  EXPECT_TRUE(event->_pending());
  first.reset();
  EXPECT_FALSE(event->_pending());
  // A completed event has no condition left to hand out and returns null.
  EXPECT_FALSE(event->_condition());
  vq_event_wait(event.get());  // complete: returns at once
}

TEST_F(Event, ConditionIsNotPendingOnceItsEventIsGone) {
  vq_sptr<zi_event> event = vq_event_create();
  vq_sptr<zi_cond> condition = event->_condition();
  // The condition outlives its event and stays usable, but nothing is left for it to complete.
  event.reset();
  EXPECT_FALSE(condition->_pending());
}

// True once thread tid sleeps in the kernel.
bool sleeping(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The state letter follows the thread name, which is in parentheses and may itself contain ')',
  // so the search runs from the end. In "7 (a) b) S 1" the last ')' plus 2 lands on S.
  const size_t name_end = line.rfind(')');
  // The npos test must come first: a thread that cannot be read gives an empty line, and compare
  // would then throw for a position out of range.
  return name_end != std::string::npos && line.compare(name_end + 2, 1, "S") == 0;
}

TEST_F(Event, WaitingOnAnUntakenConditionLastsUntilTheEventIsDestroyed) {
  vq_sptr<zi_event> untaken = vq_event_create();
  std::atomic<pid_t> waiter_tid{0};
  std::atomic<bool> returned{false};
  // The waiter gets a raw pointer, because a counted reference would keep the event alive and the
  // reset below would not destroy it.
  std::thread waiter([&, event = untaken.get()] {
    waiter_tid = gettid();
    vq_event_wait(event);
    returned = true;
  });
  while (waiter_tid == 0 || !sleeping(waiter_tid)) std::this_thread::yield();
  // Gives a wait that wrongly returns early time to set the flag before it is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(returned);
  EXPECT_TRUE(untaken->_pending());  // the waiter did not take the condition
  untaken.reset();
  waiter.join();
  EXPECT_TRUE(returned);
}

TEST_F(Event, ThenOnACompleteEventRunsAtOnceOnTheCallingThread) {
  vq_sptr<zi_event> source = vq_event_create();
  // Taking the condition and dropping it in the same statement completes the event.
  source->_condition().reset();
  vq_sptr<zi_string> argument = zi_string::create("argument");
  // With no port, the function runs inside this call, so seen can be checked right after it
  // without waiting.
  vq_sptr<zi_event> chained = source->_then(nullptr, &note, argument.get());
  ASSERT_TRUE(chained);
  EXPECT_TRUE(seen.ran);
  EXPECT_EQ(seen.thread, std::this_thread::get_id());
  EXPECT_EQ(seen.argument, argument.get());
  EXPECT_EQ(seen.source, source.get());
  EXPECT_FALSE(chained->_pending());
}

TEST_F(Event, ThenRunsOnTheThreadThatCompletesTheSource) {
  vq_sptr<zi_event> source = vq_event_create();
  vq_sptr<zi_cond> condition = source->_condition();
  vq_sptr<zi_event> chained = source->_then(nullptr, &note, nullptr);
  EXPECT_FALSE(seen.ran);
  EXPECT_TRUE(chained->_pending());

  // The test holds the only reference to the condition, so this reset completes the source, and
  // the chained function runs on this thread.
  std::thread completer([&] { condition.reset(); });
  // The id has to be read before join, after which the thread object no longer has one.
  const std::thread::id completer_id = completer.get_id();
  completer.join();
  EXPECT_TRUE(seen.ran);
  EXPECT_EQ(seen.thread, completer_id);
  EXPECT_FALSE(seen.source_pending);
  EXPECT_FALSE(chained->_pending());
}

TEST_F(Event, ChainingOntoAPortRunsThere) {
  vq_sptr<zi_port> port = vq_port_create(1, 0, zi_string::create("velmora.chain"));
  vq_sptr<zi_semaphore> gate = vq_semaphore_create(0);
  vq_sptr<zi_event> source = vq_event_create();
  vq_sptr<zi_cond> condition = source->_condition();
  vq_sptr<zi_event> chained = source->_then(port.get(), &note, nullptr);

  // Hold the port busy: the chained command must wait behind this one.
  port->_post(&wait_on_gate, gate.get(), nullptr);
  // The source is complete from here on, but its chained command is queued behind the blocked one,
  // so the chained event is still pending.
  condition.reset();
  EXPECT_TRUE(chained->_pending());
  gate->_signal();
  // note() runs on the port's thread, so seen may be read only after this wait.
  vq_event_wait(chained.get());
  EXPECT_TRUE(seen.ran);
  EXPECT_EQ(seen.port, port.get());
  EXPECT_EQ(seen.source, source.get());
  EXPECT_FALSE(seen.source_pending);
}

TEST_F(Event, ThenOntoAPortOnACompleteEventPostsAtOnce) {
  vq_sptr<zi_port> port = vq_port_create(1, 0, nullptr);
  vq_sptr<zi_event> source = vq_event_create();
  source->_condition().reset();
  // The temporary event lives until the end of the full statement, so the raw pointer stays valid
  // throughout the wait.
  vq_event_wait(source->_then(port.get(), &note, nullptr).get());
  EXPECT_TRUE(seen.ran);
  EXPECT_EQ(seen.port, port.get());
}

TEST_F(Event, PostedEventCompletesWithoutAnyoneWaiting) {
  vq_sptr<zi_port> port = vq_port_create(1, 0, nullptr);
  vq_sptr<zi_semaphore> gate = vq_semaphore_create(0);
  // Posting returns an event of its own, which stays pending while the command is blocked on the
  // gate.
  vq_sptr<zi_event> posted = port->_post(&wait_on_gate, gate.get(), nullptr);
  EXPECT_TRUE(posted->_pending());
  gate->_signal();
  while (posted->_pending()) std::this_thread::yield();
  EXPECT_FALSE(posted->_condition());
}

}  // namespace
