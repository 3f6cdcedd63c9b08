// Arrays: creation, views, edits that leave their input alone, find and order.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "vqbase/vq_array.h"
#include "vqbase/vq_array_replace.h"
#include "vqbase/vq_string.h"

namespace {

vq_sptr<zi_object> str(const char* s) { return zi_string::create(s); }

// Reads the reference count from the object's header, which shows retains made inside the array
// code. The caller's own vq_sptr counts as one.
uint32_t count_of(const vq_sptr<zi_object>& o) { return vq_header_of(o.get())->count; }

// The elements as texts ("-" for null), to compare whole arrays at once.
std::vector<std::string> texts(const vq_sptr<zi_array>& a) {
  std::vector<std::string> out;
  for (uint64_t i = 0; i < a->_count(); ++i) {
    vq_sptr<zi_string> s = vq_query<zi_string>(a->_element(i));
    out.push_back(s ? s->_characters() : "-");
  }
  return out;
}
using T = std::vector<std::string>;

// Members are initialised in order, so a, b and c exist before abc is made from them. While abc
// lives, each string has a count of 2: one for the fixture's pointer and one for the array.
struct ZiArray : ::testing::Test {
  vq_sptr<zi_object> a = str("a"), b = str("b"), c = str("c");
  vq_sptr<zi_array> abc = make({a, b, c});

  // The raw pointers are borrowed: the by-value parameter keeps the elements alive until create
  // has retained them, and afterwards the array holds its own references.
  static vq_sptr<zi_array> make(std::vector<vq_sptr<zi_object>> objects) {
    std::vector<zi_object*> raw;
    for (auto& o : objects) raw.push_back(o.get());
    return zi_array::create(raw.data(), raw.size());
  }
  // True when the view's first item lies inside abc's item storage, which means the items were not
  // copied. The view's length is not checked, so callers compare the texts as well.
  bool shares_items(const vq_sptr<zi_array>& view) const {
    return view->_items() >= abc->_items() && view->_items() < abc->_items() + abc->_count();
  }
};

TEST_F(ZiArray, CreateRetainsEachElementAndReleasesThemWithTheArray) {
  EXPECT_EQ(texts(abc), (T{"a", "b", "c"}));
  // One reference is the fixture's and one the array's; resetting the array must give back exactly
  // its own.
  EXPECT_EQ(count_of(a), 2u);
  abc.reset();
  EXPECT_EQ(count_of(a), 1u);

  zi_object* with_null[] = {a.get(), nullptr};
  vq_sptr<zi_array> an = zi_array::create(with_null, 2);
  EXPECT_EQ(texts(an), (T{"a", "-"}));
  EXPECT_FALSE(an->_element(1));
  EXPECT_FALSE(an->_element(2)) << "past the end";
}

TEST_F(ZiArray, EmptyCreationsGiveTheSharedEmptyArray) {
  vq_sptr<zi_array> empty = zi_array::create();
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->_count(), 0u);
  // A null item list gives the empty array whatever the count says. So do a zero count, a start at
  // the end (3 of 3), a zero length and a null source.
  EXPECT_EQ(zi_array::create(nullptr, 3), empty);
  zi_object* one[] = {a.get()};
  EXPECT_EQ(zi_array::create(one, 0), empty);
  EXPECT_EQ(zi_array::create(abc, 3, 1), empty);
  EXPECT_EQ(zi_array::create(abc, 0, 0), empty);
  EXPECT_EQ(zi_array::create(vq_sptr<zi_array>(), 0, 1), empty);
}

TEST_F(ZiArray, NullTerminatedList) {
  // The arguments are addresses of smart pointers, so the closing nullptr can be told from the
  // address of a pointer that holds nothing.
  EXPECT_EQ(texts(zi_array::create_list(&a, &b, &c, nullptr)), (T{"a", "b", "c"}));
  EXPECT_EQ(texts(zi_array::create_list(&a, nullptr)), (T{"a"}));
  vq_sptr<zi_object> none;
  EXPECT_EQ(texts(zi_array::create_list(&none, &b, nullptr)), (T{"-", "b"})) << "a null object is an element";
  // With no element before the terminator the result is null, not the shared empty array.
  EXPECT_FALSE(zi_array::create_list(nullptr));
}

TEST_F(ZiArray, SubRangesAreViewsThatKeepTheirSourceAlive) {
  // The length is clipped: 100 from index 1 leaves the two elements that exist.
  vq_sptr<zi_array> view = zi_array::create(abc, 1, 100);
  EXPECT_EQ(texts(view), (T{"b", "c"}));
  EXPECT_EQ(view->_items(), abc->_items() + 1);
  // This drops the fixture's reference to the source, so the view alone must keep the shared items
  // valid.
  abc.reset();
  EXPECT_EQ(texts(view), (T{"b", "c"}));
}

TEST_F(ZiArray, InsertPlacesOrAppendsAndLeavesTheInputAlone) {
  vq_sptr<zi_object> x = str("x");
  struct Case {
    unsigned long index;
    T want;
  } cases[] = {{0, {"x", "a", "b", "c"}}, {1, {"a", "x", "b", "c"}}, {3, {"a", "b", "c", "x"}}, {99, {"a", "b", "c", "x"}}};
  for (const Case& k : cases) {
    EXPECT_EQ(texts(zi_array::insert(abc.get(), x.get(), k.index)), k.want) << k.index;
  }
  EXPECT_EQ(texts(abc), (T{"a", "b", "c"}));
  // A null array counts as empty, so index 5 is past its end and x becomes the one element.
  EXPECT_EQ(texts(zi_array::insert(nullptr, x.get(), 5)), (T{"x"}));
  EXPECT_EQ(texts(zi_array::insert(abc.get(), nullptr, 1)), (T{"a", "-", "b", "c"}));
}

TEST_F(ZiArray, InsertArrayReturnsAnOperandWhenTheOtherIsEmpty) {
  vq_sptr<zi_array> xy = make({str("x"), str("y")});
  EXPECT_EQ(texts(zi_array::insert_array(abc.get(), xy.get(), 1)), (T{"a", "x", "y", "b", "c"}));
  EXPECT_EQ(texts(zi_array::insert_array(abc.get(), xy.get(), 10)), (T{"a", "b", "c", "x", "y"}));
  vq_sptr<zi_array> empty = zi_array::create();
  EXPECT_EQ(zi_array::insert_array(empty.get(), xy.get(), 0), xy);
  EXPECT_EQ(zi_array::insert_array(nullptr, xy.get(), 0), xy);
  EXPECT_EQ(zi_array::insert_array(abc.get(), empty.get(), 0), abc);
  EXPECT_EQ(zi_array::insert_array(abc.get(), nullptr, 0), abc);
}

TEST_F(ZiArray, RemoveAtTheEndsMakesViewsAndInTheMiddleACopy) {
  // Without its first or last element the rest is still one unbroken run of abc's items, which a
  // view can describe. Taking out the middle leaves a gap, so that result needs storage of its
  // own.
  vq_sptr<zi_array> first = zi_array::remove_at(abc.get(), 0);
  EXPECT_EQ(texts(first), (T{"b", "c"}));
  EXPECT_TRUE(shares_items(first));
  vq_sptr<zi_array> last = zi_array::remove_at(abc.get(), 2);
  EXPECT_EQ(texts(last), (T{"a", "b"}));
  EXPECT_TRUE(shares_items(last));
  vq_sptr<zi_array> middle = zi_array::remove_at(abc.get(), 1);
  EXPECT_EQ(texts(middle), (T{"a", "c"}));
  EXPECT_FALSE(shares_items(middle));

  EXPECT_EQ(zi_array::remove_at(abc.get(), 3), abc) << "past the end: the input itself";
  EXPECT_FALSE(zi_array::remove_at(nullptr, 0));
  EXPECT_EQ(zi_array::remove_at(make({a}).get(), 0), zi_array::create()) << "the only element";
  EXPECT_EQ(texts(abc), (T{"a", "b", "c"}));
}

TEST_F(ZiArray, FindAndRemoveMatchByContent) {
  vq_sptr<zi_object> other_b = str("b");
  EXPECT_EQ(zi_array::find(abc.get(), other_b.get()), 1u) << "an equal string that is a different object";
  // Not found is the all-ones value; 0 would be mistaken for the first element.
  EXPECT_EQ(zi_array::find(abc.get(), str("zz").get()), ~uint64_t{0});
  EXPECT_EQ(zi_array::find(zi_array::create().get(), a.get()), ~uint64_t{0});
  EXPECT_EQ(zi_array::find(nullptr, a.get()), ~uint64_t{0});
  zi_object* with_null[] = {a.get(), nullptr, nullptr};
  // Null can be searched for, and the first match wins: nulls at 1 and 2 give 1.
  EXPECT_EQ(zi_array::find(zi_array::create(with_null, 3).get(), nullptr), 1u);

  EXPECT_EQ(texts(zi_array::remove(abc.get(), other_b.get())), (T{"a", "c"}));
  EXPECT_EQ(zi_array::remove(abc.get(), str("zz").get()), abc);
}

TEST_F(ZiArray, CompareByContentAndDifferentLengthsByAddress) {
  // New string objects with the same texts, so a result of 0 has to come from content and not from
  // shared pointers.
  vq_sptr<zi_array> again = make({str("a"), str("b"), str("c")});
  EXPECT_EQ(zi_array::compare(abc.get(), again.get()), 0);
  EXPECT_EQ(abc->_compare(again), 0);
  // The first difference decides: at index 1, "b" sorts before "c", hence -1.
  EXPECT_EQ(zi_array::compare(abc.get(), make({a, c, c}).get()), -1);
  EXPECT_EQ(zi_array::compare(make({nullptr}).get(), make({a}).get()), -1) << "null before an object";
  EXPECT_EQ(zi_array::compare(make({nullptr}).get(), make({nullptr}).get()), 0);

  vq_sptr<zi_array> ab = make({a, b});
  // Addresses differ between runs, so the expected sign is worked out from the two pointers.
  int32_t by_address = abc.get() < ab.get() ? -1 : 1;
  EXPECT_EQ(zi_array::compare(abc.get(), ab.get()), by_address);
  EXPECT_EQ(zi_array::compare(nullptr, zi_array::create().get()), 0);
  EXPECT_EQ(abc->_compare(a), abc.get() < static_cast<zi_object*>(a.get()) ? -1 : 1) << "a non-array by address";
  EXPECT_EQ(vq_query<zi_array>(abc), abc);
}

TEST_F(ZiArray, ReplacingAnElementLeavesTheInputAloneAtEveryLength) {
  for (uint64_t n : {3u, 64u, 65u, 500u}) {
    std::vector<vq_sptr<zi_object>> objects;
    for (uint64_t i = 0; i < n; ++i) objects.push_back(str(std::to_string(i).c_str()));
    const vq_sptr<zi_object> fresh = str("new");
    // Start, middle and last, then two indexes past the end that must return the input itself. For
    // n = 3 these are 0, 1, 2, 3 and 10.
    for (uint64_t index : {uint64_t{0}, n / 2, n - 1, n, n + 7}) {
      for (const vq_sptr<zi_object>& object : {fresh, vq_sptr<zi_object>()}) {
        SCOPED_TRACE(std::to_string(n) + " elements, index " + std::to_string(index));
        const vq_sptr<zi_array> input = make(objects);
        const vq_sptr<zi_array> replaced = vq_array_replacing(input, index, object);
        if (index >= n) {
          EXPECT_EQ(replaced, input);
          continue;
        }
        T expected = texts(input);
        expected[index] = object ? "new" : "-";
        EXPECT_EQ(texts(replaced), expected);
        EXPECT_EQ(texts(input), texts(make(objects))) << "the input is unchanged";
      }
    }
    // The arrays were locals of the inner loops and are gone by now, so one reference per element
    // is left, the one in objects.
    for (const vq_sptr<zi_object>& o : objects) EXPECT_EQ(count_of(o), 1u) << "every array let its elements go";
    EXPECT_EQ(count_of(fresh), 1u);
  }
}

TEST_F(ZiArray, RepeatedReplacementsKeepAtMostOneOlderArrayAlive) {
  // Each edit replaces one element of the previous result, which is then
  // dropped. The latest array holds what it lists; besides, at most one
  // older array it shares items with may stay alive, never a chain of them.
  std::vector<vq_sptr<zi_object>> pool;
  for (int i = 0; i < 800; ++i) pool.push_back(str(std::to_string(i).c_str()));
  vq_sptr<zi_array> current = make(std::vector<vq_sptr<zi_object>>(pool.begin(), pool.begin() + 300));
  // The model holds plain pointers without retaining them, so it does not disturb the counts
  // checked below; pool keeps the objects alive.
  std::vector<zi_object*> model(current->_items(), current->_items() + current->_count());
  // A fixed seed repeats the same edits in each run.
  std::mt19937 random(48);
  for (int step = 0; step < 2000; ++step) {
    const uint64_t index = random() % model.size();
    const vq_sptr<zi_object>& object = pool[random() % pool.size()];
    current = vq_array_replacing(current, index, object);
    model[index] = object.get();
    ASSERT_EQ(current->_count(), model.size());
    ASSERT_TRUE(std::equal(model.begin(), model.end(), current->_items())) << "step " << step;
  }
  // Random picks can place one object at several indexes, so listings are counted per object.
  std::vector<uint32_t> listed(pool.size(), 0);
  for (zi_object* o : model)
    ++listed[size_t(std::find_if(pool.begin(), pool.end(), [&](const auto& p) { return p.get() == o; }) - pool.begin())];
  uint64_t held_besides = 0;
  for (size_t i = 0; i < pool.size(); ++i) {
    ASSERT_GE(count_of(pool[i]), 1u + listed[i]) << "element " << i;
    // Takes off the pool's reference and those of the current array. An object listed twice with a
    // count of 4 adds 4 - 1 - 2 = 1, held by an older array.
    held_besides += count_of(pool[i]) - 1 - listed[i];
  }
  // One older array of 300 elements accounts for at most 300 extra references; a chain of them
  // could go beyond that.
  EXPECT_LE(held_besides, model.size());
  current = nullptr;
  for (const vq_sptr<zi_object>& o : pool) EXPECT_EQ(count_of(o), 1u);
}


// Releasing a tree does not take a stack frame per level: arrays nested far
// deeper than a small stack could hold in nested destructors are released on
// a thread with a 256 KB stack, and every level goes.
TEST_F(ZiArray, ADeepTreeIsReleasedOnASmallStack) {
  // 256 KB over 200000 levels is about 1.3 bytes a level, so a release that recursed once per
  // level would overflow the stack.
  constexpr int kLevels = 200000;
  const uint32_t holders = count_of(a);
  vq_sptr<zi_array> tree = make({a});
  // The new array retains the old one before tree lets go of it, so each level ends up held by the
  // one above.
  for (int level = 1; level < kLevels; ++level) tree = make({tree});
  // Just the innermost array lists a, so the whole tree adds one reference.
  ASSERT_EQ(count_of(a), holders + 1);
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
  pthread_t releaser;
  auto release = [](void* held) -> void* {
    static_cast<vq_sptr<zi_array>*>(held)->reset();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&releaser, &attributes, release, &tree), 0);
  // The join must come before tree and the count are read, since the other thread changes both.
  ASSERT_EQ(pthread_join(releaser, nullptr), 0);
  pthread_attr_destroy(&attributes);
  EXPECT_FALSE(tree);
  EXPECT_EQ(count_of(a), holders) << "the deepest level was released";
}

}  // namespace
