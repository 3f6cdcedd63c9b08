// Dictionaries and maps: building (last duplicate wins), lookup, merge and
// removal that return an input when nothing changes, and order.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "vqbase/vq_dict.h"
#include "vqbase/vq_string.h"

namespace {

// Every call is expected to make a fresh object, even for text used before; the identity checks on
// maps and values rest on that. The result is typed as the base object because the pair-list
// creators are handed addresses of such pointers as values.
vq_sptr<zi_object> str(const char* s) { return zi_string::create(s); }
vq_sptr<zi_string> key(const char* s) { return zi_string::create(s); }
// Reads the reference count straight from the object's header. The number is exact only while no
// other thread holds or drops references, so the threaded test reads it after joining.
uint32_t count_of(const zi_object* o) { return vq_header_of(o)->count; }

// "k=v,k=v" in key order; "-" for a null value.
std::string entries(const vq_sptr<zi_dict>& d) {
  std::string out;
  // The two arrays run in parallel: element i of the values belongs to element i of the keys.
  vq_sptr<zi_array> keys = d->_keys(), values = d->_values();
  for (uint64_t i = 0; i < d->_count(); ++i) {
    vq_sptr<zi_string> k = vq_query<zi_string>(keys->_element(i));
    // The query gives null for an object of another type, so a value that is not a string prints
    // as "-" too, just like a null one.
    vq_sptr<zi_string> v = vq_query<zi_string>(values->_element(i));
    // The key is wrapped in std::string first because two plain character pointers cannot be
    // added.
    out += (i ? "," : "") + std::string(k->_characters()) + "=" + (v ? v->_characters() : "-");
  }
  return out;
}

TEST(ZiDict, EveryCreatorSortsKeysAndKeepsTheLastDuplicate) {
  vq_sptr<zi_object> x = str("x"), y = str("y"), z = str("z");
  // The list of pairs ends at the nullptr. Here b=x, a=y and b=z go in; sorting puts a first, and
  // of the two b entries the later one, z, stays.
  EXPECT_EQ(entries(zi_dict::create("b", &x, "a", &y, "b", &z, nullptr)), "a=y,b=z");

  // The two "b" keys are separate objects with equal text, so this holds only if duplicates are
  // found by text and not by address.
  vq_sptr<zi_string> a = key("a"), b = key("b"), other_b = key("b");
  EXPECT_EQ(entries(zi_dict::create(&b, &x, &a, &y, &other_b, &z, nullptr)), "a=y,b=z");

  // The same three pairs again, as raw arrays with a count. The smart pointers above keep the
  // objects alive during the call.
  zi_string* keys[] = {b.get(), a.get(), other_b.get()};
  zi_object* values[] = {x.get(), y.get(), z.get()};
  EXPECT_EQ(entries(zi_dict::create(keys, values, 3)), "a=y,b=z");

  vq_sptr<zi_object> not_a_string = zi_dict::create("k", &x, nullptr);
  // Values pair with keys by position before skipping: b takes x, the dictionary uses up the first
  // y, a takes the second y, and other_b at index 3 is past the three values and gets null. As the
  // last duplicate it replaces b=x with null. Were positions closed up after the skip, b would end
  // as y.
  zi_object* key_items[] = {b.get(), not_a_string.get() /* skipped */, a.get(), other_b.get()};
  zi_object* value_items[] = {x.get(), y.get(), y.get()};
  vq_sptr<zi_dict> from_arrays =
      zi_dict::create(zi_array::create(key_items, 4), zi_array::create(value_items, 3));
  EXPECT_EQ(entries(from_arrays), "a=y,b=-") << "values past the values array are null";
}

// These checks ask for the very same object, not just for another dictionary without entries.
TEST(ZiDict, EmptyCreationsGiveTheSharedEmptyDictionary) {
  vq_sptr<zi_dict> empty = zi_dict::create();
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->_count(), 0u);
  // A bare nullptr would convert to either pointer type, so the casts choose which creator is
  // called. In both the null ends the list before its first pair.
  EXPECT_EQ(zi_dict::create(static_cast<const char*>(nullptr)), empty);
  EXPECT_EQ(zi_dict::create(static_cast<const vq_sptr<zi_string>*>(nullptr)), empty);
  // A count of 4 with null arrays still gives the empty dictionary, so the count alone does not
  // make the arrays be read.
  EXPECT_EQ(zi_dict::create(nullptr, nullptr, 4), empty);
  EXPECT_EQ(zi_dict::create(vq_sptr<zi_array>(), vq_sptr<zi_array>()), empty);
  vq_sptr<zi_string> none;
  vq_sptr<zi_object> x = str("x");
  // The address of none is not null, so it does not end the list. The key it points at is null,
  // which drops this pair, and the list goes on to the nullptr.
  EXPECT_EQ(zi_dict::create(&none, &x, nullptr), empty) << "null keys are skipped";
}

TEST(ZiDict, NullValuesAreEntries) {
  vq_sptr<zi_object> none, x = str("x");
  vq_sptr<zi_dict> d = zi_dict::create("gone", &none, "kept", &x, nullptr);
  EXPECT_EQ(d->_count(), 2u);
  // A lookup gives null for a stored null value just as for an absent key. The count and the keys
  // array are what tell the two apart.
  EXPECT_FALSE(d->_value_for_key(key("gone")));
  EXPECT_EQ(entries(d), "gone=-,kept=x");
}

TEST(ZiDict, DictionaryHoldsItsKeysAndValues) {
  vq_sptr<zi_string> k = key("k");
  vq_sptr<zi_object> v = str("v");
  vq_sptr<zi_dict> d = zi_dict::create(&k, &v, nullptr);
  // One reference is the test's own pointer and the other the dictionary's. After the reset below
  // only the test's own is left, so a creator that kept an extra reference, or a destructor that
  // missed one, would show.
  EXPECT_EQ(count_of(v.get()), 2u);
  EXPECT_EQ(count_of(k.get()), 2u);
  d.reset();
  EXPECT_EQ(count_of(v.get()), 1u);
  EXPECT_EQ(count_of(k.get()), 1u);
}

// Dictionaries of n keys "k0000".."k(n-1)" (value = key text), probed at every
// key, below the first, above the last and between neighbours.
TEST(ZiDict, LookupFindsEveryKeyAndNothingElse) {
  // The small sizes cover searches where the first, middle and last entries coincide or touch;
  // 1000 makes the search go several steps deep.
  for (int n : {1, 2, 3, 1000}) {
    std::vector<vq_sptr<zi_string>> keys;
    // Holds borrowed pointers only; the vector of smart pointers above must outlive each use of
    // them.
    std::vector<zi_string*> raw;
    for (int i = 0; i < n; ++i) {
      char text[16];
      // Zero padding makes text order the same as number order: "k0002" sorts before "k0010",
      // while "k2" would sort after "k10".
      std::snprintf(text, sizeof text, "k%04d", i);
      keys.push_back(key(text));
      raw.push_back(keys.back().get());
    }
    // Keys and values are reversed alike, so each key still maps to itself after sorting. A sort
    // that moved keys without their values would return the wrong object below.
    std::vector<zi_object*> values(raw.rbegin(), raw.rend());  // built in reverse to exercise the sort
    std::vector<zi_string*> reversed(raw.rbegin(), raw.rend());
    vq_sptr<zi_dict> d = zi_dict::create(reversed.data(), values.data(), n);
    ASSERT_EQ(d->_count(), static_cast<uint64_t>(n));
    for (int i = 0; i < n; ++i) {
      vq_sptr<zi_string> probe = key(keys[i]->_characters());  // equal text, different object
      vq_sptr<zi_object> found = d->_value_for_key(probe);
      // Compares addresses, so it takes the stored object to pass; handing back the probe, which
      // has the same text, would fail.
      ASSERT_EQ(found.get(), keys[i].get()) << "n=" << n << " i=" << i;
      // "k0001x" sorts after "k0001" and before "k0002", so each probe falls in the gap behind its
      // key, and the last one falls past the end.
      std::string between = std::string(keys[i]->_characters()) + "x";
      ASSERT_FALSE(d->_value_for_key(key(between.c_str()))) << between;
    }
    EXPECT_FALSE(d->_value_for_key(key("a"))) << "below the first key";
    EXPECT_FALSE(d->_value_for_key(key("z"))) << "above the last key";
    // A null key is a valid question and finds nothing.
    EXPECT_FALSE(d->_value_for_key(vq_sptr<zi_string>()));
  }
}

struct ZiDictMerge : ::testing::Test {
  vq_sptr<zi_object> x = str("x"), y = str("y"), z = str("z");
  // Members are initialised in the order they are declared, so this one must stay below x and y,
  // whose values it stores.
  vq_sptr<zi_dict> ab = zi_dict::create("a", &x, "b", &y, nullptr);
};

TEST_F(ZiDictMerge, ResultEqualToAnInputIsThatInput) {
  // The argument's values win for shared keys. As it has both keys of ab and one more, nothing of
  // ab would be left in the result, and the argument itself can be returned.
  vq_sptr<zi_dict> superset = zi_dict::create("a", &z, "b", &z, "c", &z, nullptr);
  EXPECT_EQ(ab->_merge(superset), superset) << "every key of a is in b";

  // The value is the same object y that ab already holds, so merging changes nothing and ab comes
  // back.
  vq_sptr<zi_dict> subset_same = zi_dict::create("b", &y, nullptr);
  EXPECT_EQ(ab->_merge(subset_same), ab) << "b's keys and values already in a";

  vq_sptr<zi_dict> empty = zi_dict::create();
  EXPECT_EQ(ab->_merge(empty), ab);
  // A null argument counts as an empty dictionary.
  EXPECT_EQ(ab->_merge(vq_sptr<zi_dict>()), ab);
  EXPECT_EQ(empty->_merge(ab), ab);
}

TEST_F(ZiDictMerge, NewValuesShareTheKeysArrayAndNewKeysMakeANewDictionary) {
  // Only a value differs, so a new dictionary is needed but its key set is that of ab; the next
  // checks show both sides of that.
  vq_sptr<zi_dict> changed = ab->_merge(zi_dict::create("b", &z, nullptr));
  EXPECT_EQ(entries(changed), "a=x,b=z");
  EXPECT_EQ(changed->_keys(), ab->_keys()) << "same key set: the keys array is shared";
  EXPECT_EQ(entries(ab), "a=x,b=y") << "inputs are unchanged";

  // The three keys cover each place a merge can touch: "0" goes in before the first entry, "b"
  // replaces a value, and "c" is added behind the last entry.
  vq_sptr<zi_dict> grown = ab->_merge(zi_dict::create("0", &z, "b", &z, "c", &z, nullptr));
  EXPECT_EQ(entries(grown), "0=z,a=x,b=z,c=z");

  // Both dictionaries have the key "n" with a dictionary as value. A deep merge would give a new
  // object with "deep" and "other"; the result must instead be the second inner dictionary itself.
  vq_sptr<zi_object> inner = zi_dict::create("deep", &x, nullptr);
  vq_sptr<zi_object> other_inner = zi_dict::create("other", &y, nullptr);
  vq_sptr<zi_dict> nested = zi_dict::create("n", &inner, nullptr)->_merge(zi_dict::create("n", &other_inner, nullptr));
  EXPECT_EQ(nested->_value_for_key(key("n")), other_inner) << "one level deep: replaced, not merged";
}

TEST_F(ZiDictMerge, WithoutKey) {
  EXPECT_EQ(ab->_without_key(key("zz")), ab) << "absent key: the dictionary itself";
  // The first and the last entry are removed in turn, the two ends where copying the remaining
  // entries is easiest to get wrong.
  EXPECT_EQ(entries(ab->_without_key(key("a"))), "b=y");
  EXPECT_EQ(entries(ab->_without_key(key("b"))), "a=x");

  vq_sptr<zi_dict> only = zi_dict::create("a", &x, nullptr);
  EXPECT_EQ(only->_without_key(key("a")), zi_dict::create()) << "removing the last entry gives the empty dictionary";

  vq_sptr<zi_object> none;
  // A lookup of "n" gives null as it would for an absent key, so removal has to go by finding the
  // key and not by the value it finds.
  vq_sptr<zi_dict> with_null = zi_dict::create("a", &x, "n", &none, nullptr);
  EXPECT_EQ(entries(with_null->_without_key(key("n"))), "a=x") << "a key stored with a null value is removed";
  vq_sptr<zi_dict> only_null = zi_dict::create("n", &none, nullptr);
  EXPECT_EQ(only_null->_without_key(key("n")), zi_dict::create());
}

TEST(ZiDict, CompareByContentAndDifferentCountsByAddress) {
  vq_sptr<zi_object> x = str("x"), y = str("y"), none;
  vq_sptr<zi_dict> a = zi_dict::create("a", &x, "b", &y, nullptr);
  // The pairs are given in the other order. Creation sorts them, so both dictionaries hold equal
  // arrays although they are two objects.
  vq_sptr<zi_dict> same = zi_dict::create("b", &y, "a", &x, nullptr);
  EXPECT_EQ(zi_dict::compare(a.get(), same.get()), 0);
  EXPECT_EQ(a->_compare(same), 0);

  // Each pair has equal counts, which is what makes the comparison look at content. For {a=y}
  // against {a=x} the keys tie, then y sorts after x and gives 1; a null value sorts before x and
  // ties with another null.
  struct Case {
    vq_sptr<zi_dict> left, right;
    int32_t want;
  } cases[] = {
      {zi_dict::create("a", &x, nullptr), zi_dict::create("b", &x, nullptr), -1},  // keys first
      {zi_dict::create("a", &y, nullptr), zi_dict::create("a", &x, nullptr), 1},   // then values
      {zi_dict::create("a", &none, nullptr), zi_dict::create("a", &x, nullptr), -1},
      {zi_dict::create("a", &none, nullptr), zi_dict::create("a", &none, nullptr), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(zi_dict::compare(c.left.get(), c.right.get()), c.want);

  vq_sptr<zi_dict> one = zi_dict::create("a", &x, nullptr);
  // The wanted sign is worked out from the addresses at run time, because this order can change
  // from one run to the next.
  EXPECT_EQ(zi_dict::compare(a.get(), one.get()), a.get() < one.get() ? -1 : 1) << "counts differ: by address";
  // A null pointer and the empty dictionary compare as equal.
  EXPECT_EQ(zi_dict::compare(nullptr, zi_dict::create().get()), 0);
  // Compared with an object that is no dictionary, the order again falls back to addresses.
  EXPECT_EQ(a->_compare(x), a.get() < static_cast<zi_object*>(x.get()) ? -1 : 1);
  EXPECT_EQ(vq_query<zi_dict>(a), a);
  EXPECT_FALSE(vq_query<zi_map>(a));
}

TEST(ZiDict, ValueAsQueriesTheValue) {
  vq_sptr<zi_object> x = str("x");
  vq_sptr<zi_dict> d = zi_dict::create("s", &x, nullptr);
  // The lookup result is queried for the wanted type, so the same stored object comes back as a
  // string, while the next line gets null although the key is present.
  EXPECT_EQ(d->value_as<zi_string>(key("s")), x);
  EXPECT_FALSE(d->value_as<zi_dict>(key("s")));
}

// Dictionaries are immutable values: threads share one, derive their own from it
// and drop them, while its keys and values are counted from every thread.
TEST(ZiDict, OneDictionaryServesManyThreads) {
  vq_sptr<zi_object> x = str("x"), y = str("y");
  vq_sptr<zi_dict> shared = zi_dict::create("a", &x, "b", &y, nullptr);
  std::vector<std::thread> threads;
  // Each thread writes only its own element, so no lock is needed, and the vector is read only
  // after the joins.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    // The index is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      vq_sptr<zi_object> mine = str("mine");
      vq_sptr<zi_string> a = key("a"), c = key("c");
      for (int i = 0; i < 2000; ++i) {
        // Each round makes a dictionary with a and b from the shared one plus c, and drops it at
        // the end of the round. Thus the counts of x and y rise and fall from four threads at
        // once.
        vq_sptr<zi_dict> grown = shared->_merge(zi_dict::create(&c, &mine, nullptr));
        failures[t] += grown->_value_for_key(a) != x;
        failures[t] += grown->_value_for_key(c) != mine;
        // Taking a out of {a, b} leaves one entry. The result is a temporary, so its references go
        // at the end of the statement.
        failures[t] += shared->_without_key(a)->_count() != 1;
        failures[t] += shared->_merge(zi_dict::create()) != shared;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
  // The two references left are the local x and the one in shared.
  EXPECT_EQ(count_of(x.get()), 2u) << "every derived dictionary released its references";
  EXPECT_EQ(entries(shared), "a=x,b=y");
}

// ---- maps ----

std::vector<zi_object*> map_keys(const vq_sptr<zi_map>& m) {
  vq_sptr<zi_array> keys = m->_keys();
  // The copied pointers are borrowed, so they are good only while the map or another owner keeps
  // the keys alive.
  return std::vector<zi_object*>(keys->_items(), keys->_items() + keys->_count());
}

TEST(ZiMap, KeysAreObjectsByIdentityInAddressOrder) {
  vq_sptr<zi_object> k1 = str("same"), k2 = str("same"), x = str("x"), y = str("y"), z = str("z");
  // The key k1 is given twice, first with x and then with z, so three pairs make two entries and
  // k1 ends with z.
  vq_sptr<zi_map> m = zi_map::create(&k1, &x, &k2, &y, &k1, &z, nullptr);
  ASSERT_EQ(m->_count(), 2u) << "equal text, different objects: two entries";
  std::vector<zi_object*> keys = map_keys(m);
  EXPECT_LT(keys[0], keys[1]);
  EXPECT_EQ(m->_value_for_key(k1), z) << "the last value given wins";
  EXPECT_EQ(m->_value_for_key(k2), y);
  // A new object with the same text is a different key and is not found.
  EXPECT_FALSE(m->_value_for_key(str("same")));

  // Either k1 or k2 may have the lower address, so these keys may or may not be in order already.
  // The comparison gives 0 both ways because creation sorts them.
  zi_object* raw_keys[] = {k2.get(), k1.get()};
  zi_object* raw_values[] = {y.get(), z.get()};
  EXPECT_EQ(zi_map::compare(zi_map::create(raw_keys, raw_values, 2).get(), m.get()), 0);
  // The arrays are not null here; the count of 0 alone gives the shared empty map.
  EXPECT_EQ(zi_map::create(raw_keys, raw_values, 0), zi_map::create());
}

TEST(ZiMap, MergeFollowsTheDictionaryRules) {
  vq_sptr<zi_object> k1 = str("k1"), k2 = str("k2"), x = str("x"), y = str("y");
  vq_sptr<zi_map> both = zi_map::create(&k1, &x, &k2, &y, nullptr);
  // This entry is already in both, with the same value object, so the merge gives back its left
  // side.
  vq_sptr<zi_map> same_values = zi_map::create(&k2, &y, nullptr);
  EXPECT_EQ(both->_merge(same_values), both);
  vq_sptr<zi_map> superset = zi_map::create(&k1, &y, &k2, &x, nullptr);
  EXPECT_EQ(both->_merge(superset), superset);
  // Only the value of k1 changes, so the result is a new map that shares the keys array of both.
  vq_sptr<zi_map> changed = both->_merge(zi_map::create(&k1, &y, nullptr));
  EXPECT_EQ(changed->_value_for_key(k1), y);
  EXPECT_EQ(changed->_keys(), both->_keys());
  EXPECT_EQ(both->_merge(zi_map::create()), both);
}

TEST(ZiMap, CreateFromArraysTakesTheKeysAndFitsTheValues) {
  vq_sptr<zi_object> k1 = str("k1"), k2 = str("k2"), x = str("x"), y = str("y");
  vq_sptr<zi_map> m = zi_map::create(&k1, &x, &k2, &y, nullptr);
  // Coming from a map, this array is already in address order and free of duplicates, as map
  // lookup needs; the creator below takes it over without making its own.
  vq_sptr<zi_array> keys = m->_keys();

  zi_object* one[] = {x.get()};
  vq_sptr<zi_map> padded = zi_map::create(keys, zi_array::create(one, 1));
  EXPECT_EQ(padded->_keys(), keys) << "the very keys array";
  EXPECT_EQ(padded->_count(), 2u);
  EXPECT_EQ(padded->_values()->_count(), 2u);
  // The single value goes to the key with the lower address. Which of k1 and k2 that is varies
  // between runs, so the test picks whichever is second in the array and expects null for it.
  EXPECT_FALSE(padded->_value_for_key(map_keys(m)[1] == k1.get() ? k1 : k2)) << "padded with null";

  // There are three values for two keys, so the third is dropped to keep both arrays the same
  // length.
  zi_object* three[] = {y.get(), x.get(), x.get()};
  vq_sptr<zi_map> cut = zi_map::create(keys, zi_array::create(three, 3));
  EXPECT_EQ(cut->_values()->_count(), 2u);

  // Without any keys, null or empty, this creator gives null and not the shared empty map. The
  // dictionary creator differs: two null arrays give it the empty dictionary.
  EXPECT_FALSE(zi_map::create(vq_sptr<zi_array>(), keys));
  EXPECT_FALSE(zi_map::create(zi_array::create(), keys));
}

}  // namespace
