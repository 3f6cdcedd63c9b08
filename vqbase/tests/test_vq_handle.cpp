// Handles, unique ids, assets, story nodes and tags.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "vqbase/vq_coder.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_storynode.h"

namespace {

// Checks which calls give back an existing object and which make a new one. Handles and their uid
// objects are interned by text, so the tests compare raw pointers and hold references for as long
// as an object has to stay findable. Story nodes and tags are edited through calls that return the
// result, so those tests chain return values. The interning tables and the random source serve the
// whole process: threads can race on them, separate archives meet in them, and a test that swaps
// the source has to end the swap itself.
vq_sptr<zi_string> handleString(const char* text) { return zi_string::create(text); }

// Groups of 8, 4, 4, 4 and 12 hex digits joined by hyphens, letters in one case.
bool is_uuid_text(const zi_string* s, bool upper) {
  // 32 digits and 4 hyphens make 36 characters. Checking the length first keeps every index in the
  // loop inside the text, and a null string counts as a mismatch.
  if (s == nullptr || s->_length() != 36) return false;
  const char* text = s->_characters();
  for (int i = 0; i < 36; ++i) {
    bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    // Works both ways: a missing hyphen at 8 fails, and so does a stray one at 9.
    if (hyphen != (text[i] == '-')) return false;
    // Decimal digits pass in either case. The bool conversion matters because isupper may return
    // any nonzero int, which would not compare equal to true.
    if (!hyphen && (!std::isxdigit(text[i]) || (std::isalpha(text[i]) && bool(std::isupper(text[i])) != upper)))
      return false;
  }
  return true;
}

TEST(Handles, UidTextAndInterning) {
  vq_sptr<zi_handle> h = zi_handle::create();
  ASSERT_TRUE(h);
  const char* uid = h->_uid()->_characters();
  // Four groups of 8 digits plus 3 spaces between them.
  ASSERT_EQ(std::strlen(uid), 35u);
  for (int i = 0; i < 35; ++i) {
    // A group and the space after it take 9 places, so the spaces fall at 8, 17 and 26.
    if (i % 9 == 8) EXPECT_EQ(uid[i], ' ');
    else EXPECT_TRUE(std::isxdigit(uid[i]) && !std::isupper(uid[i])) << uid;
  }
  EXPECT_STREQ(h->_version()->_characters(), "$default");

  // Asking for the version h already carries returns h itself, not a second handle with equal
  // text.
  EXPECT_EQ(zi_handle::create(h, handleString("$default")).get(), h.get());
  vq_sptr<zi_handle> v1 = zi_handle::create(h, handleString("001"));
  EXPECT_EQ(zi_handle::create(h, handleString("001")).get(), v1.get());
  // Versions of one handle share the uid object, not just its text.
  EXPECT_EQ(v1->_uid_obj().get(), h->_uid_obj().get());
  EXPECT_EQ(zi_handle::find(h->_uid(), handleString("001")).get(), v1.get());
  // A lookup creates nothing: an unknown uid, an unknown version and a null uid each give null.
  EXPECT_EQ(zi_handle::find(handleString("never made"), handleString("001")), nullptr);
  EXPECT_EQ(zi_handle::find(h->_uid(), handleString("002")), nullptr);
  EXPECT_EQ(zi_handle::find(nullptr, handleString("001")), nullptr);

  // After the last holder lets go it is gone from find, and can be made anew.
  vq_sptr<zi_string> text = h->_uid();
  // h is still held, so the uid object lives on and only the handle for "001" dies here.
  v1.reset();
  EXPECT_EQ(zi_handle::find(text, handleString("001")), nullptr);
  vq_sptr<zi_handle> again = zi_handle::create(h, handleString("001"));
  ASSERT_TRUE(again);
  EXPECT_EQ(zi_handle::find(text, handleString("001")).get(), again.get());
}

TEST(Handles, NamesAreLabelsAndOrder) {
  vq_sptr<zi_handle> h = zi_handle::create();
  // A string passed alone is a name, not a uid. The new handle gets its own uid object, even
  // though the name equals the uid text of h, and the string is kept in the uid object's state
  // under "name".
  vq_sptr<zi_handle> named = zi_handle::create(h->_uid());
  EXPECT_NE(named->_uid_obj().get(), h->_uid_obj().get());
  EXPECT_EQ(zi_string::compare(named->_uid_obj()->_state()->value_as<zi_string>(handleString("name")).get(), h->_uid().get()),
            0);

  // Null equals null and sorts before a handle.
  EXPECT_EQ(zi_handle::compare(nullptr, nullptr), 0);
  EXPECT_EQ(zi_handle::compare(nullptr, h.get()), -1);
  EXPECT_EQ(zi_handle::compare(h.get(), nullptr), 1);
  vq_sptr<zi_handle> v001 = zi_handle::create(h, handleString("001"));
  EXPECT_LT(zi_handle::compare(h.get(), v001.get()), 0);  // "$default" before "001"
  EXPECT_EQ(h->_compare(v001), zi_handle::compare(h.get(), v001.get()));
  // Both uids are random, so the sign can't be known in advance; only the symmetry of the two
  // results can be checked.
  int ab = zi_handle::compare(h.get(), named.get());
  EXPECT_EQ(zi_handle::compare(named.get(), h.get()), -ab);
}

// Number of draws since the test set it to 0. The source derives its bytes from it, and the test
// reads it to learn how many draws were needed.
std::atomic<int> repeats{0};
void repeating_source(uint8_t bytes[16]) {
  // The first three draws are the same bits, then distinct ones.
  int n = repeats++;
  // Draws 0, 1 and 2 give sixteen zero bytes, draw 3 gives sixteen bytes of 3. memset keeps only
  // the low byte, so the values stay distinct up to draw 255.
  std::memset(bytes, n < 3 ? 0 : n, 16);
}

TEST(Handles, RepeatedRandomBitsAreRegenerated) {
  repeats = 0;
  vq_handle_set_random_source(repeating_source);
  vq_sptr<zi_handle> first = zi_handle::create();
  vq_sptr<zi_handle> second = zi_handle::create();
  // Ends the swap before the checks, so handles made by later tests don't draw from the counter.
  vq_handle_set_random_source(nullptr);
  EXPECT_STREQ(first->_uid()->_characters(), "00000000 00000000 00000000 00000000");
  EXPECT_NE(zi_string::compare(first->_uid().get(), second->_uid().get()), 0);
  // Draw 0 makes the first uid. Draws 1 and 2 repeat its bits while that handle is alive and are
  // rejected, so the second uid needs draw 3, the fourth in all.
  EXPECT_GE(repeats.load(), 4);
}

// The default source hands out bytes drawn from the system in batches: ids
// stay distinct across threads and between a forked child and its parent.
TEST(Handles, BatchedRandomBytesStayDistinct) {
  auto draw = [](std::vector<std::string>& out, int n) {
    for (int i = 0; i < n; ++i) {
      uint8_t bytes[16];
      vq_random_bytes(bytes);
      // The explicit length of 16 is needed because the bytes may contain zeros, which would cut a
      // C string short.
      out.emplace_back(reinterpret_cast<const char*>(bytes), 16);
    }
  };
  std::vector<std::string> a, b;
  // Each thread fills its own vector, so no lock is needed; b may be read only after the join.
  std::thread other([&] { draw(b, 1000); });
  draw(a, 1000);
  other.join();

  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  // Forking after the parent has drawn is the point: the child inherits a copy of whatever is left
  // in a batch, and would repeat the parent's next ids if it went on using it.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::vector<std::string> mine;
    draw(mine, 100);
    // Writes this small are atomic on a pipe, so the parent can read back whole 16-byte ids. The
    // result is discarded because a lost write shows up in the parent's count of 100.
    for (const auto& id : mine) (void)!write(pipe_fds[1], id.data(), 16);
    // Leaves without running exit handlers or flushing stdio buffers copied from the parent, and
    // keeps the child from carrying on with the test run.
    _exit(0);
  }
  // With the parent's own write end open, read would never see the end of the pipe and the loop
  // below would block after the last id.
  close(pipe_fds[1]);
  std::vector<std::string> forked;
  char buffer[16];
  while (read(pipe_fds[0], buffer, 16) == 16) forked.emplace_back(buffer, 16);
  close(pipe_fds[0]);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(forked.size(), 100u);
  draw(a, 100);  // what the parent hands out after the fork

  // A set drops duplicates, so the sizes agree only if all 1100 + 1000 + 100 = 2200 values differ.
  std::set<std::string> all(a.begin(), a.end());
  all.insert(b.begin(), b.end());
  all.insert(forked.begin(), forked.end());
  EXPECT_EQ(all.size(), a.size() + b.size() + forked.size());
  // Story-node ids are version 4 UUIDs made from the same source.
  std::string id = zi_storynode::create(nullptr, zi_handle::create())->_node_id()->_characters();
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
  // Character 14 starts the third group and holds the version. Character 19 starts the fourth; its
  // top two bits are fixed at binary 10, which leaves 8, 9, a or b.
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
}

TEST(Handles, DyingUidIsReplacedNotReturned) {
  // Threads making and dropping handles of one uid text race the table's cleanup.
  vq_sptr<zi_string> text = handleString("0000abcd 00000000 00000000 00000001");
  vq_sptr<zi_dict> dict = vq_dict_of({{zi_handle_uid::kUIDKey(), text}});
  // While a thread holds its uid object, it is the only live one for the text:
  // a second creation must find it, not a dying one nor a stray twin.
  auto churn = [&] {
    for (int i = 0; i < 20000; ++i) {
      // Released at the end of each pass, so one thread often drops the last reference while the
      // other is looking up the same text.
      vq_sptr<zi_handle_uid> uid = zi_handle_uid::create(dict);
      ASSERT_TRUE(uid);
      ASSERT_EQ(zi_string::compare(uid->_uid().get(), text.get()), 0);
      ASSERT_EQ(zi_handle_uid::create(dict).get(), uid.get()) << "two live uid objects for one text";
    }
  };
  std::thread a(churn), b(churn);
  a.join();
  b.join();
  // After the race the table must still intern: two requests held together give one object.
  vq_sptr<zi_handle_uid> one = zi_handle_uid::create(dict);
  vq_sptr<zi_handle_uid> two = zi_handle_uid::create(dict);
  EXPECT_EQ(one.get(), two.get());

  // Handles of one uid and version race the same way in their own table.
  vq_sptr<zi_handle> base = zi_handle::create();
  // base is held throughout, so its uid object stays and only the "001" handle keeps dying and
  // being remade.
  auto churn_handles = [&] {
    for (int i = 0; i < 20000; ++i) {
      vq_sptr<zi_handle> h = zi_handle::create(base, handleString("001"));
      ASSERT_TRUE(h);
      ASSERT_EQ(zi_handle::create(base, handleString("001")).get(), h.get()) << "two live handles for one pair";
      ASSERT_EQ(zi_handle::find(base->_uid(), handleString("001")).get(), h.get());
    }
  };
  std::thread c(churn_handles), d(churn_handles);
  c.join();
  d.join();
}

TEST(Handles, ArchiveRoundTripKeepsIdentity) {
  vq_sptr<zi_handle> h = zi_handle::create();
  vq_sptr<zi_handle> v2 = zi_handle::create(h, handleString("002"));
  vq_sptr<zi_array> both = vq_array_of({h, v2});
  vq_sptr<zi_data> first = zi_coder::encode_object(both);
  // v2 goes into a second archive as well, to show that identity holds across archives and not
  // just within one.
  vq_sptr<zi_data> second = zi_coder::encode_object(vq_array_of({v2}));
  ASSERT_TRUE(first && second);
  vq_sptr<zi_array> read = vq_query<zi_array>(zi_coder::decode_object(first));
  vq_sptr<zi_array> read2 = vq_query<zi_array>(zi_coder::decode_object(second));
  ASSERT_TRUE(read && read2);
  // Live handles come back as the very same objects.
  EXPECT_EQ(read->_items()[0], static_cast<zi_object*>(h.get()));
  EXPECT_EQ(read->_items()[1], static_cast<zi_object*>(v2.get()));
  EXPECT_EQ(read2->_items()[0], static_cast<zi_object*>(v2.get()));
}

TEST(Handles, ArchivesReadBackShareHandlesAndUids) {
  // Declared outside the block so that the encoded bytes outlive the handles they describe.
  vq_sptr<zi_data> first, second;
  {
    vq_sptr<zi_handle> h = zi_handle::create();
    vq_sptr<zi_handle> v2 = zi_handle::create(h, handleString("002"));
    first = zi_coder::encode_object(vq_array_of({h, v2}));
    second = zi_coder::encode_object(vq_array_of({v2}));
  }  // the originals are gone: reading makes them anew
  vq_sptr<zi_array> a = vq_query<zi_array>(zi_coder::decode_object(first));
  // a still holds the handles made by the first read, so this read has to find the existing v2
  // instead of making a twin.
  vq_sptr<zi_array> b = vq_query<zi_array>(zi_coder::decode_object(second));
  ASSERT_TRUE(a && b);
  vq_sptr<zi_handle> h = vq_query<zi_handle>(a->_element(0));
  vq_sptr<zi_handle> v2 = vq_query<zi_handle>(a->_element(1));
  ASSERT_TRUE(h && v2);
  EXPECT_EQ(b->_items()[0], static_cast<zi_object*>(v2.get()));
  EXPECT_EQ(h->_uid_obj().get(), v2->_uid_obj().get());
}

TEST(Assets, FieldsAndWrongTypes) {
  vq_sptr<zi_handle> h = zi_handle::create();
  vq_sptr<zi_dict> meta = vq_dict_of({{handleString("title"), handleString("Shot 1")}});
  vq_sptr<zi_asset> a = zi_asset::create(h, meta, nullptr);
  EXPECT_EQ(a->_handle().get(), h.get());
  EXPECT_EQ(a->_meta().get(), meta.get());
  EXPECT_EQ(a->_object(), nullptr);
  EXPECT_NE(zi_asset::create(h, meta, nullptr).get(), a.get());  // not interned

  // A string stands where the handle belongs and a handle where the dictionary belongs. The asset
  // is still created, and each mistyped field reads as null.
  vq_sptr<zi_asset> odd = vq_query<zi_asset>(zi_class::create_instance(
      vq_dict_of({{handleString("$class"), handleString("zi_asset")}, {handleString("handle"), handleString("not a handle")}, {handleString("meta"), h}})));
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->_handle(), nullptr);
  EXPECT_EQ(odd->_meta(), nullptr);
}

TEST(StoryNodes, EditsAndDeletion) {
  vq_sptr<zi_handle> h = zi_handle::create();
  vq_sptr<zi_string> parent = handleString("parent");
  vq_sptr<zi_storynode> a = zi_storynode::create(parent, h), b = zi_storynode::create(parent, h);
  EXPECT_NE(zi_string::compare(a->_node_id().get(), b->_node_id().get()), 0);
  EXPECT_TRUE(is_uuid_text(a->_node_id().get(), false)) << a->_node_id()->_characters();
  EXPECT_EQ(zi_string::compare(a->_parent_id().get(), parent.get()), 0);
  EXPECT_EQ(a->_handle().get(), h.get());
  EXPECT_EQ(a->_children(), nullptr);

  vq_sptr<zi_storynode> one = a->_add_child(handleString("x"));
  ASSERT_EQ(one->_children()->_count(), 1u);
  EXPECT_EQ(one->_add_child(handleString("x")).get(), one.get());  // an equal string, another object
  // A child that is already present is not moved to the requested index; the same node comes back.
  EXPECT_EQ(one->_insert_child(handleString("x"), 0).get(), one.get());
  vq_sptr<zi_storynode> two = one->_insert_child(handleString("y"), 0);
  EXPECT_STREQ(vq_query<zi_string>(two->_children()->_element(0))->_characters(), "y");
  // Removing an absent child still yields a new node with equal children, unlike adding a present
  // one, which returns the node itself.
  vq_sptr<zi_storynode> same = two->_remove_child(handleString("absent"));
  EXPECT_NE(same.get(), two.get());
  EXPECT_EQ(zi_array::compare(same->_children().get(), two->_children().get()), 0);
  // The node id survives the whole chain of add, insert and remove that began at a.
  EXPECT_EQ(zi_string::compare(same->_node_id().get(), a->_node_id().get()), 0);

  EXPECT_FALSE(a->_is_deleted());
  EXPECT_FALSE(zi_storynode::create(handleString("id"), nullptr, nullptr, h)->_is_deleted());
  vq_sptr<zi_storynode> gone = a->_mark_deleted();
  EXPECT_TRUE(gone->_is_deleted());
  // Giving the node a parent again lifts the deleted mark.
  EXPECT_FALSE(gone->_with_parent(parent)->_is_deleted());
}

TEST(StoryNodes, LoadReadsEveryFieldOfAStateDictionary) {
  vq_sptr<zi_handle> h = zi_handle::create();
  vq_sptr<zi_storynode> source = zi_storynode::create(handleString("parent"), h)->_add_child(handleString("x"));
  // Starts with another parent, no children and no handle, so each match after the load must come
  // from the loaded state.
  vq_sptr<zi_storynode> node = zi_storynode::create(handleString("other"), nullptr);
  node->_load(source->_state());
  // The node keeps the very dictionary it was given, not a copy.
  EXPECT_EQ(node->_state().get(), source->_state().get());
  EXPECT_EQ(zi_string::compare(node->_node_id().get(), source->_node_id().get()), 0);
  EXPECT_EQ(zi_string::compare(node->_parent_id().get(), handleString("parent").get()), 0);
  EXPECT_EQ(node->_children()->_count(), 1u);
  EXPECT_EQ(node->_handle().get(), h.get());
  // A second load replaces everything: the two mistyped fields turn null, and the handle, absent
  // from this dictionary, is cleared instead of keeping its earlier value.
  node->_load(vq_dict_of({{zi_storynode::kNodeIdKey(), h}, {zi_storynode::kChildrenKey(), handleString("x")}}));
  EXPECT_EQ(node->_node_id(), nullptr);
  EXPECT_EQ(node->_children(), nullptr);
  EXPECT_EQ(node->_handle(), nullptr);
}

TEST(Tags, EditsMakeNewIds) {
  vq_sptr<zi_tag> tag = zi_tag::create(handleString("Anna"), nullptr, 0);
  EXPECT_TRUE(is_uuid_text(tag->_tag_id().get(), true)) << tag->_tag_id()->_characters();
  // An id passed in is kept as the same string object; without one, as above, an id is generated
  // in upper case.
  vq_sptr<zi_tag> kept = zi_tag::create(handleString("Anna"), nullptr, 0, tag->_tag_id());
  EXPECT_EQ(kept->_tag_id().get(), tag->_tag_id().get());

  vq_sptr<zi_tag> on = tag->_with_state(1);
  EXPECT_EQ(on->_tag_state(), 1);
  // Unlike a story node, a tag gets a new id when it is edited.
  EXPECT_NE(zi_string::compare(on->_tag_id().get(), tag->_tag_id().get()), 0);
  vq_sptr<zi_tag> child = zi_tag::create(handleString("Prop"), nullptr, 0);
  // A tag accepts the same child twice, where a story node would ignore the repeat.
  EXPECT_EQ(tag->_add_child(child)->_add_child(child)->_children()->_count(), 2u);
  // Removing the last child leaves an empty array, not null.
  EXPECT_EQ(tag->_add_child(child)->_remove_child(child)->_children()->_count(), 0u);

  // A state stored as another numeric type reads converted.
  double stored = 3.0;
  vq_sptr<zi_tag> read = vq_query<zi_tag>(zi_class::create_instance(vq_dict_of(
      {{handleString("$class"), handleString("zi_tag")}, {handleString("state"), zi_value::create(vq_type_float64, &stored, 1)}})));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->_tag_state(), 3);
  // Without a stored state the tag reads 0.
  EXPECT_EQ(vq_query<zi_tag>(zi_class::create_instance(vq_dict_of({{handleString("$class"), handleString("zi_tag")}})))->_tag_state(), 0);
}

}  // namespace
