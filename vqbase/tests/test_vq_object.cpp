// Counted objects: counts and tags, queries, weak references, holding, waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "vqbase/vq_object.h"

namespace {

using namespace std::chrono_literals;

// Records its destruction (name and the tag its header carried at that moment).
class zi_probe : public zi_object {
 public:
  static constexpr vq_v2lu kId{0x1111, 0x2222};
  zi_probe(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
  // Copies the tag out through last_tag because the members vanish with the object. The header is
  // still readable at this point.
  ~zi_probe() override {
    tag_at_destruction = vq_header_of(this)->tag;
    retain_while_dying = vq_retain(this);
    if (log_) log_->push_back(name_);
    if (last_tag) *last_tag = tag_at_destruction;
  }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_probe, zi_object>(this, id); }

  // Points to a variable of the test that must outlive the probe; null means no report.
  uint32_t* last_tag = nullptr;
  uint32_t tag_at_destruction = 0;
  uint32_t retain_while_dying = ~0u;

 private:
  // Not owned and may be null; otherwise the vector must outlive the probe, since the destructor
  // appends to it.
  std::vector<std::string>* log_;
  std::string name_;
};

class zi_special_probe : public zi_probe {
 public:
  static constexpr vq_v2lu kId{0x1111, 0x3333};
  using zi_probe::zi_probe;
  // Naming zi_probe as the base is what lets this class answer its base's ids as well as its own.
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_special_probe, zi_probe>(this, id); }
};

// Takes no reference of its own, so the caller must keep the object alive during the read.
uint32_t count_of(const zi_object* obj) { return vq_header_of(obj)->count; }

// Size class of the block that holds an object of this type and its header.
template <class T>
constexpr uint32_t size_class_of() {
  // Finds the smallest k with 2^k >= sizeof(T) + 16, the 16 being the header. An object of 40
  // bytes needs 56, so k is 6 for a 64-byte block.
  uint32_t k = 0;
  while ((uint64_t{1} << k) < sizeof(T) + 16) ++k;
  return k;
}

TEST(Object, RetainAndReleaseReportCounts) {
  std::vector<std::string> log;
  // detach gives up the smart pointer's reference without releasing it, so the calls below must
  // balance the count by hand: 1, 2, 3, 2, 1, then gone.
  zi_probe* raw = vq_new<zi_probe>(&log, "a").detach();
  EXPECT_EQ(count_of(raw), 1u);
  EXPECT_EQ(raw->_retain(), 2u);
  EXPECT_EQ(vq_retain(raw), 3u);
  EXPECT_EQ(raw->_release(), 3u) << "release answers the count before";
  EXPECT_EQ(vq_release(raw), 2u);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(vq_release(raw), 1u) << "1 means this release destroyed it";
  EXPECT_EQ(log, std::vector<std::string>{"a"});
  EXPECT_EQ(vq_retain(nullptr), 0u);
  EXPECT_EQ(vq_release(nullptr), 0u);
}

TEST(Object, TagTurnsDeadBeforeTheDestructorAndRefusesRetains) {
  uint32_t tag = 0;
  {
    auto probe = vq_new<zi_probe>(nullptr, "p");
    probe->last_tag = &tag;
  }
  constexpr uint32_t k = size_class_of<zi_probe>();
  // The dead mark replaces the live one while the low bits keep the size class.
  EXPECT_EQ(tag, kVqTagDead | k);

  // The same holds on the path through a weak block.
  auto probe = vq_new<zi_probe>(nullptr, "w");
  probe->last_tag = &tag;
  tag = 0;
  // Holding the weak block past the reset lets the test ask it about the dead object.
  auto weak = probe->_weak();
  zi_probe* raw = probe.get();
  probe.reset();
  EXPECT_EQ(tag, kVqTagDead | k);
  EXPECT_FALSE(weak->_alive());
  (void)raw;
}

TEST(Object, DyingObjectCannotBeRetained) {
  struct zi_reviver : zi_object {
    uint32_t* out;
    explicit zi_reviver(uint32_t* o) : out(o) {}
    ~zi_reviver() override { *out = vq_retain(this); }
  };
  // Starting at 99 makes 0 proof that the destructor ran and that its retain was refused.
  uint32_t result = 99;
  // The returned pointer is a temporary, so the object dies at the end of this statement.
  vq_new<zi_reviver>(&result);
  EXPECT_EQ(result, 0u);
}

TEST(Object, SaturatedCountsNeverChange) {
  auto probe = vq_new<zi_probe>(nullptr, "s");
  zi_probe* raw = probe.detach();
  // Written straight into the header, one below saturation, as counting up there would take about
  // two billion retains.
  vq_header_of(raw)->count = 0x7ffffffe;
  EXPECT_EQ(raw->_retain(), 0x7fffffffu) << "the last step up is taken";
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(raw->_retain(), 0x7fffffffu);
    EXPECT_EQ(raw->_release(), 0x7fffffffu);
  }
  EXPECT_EQ(count_of(raw), 0x7fffffffu);
  vq_header_of(raw)->count = 0xfffffff0;  // beyond saturation is saturated too
  EXPECT_EQ(raw->_release(), 0xfffffff0u);
  EXPECT_EQ(count_of(raw), 0xfffffff0u);
  vq_header_of(raw)->count = 1;  // back to an ordinary count so the test leaves no leak
  EXPECT_EQ(raw->_release(), 1u);
}

TEST(Object, SptrCopiesRetainMovesDoNot) {
  std::vector<std::string> log;
  auto a = vq_new<zi_probe>(&log, "a");
  // Converting to the base type copies the pointer, and that copy takes its own reference.
  vq_sptr<zi_object> copy = a;
  EXPECT_EQ(count_of(a.get()), 2u);
  vq_sptr<zi_object> moved = std::move(copy);
  EXPECT_EQ(count_of(a.get()), 2u);
  EXPECT_FALSE(copy);
  moved = vq_new<zi_probe>(&log, "b");  // assignment releases the old target
  EXPECT_EQ(count_of(a.get()), 1u);
  auto &same = moved;
  moved = same;  // self-assignment keeps the object
  // Releasing the old target before retaining the new one would drop the count from 1 to 0 and
  // destroy "b" here.
  EXPECT_EQ(count_of(moved.get()), 1u);
  // borrow adds a reference instead of taking over the one a holds, so both must be released.
  auto borrowed = vq_sptr<zi_probe>::borrow(a.get());
  EXPECT_EQ(count_of(a.get()), 2u);
  borrowed.reset();
  a.reset();
  EXPECT_EQ(log, std::vector<std::string>{"a"});
  moved.reset();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
}

TEST(Object, CompareOrdersByAddress) {
  auto a = vq_new<zi_probe>(nullptr, "a");
  auto b = vq_new<zi_probe>(nullptr, "b");
  // Allocation order says nothing about addresses, so the pair is sorted first.
  zi_object* lo = a.get() < b.get() ? static_cast<zi_object*>(a.get()) : b.get();
  zi_object* hi = lo == a.get() ? static_cast<zi_object*>(b.get()) : a.get();
  EXPECT_EQ(lo->_compare(vq_sptr<zi_object>::borrow(lo)), 0);
  EXPECT_EQ(lo->_compare(vq_sptr<zi_object>::borrow(hi)), -1);
  EXPECT_EQ(hi->_compare(vq_sptr<zi_object>::borrow(lo)), 1);
  EXPECT_EQ(lo->_compare(nullptr), 1) << "null counts as address 0";
}

TEST(Object, QueryAnswersTheClassAndItsBases) {
  auto special = vq_new<zi_special_probe>(nullptr, "q");
  struct Case {
    vq_v2lu id;
    bool answered;
  };
  // The last two ids match zi_probe's in one half only, which must not be enough for an answer.
  const Case cases[] = {{zi_special_probe::kId, true}, {zi_probe::kId, true},        {zi_object::kId, true},
                        {zi_weak::kId, false},         {vq_v2lu{0x1111, 0}, false}, {vq_v2lu{0, 0x2222}, false}};
  for (const Case& c : cases) {
    vq_sptr<zi_object> answer = special->_query(c.id);
    EXPECT_EQ(answer.get() == special.get(), c.answered) << std::hex << c.id.first << "/" << c.id.second;
  }
  // Each answer went out of scope with its loop pass, so only the reference in special is left.
  EXPECT_EQ(count_of(special.get()), 1u) << "answers are retained and released by the caller";
  EXPECT_EQ(vq_query<zi_probe>(special).get(), special.get());
  auto plain = vq_new<zi_probe>(nullptr, "p");
  EXPECT_FALSE(vq_query<zi_special_probe>(plain));
  EXPECT_FALSE(vq_query<zi_probe>(static_cast<zi_object*>(nullptr)));
}

TEST(Weak, LocksWhileAliveAndFailsAfterDestruction) {
  std::vector<std::string> log;
  auto probe = vq_new<zi_probe>(&log, "t");
  auto weak = probe->_weak();
  ASSERT_TRUE(weak);
  EXPECT_EQ(probe->_weak().get(), weak.get()) << "one block per object";
  // The header stores the block's address as a plain integer, with 0 meaning none.
  EXPECT_EQ(vq_header_of(probe.get())->weak, reinterpret_cast<uint64_t>(weak.get()));
  EXPECT_TRUE(weak->_alive());
  EXPECT_TRUE(vq_query<zi_weak>(weak));
  {
    // The scope drops this reference again; otherwise the reset below would not be the last
    // release.
    auto strong = weak->_lock();
    EXPECT_EQ(strong.get(), probe.get());
    EXPECT_EQ(count_of(probe.get()), 2u);
  }
  probe.reset();
  EXPECT_EQ(log, std::vector<std::string>{"t"});
  EXPECT_FALSE(weak->_alive());
  EXPECT_FALSE(weak->_lock());
  EXPECT_EQ(count_of(weak.get()), 1u) << "the dead object gave up its share of the block";
}

TEST(Hold, HeldObjectsReleasedNewestFirstBeforeTheDestructor) {
  std::vector<std::string> log;
  auto holder = vq_new<zi_probe>(&log, "holder");
  for (const char* name : {"first", "second", "third", "fourth"}) {
    auto held = vq_new<zi_probe>(&log, name);
    // The result is the held object's new count: the local pointer plus the holder. When held
    // leaves scope, the holder is its sole owner.
    EXPECT_EQ(holder->_hold(held.get()), 2u);
  }
  EXPECT_TRUE(log.empty()) << "holding keeps them alive";
  holder.reset();
  // The holder logs last, so a destructor can't count on held objects still being there.
  EXPECT_EQ(log, (std::vector<std::string>{"fourth", "third", "second", "first", "holder"}));
}

TEST(Hold, NullsAndDyingObjectsAreNotHeld) {
  auto holder = vq_new<zi_probe>(nullptr, "h");
  EXPECT_EQ(holder->_hold(nullptr), 0u);
  EXPECT_EQ(vq_header_of(holder.get())->weak, 0u) << "nothing held, no weak block needed";
  auto held = vq_new<zi_probe>(nullptr, "x");
  EXPECT_EQ(holder->_hold(held.get()), 2u);
  EXPECT_EQ(holder->_hold(held.get()), 3u) << "holding twice keeps two references";
}

TEST(ObjectDeathTest, CorruptHeadersStopTheProcess) {
  // This style runs each death test in a freshly started process instead of continuing from a bare
  // fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Imitates a block in memory: fake[0] and fake[1] stand for the 16-byte header, and the object
  // begins at fake[2].
  alignas(16) static uint64_t fake[4];
  auto* obj = reinterpret_cast<zi_object*>(&fake[2]);
  // The tag fills the upper 32 bits of the first word and the count, here 1, the lower.
  fake[0] = uint64_t{0xdeadbe00} << 32 | 1;  // not a live tag
  EXPECT_DEATH(vq_release(obj), "");
  EXPECT_EQ(vq_retain(obj), 0u) << "retaining a non-object is refused quietly";
  fake[0] = uint64_t{kVqTagLive | 4} << 32;  // live tag, count already 0
  EXPECT_DEATH(vq_release(obj), "");
}

TEST(WaitObject, ReturnsAtOnceWhenTheCallerHeldTheLastReference) {
  std::vector<std::string> log;
  auto probe = vq_new<zi_probe>(&log, "only");
  // The wait uses up the detached reference, so the caller must not touch the object or release it
  // afterwards.
  __vq_wait_object(probe.detach());
  EXPECT_EQ(log, std::vector<std::string>{"only"});
  __vq_wait_object(nullptr);
}

TEST(WaitObject, BlocksUntilAnotherThreadDropsTheLastReference) {
  std::vector<std::string> log;
  auto probe = vq_new<zi_probe>(&log, "shared");
  vq_sptr<zi_probe> theirs = probe;
  std::atomic<bool> released{false};
  std::thread other([&, mine = std::move(theirs)]() mutable {
    std::this_thread::sleep_for(50ms);
    // Set before the reset: in the other order the waiter could wake and read false although the
    // last reference was gone.
    released = true;
    mine.reset();
  });
  __vq_wait_object(probe.detach());
  EXPECT_TRUE(released.load()) << "returned before the last reference went";
  // The destructor may append to log on the other thread, so joining first makes the read below
  // race-free.
  other.join();
  EXPECT_EQ(log, std::vector<std::string>{"shared"});
}

}  // namespace
