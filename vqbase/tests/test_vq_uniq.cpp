// Unique objects: one live object per descriptor digest, '#' and '-' keys,
// sources, concurrent first requests and failed constructions, and the
// digest they are known by.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../src/services/vq_blake2b_stream.h"
#include "object_fixtures.h"
#include "vqbase/vq_blake2b.h"
#include "vqbase/vq_data.h"
#include "vqbase/vq_uniq.h"

using namespace fixtures;

namespace {

// Counts its constructions; a "slow" descriptor takes a while, a "fail" one fails.
class counted final : public zu_uniq<counted> {
 public:
  static constexpr vq_v2lu kId{0x7e57000000000001ull, 0x1ull};
  static inline std::atomic<int> made{0};
  explicit counted(const vq_sptr<zi_dict>& descriptor) : zu_uniq(descriptor) { ++made; }
};

class counted_factory final : public zi_factory {
 public:
  static inline std::atomic<int> failures_left{0};
  static inline std::atomic<int> slow_started{0};
  vq_sptr<zi_dict> _info() const override { return vq_class_info("t.uniq.counted", "zi_uniq", {}); }
  vq_sptr<zi_object> _construct(const vq_sptr<zi_dict>& descriptor) const override {
    if (descriptor->_value_for_key(name("slow"))) {
      ++slow_started;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (failures_left > 0) {
      --failures_left;
      return {};
    }
    return vq_new<counted>(descriptor);
  }
};

zi_factory* const factory = [] {
  zi_factory* f = vq_new<counted_factory>().detach();
  zi_class::declare(f);
  return f;
}();

vq_sptr<zi_object> uniq(const vq_sptr<zi_dict>& descriptor) { return zi_factory::uniq(factory, descriptor); }

TEST(Uniq, OneObjectPerDescriptorWhileItLivesAndANewOneAfter) {
  vq_sptr<zi_object> first = uniq(dict({{"a", str("x")}, {"n", value<int>({1, 2})}}));
  ASSERT_TRUE(first);
  vq_sptr<zi_object> again = uniq(dict({{"n", value<int>({1, 2})}, {"a", str("x")}}));
  EXPECT_EQ(first, again);
  EXPECT_NE(uniq(dict({{"a", str("x")}, {"n", value<int>({1, 3})}})), first);

  const vq_v2lu digest = vq_uniq_digest(first.get());
  EXPECT_NE(digest, (vq_v2lu{0, 0}));
  const zi_object* old_address = first.get();
  first.reset();
  again.reset();
  const int made = counted::made;
  vq_sptr<zi_object> fresh = uniq(dict({{"a", str("x")}, {"n", value<int>({1, 2})}}));
  EXPECT_EQ(counted::made, made + 1);  // constructed anew once the first was destroyed
  EXPECT_EQ(vq_uniq_digest(fresh.get()), digest);
  (void)old_address;

  // Through the registry, and the object is its own copy and its state is the descriptor.
  vq_sptr<zi_dict> descriptor = dict({{"$class", str("t.uniq.counted")}, {"a", str("x")}});
  vq_sptr<zi_object> by_name = zi_class::create_instance(descriptor);
  EXPECT_TRUE(vq_query<counted>(by_name));
  EXPECT_TRUE(vq_query<zi_uniq>(by_name));
  EXPECT_FALSE(vq_query<zi_instance>(by_name));
  EXPECT_EQ(zi_class::create_instance(dict({{"a", str("x")}, {"$class", str("t.uniq.counted")}})), by_name);
  EXPECT_EQ(vq_query<zi_uniq>(by_name)->_copy(), by_name);
  EXPECT_EQ(vq_query<zi_uniq>(by_name)->_state(), descriptor);
}

TEST(Uniq, HashKeysAreIgnoredAndDashKeysAreNeverShared) {
  vq_sptr<zi_object> plain = uniq(dict({{"k", str("v")}, {"#note", str("one")}}));
  EXPECT_EQ(uniq(dict({{"k", str("v")}, {"#note", str("two")}})), plain);
  EXPECT_EQ(uniq(dict({{"k", str("v")}})), plain);

  vq_sptr<zi_dict> private_descriptor = dict({{"k", str("v")}, {"-own", str("same")}});
  vq_sptr<zi_object> own = uniq(private_descriptor);
  EXPECT_NE(own, plain);
  EXPECT_NE(uniq(dict({{"k", str("v")}, {"-own", str("same")}})), own);  // equal contents, other dictionary
  EXPECT_EQ(uniq(private_descriptor), own);                               // the same dictionary object
}

TEST(Uniq, EveryKindOfContentTakesPartInTheDigest) {
  struct Case {
    const char* what;
    vq_sptr<zi_object> a, b;
  } different[] = {
      {"string vs one-string value", str("text"), [] {
         vq_sptr<zi_string> s = name("text");
         return zi_value::create(vq_type_strings, &s, 1);
       }()},
      {"int32 vs uint32", value<int>({7}), value<unsigned>({7})},
      {"array order", array({str("a"), str("b")}), array({str("b"), str("a")})},
      {"data bytes", vq_data_create(reinterpret_cast<const uint8_t*>("ab"), 2, nullptr),
       vq_data_create(reinterpret_cast<const uint8_t*>("ac"), 2, nullptr)},
      {"key sets", dict({{"a", str("1")}}), dict({{"b", str("1")}})},
      {"null vs empty string", nullptr, str("")},
  };
  for (const Case& c : different) {
    SCOPED_TRACE(c.what);
    vq_sptr<zi_object> x = uniq(dict({{"v", c.a}}));
    vq_sptr<zi_object> y = uniq(dict({{"v", c.b}}));
    ASSERT_TRUE(x && y);
    EXPECT_NE(x, y);
  }
}

TEST(Uniq, SixtyFourSourcesWorkAndSixtyFiveAreRefused) {
  std::vector<vq_sptr<zi_object>> sources;
  for (int i = 0; i < 65; ++i) sources.push_back(uniq(dict({{"source", value<int>({i})}})));
  auto descriptor_of = [&](size_t n) {
    std::vector<zi_object*> raw;
    for (size_t i = 0; i < n; ++i) raw.push_back(sources[i].get());
    return dict({{"sources", zi_array::create(raw.data(), raw.size())}});
  };
  vq_sptr<zi_object> derived = uniq(descriptor_of(64));
  EXPECT_TRUE(derived);
  EXPECT_EQ(uniq(descriptor_of(64)), derived);

  testing::internal::CaptureStderr();
  EXPECT_FALSE(uniq(descriptor_of(65)));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: object has too many sources\n");
}

TEST(Uniq, RefusedDescriptors) {
  vq_sptr<zi_object> key = str("k");
  vq_sptr<zi_object> map = zi_map::create(&key, &key, nullptr);
  struct Case {
    vq_sptr<zi_dict> descriptor;
    const char* message;
  } cases[] = {
      {dict({{"m", map}}), "error: invalid object descriptor\n"},
      {dict({{"i", vq_new<test_node>(dict({}))}}), "error: invalid object descriptor\n"},
      {dict({{"e", zi_value::create(vq_type_void, nullptr, 0)}}), ""},  // a value of no element type
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(uniq(c.descriptor));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
  }
  testing::internal::CaptureStderr();
  EXPECT_FALSE(zi_factory::uniq(nullptr, dict({})));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: zi_factory::uniq called without a factory\n");
}

TEST(Uniq, ObjectsNotFromAFactoryHaveNoDigestAndAreNotRemoved) {
  vq_sptr<zi_object> other = str("not unique");
  EXPECT_EQ(vq_uniq_digest(other.get()), (vq_v2lu{0, 0}));
  EXPECT_EQ(vq_uniq_digest(nullptr), (vq_v2lu{0, 0}));
  vq_sptr<zi_object> kept = uniq(dict({{"kept", str("1")}}));
  vq_uniq_remove(other.get());
  vq_uniq_remove(nullptr);
  EXPECT_EQ(uniq(dict({{"kept", str("1")}})), kept);
}

TEST(Uniq, TwoThreadsAskingForANewDescriptorGetOneObjectConstructedOnce) {
  const int made = counted::made;
  vq_sptr<zi_object> results[2];
  std::thread threads[2];
  for (int i = 0; i < 2; ++i)
    threads[i] = std::thread([&, i] { results[i] = uniq(dict({{"slow", str("1")}, {"race", str("a")}})); });
  for (auto& t : threads) t.join();
  ASSERT_TRUE(results[0]);
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(counted::made, made + 1);
}

TEST(Uniq, AFailedConstructionLetsWaitersAndLaterRequestsConstructAnew) {
  counted_factory::failures_left = 1;
  vq_sptr<zi_object> results[2];
  testing::internal::CaptureStderr();
  const int started = counted_factory::slow_started;
  std::thread first([&] { results[0] = uniq(dict({{"slow", str("1")}, {"race", str("fail")}})); });
  // The second asks only once the first is constructing (and bound to fail), so
  // it waits for that construction, or comes after it, whatever the load.
  while (counted_factory::slow_started == started) std::this_thread::yield();
  std::thread second([&] { results[1] = uniq(dict({{"slow", str("1")}, {"race", str("fail")}})); });
  first.join();
  second.join();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: factory failed to create an object\n");
  EXPECT_FALSE(results[0]);
  EXPECT_TRUE(results[1]);

  counted_factory::failures_left = 1;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(uniq(dict({{"again", str("1")}})));
  testing::internal::GetCapturedStderr();
  vq_sptr<zi_object> later = uniq(dict({{"again", str("1")}}));
  EXPECT_TRUE(later);
  EXPECT_EQ(uniq(dict({{"again", str("1")}})), later);
}

TEST(Uniq, ManyThreadsRequestingAndDroppingStayConsistent) {
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        vq_sptr<zi_dict> descriptor = dict({{"churn", value<int>({i % 7})}});
        vq_sptr<zi_object> a = uniq(descriptor);
        vq_sptr<zi_object> b = uniq(descriptor);
        if (!a || a != b) ++mismatches;
      }
      (void)t;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(mismatches, 0);
}

// Objects someone holds weakly die through their weak block, and the table
// may meet them at count zero: it must hand out the live one or a new one.
TEST(Uniq, ObjectsHeldWeaklyWhileDroppedAndRequestedStayConsistent) {
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      vq_sptr<zi_weak> weak;
      for (int i = 0; i < 2000; ++i) {
        vq_sptr<zi_dict> descriptor = dict({{"weakly", value<int>({i % 5})}});
        vq_sptr<zi_object> a = uniq(descriptor);
        if (a) weak = a->_weak();
        vq_sptr<zi_object> b = uniq(descriptor);
        if (!a || a != b || weak->_lock() != a) ++mismatches;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(mismatches, 0);
}

TEST(Uniq, TheGenericUniqueClassIsRegistered) {
  vq_sptr<zi_object> a = zi_class::create_instance(dict({{"$class", str("zi_uniq")}, {"p", str("1")}}));
  ASSERT_TRUE(vq_query<zi_uniq>(a));
  EXPECT_EQ(zi_class::create_instance(dict({{"$class", str("zi_uniq")}, {"p", str("1")}})), a);
  EXPECT_EQ(text(zi_uniq::kClassNameValue()), "zi_uniq");
}

}  // namespace

// Digests are stored and compared across runs: the streamed form must give the
// general BLAKE2b's bytes whatever the lengths and however the input is cut,
// above all around the 128-byte blocks (the last one is compressed apart).
TEST(UniqDigest, StreamedDigestEqualsTheGeneralOne) {
  std::vector<uint8_t> input(700);
  for (size_t i = 0; i < input.size(); ++i) input[i] = uint8_t(i * 131 + 7);
  const size_t lengths[] = {0, 1, 15, 127, 128, 129, 255, 256, 257, 300, 384, 700};
  const size_t pieces[] = {1, 3, 24, 127, 128, 129, 700};
  for (size_t length : lengths) {
    uint8_t expected[16];
    ASSERT_EQ(vq_blake2b(expected, input.data(), nullptr, 16, length, 0), 0);
    for (size_t piece : pieces) {
      vq_blake2b16 streamed;
      for (size_t at = 0; at < length; at += piece) streamed.update(input.data() + at, std::min(piece, length - at));
      uint8_t got[16];
      streamed.final(got);
      EXPECT_EQ(std::memcmp(got, expected, 16), 0) << "length " << length << " in pieces of " << piece;
    }
  }
}

namespace {
// A descriptor's bytes as the digest reads them: {key: uint8 value} or {key: unique source}.
struct written {
  std::vector<uint8_t> bytes;
  void put(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  void put_u64(uint64_t v) { put(&v, 8); }
  void put_id(vq_v2lu id) { put_u64(id.first), put_u64(id.second); }
  void one_entry_dict(const char* key) {
    put_id(zi_dict::kId);
    put_u64(0);
    put_u64(strlen(key));
    put(key, strlen(key));
  }
};

vq_v2lu blake2b(const written& w) {
  vq_v2lu out;
  EXPECT_EQ(vq_blake2b(reinterpret_cast<uint8_t*>(&out), w.bytes.data(), nullptr, 16, w.bytes.size(), 0), 0);
  return out;
}

// The digest of {"n": <uint8 value of these elements>}, written out by hand.
vq_v2lu byte_value_digest(const std::vector<uint8_t>& elements) {
  written w;
  w.one_entry_dict("n");
  w.put_id(zi_value::kId);
  const uint32_t type = vq_type_uint8;
  w.put(&type, 4);
  w.put(elements.data(), elements.size());
  return blake2b(w);
}
}  // namespace

// Short descriptors are matched by their bytes and digested only when asked,
// long ones digested at once: either way the digest is the BLAKE2b of the
// bytes, a source's digest is its own, and equal bytes meet one object.
TEST(UniqDigest, TheDigestIsTheBlake2bOfTheDescriptorWhateverItsLength) {
  // 53 bytes around the value's elements: 2,048 bytes is the longest kept.
  for (size_t count : {size_t(2), size_t(1995), size_t(1996), size_t(3000)}) {
    SCOPED_TRACE(count);
    std::vector<uint8_t> elements(count);
    for (size_t i = 0; i < count; ++i) elements[i] = uint8_t(i * 7 + 1);
    auto described = [&] { return dict({{"n", zi_value::create(vq_type_uint8, elements.data(), count)}}); };
    vq_sptr<zi_object> object = uniq(described());
    ASSERT_TRUE(object);
    // Used as a source before its own digest is asked for.
    vq_sptr<zi_object> user = uniq(dict({{"s", object}}));
    ASSERT_TRUE(user);

    const vq_v2lu digest = byte_value_digest(elements);
    EXPECT_EQ(vq_uniq_digest(object.get()), digest);
    written u;
    u.one_entry_dict("s");
    u.put_id(zi_uniq::kId);
    u.put(&digest, 16);
    EXPECT_EQ(vq_uniq_digest(user.get()), blake2b(u));

    EXPECT_EQ(uniq(described()), object);
    EXPECT_EQ(uniq(dict({{"s", object}})), user);
    elements[count - 1] ^= 1;
    EXPECT_NE(uniq(described()), object);
  }
}

// The table keeps the storage of dropped objects for later ones: objects of
// every length, dropped in changing orders on threads that then end, must
// still be found by their own bytes and digested from them.
TEST(UniqDigest, StorageOfDroppedObjectsServesLaterOnesOfOtherLengths) {
  const size_t counts[] = {2, 300, 1995, 40, 3000, 700, 1996};
  auto run = [&](unsigned seed) {
    for (unsigned round = 0; round < 12; ++round) {
      std::vector<vq_sptr<zi_object>> objects, users;
      std::vector<vq_v2lu> digests;
      for (size_t k = 0; k < std::size(counts); ++k) {
        const size_t count = counts[(k + round + seed) % std::size(counts)];
        std::vector<uint8_t> elements(count, uint8_t(round * 16 + seed));
        objects.push_back(uniq(dict({{"n", zi_value::create(vq_type_uint8, elements.data(), count)}})));
        ASSERT_TRUE(objects.back());
        if (round % 3 == 1) users.push_back(uniq(dict({{"s", objects.back()}})));
        digests.push_back(byte_value_digest(elements));
      }
      for (size_t k = 0; k < objects.size(); ++k) EXPECT_EQ(vq_uniq_digest(objects[k].get()), digests[k]);
      // Dropped from either end, so the storage comes back in either order.
      if (round % 2 == 0) std::reverse(objects.begin(), objects.end());
      users.clear();
      while (!objects.empty()) objects.pop_back();
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 3; ++t) threads.emplace_back(run, t);
  for (auto& t : threads) t.join();
  run(7);
}
