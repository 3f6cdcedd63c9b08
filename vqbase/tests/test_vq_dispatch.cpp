// The notification centre: filters, removal, automatic removal, slot levels,
// callbacks that re-enter the centre, and concurrent use.
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../src/services/vq_dispatch_levels.h"
#include "vqbase/vq_dispatch.h"

namespace {

vq_sptr<zi_string> dispatchString(const char* s) { return zi_string::create(s); }

struct heard {
  std::string name;
  // The two pointers are borrowed and serve only to be compared; by the time a test looks at the
  // log, the objects may be gone.
  zi_object* sender;
  zi_object* info;
  bool operator==(const heard&) const = default;
};

// An observer that writes down what it hears and may react to it.
class watcher : public zi_object {
 public:
  // The entry is logged before the reaction runs, so a reaction that removes the observer or posts
  // again still leaves this signal on record.
  void hear(const vq_sptr<zi_signal>& signal) {
    log.push_back({signal->_name()->_characters(), signal->_sender().get(), signal->_info().get()});
    // Calling an empty std::function throws, so a watcher without a reaction must skip the call.
    if (reaction) reaction(signal);
  }
  std::vector<heard> log;
  std::function<void(const vq_sptr<zi_signal>&)> reaction;
};

// Binds the member function into an operation that the centre can call with only an observer and a
// signal.
constexpr vq_observer_op kHear = vq_observer_method<watcher, &watcher::hear>();
// An operation without a function turns _observe into a request to remove registrations.
const vq_observer_op kRemove{};

class Dispatch : public testing::Test {
 protected:
  // Each test gets a centre of its own, so registrations cannot leak from one test to the next.
  vq_sptr<zi_dispatch> centre = vq_dispatch_create();
  vq_sptr<zi_string> changed = dispatchString("changed");
  vq_sptr<zi_string> closed = dispatchString("closed");

  // Without a sender the watcher hears signals from any sender. The caller has to keep the
  // returned pointer: the centre does not keep its observers alive, so a dropped result ends the
  // registration at once.
  vq_sptr<watcher> observing(const vq_sptr<zi_string>& name, const vq_sptr<zi_object>& sender = nullptr) {
    vq_sptr<watcher> w = vq_new<watcher>();
    EXPECT_EQ(centre->_observe(w, kHear, name, sender), 0);
    return w;
  }
  // Counts the slot levels of one name's table; 0 means that the name has no table.
  int levels(const vq_sptr<zi_string>& name) { return vq_dispatch_level_count(centre.get(), name); }
};

TEST_F(Dispatch, PostingANameNobodyObservesCallsNothing) {
  vq_sptr<watcher> w = observing(changed);
  EXPECT_EQ(centre->_post(closed, nullptr, nullptr), 0);
  EXPECT_TRUE(w->log.empty());
  EXPECT_EQ(levels(closed), 0);  // posting makes no table
}

TEST_F(Dispatch, SignalCarriesNameSenderAndInfo) {
  vq_sptr<watcher> w = observing(changed);
  vq_sptr<zi_object> sender = dispatchString("sender"), info = dispatchString("info");
  centre->_post(changed, info, sender);
  // The name is compared as text, the sender and info by address, so copies of them would fail
  // here.
  EXPECT_EQ(w->log, (std::vector<heard>{{"changed", sender.get(), info.get()}}));
}

TEST_F(Dispatch, SenderFilters) {
  vq_sptr<zi_object> one = dispatchString("one"), two = dispatchString("two");
  vq_sptr<watcher> only_one = observing(changed, one);
  vq_sptr<watcher> any = observing(changed);
  // The expected sizes are running totals over the three posts. The filtered watcher hears the
  // first only and stays at 1, even when a post has no sender, while the other goes 1, 2, 3.
  struct {
    zi_object* sender;
    size_t heard_by_only_one;
    size_t heard_by_any;
  } posts[] = {{one.get(), 1, 1}, {two.get(), 1, 2}, {nullptr, 1, 3}};
  for (const auto& p : posts) {
    centre->_post(changed, nullptr, vq_sptr<zi_object>::borrow(p.sender));
    EXPECT_EQ(only_one->log.size(), p.heard_by_only_one);
    EXPECT_EQ(any->log.size(), p.heard_by_any);
  }
}

TEST_F(Dispatch, ArgumentChecks) {
  vq_sptr<watcher> w = vq_new<watcher>();
  // A registration needs a name and is refused without one, while a null observer in the next line
  // is quietly accepted with 0.
  EXPECT_EQ(centre->_observe(w, kHear, nullptr, nullptr), 22);
  EXPECT_EQ(centre->_observe(nullptr, kHear, changed, nullptr), 0);
  EXPECT_EQ(centre->_observe(w, kRemove, changed, nullptr), 0);  // nothing to remove
  EXPECT_EQ(centre->_post(nullptr, nullptr, nullptr), 0);
}

TEST_F(Dispatch, SixthRegistrationOpensTheNextLevel) {
  std::vector<vq_sptr<watcher>> watchers;
  // Five registrations fill the first level, so the sixth below needs a second one. The post must
  // then walk both levels for all six watchers to hear it.
  for (int i = 0; i < 5; ++i) watchers.push_back(observing(changed));
  EXPECT_EQ(levels(changed), 1);
  watchers.push_back(observing(changed));
  EXPECT_EQ(levels(changed), 2);
  centre->_post(changed, nullptr, nullptr);
  for (auto& w : watchers) EXPECT_EQ(w->log.size(), 1u);
}

TEST_F(Dispatch, DeadObserverIsNotCalledAndItsSlotIsReused) {
  std::vector<vq_sptr<watcher>> watchers;
  for (int i = 0; i < 5; ++i) watchers.push_back(observing(changed));
  // The weak reference does not keep the watcher alive; it is there to show that the erase really
  // destroyed it.
  vq_sptr<zi_weak> gone = watchers[2]->_weak();
  watchers.erase(watchers.begin() + 2);  // the only reference: destroyed
  EXPECT_FALSE(gone->_alive());
  centre->_post(changed, nullptr, nullptr);
  for (auto& w : watchers) EXPECT_EQ(w->log.size(), 1u);
  // This is the sixth registration for the name but only the fifth living one. It fits in the
  // first level only if the dead watcher's slot was given back.
  watchers.push_back(observing(changed));
  EXPECT_EQ(levels(changed), 1) << "the dead observer's slot was not freed";
}

TEST_F(Dispatch, DeadSenderTakesItsFilteredRegistrationsAlong) {
  vq_sptr<watcher> w = vq_new<watcher>();
  vq_sptr<zi_object> sender = dispatchString("sender");
  // Registering the same observer again with the same name and sender takes another slot each
  // time, so these five fill the first level.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(centre->_observe(w, kHear, changed, sender), 0);
  sender.reset();
  vq_sptr<zi_object> newcomer = dispatchString("newcomer");  // may well reuse the dead sender's address
  // If the newcomer does sit at the old address, a filter that compared addresses alone would
  // match it, and the log would not be empty.
  centre->_post(changed, nullptr, newcomer);
  EXPECT_TRUE(w->log.empty());
  // The observer lives on; its registrations' slots must be free all the same.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(centre->_observe(w, kHear, changed, nullptr), 0);
  EXPECT_EQ(levels(changed), 1);
}

TEST_F(Dispatch, RemovedObserverOfALiveSenderFreesItsSlot) {
  vq_sptr<zi_object> sender = dispatchString("sender");
  for (int i = 0; i < 5; ++i) {
    // The watcher lives for one round only. In rounds 0, 2 and 4 it is removed and then dies; in
    // rounds 1 and 3 it just dies. The sender stays alive throughout, so its death cannot be what
    // frees the slots.
    vq_sptr<watcher> w = observing(changed, sender);
    if (i % 2 == 0) {
      EXPECT_EQ(centre->_observe(w, kRemove, nullptr, nullptr), 0);
    }
    // odd ones simply die
  }
  vq_sptr<watcher> last = observing(changed, sender);
  EXPECT_EQ(levels(changed), 1);
  centre->_post(changed, nullptr, sender);
  EXPECT_EQ(last->log.size(), 1u);
}

TEST_F(Dispatch, RemovalByNameAndSender) {
  vq_sptr<zi_object> one = dispatchString("one"), two = dispatchString("two");
  vq_sptr<watcher> w = vq_new<watcher>();
  // Registers one watcher for all four pairs of name and sender, so each removal below can be
  // checked for what it takes and what it leaves.
  for (auto* name : {&changed, &closed}) {
    for (auto* sender : {&one, &two}) centre->_observe(w, kHear, *name, *sender);
  }
  // Clears the log before posting, so the answer is about this one post and not about earlier
  // ones.
  auto hears = [&](const vq_sptr<zi_string>& name, const vq_sptr<zi_object>& sender) {
    w->log.clear();
    centre->_post(name, nullptr, sender);
    return !w->log.empty();
  };
  // Giving both name and sender removes just that pair. The name is a new string object on
  // purpose.
  centre->_observe(w, kRemove, dispatchString("changed"), one);  // names compare by text
  EXPECT_FALSE(hears(changed, one));
  EXPECT_TRUE(hears(changed, two));
  EXPECT_TRUE(hears(closed, one));
  // A null sender in a removal matches every sender of that name, so both registrations for closed
  // go at once.
  centre->_observe(w, kRemove, closed, nullptr);
  EXPECT_FALSE(hears(closed, one));
  EXPECT_FALSE(hears(closed, two));
  EXPECT_TRUE(hears(changed, two));
  // With neither name nor sender, whatever is left of this observer's registrations is removed.
  centre->_observe(w, kRemove, nullptr, nullptr);
  EXPECT_FALSE(hears(changed, two));
}

TEST_F(Dispatch, ObserverMayRemoveItselfInsideItsCallback) {
  vq_sptr<watcher> w = observing(changed);
  // The lambda captures w by reference. A copy of the pointer stored inside the watcher's own
  // reaction would keep the watcher alive for good.
  w->reaction = [&](const vq_sptr<zi_signal>&) { centre->_observe(w, kRemove, changed, nullptr); };
  centre->_post(changed, nullptr, nullptr);
  centre->_post(changed, nullptr, nullptr);
  EXPECT_EQ(w->log.size(), 1u);
  observing(changed);
  EXPECT_EQ(levels(changed), 1);  // its slot was freed once the post let go of it
}

TEST_F(Dispatch, CallbacksRunWithNoLockHeld) {
  vq_sptr<watcher> relay = observing(changed);
  vq_sptr<watcher> listener = observing(closed);
  vq_sptr<watcher> late;
  relay->reaction = [&](const vq_sptr<zi_signal>& signal) {
    // Registers just once, on the first signal. If the post held the centre's lock during
    // callbacks, this call and the post below could block on it.
    if (!late) late = observing(changed);  // registering from a callback
    // The relay observes changed and posts closed, so this inner post does not call the relay
    // again.
    centre->_post(closed, nullptr, signal->_sender());  // posting from a callback
  };
  centre->_post(changed, nullptr, nullptr);
  EXPECT_EQ(listener->log.size(), 1u);
  centre->_post(changed, nullptr, nullptr);
  EXPECT_EQ(listener->log.size(), 2u);
  // Whether the first post reaches an observer that was added while it ran is left open. The
  // second post must reach it, which makes 1 the smallest right answer.
  EXPECT_GE(late->log.size(), 1u);
}

TEST_F(Dispatch, CallbackIsAFunctionWithAContext) {
  int calls = 0;
  // A lambda without captures converts to a plain function pointer, so its state travels through
  // the context pointer. The counter must therefore live as long as the registration can be
  // called.
  vq_observer_op counting{[](void* context, zi_object*, const vq_sptr<zi_signal>&) { ++*static_cast<int*>(context); },
                          &calls};
  vq_sptr<zi_object> observer = dispatchString("observer");
  ASSERT_EQ(centre->_observe(observer, counting, changed, nullptr), 0);
  centre->_post(changed, nullptr, nullptr);
  centre->_post(changed, nullptr, nullptr);
  EXPECT_EQ(calls, 2);
}

TEST_F(Dispatch, DestroyingTheCentreLeavesObserversAlone) {
  vq_sptr<zi_object> sender = dispatchString("sender");
  vq_sptr<watcher> w = observing(changed, sender);
  vq_sptr<zi_weak> centre_weak = centre->_weak();
  // The centre goes first, while its observer and the sender are both alive, so their later ends
  // must cope with a centre that is no longer there.
  centre.reset();
  EXPECT_FALSE(centre_weak->_alive());
  w.reset();  // its monitor finds the centre gone
  sender.reset();
}

TEST(DispatchDefault, IsOneCentreForTheProcess) {
  zi_dispatch* centre = vq_dispatch_default();
  ASSERT_NE(centre, nullptr);
  EXPECT_EQ(vq_dispatch_default(), centre);
  vq_sptr<watcher> w = vq_new<watcher>();
  // The default centre is shared by the whole process, so the test uses a name that no other code
  // is likely to post.
  vq_sptr<zi_string> name = dispatchString("velmora.test.default");
  ASSERT_EQ(centre->_observe(w, kHear, name, nullptr), 0);
  centre->_post(name, nullptr, nullptr);
  EXPECT_EQ(w->log.size(), 1u);
}

// Observers come, go and remove themselves while another thread posts.
TEST_F(Dispatch, ConcurrentPostsAndRegistrations) {
  vq_sptr<zi_object> sender = dispatchString("sender");
  std::atomic<bool> stop{false};
  std::atomic<long> delivered{0};
  vq_observer_op counting{[](void* context, zi_object*, const vq_sptr<zi_signal>&) {
                            ++*static_cast<std::atomic<long>*>(context);
                          },
                          &delivered};
  std::thread poster([&] {
    while (!stop) centre->_post(changed, nullptr, sender);
  });
  for (int round = 0; round < 2000; ++round) {
    // The observer's only owner is this round, so it dies at the end of each pass, often while the
    // poster is walking the table.
    vq_sptr<zi_object> observer = zi_string::create("observer", 8);
    // Odd rounds filter by the sender and even ones take any, so both kinds match the poster's
    // signals. Every third round removes its observer before it dies; the others leave that to the
    // automatic removal.
    ASSERT_EQ(centre->_observe(observer, counting, changed, round % 2 ? sender : nullptr), 0);
    if (round % 3 == 0) centre->_observe(observer, kRemove, changed, nullptr);
  }
  stop = true;
  // The join must come before the final checks, so that no post is still running and the last
  // watcher hears exactly one signal.
  poster.join();
  vq_sptr<watcher> last = observing(changed, sender);
  centre->_post(changed, nullptr, sender);
  EXPECT_EQ(last->log.size(), 1u);
  // A post under way can hold on to a slot for a while, so a second level is allowed, but 2000
  // rounds must not make the table grow further.
  EXPECT_LE(levels(changed), 2);  // slots of gone observers were reused
}

}  // namespace
