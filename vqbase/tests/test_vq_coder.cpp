// The archive coder: exact bytes of a small archive, round trips of every
// kind of object, sharing, classes and stand-ins, weak references, the text
// dump, and damaged or crafted archives.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "object_fixtures.h"
#include "vqbase/vq_coder.h"
#include "vqbase/vq_data.h"
#include "vqbase/vq_uniq.h"

using namespace fixtures;

namespace {

using bytes = std::vector<uint8_t>;

// Writes archive bytes by hand: tags, little-endian words, raw bytes, padding.
struct builder {
  bytes out;
  builder& tag(const char (&t)[9]) { return raw(t, 8); }
  builder& u64(uint64_t v) { return raw(&v, 8); }
  builder& raw(const void* p, size_t n) {
    out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    return *this;
  }
  builder& pad() {
    while (out.size() % 8) out.push_back(0);
    return *this;
  }
  builder& chunk(const char (&t)[9], const bytes& payload) {
    tag(t).u64(payload.size()).raw(payload.data(), payload.size());
    return pad();
  }
};

// An archive around the given locator entries, data payload and root reference.
bytes archive_of(const std::vector<std::pair<uint64_t, uint64_t>>& locator, const bytes& data, uint64_t root,
                 uint64_t version = 0x10000) {
  builder loc, body;
  for (auto [word, count] : locator) loc.u64(word).u64(count);
  body.tag("$version").u64(8).u64(version);
  body.chunk("$locator", loc.out);
  body.chunk("$data   ", data);
  body.tag("ref     ").u64(8).u64(root);
  builder all;
  all.tag("zi_coder").u64(body.out.size()).raw(body.out.data(), body.out.size());
  return all.out;
}

vq_sptr<zi_data> data_of(const bytes& b) { return vq_data_create(b.data(), b.size(), nullptr); }
bytes bytes_of(const vq_sptr<zi_data>& d) { return d ? bytes(d->_bytes(), d->_bytes() + d->_length()) : bytes(); }

// {"k": [v, v], "s": "k"} with v the int32 value 7 and the second "k" another string object.
vq_sptr<zi_dict> small_tree() {
  vq_sptr<zi_object> v = value<int>({7});
  return dict({{"k", array({v, v})}, {"s", str("k")}});
}

// The same tree written out by hand: chunks in post-order, indices in pre-order.
bytes small_tree_archive() {
  builder data;
  data.chunk("string  ", {'k', 0});                        // index 2 at 0
  data.chunk("int32   ", {7, 0, 0, 0});                    // index 4 at 24
  data.tag("array   ").u64(16).u64(4 * 4 + 1).u64(4 * 4 + 1);  // index 3 at 48
  data.chunk("string  ", {'s', 0});                        // index 5 at 80
  data.tag("dict    ").u64(32).u64(9).u64(13).u64(21).u64(9);  // index 1 at 104
  return archive_of({{(104 >> 2) | 1, 1}, {(0 >> 2) | 1, 2}, {(48 >> 2) | 1, 1}, {(24 >> 2) | 1, 2},
                     {(80 >> 2) | 1, 1}},
                    data.out, 1 * 4 + 1);
}

TEST(Archive, ASmallTreeIsWrittenExactly) {
  vq_sptr<zi_data> archive = zi_coder::encode_object(small_tree());
  ASSERT_TRUE(archive);
  EXPECT_EQ(bytes_of(archive), small_tree_archive());
  EXPECT_EQ(archive->_length(), 328u);
}

TEST(Archive, SharedObjectsAndEqualStringsAreReadBackShared) {
  vq_sptr<zi_dict> tree = vq_query<zi_dict>(zi_coder::decode_object(data_of(small_tree_archive())));
  ASSERT_TRUE(tree);
  EXPECT_EQ(zi_dict::compare(tree.get(), small_tree().get()), 0);
  vq_sptr<zi_array> list = tree->value_as<zi_array>(name("k"));
  EXPECT_EQ(list->_element(0), list->_element(1));  // one object behind both references
  EXPECT_EQ(tree->_keys()->_element(0), tree->_value_for_key(name("s")));  // one string for both texts
}

vq_sptr<zi_dict> every_kind() {
  vq_sptr<zi_string> strings[] = {name("x"), name("y"), nullptr};
  vq_sptr<zi_object> objects[] = {str("a"), array({str("b"), value<double>({2.5})})};
  vq_sptr<zi_object> map_key = str("key");
  vq_sptr<zi_object> map_value = value<long long>({-5});
  return dict({
      {"i8", value<signed char>({-1, 2})},
      {"i16", value<short>({-300, 300})},
      {"i32", value<int>({-70000, 1, 2, 3, 4, 5, 6, 7, 8})},
      {"i64", value<long long>({-(1ll << 40)})},
      {"u8", value<unsigned char>({255})},
      {"u16", value<unsigned short>({65535, 1})},
      {"u32", value<unsigned>({4000000000u})},
      {"u64", value<unsigned long long>({~0ull})},
      {"f8", value<vq_f8>({vq_f8{0x80}, vq_f8{0x7f}})},
      {"f16", value<vq_f16>({vq_f16{0x3c00}})},
      {"f32", value<float>({1.5f, -2.25f})},
      {"f64", value<double>({3.25, NAN, -0.5})},
      {"strings", zi_value::create(vq_type_strings, strings, 3)},
      {"objects", zi_value::create(vq_type_objects, objects, 2)},
      {"text", str("some text")},
      {"empty text", str("")},
      {"nested", array({dict({{"deep", array({str("z")})}}), str("after")})},
      {"map", zi_map::create(&map_key, &map_value, nullptr)},
  });
}

TEST(Archive, EncodeThenDecodeGivesAnEqualTreeOfEveryValueKind) {
  vq_sptr<zi_dict> tree = every_kind();
  vq_sptr<zi_data> archive = zi_coder::encode_object(tree);
  ASSERT_TRUE(archive);
  vq_sptr<zi_dict> back = vq_query<zi_dict>(zi_coder::decode_object(archive));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->_count(), tree->_count());
  EXPECT_EQ(zi_dict::compare(back.get(), tree.get()), 0);
  EXPECT_EQ(text(back->_value_for_key(name("empty text"))), "");
  EXPECT_EQ(bytes_of(zi_coder::encode_object(back)), bytes_of(archive));  // and it writes the same bytes again
}

zi_class* const node_class = vq_class_declare<test_node>("t.coder.node", "zi_instance");

TEST(Archive, DataInstancesAndArgumentsRoundTrip) {
  const char payload[] = "\x01\x02\x03 binary";
  vq_sptr<zi_object> data = vq_data_create(reinterpret_cast<const uint8_t*>(payload), sizeof payload, nullptr);
  vq_sptr<zi_object> node = instance("t.coder.node", dict({{"title", str("shot 1")}}));
  vq_sptr<zi_object> arg = zi_arg::create(name("gain"), value<double>({0.5}));
  vq_sptr<zi_data> archive = zi_coder::encode_object(array({data, node, arg, node}));
  vq_sptr<zi_array> back = vq_query<zi_array>(zi_coder::decode_object(archive));
  ASSERT_TRUE(back);

  vq_sptr<zi_data> data_back = vq_query<zi_data>(back->_element(0));
  ASSERT_TRUE(data_back);
  ASSERT_EQ(data_back->_length(), sizeof payload);
  EXPECT_EQ(memcmp(data_back->_bytes(), payload, sizeof payload), 0);
  EXPECT_GE(data_back->_bytes(), archive->_bytes());  // a view of the archive's bytes
  EXPECT_LT(data_back->_bytes(), archive->_bytes() + archive->_length());

  vq_sptr<zi_instance> node_back = vq_query<zi_instance>(back->_element(1));
  ASSERT_TRUE(node_back);
  EXPECT_EQ(zi_class::find(node_back.get()).get(), node_class);
  EXPECT_EQ(zi_dict::compare(node_back->_state().get(), vq_query<zi_instance>(node)->_state().get()), 0);
  EXPECT_EQ(back->_element(3), back->_element(1));

  vq_sptr<zi_arg> arg_back = vq_query<zi_arg>(back->_element(2));
  ASSERT_TRUE(arg_back);
  EXPECT_EQ(text(arg_back->_name()), "gain");
  EXPECT_EQ(arg_back->_value()->element_as<double>(0), 0.5);
}

// Decoded trees give every instance a class name string of its own: the bytes
// are those of one shared name, whatever the order the classes come in.
TEST(Archive, InstancesWithClassNamesOfTheirOwnAreWrittenAsWithSharedNames) {
  const char* names[] = {"t.coder.node", "t.coder.base", "t.coder.node", "t.coder.node", "t.coder.base"};
  const vq_sptr<zi_object> shared[] = {str("t.coder.node"), str("t.coder.base")};
  std::vector<vq_sptr<zi_object>> own_names, shared_names;
  for (int i = 0; i < 5; ++i) {
    const vq_sptr<zi_object> n = value<int>({i});
    own_names.push_back(zi_class::create_instance(dict({{"$class", str(names[i])}, {"n", n}})));
    const vq_sptr<zi_object>& one = shared[names[i][8] == 'b' ? 1 : 0];
    shared_names.push_back(zi_class::create_instance(dict({{"$class", one}, {"n", n}})));
  }
  const bytes written = bytes_of(zi_coder::encode_object(vq_array_from(own_names)));
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written, bytes_of(zi_coder::encode_object(vq_array_from(shared_names))));
}

// Enough unique texts that the writer's text table outgrows the cache and its
// slots are fetched ahead: equal texts in objects of their own are still
// written once, as when one object holds each text.
TEST(Archive, ManyDictionariesOfUniqueTextsWriteEqualTextsOnce) {
  auto kind_of = [](int i) { return i % 5 == 0 ? "title" : i % 3 == 0 ? "still" : "clip"; };
  auto take_of = [](int i) { return "take " + std::to_string(i % 9); };
  const vq_sptr<zi_object> kinds[] = {str("clip"), str("still"), str("title")};
  auto shared_kind = [&](int i) { return kinds[kind_of(i)[0] == 'c' ? 0 : kind_of(i)[0] == 's' ? 1 : 2]; };
  std::vector<vq_sptr<zi_object>> takes;
  for (int i = 0; i < 9; ++i) takes.push_back(str(take_of(i).c_str()));
  std::vector<vq_sptr<zi_object>> own_texts, shared_texts;
  for (int i = 0; i < 40000; ++i) {
    const vq_sptr<zi_object> path = str(("/media/day " + std::to_string(i / 100) + "/" + std::to_string(i)).c_str());
    own_texts.push_back(dict({{"kind", str(kind_of(i))}, {"path", path}, {"take", str(take_of(i).c_str())}}));
    shared_texts.push_back(dict({{"kind", shared_kind(i)}, {"path", path}, {"take", takes[i % 9]}}));
  }
  const vq_sptr<zi_data> written = zi_coder::encode_object(vq_array_from(own_texts));
  ASSERT_TRUE(written);
  EXPECT_EQ(bytes_of(written), bytes_of(zi_coder::encode_object(vq_array_from(shared_texts))));

  const vq_sptr<zi_array> back = vq_query<zi_array>(zi_coder::decode_object(written));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->_count(), own_texts.size());
  for (uint64_t i : {0ull, 3ull, 39999ull})
    EXPECT_EQ(zi_dict::compare(vq_query<zi_dict>(back->_element(i)).get(), vq_query<zi_dict>(own_texts[i]).get()), 0);
  // One string object behind every "clip".
  EXPECT_EQ(vq_query<zi_dict>(back->_element(1))->_value_for_key(name("kind")),
            vq_query<zi_dict>(back->_element(2))->_value_for_key(name("kind")));
}

// Large archives outgrow the writer's reused buffers and tables and are built
// in a block of their own; their bytes are exactly what a small archive's
// layout gives (so they read back as any archive does), and a small archive
// written afterwards on the same thread is still exact.
void expect_a_large_archive_exact(int values) {
  std::vector<vq_sptr<zi_object>> items;
  items.reserve(values + 1);
  for (int i = 0; i < values; ++i) items.push_back(value<int>({i}));
  items.push_back(items[7]);  // shared
  vq_sptr<zi_data> archive = zi_coder::encode_object(vq_array_from(items));
  ASSERT_TRUE(archive);

  // Values are indices 2.. and 24-byte chunks, in order; the array (index 1) comes last.
  const uint64_t array_at = static_cast<uint64_t>(values) * 24, data_size = array_at + 16 + 8 * (values + 1);
  const uint64_t locator_size = 16 * (static_cast<uint64_t>(values) + 1);
  builder out;
  out.out.reserve(16 + 24 + 16 + locator_size + 16 + data_size + 24);
  out.tag("zi_coder").u64(24 + 16 + locator_size + 16 + data_size + 24);
  out.tag("$version").u64(8).u64(0x10000).tag("$locator").u64(locator_size);
  out.u64((array_at >> 2) | 1).u64(1);
  for (int i = 0; i < values; ++i) out.u64((uint64_t{24} * i >> 2) | 1).u64(i == 7 ? 2 : 1);
  out.tag("$data   ").u64(data_size);
  for (int i = 0; i < values; ++i) out.tag("int32   ").u64(4).u64(static_cast<uint32_t>(i));
  out.tag("array   ").u64(8 * (values + 1));
  for (int i = 0; i <= values; ++i) out.u64((i < values ? i + 2 : 9) * 4 + 1);
  out.tag("ref     ").u64(8).u64(1 * 4 + 1);
  ASSERT_EQ(archive->_length(), out.out.size());
  EXPECT_TRUE(memcmp(archive->_bytes(), out.out.data(), out.out.size()) == 0);

  EXPECT_EQ(bytes_of(zi_coder::encode_object(small_tree())), small_tree_archive());
}

TEST(Archive, ALargeArchiveIsWrittenExactlyAndTheWriterStaysExactAfterIt) {
  expect_a_large_archive_exact(1100000);  // data, locator and address table beyond the reused sizes
}

// A large archive's block is reused by the next large archive once let go,
// whatever the last one left in it.
TEST(Archive, LargeArchivesWrittenOneAfterAnotherAreExact) {
  for (int values : {200000, 60000, 200000}) expect_a_large_archive_exact(values);
}

// Where address space is scarce (as under strict overcommit) the writer
// reserves only what it needs and still writes the same bytes.
TEST(Archive, ALargeArchiveIsWrittenExactlyWithLittleAddressSpace) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "sanitizers reserve address space of their own";
#else
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
  rlimit scarce = old;
  scarce.rlim_cur = static_cast<rlim_t>(pages) * 4096 + (rlim_t{2} << 30);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &scarce), 0);
  expect_a_large_archive_exact(540000);  // data beyond the reused size
  EXPECT_EQ(setrlimit(RLIMIT_AS, &old), 0);
#endif
}

TEST(Archive, EmptyContainersReadBackAsAbsentButTheEmptyStringStays) {
  vq_sptr<zi_object> empties[] = {zi_array::create(), zi_dict::create(), zi_map::create(),
                                  vq_data_create(nullptr, 0, nullptr), zi_value::create(vq_type_int32, nullptr, 0),
                                  str("")};
  std::vector<zi_object*> raw;
  for (auto& e : empties) raw.push_back(e.get());
  vq_sptr<zi_array> back =
      vq_query<zi_array>(zi_coder::decode_object(zi_coder::encode_object(zi_array::create(raw.data(), raw.size()))));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->_count(), 6u);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(back->_element(i)) << i;
  EXPECT_EQ(text(back->_element(5)), "");
}

TEST(Archive, NullAndForeignInputs) {
  EXPECT_FALSE(zi_coder::encode_object(nullptr));
  EXPECT_FALSE(zi_coder::decode_object(nullptr));
  bytes not_archive = small_tree_archive();
  not_archive[0] = 'Z';
  struct Case {
    bytes input;
    const char* message;
  } cases[] = {
      {bytes(15, 0), "error: damaged archive: shorter than a chunk\n"},
      {not_archive, "error: damaged archive: not an archive\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(zi_coder::decode_object(data_of(c.input)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
  }
  // Another version is read the same way.
  bytes later = small_tree_archive();
  later[32] = 0;
  later[34] = 2;
  EXPECT_TRUE(zi_coder::decode_object(data_of(later)));
}

TEST(Archive, AReferenceBackToAnEnclosingObjectReadsAsAbsent) {
  builder data;
  data.tag("array   ").u64(16).u64(1 * 4 + 1).u64(2 * 4 + 1);  // itself, then a string
  data.chunk("string  ", {'x', 0});
  vq_sptr<zi_array> back =
      vq_query<zi_array>(zi_coder::decode_object(data_of(archive_of({{1, 1}, {(32 >> 2) | 1, 1}}, data.out, 5))));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->_count(), 2u);
  EXPECT_FALSE(back->_element(0));
  EXPECT_EQ(text(back->_element(1)), "x");
}

zi_class* const base_class = vq_class_declare<test_node>("t.coder.base", "zi_instance");

TEST(Archive, AnUnknownClassWithAKnownBaseReadsAsAStandInAndIsWrittenAgain) {
  vq_sptr<zi_class> derived = vq_new<zu_class<test_node>>(vq_class_info("t.coder.derived", "t.coder.base", {}));
  zi_class::declare(derived.get());
  vq_sptr<zi_object> node = instance("t.coder.derived", dict({{"v", str("1")}}));
  vq_sptr<zi_data> archive = zi_coder::encode_object(node);
  ASSERT_TRUE(archive);

  zi_class::forget(name("t.coder.derived"));
  testing::internal::CaptureStderr();
  vq_sptr<zi_instance> back = vq_query<zi_instance>(zi_coder::decode_object(archive));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: unknown class t.coder.derived\n");
  ASSERT_TRUE(back);
  vq_sptr<zi_class> standin = zi_class::find(back.get());
  ASSERT_TRUE(standin);
  EXPECT_NE(standin, derived);
  EXPECT_EQ(text(standin->_info()->_value_for_key(name("name"))), "t.coder.derived");
  EXPECT_EQ(bytes_of(zi_coder::encode_object(back)), bytes_of(archive));  // its class chunk comes back

  // Without a registered base there is nothing to make the object with.
  vq_sptr<zi_class> orphan = vq_new<zu_class<test_node>>(vq_class_info("t.coder.orphan", "t.coder.gone", {}));
  zi_class::declare(orphan.get());
  testing::internal::CaptureStdout();
  vq_sptr<zi_data> orphan_archive = zi_coder::encode_object(array({instance("t.coder.orphan"), str("kept")}));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "unknown base class t.coder.gone\n");
  zi_class::forget(name("t.coder.orphan"));
  testing::internal::CaptureStderr();
  vq_sptr<zi_array> orphan_back = vq_query<zi_array>(zi_coder::decode_object(orphan_archive));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: unknown class t.coder.orphan\n");
  ASSERT_TRUE(orphan_back);
  EXPECT_FALSE(orphan_back->_element(0));
  EXPECT_EQ(text(orphan_back->_element(1)), "kept");

  // An instance whose class is not registered when writing is written as absent.
  vq_sptr<zi_object> unregistered = vq_new<test_node>(dict({{"$class", str("t.coder.nowhere")}}));
  vq_sptr<zi_array> none = vq_query<zi_array>(zi_coder::decode_object(zi_coder::encode_object(array({unregistered, str("x")}))));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->_element(0));
}

TEST(Archive, WeakReferencesResolveOnFirstUseOnAnyThread) {
  vq_sptr<zi_object> target = dict({{"t", str("target")}});
  vq_sptr<zi_object> weak = target->_weak();
  vq_sptr<zi_data> archive = zi_coder::encode_object(array({weak, target}));
  ASSERT_TRUE(archive);
  vq_sptr<zi_array> back = vq_query<zi_array>(zi_coder::decode_object(archive));
  ASSERT_TRUE(back);
  vq_sptr<zi_object> proxy_object = back->_element(0);
  ASSERT_TRUE(proxy_object);
  EXPECT_FALSE(vq_query<zi_weak>(proxy_object));  // unresolved: only the object interface
  EXPECT_FALSE(vq_query<zi_array>(zi_coder::decode_object(zi_coder::encode_object(back)))->_element(0));

  zi_weak* proxy = static_cast<zi_weak*>(proxy_object.get());
  EXPECT_TRUE(proxy->_alive());
  vq_sptr<zi_object> resolved;
  std::thread([&] { resolved = proxy->_lock(); }).join();
  EXPECT_EQ(resolved, back->_element(1));
  EXPECT_EQ(proxy->_lock(), resolved);

  // Once the object is gone the proxy answers null.
  vq_sptr<zi_object> keep_proxy = proxy_object;
  resolved.reset();
  back.reset();
  proxy_object.reset();
  EXPECT_FALSE(proxy->_alive());
  EXPECT_FALSE(proxy->_lock());

  // Unresolved proxies keep their reader, but nothing keeps the proxies' holders alive.
  vq_sptr<zi_array> unresolved = vq_query<zi_array>(zi_coder::decode_object(archive));
  vq_sptr<zi_weak> watch = unresolved->_element(1)->_weak();
  unresolved.reset();
  EXPECT_FALSE(watch->_alive());

  // A weak reference to nothing else in the archive is decoded only when asked for.
  vq_sptr<zi_object> lone = str("only weakly held");
  vq_sptr<zi_array> weak_only = vq_query<zi_array>(zi_coder::decode_object(zi_coder::encode_object(array({lone->_weak()}))));
  ASSERT_TRUE(weak_only);
  EXPECT_EQ(text(static_cast<zi_weak*>(weak_only->_element(0).get())->_lock()), "only weakly held");
}

// Objects held only by their parent and met again through a weak reference
// after the walk passed them, deep and late in a large tree: written once,
// and the archive is the same byte for byte when something outside holds
// every object too.
TEST(Archive, ObjectsHeldOnlyByTheirParentWriteAsWhenSharedOutside) {
  std::vector<vq_sptr<zi_object>> outside;
  auto make_tree = [&](bool hold_outside) {
    auto held = [&](vq_sptr<zi_object> object) {
      if (hold_outside) outside.push_back(object);
      return object;
    };
    std::vector<vq_sptr<zi_object>> items;
    for (int i = 0; i < 3000; ++i)
      items.push_back(held(dict({{"n", held(value<int>({i}))}, {"v", held(array({held(value<double>({i * 0.5}))}))}})));
    zi_object* early = items[10].get();
    zi_object* late = items[2990].get();
    items.push_back(early->_weak());
    items.push_back(late->_weak());
    return vq_array_from(items);
  };
  const vq_sptr<zi_data> lone = zi_coder::encode_object(make_tree(false));
  const vq_sptr<zi_data> shared = zi_coder::encode_object(make_tree(true));
  ASSERT_TRUE(lone);
  EXPECT_EQ(bytes_of(lone), bytes_of(shared));

  vq_sptr<zi_array> back = vq_query<zi_array>(zi_coder::decode_object(lone));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->_count(), 3002u);
  EXPECT_EQ(static_cast<zi_weak*>(back->_element(3000).get())->_lock(), back->_element(10));
  EXPECT_EQ(static_cast<zi_weak*>(back->_element(3001).get())->_lock(), back->_element(2990));
}

// Makes its state anew on every call, as computed states are.
class computed_node : public zi_instance {
 public:
  explicit computed_node(const vq_sptr<zi_dict>& state) : n_(state->_value_for_key(name("n"))) {}
  vq_sptr<zi_dict> _state() const override {
    ++calls;
    return dict({{"$class", str("t.coder.computed")}, {"n", n_}});
  }
  static inline int calls = 0;

 private:
  vq_sptr<zi_object> n_;
};
zi_class* const computed_class = vq_class_declare<computed_node>("t.coder.computed", "zi_instance");

// A long list's items are fetched ahead of their writing. Instances with
// computed states (asked for once each), instances sharing one state, nested
// lists, an item listed twice and one met again through a weak reference
// write the same bytes as when something outside holds every object too.
TEST(Archive, LongListsOfInstancesWriteAsWhenSharedOutside) {
  std::vector<vq_sptr<zi_object>> outside;
  auto make_tree = [&](bool hold_outside) {
    auto held = [&](vq_sptr<zi_object> object) {
      if (hold_outside) outside.push_back(object);
      return object;
    };
    const vq_sptr<zi_dict> shared_state = dict({{"$class", str("t.coder.node")}, {"shared", str("yes")}});
    std::vector<vq_sptr<zi_object>> items;
    for (int i = 0; i < 400; ++i) {
      const vq_sptr<zi_object> n = held(value<int>({i}));
      switch (i % 4) {
        case 0:
          items.push_back(held(zi_class::create_instance(dict({{"$class", str("t.coder.computed")}, {"n", n}}))));
          break;
        case 1:
          items.push_back(held(zi_class::create_instance(shared_state)));
          break;
        case 2: {
          const vq_sptr<zi_object> list = held(array({held(str("x")), n, held(dict({{"m", n}}))}));
          const vq_sptr<zi_object> state = held(dict({{"$class", held(str("t.coder.node"))}, {"n", n}, {"l", list}}));
          items.push_back(held(zi_class::create_instance(vq_query<zi_dict>(state))));
          break;
        }
        default:
          items.push_back(held(dict({{"d", n}, {"s", held(str(std::to_string(i).c_str()))}})));
      }
    }
    items.push_back(items[6]);
    items.push_back(items[42]->_weak());
    return vq_array_from(items);
  };
  computed_node::calls = 0;
  const vq_sptr<zi_data> lone = zi_coder::encode_object(make_tree(false));
  EXPECT_EQ(computed_node::calls, 100);
  const vq_sptr<zi_data> shared = zi_coder::encode_object(make_tree(true));
  ASSERT_TRUE(lone);
  EXPECT_EQ(bytes_of(lone), bytes_of(shared));

  vq_sptr<zi_array> back = vq_query<zi_array>(zi_coder::decode_object(lone));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->_count(), 402u);
  EXPECT_EQ(back->_element(400), back->_element(6));
  EXPECT_EQ(static_cast<zi_weak*>(back->_element(401).get())->_lock(), back->_element(42));
  vq_sptr<zi_instance> computed = vq_query<zi_instance>(back->_element(8));
  ASSERT_TRUE(computed);
  EXPECT_EQ(zi_dict::compare(computed->_state().get(),
                             dict({{"$class", str("t.coder.computed")}, {"n", value<int>({8})}}).get()),
            0);
  EXPECT_EQ(vq_query<zi_instance>(back->_element(1))->_state(), vq_query<zi_instance>(back->_element(5))->_state());
}

// Resolves the weak reference in its state as soon as it is made.
class eager_node : public test_node {
 public:
  explicit eager_node(const vq_sptr<zi_dict>& state) : test_node(state) {
    vq_sptr<zi_object> weak = state->_value_for_key(name("w"));
    seen = weak ? static_cast<zi_weak*>(weak.get())->_lock() : nullptr;
  }
  vq_sptr<zi_object> seen;
};
zi_class* const eager_class = vq_class_declare<eager_node>("t.coder.eager", "zi_instance");

TEST(Archive, AWeakReferenceAskedForDuringItsOwnDecodeGivesNull) {
  vq_sptr<zi_object> target = str("target");
  vq_sptr<zi_data> archive =
      zi_coder::encode_object(array({target, instance("t.coder.eager", dict({{"w", target->_weak()}}))}));
  vq_sptr<zi_array> back = vq_query<zi_array>(zi_coder::decode_object(archive));
  ASSERT_TRUE(back);
  auto* eager = static_cast<eager_node*>(back->_element(1).get());
  EXPECT_FALSE(eager->seen);  // same thread, same archive, still decoding
  vq_sptr<zi_object> weak = vq_query<zi_instance>(back->_element(1))->_state()->_value_for_key(name("w"));
  EXPECT_EQ(static_cast<zi_weak*>(weak.get())->_lock(), back->_element(0));  // afterwards it resolves
}

std::string dump_of(const bytes& b, int* result) {
  testing::internal::CaptureStderr();
  *result = zi_coder::verify_encoding(data_of(b));
  return testing::internal::GetCapturedStderr();
}

TEST(Archive, VerifyEncodingDumpsTheChunkTree) {
  int result = 1;
  EXPECT_EQ(dump_of(small_tree_archive(), &result),
            "<zi_coder>\n"
            "    <version>1.0.0</version>\n"
            "    <$locator>\n"
            "        <loc count=1>00000104</loc>\n"
            "        <loc count=2>00000000</loc>\n"
            "        <loc count=1>00000048</loc>\n"
            "        <loc count=2>00000024</loc>\n"
            "        <loc count=1>00000080</loc>\n"
            "    </$locator>\n"
            "    <$data>\n"
            "        <string>k</string>\n"
            "        <int32>7</int32>\n"
            "        <array>\n"
            "            <ref>4</ref>\n"
            "            <ref>4</ref>\n"
            "        </array>\n"
            "        <string>s</string>\n"
            "        <dict>\n"
            "            <key>2</key> <ref>3</ref>\n"
            "            <key>5</key> <ref>2</ref>\n"
            "        </dict>\n"
            "    </$data>\n"
            "    <ref>1</ref>\n"
            "</zi_coder>\n");
  EXPECT_EQ(result, 0);

  bytes trailing = small_tree_archive();
  trailing.push_back(0);
  const std::string text = dump_of(trailing, &result);
  EXPECT_EQ(result, -1);
  const std::string tail = "</zi_coder>\nignored data after last chunk: 1 bytes\n";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(zi_coder::verify_encoding(nullptr), 0);
}

TEST(Archive, VerifyEncodingPrintsEveryChunkKind) {
  builder data;
  data.chunk("int8    ", {0xff, 2});
  data.chunk("uint16  ", {0xff, 0xff, 1, 0});
  data.chunk("int64   ", bytes(8, 0xff));
  data.chunk("uint64  ", bytes(8, 0xff));
  data.chunk("float8  ", {0xab});
  data.chunk("float16 ", {0x00, 0x3c});
  float f = 1.5f;
  double d = -0.25;
  data.chunk("float32 ", bytes(reinterpret_cast<uint8_t*>(&f), reinterpret_cast<uint8_t*>(&f) + 4));
  data.chunk("float64 ", bytes(reinterpret_cast<uint8_t*>(&d), reinterpret_cast<uint8_t*>(&d) + 8));
  data.tag("strings ").u64(16).u64(9).u64(13);
  data.tag("objects ").u64(8).u64(11);
  data.tag("object  ").u64(16).u64(9).u64(13);
  data.tag("class   ").u64(16).u64(0).u64(17);
  data.tag("arg     ").u64(16).u64(9).u64(15);
  data.tag("map     ").u64(16).u64(9).u64(15);
  data.chunk("data    ", {0xde, 0xad, 0x01});
  data.chunk("void    ", {});
  data.chunk("unknown ", {1});
  int result = 1;
  const std::string text = dump_of(archive_of({}, data.out, 0), &result);
  EXPECT_EQ(result, 0);
  const char* expected[] = {
      "        <int8>-1 2</int8>\n",
      "        <uint16>65535 1</uint16>\n",
      "        <int64>-1</int64>\n",
      "        <uint64>18446744073709551615</uint64>\n",
      "        <float8>0xab</float8>\n",
      "        <float16>0x3c00</float16>\n",
      "        <float32>1.50000000e+00</float32>\n",
      "        <float64>-2.5000000000000000e-01</float64>\n",
      "        <values type=string>2 3</values>\n",
      "        <values type=object>2</values>\n",
      "        <object class=2>3</object>\n",
      "        <class base=0>4</class>\n",
      "        <arg>\n            <ref>2</ref> <weak>3</weak>\n        </arg>\n",
      "        <map>\n            <key>2</key> <weak>3</weak>\n        </map>\n",
      "        <data size=3>\n            DEAD01\n        </data>\n",
      "        <void></void>\n",
      "        <0x206e776f6e6b6e75 size=1></0x206e776f6e6b6e75>\n",
  };
  for (const char* line : expected) EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;

  // A size that runs past the data is cut and reported; an odd end is an overflow.
  builder cut;
  cut.tag("string  ").u64(100).raw("abc", 3);
  EXPECT_EQ(dump_of(cut.out, &result),
            "invalid chunk size (100): truncating and resuming\n<string>abc</string>\nchunk overflow: 5 bytes\n"
            "error: damaged archive: not an archive\n");
  EXPECT_EQ(result, -1);
}

// Decodes every damaged form of an archive; each must give null or an object that can be written again.
void decode_damaged_forms(const bytes& archive, const std::vector<int>& byte_changes) {
  testing::internal::CaptureStderr();
  int decoded = 0;
  auto check = [&](const bytes& b) {
    vq_sptr<zi_object> object = zi_coder::decode_object(data_of(b));
    if (object) {
      ++decoded;
      zi_coder::encode_object(object);
    }
  };
  for (size_t n = 0; n < archive.size(); ++n) check(bytes(archive.begin(), archive.begin() + n));
  bytes changed = archive;
  for (size_t i = 0; i < archive.size(); ++i) {
    for (int change : byte_changes) {
      changed[i] = static_cast<uint8_t>(change < 0 ? archive[i] ^ -change : change);
      check(changed);
    }
    changed[i] = archive[i];
  }
  testing::internal::GetCapturedStderr();
  EXPECT_GT(decoded, 0);
}

TEST(DamagedArchive, EveryTruncationAndEveryByteChangeOfASmallArchive) {
  std::vector<int> every_value;
  for (int v = 0; v < 256; ++v) every_value.push_back(v);
  decode_damaged_forms(small_tree_archive(), every_value);
}

TEST(DamagedArchive, EveryTruncationAndBitFlipsOfAnArchiveOfEveryChunkKind) {
  vq_sptr<zi_object> shared = instance("t.coder.node", dict({{"x", value<int>({1, 2})}}));
  vq_sptr<zi_string> strings[] = {name("s")};
  vq_sptr<zi_object> key = str("k");
  vq_sptr<zi_object> tree = array({shared, shared->_weak(), shared,
                                   vq_data_create(reinterpret_cast<const uint8_t*>("bytes"), 5, nullptr),
                                   zi_arg::create(name("a"), value<float>({1.f})),
                                   zi_value::create(vq_type_strings, strings, 1),
                                   zi_value::create(vq_type_objects, &key, 1), zi_map::create(&key, &key, nullptr)});
  std::vector<int> flips = {-0x01, -0x80, 0x00, 0xff};
  decode_damaged_forms(bytes_of(zi_coder::encode_object(tree)), flips);
}

TEST(DamagedArchive, MalformedPartsMakeTheWholeArchiveNull) {
  const bytes good = small_tree_archive();
  struct Case {
    size_t offset;
    uint64_t word;
    const char* why;
  } cases[] = {
      {56, (1000 >> 2) | 1, "locator outside the data"},
      {56, 104 >> 2, "invalid locator word"},
      {264, 1000, "chunk runs past the data"},
      {120, 1, "two objects share one chunk"},
      {304, 0, "no root reference"},
      {8, 1000, "truncated"},
      {144, 1000, "chunk runs past the archive"},
  };
  for (const Case& c : cases) {
    bytes b = good;
    memcpy(&b[c.offset], &c.word, 8);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(zi_coder::decode_object(data_of(b))) << c.why;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("error: damaged archive: ") + c.why + "\n");
  }
}

vq_sptr<zi_object> nested_arrays(int depth) {
  vq_sptr<zi_object> object = str("core");
  for (int i = 0; i < depth; ++i) object = array({object});
  return object;
}

// Each level's array holds the level below; the core string is the deepest chunk.
int levels_of(const vq_sptr<zi_object>& object) {
  int levels = 1;
  for (vq_sptr<zi_array> a = vq_query<zi_array>(object); a; a = vq_query<zi_array>(a->_element(0))) ++levels;
  return levels;
}

TEST(DamagedArchive, EveryArchiveWrittenReadsBackAndDeeperTreesAreNotWritten) {
  // 255 arrays and the core string: 256 levels, the most either side takes.
  vq_sptr<zi_data> deepest = zi_coder::encode_object(nested_arrays(255));
  ASSERT_TRUE(deepest);
  EXPECT_EQ(levels_of(zi_coder::decode_object(deepest)), 256);
  for (int depth : {256, 30000}) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(zi_coder::encode_object(nested_arrays(depth))) << depth;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: cannot write objects nested deeper than 256 levels\n");
  }
  // Below a weak reference the writer meets an object early, but the reader
  // first reads it where its strong reference lies: 200 levels further down.
  vq_sptr<zi_object> tail = nested_arrays(100);
  vq_sptr<zi_object> chain = tail;
  for (int i = 0; i < 200; ++i) chain = array({chain});
  testing::internal::CaptureStderr();
  EXPECT_FALSE(zi_coder::encode_object(array({tail->_weak(), chain})));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: cannot write objects nested deeper than 256 levels\n");
  vq_sptr<zi_object> shallow = array({tail->_weak(), nested_arrays(100), tail});
  EXPECT_TRUE(zi_coder::decode_object(zi_coder::encode_object(shallow)));
}

TEST(DamagedArchive, CraftedNestingIsRefusedByTheReaderAndTheDump) {
  // 300 arrays, each the last object chunk before its holder's, written by hand.
  constexpr uint64_t kLevels = 300;
  builder data;
  std::vector<std::pair<uint64_t, uint64_t>> locator(kLevels);
  data.chunk("string  ", {'x', 0});
  locator[kLevels - 1] = {1, 1};
  for (uint64_t index = kLevels - 1; index >= 1; --index) {
    locator[index - 1] = {(data.out.size() >> 2) | 1, 1};
    data.tag("array   ").u64(8).u64((index + 1) * 4 + 1);
  }
  const bytes crafted = archive_of(locator, data.out, 5);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(zi_coder::decode_object(data_of(crafted)));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: damaged archive: objects nested too deeply\n");
  int result = 0;
  const std::string text = dump_of(crafted, &result);
  EXPECT_EQ(result, -1);
  EXPECT_NE(text.find("error: damaged archive: objects nested too deeply\n"), std::string::npos);
}

TEST(DamagedArchive, TheDumpIsBoundedAndFailsWhereTheReaderRefuses) {
  // Root chunks nested 30000 deep: a bounded walk, indentation that stops growing.
  constexpr uint64_t kLevels = 30000;
  builder nested;
  for (uint64_t i = 0; i < kLevels; ++i) nested.tag("zi_coder").u64((kLevels - 1 - i) * 16);
  int result = 0;
  std::string text = dump_of(nested.out, &result);
  EXPECT_EQ(result, -1);
  EXPECT_NE(text.find("chunks nested deeper than 256 levels: not shown\n"), std::string::npos);
  EXPECT_LT(text.size(), 200000u);

  // A data chunk declaring 2^40 bytes: the reader refuses it, so the dump fails.
  builder data;
  data.tag("data    ").u64(uint64_t{1} << 40).u64(0);
  text = dump_of(archive_of({{1, 1}}, data.out, 5), &result);
  EXPECT_EQ(result, -1);
  EXPECT_NE(text.find("error: damaged archive: chunk runs past the data\n"), std::string::npos);
}

TEST(DamagedArchive, MalformedReferencesReadAsAbsentAndTheRestStays) {
  // [the string, r] for each malformed r: even, below 4, beyond the locator.
  for (uint64_t r : {uint64_t{6}, uint64_t{2}, uint64_t{3}, uint64_t{9 * 4 + 1}, uint64_t{9 * 4 + 3}}) {
    builder data;
    data.chunk("string  ", {'k', 0});  // index 2 at 0
    data.tag("array   ").u64(24).u64(2 * 4 + 1).u64(r).u64(2 * 4 + 1);  // index 1 at 24
    testing::internal::CaptureStderr();
    vq_sptr<zi_array> back = vq_query<zi_array>(zi_coder::decode_object(data_of(archive_of({{(24 >> 2) | 1, 1}, {1, 2}}, data.out, 5))));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "warning: archive references that name no object read as absent\n") << r;
    ASSERT_TRUE(back) << r;
    ASSERT_EQ(back->_count(), 3u);
    EXPECT_EQ(zi_string::compare(vq_query<zi_string>(back->_element(0)).get(), name("k").get()), 0);
    EXPECT_FALSE(back->_element(1)) << r;
    EXPECT_EQ(back->_element(2), back->_element(0));
  }
  // A dictionary keeps its other entries: {a: bad, b: a}.
  builder data;
  data.chunk("string  ", {'a', 0});                                // index 2 at 0
  data.chunk("string  ", {'b', 0});                                // index 3 at 24
  data.tag("dict    ").u64(32).u64(9).u64(8).u64(13).u64(9);      // index 1 at 48
  testing::internal::CaptureStderr();
  vq_sptr<zi_dict> dict = vq_query<zi_dict>(
      zi_coder::decode_object(data_of(archive_of({{(48 >> 2) | 1, 1}, {1, 2}, {(24 >> 2) | 1, 1}}, data.out, 5))));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "warning: archive references that name no object read as absent\n");
  ASSERT_TRUE(dict);
  EXPECT_FALSE(dict->_value_for_key(name("a")));
  EXPECT_EQ(zi_string::compare(vq_query<zi_string>(dict->_value_for_key(name("b"))).get(), name("a").get()), 0);
}

// What a reading met is told to a caller who asks: the version word, the
// references and chunks read as absent, the classes not known here. A
// whole archive of this version reports nothing lost.
TEST(DamagedArchive, TheReportSaysWhatWasReadAsAbsentAndWhichVersion) {
  zi_coder_report report;
  report.absent_references = 7;
  ASSERT_TRUE(zi_coder::decode_object(data_of(small_tree_archive()), &report));
  EXPECT_EQ(report.version, zi_coder::format_version());
  EXPECT_FALSE(report.lost_something()) << "a fresh report for every reading";

  struct Case {
    const char* name;
    uint64_t second;  // the array's second reference
    char second_tag[9];
    uint64_t version;
    uint64_t absent, unknown_chunks;
  };
  const Case cases[] = {
      {"a reference beyond the locator", 9 * 4 + 1, "string  ", 0x10000, 1, 0},
      {"a chunk of an unknown kind", 3 * 4 + 1, "future  ", 0x10000, 0, 1},
      {"an empty value is no loss", 3 * 4 + 1, "void    ", 0x10000, 0, 0},
      {"a newer version", 3 * 4 + 1, "string  ", 0x20100, 0, 0},
  };
  for (const Case& c : cases) {
    builder data;
    data.chunk("string  ", {'k', 0});                                  // index 2 at 0
    data.chunk(c.second_tag, {'x', 0});                                // index 3 at 24
    data.tag("array   ").u64(16).u64(2 * 4 + 1).u64(c.second);         // index 1 at 48
    testing::internal::CaptureStderr();
    const vq_sptr<zi_array> back = vq_query<zi_array>(zi_coder::decode_object(
        data_of(archive_of({{(48 >> 2) | 1, 1}, {1, 1}, {(24 >> 2) | 1, 1}}, data.out, 5, c.version)), &report));
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(back) << c.name;
    EXPECT_EQ(report.version, c.version) << c.name;
    EXPECT_EQ(report.absent_references, c.absent) << c.name;
    EXPECT_EQ(report.unknown_chunks, c.unknown_chunks) << c.name;
    EXPECT_EQ(report.lost_something(), c.absent + c.unknown_chunks != 0) << c.name;
  }
}

// The length an archive says it has, from its first 16 bytes alone.
TEST(DamagedArchive, ArchiveLengthComesFromTheRootHeader) {
  const bytes whole = small_tree_archive();
  EXPECT_EQ(zi_coder::archive_length(whole.data(), whole.size()), whole.size());
  EXPECT_EQ(zi_coder::archive_length(whole.data(), 16), whole.size());
  EXPECT_EQ(zi_coder::archive_length(whole.data(), 15), 0u) << "too short to say";
  bytes other = whole;
  other[0] ^= 1;
  EXPECT_EQ(zi_coder::archive_length(other.data(), other.size()), 0u) << "not an archive";
  bytes huge = whole;
  for (int i = 8; i < 16; ++i) huge[i] = 0xff;
  EXPECT_EQ(zi_coder::archive_length(huge.data(), huge.size()), 0u) << "a length no file can have";
  EXPECT_EQ(zi_coder::archive_length(nullptr, 16), 0u);
}

// Writes the fuzzing seed corpus when VQ_ARCHIVE_CORPUS names a folder.
TEST(ArchiveCorpus, WritesSeedsOnRequest) {
  const char* folder = getenv("VQ_ARCHIVE_CORPUS");
  if (folder == nullptr) GTEST_SKIP() << "set VQ_ARCHIVE_CORPUS to write the seed corpus";
  vq_sptr<zi_object> shared = instance("t.coder.node", dict({{"x", value<int>({1})}}));
  const std::pair<const char*, vq_sptr<zi_object>> seeds[] = {
      {"small_tree", small_tree()},
      {"every_kind", every_kind()},
      {"instances_weak_data_arg",
       array({shared, shared->_weak(), vq_data_create(reinterpret_cast<const uint8_t*>("bytes"), 5, nullptr),
              zi_arg::create(name("a"), value<float>({1.f}))})},
      {"nested", nested_arrays(20)},
  };
  for (const auto& [file, object] : seeds) {
    const bytes b = bytes_of(zi_coder::encode_object(object));
    std::ofstream(std::string(folder) + "/" + file, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
  }
}

}  // namespace
