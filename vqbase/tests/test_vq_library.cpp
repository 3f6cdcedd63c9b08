// The asset library: lookups, single and batch asset edits, nodes, aliases, archiving.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "vqbase/vq_coder.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_graph.h"
#include "vqbase/vq_library.h"

namespace {

// These helpers wrap the create calls so that each test line stays short. The tests lean on object
// identity: two calls of meta or content with equal arguments are expected to give distinct
// objects, and the library treats those as a change.
vq_sptr<zi_string> S(const char* text) { return zi_string::create(text); }
vq_sptr<zi_dict> meta(const char* title) { return vq_dict_of({{S("title"), S(title)}}); }
vq_sptr<zi_instance> content(int v) { return zi_vpin::create(S("(void)value"), vq_value_of<int>({v})); }

vq_sptr<zi_asset> asset(const vq_sptr<zi_handle>& h, const vq_sptr<zi_dict>& m, const vq_sptr<zi_instance>& o) {
  return zi_asset::create(h, m, o);
}

// Gives an empty string for a missing asset or an asset without meta, so a failed lookup shows up
// as a text mismatch. A meta passed here needs a title entry. The characters belong to a string
// that the meta holds, so use them only while the asset lives.
const char* title_of(const vq_sptr<zi_asset>& a) {
  return a && a->_meta() ? a->_meta()->value_as<zi_string>(S("title"))->_characters() : "";
}

TEST(Library, LookupsAreExactHandles) {
  vq_sptr<zi_library> empty = zi_library::create();
  EXPECT_EQ(empty->_root(), nullptr);
  vq_sptr<zi_handle> h = zi_handle::create();
  vq_sptr<zi_instance> o = content(1);
  // An edit returns another library and leaves the receiver as it was, so the result has to be
  // kept.
  vq_sptr<zi_library> lib = empty->_add_asset(asset(h, meta("A"), o));
  ASSERT_NE(lib.get(), empty.get());
  vq_sptr<zi_asset> found = lib->_asset(h);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->_object().get(), o.get());
  // A handle made without a version carries "$default", so "001" under the same unique id is a
  // different key and misses.
  EXPECT_EQ(lib->_asset(zi_handle::create(h, S("001"))), nullptr);
  // The list of versions is also reached through an exact handle: a version that isn't stored
  // gives null, not the list of its siblings.
  EXPECT_EQ(lib->_versions(zi_handle::create(h, S("001"))), nullptr);
}

TEST(Library, AddAssetAddsReplacesRemovesAndSharesMeta) {
  vq_sptr<zi_handle> h = zi_handle::create();
  vq_sptr<zi_handle> v002 = zi_handle::create(h, S("002"));
  vq_sptr<zi_handle> v001 = zi_handle::create(h, S("001"));
  vq_sptr<zi_instance> o = content(1);
  vq_sptr<zi_dict> m = meta("first");
  vq_sptr<zi_library> lib =
      zi_library::create()->_add_asset(asset(h, m, o))->_add_asset(asset(v002, meta("second"), content(2)));
  // The first version was stored with "first", yet it now shows "second": adding 002 passes its
  // meta on to the other versions of the same unique id.
  EXPECT_STREQ(title_of(lib->_asset(h)), "second");

  // Adding a version between the others gives all three its meta.
  lib = lib->_add_asset(asset(v001, meta("third"), content(3)));
  // The versions come in handle order, not in the order they were added: $default, 001, 002,
  // although 001 was added last.
  vq_sptr<zi_array> versions = lib->_versions(h);
  ASSERT_EQ(versions->_count(), 3u);
  for (uint64_t k = 0; k < 3; ++k) EXPECT_STREQ(title_of(vq_query<zi_asset>(versions->_element(k))), "third");
  EXPECT_STREQ(vq_query<zi_asset>(versions->_element(0))->_handle()->_version()->_characters(), "$default");
  EXPECT_STREQ(vq_query<zi_asset>(versions->_element(2))->_handle()->_version()->_characters(), "002");

  // The very same meta and object: nothing changes; an equal but distinct meta does.
  vq_sptr<zi_asset> stored = lib->_asset(v001);
  // Meta and object are compared by pointer, and a record that changes nothing hands back the very
  // same library. Callers can therefore detect a change by comparing library pointers.
  EXPECT_EQ(lib->_add_asset(asset(v001, stored->_meta(), stored->_object())).get(), lib.get());
  EXPECT_NE(lib->_add_asset(asset(v001, meta("third"), stored->_object())).get(), lib.get());

  // No object: removal of that version only; under an absent handle nothing at all.
  vq_sptr<zi_library> removed = lib->_add_asset(asset(v001, nullptr, nullptr));
  EXPECT_EQ(removed->_asset(v001), nullptr);
  EXPECT_EQ(removed->_versions(h)->_count(), 2u);
  // Removing a handle that was never stored counts as no change, so the same library comes back.
  EXPECT_EQ(lib->_add_asset(asset(zi_handle::create(), nullptr, nullptr)).get(), lib.get());
}

TEST(Library, ReplaceAssetsOrderWithinAHandle) {
  vq_sptr<zi_handle> a = zi_handle::create(), b = zi_handle::create();
  vq_sptr<zi_library> lib = zi_library::create()->_add_asset(asset(a, meta("a"), content(0)));
  lib = lib->_add_asset(asset(b, meta("b"), content(0)));
  vq_sptr<zi_instance> first = content(1), second = content(2);

  // Two records for one handle in a batch: the later one decides both the object and the meta,
  // here second and "y".
  vq_sptr<zi_library> both = lib->_replace_assets(vq_array_of({asset(a, meta("x"), first), asset(a, meta("y"), second)}));
  EXPECT_EQ(both->_asset(a)->_object().get(), second.get());
  EXPECT_STREQ(title_of(both->_asset(a)), "y");

  // A removal followed by an add ends with the asset stored. The next case swaps the two records
  // and ends with the asset gone, so order within the batch matters.
  vq_sptr<zi_library> readded =
      lib->_replace_assets(vq_array_of({asset(a, nullptr, nullptr), asset(a, meta("z"), second)}));
  EXPECT_EQ(readded->_asset(a)->_object().get(), second.get());

  vq_sptr<zi_library> gone = lib->_replace_assets(vq_array_of({asset(a, meta("z"), second), asset(a, nullptr, nullptr)}));
  EXPECT_EQ(gone->_asset(a), nullptr);
  // The batch names only a, so b, which has another unique id, stays.
  EXPECT_TRUE(gone->_asset(b));
}

TEST(Library, ReplaceAssetsLastRecordChangingNothingKeepsTheOthersMeta) {
  vq_sptr<zi_handle> h = zi_handle::create();
  vq_sptr<zi_handle> v2 = zi_handle::create(h, S("002"));
  vq_sptr<zi_library> lib = zi_library::create()->_add_asset(asset(h, meta("old"), content(1)));
  lib = lib->_add_asset(asset(v2, meta("old"), content(2)));
  // Taking meta and object from the stored asset makes v2's record below a true repeat by pointer.
  // A freshly built equal meta would count as a change.
  vq_sptr<zi_asset> stored = lib->_asset(v2);
  // h's record changes it; v2's (last in handle order) repeats what is stored.
  vq_sptr<zi_library> next =
      lib->_replace_assets(vq_array_of({asset(h, meta("new"), content(3)), asset(v2, stored->_meta(), stored->_object())}));
  EXPECT_STREQ(title_of(next->_asset(h)), "new");
  // v2's own record carries the "old" meta, but as it changes nothing it doesn't count as the last
  // change. The last record that does is h's, so both versions end with "new".
  EXPECT_STREQ(title_of(next->_asset(v2)), "new");
  EXPECT_EQ(next->_asset(v2)->_object().get(), stored->_object().get());
}

TEST(Library, ReplaceAssetsOnEmptyLibraryStoresTheArray) {
  vq_sptr<zi_handle> h = zi_handle::create();
  // The second element is a plain value and not an asset, which is what the message about index 1
  // refers to.
  vq_sptr<zi_array> given = vq_array_of({asset(h, meta("a"), content(1)), vq_value_of<int>({5})});
  testing::internal::CaptureStdout();
  vq_sptr<zi_library> lib = zi_library::create()->_replace_assets(given);
  // Fetching the text also ends the capture. That must happen before the second capture below,
  // since googletest allows one stdout capture at a time.
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("at index 1 is not an asset"), std::string::npos);
  // An empty library takes over the given array object itself, including the element that is no
  // asset. The lookup that follows has to work despite it.
  EXPECT_EQ(lib->_assets().get(), given.get());
  EXPECT_TRUE(lib->_asset(h));

  testing::internal::CaptureStdout();
  // Once the library has assets, a batch without a single asset returns the same library and
  // prints nothing, unlike the case of the empty library above.
  EXPECT_EQ(lib->_replace_assets(vq_array_of({vq_value_of<int>({1})})).get(), lib.get());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Library, NodesAndRoot) {
  vq_sptr<zi_handle> h = zi_handle::create();
  vq_sptr<zi_storynode> root = zi_storynode::create(nullptr, h);
  vq_sptr<zi_library> lib = zi_library::create()->_with_root(root);
  // The state keeps the root as a node id and not as a node. That is why the root can be set
  // before its node is added, and why it only resolves once the node is there.
  EXPECT_EQ(zi_string::compare(lib->_state()->value_as<zi_string>(S("root")).get(), root->_node_id().get()), 0);
  EXPECT_EQ(lib->_root(), nullptr);  // not in the dictionary yet
  lib = lib->_with_node(root);
  EXPECT_EQ(lib->_root().get(), root.get());

  vq_sptr<zi_storynode> child = zi_storynode::create(root->_node_id(), h);
  vq_sptr<zi_library> with_child = lib->_with_nodes(vq_array_of({child}));
  EXPECT_EQ(with_child->_nodes()->_count(), 2u);
  // Marking as deleted gives a separate node, so child itself can still stand in the batch as an
  // add. Entries are applied in order, and the id ends up absent.
  vq_sptr<zi_library> added_then_deleted = lib->_with_nodes(vq_array_of({child, child->_mark_deleted()}));
  EXPECT_EQ(added_then_deleted->_node(child->_node_id()), nullptr);
  vq_sptr<zi_library> absent_deleted = lib->_with_nodes(vq_array_of({child->_mark_deleted()}));
  // Deleting an unknown node still yields a new library with the same single node. Asset edits
  // differ here: removing an unknown asset returns the same library.
  EXPECT_NE(absent_deleted.get(), lib.get());
  EXPECT_EQ(absent_deleted->_nodes()->_count(), 1u);
  // Deleting the last node keeps the deletion (an empty node dictionary).
  vq_sptr<zi_library> none = lib->_with_nodes(vq_array_of({root->_mark_deleted()}));
  EXPECT_EQ(none->_root(), nullptr);
  // In one batch the last entry for an id wins, as when entered one by one.
  vq_sptr<zi_storynode> renamed = child->_add_child(S("grandchild"));
  vq_sptr<zi_library> later_wins = lib->_with_nodes(vq_array_of({child, renamed}));
  EXPECT_EQ(later_wins->_node(child->_node_id()).get(), renamed.get());
  // This starts from the library that already holds child, so the deletion meets a stored node
  // before the later entry puts the id back.
  vq_sptr<zi_library> deleted_then_added =
      with_child->_with_nodes(vq_array_of({child->_mark_deleted(), renamed}));
  EXPECT_EQ(deleted_then_added->_node(child->_node_id()).get(), renamed.get());
}

TEST(Library, LoadReadsEveryEntryOfAStateDictionary) {
  vq_sptr<zi_handle> h = zi_handle::create();
  vq_sptr<zi_storynode> root = zi_storynode::create(nullptr, h);
  vq_sptr<zi_library> source = zi_library::create()->_add_asset(asset(h, meta("A"), content(1)))->_with_node(root)->_with_root(root);
  vq_sptr<zi_library> lib = zi_library::create();
  // Loading changes the library in place, unlike the edits, which return a new one.
  lib->_load(source->_state());
  // The state dictionary is taken over as the same object and isn't copied.
  EXPECT_EQ(lib->_state().get(), source->_state().get());
  EXPECT_STREQ(title_of(lib->_asset(h)), "A");
  EXPECT_EQ(lib->_root().get(), root.get());
  EXPECT_EQ(lib->_nodes()->_count(), 1u);

  // Mistyped entries read as null; the sorted view of the earlier assets is gone.
  lib->_load(vq_dict_of({{zi_library::kAssetsKey(), S("x")}, {zi_library::kRootKey(), h}, {zi_library::kNodesKey(), S("y")}}));
  EXPECT_EQ(lib->_assets(), nullptr);
  // The handle was found just before the second load, so a lookup still served from the earlier
  // assets would show here.
  EXPECT_EQ(lib->_asset(h), nullptr);
  EXPECT_EQ(lib->_root(), nullptr);
  EXPECT_EQ(lib->_nodes(), nullptr);
}

TEST(Library, Aliases) {
  vq_sptr<zi_handle> h = zi_handle::create();
  vq_sptr<zi_asset> a = asset(h, meta("a"), content(1));
  vq_sptr<zi_asset> one = zi_library::add_aliases(a, vq_dict_of({{S("x"), S("1")}}));
  // Adding merges with the aliases already on the asset: x from the first call and y from this one
  // make the two counted through the library.
  vq_sptr<zi_asset> two = zi_library::add_aliases(one, vq_dict_of({{S("y"), S("2")}}));
  vq_sptr<zi_library> lib = zi_library::create()->_add_asset(two);
  EXPECT_EQ(lib->_aliases(h)->_count(), 2u);
  // Replacing drops x and y and leaves only z, hence a count of one. The aliases live in the
  // asset's meta under "$aliases".
  vq_sptr<zi_asset> replaced = zi_library::replace_aliases(two, vq_dict_of({{S("z"), S("3")}}));
  EXPECT_EQ(replaced->_meta()->value_as<zi_dict>(S("$aliases"))->_count(), 1u);
  // With no meta and no aliases to store, the meta stays null; no empty dictionary is created for
  // it.
  EXPECT_EQ(zi_library::replace_aliases(asset(h, nullptr, content(1)), zi_dict::create())->_meta(), nullptr);
}

TEST(Library, ArchiveRoundTripKeepsHandlesAndEvaluation) {
  vq_sptr<zi_handle> h = zi_handle::create();
  vq_sptr<zi_library> lib = zi_library::create()
                                ->_add_asset(asset(h, meta("a"), content(42)))
                                ->_add_asset(asset(zi_handle::create(h, S("002")), meta("b"), content(43)));
  vq_sptr<zi_storynode> root = zi_storynode::create(nullptr, h);
  lib = lib->_with_node(root)->_with_root(root);
  vq_sptr<zi_data> data = zi_coder::encode_object(lib);
  ASSERT_TRUE(data);
  vq_sptr<zi_library> back = vq_query<zi_library>(zi_coder::decode_object(data));
  ASSERT_TRUE(back);
  // Because h is still alive, decoding has to come back to this same handle object and not to an
  // equal copy. Lookups made with h then work on the decoded library as well.
  EXPECT_EQ(back->_asset(h)->_handle().get(), h.get());
  vq_sptr<zi_array> versions = back->_versions(h);
  ASSERT_EQ(versions->_count(), 2u);
  EXPECT_STREQ(vq_query<zi_asset>(versions->_element(0))->_handle()->_version()->_characters(), "$default");
  EXPECT_STREQ(vq_query<zi_asset>(versions->_element(1))->_handle()->_version()->_characters(), "002");
  EXPECT_EQ(zi_string::compare(back->_root()->_node_id().get(), root->_node_id().get()), 0);
  vq_sptr<zi_inode> node = zi_inode::create(h, 0);
  // The same node is evaluated against either library; the context decides where its handle is
  // looked up.
  auto value_in = [&](const vq_sptr<zi_library>& l) {
    return node->_value(zi_context::create(l, 0.0, nullptr))->element_as<int>(0);
  };
  // The node refers to h, the $default version, so the result is 42 and not the 43 stored under
  // 002.
  EXPECT_EQ(value_in(back), 42);
  EXPECT_EQ(value_in(lib), 42);
}

TEST(Library, ArchivedGraphsEvaluateAlikeWhenReadBackAlone) {
  // Only this text, the encoded data and the number leave the scope below. The id is copied into a
  // std::string because its characters belong to a handle that is released there.
  std::string uid_text;
  vq_sptr<zi_data> data;
  int written = 0;
  {
    // A graph whose input node is fed another asset's handle through a link.
    vq_sptr<zi_handle> plain = zi_handle::create(), linked = zi_handle::create(), graph_handle = zi_handle::create();
    // Taken alone, this node refers to plain, whose content is 3. The link made below feeds it the
    // handle of linked, whose content is 7, so the result tells which of the two was used.
    vq_sptr<zi_inode> reader = zi_inode::create(plain, 0);
    vq_sptr<zi_vpin> feed = zi_vpin::create(S("(zi_handle)handle"), vq_object_value(linked));
    vq_sptr<zi_mgraph> m = zi_mgraph::create(vq_sptr<zi_pin>(reader));
    m->_add_pin(feed);
    m->_connect(feed, reader->_handle_pin());
    vq_sptr<zi_library> lib = zi_library::create()->_replace_assets(
        vq_array_of({asset(plain, meta("plain"), content(3)), asset(linked, meta("linked"), content(7)),
                     asset(graph_handle, meta("graph"), m->_graph())}));
    vq_sptr<zi_storynode> root = zi_storynode::create(nullptr, graph_handle);
    lib = lib->_with_node(root)->_with_root(root);
    written = zi_inode::create(graph_handle, 0)->_value(zi_context::create(lib, 0.0, nullptr))->element_as<int>(0);
    uid_text = graph_handle->_uid()->_characters();
    data = zi_coder::encode_object(lib);
    ASSERT_TRUE(data);
  }  // nothing of the library outlives this scope: reading makes every object anew
  EXPECT_EQ(written, 7);
  // With every holder gone, the handle can no longer be found. What is found after decoding must
  // therefore have been made by the decoding.
  EXPECT_EQ(zi_handle::find(S(uid_text.c_str()), S("$default")), nullptr);

  vq_sptr<zi_library> back = vq_query<zi_library>(zi_coder::decode_object(data));
  ASSERT_TRUE(back);
  vq_sptr<zi_handle> graph_handle = zi_handle::find(S(uid_text.c_str()), S("$default"));
  ASSERT_TRUE(graph_handle);
  ASSERT_TRUE(back->_asset(graph_handle));
  EXPECT_EQ(back->_root()->_handle().get(), graph_handle.get());  // one handle object, wherever it was stored
  vq_sptr<zi_graph> graph = vq_query<zi_graph>(back->_asset(graph_handle)->_object());
  ASSERT_TRUE(graph);
  vq_sptr<zi_inode> reader = vq_query<zi_inode>(graph->_output());
  ASSERT_TRUE(reader);
  // The link still ends at the reader's own input, and names the stored asset's handle.
  vq_sptr<zi_pin> source = graph->_source_of(reader->_handle_pin());
  ASSERT_NE(source.get(), static_cast<zi_pin*>(reader->_handle_pin().get()));
  // No context is passed: the feeding pin carries the handle as its own value, so reading it needs
  // no library.
  vq_sptr<zi_handle> linked = vq_value_object<zi_handle>(source->_value(nullptr));
  ASSERT_TRUE(back->_asset(linked));
  EXPECT_EQ(back->_asset(linked)->_handle().get(), linked.get());
  EXPECT_EQ(zi_inode::create(graph_handle, 0)->_value(zi_context::create(back, 0.0, nullptr))->element_as<int>(0),
            written);
}

// Reference model: per handle the last record of the batch wins, a record without
// object removes, and a unique id whose last effective record (in handle order)
// carries an object ends with that record's meta on every version.
struct model_entry {
  // Both pointers are borrowed and are compared only by identity. The pools of metas and objects
  // in the test below own what they point to.
  zi_dict* meta;
  zi_instance* object;
};

TEST(Library, RandomBatchesMatchAReferenceModel) {
  // The fixed seed makes each run produce the same batches, so a failing batch number can be
  // reproduced.
  std::mt19937 random(7);
  std::vector<vq_sptr<zi_handle>> handles;
  // Six unique ids with four versions each, $default, 001, 002 and 010, give 24 handles. With so
  // few, batches often hit stored handles and siblings.
  for (int u = 0; u < 6; ++u) {
    vq_sptr<zi_handle> base = zi_handle::create();
    handles.push_back(base);
    for (const char* v : {"001", "002", "010"}) handles.push_back(zi_handle::create(base, S(v)));
  }
  std::vector<vq_sptr<zi_dict>> metas;
  std::vector<vq_sptr<zi_instance>> objects;
  for (int k = 0; k < 5; ++k) {
    metas.push_back(meta(std::to_string(k).c_str()));
    objects.push_back(content(k));
  }
  // The run starts with one asset because an empty library would store the first batch array as
  // given, unsorted and with repeats, which the checks below don't allow.
  vq_sptr<zi_library> lib = zi_library::create()->_add_asset(asset(handles[0], metas[0], objects[0]));
  std::vector<vq_sptr<zi_string>> node_ids;
  for (int k = 0; k < 12; ++k) node_ids.push_back(S(("node-" + std::to_string(k)).c_str()));
  // The pointers are borrowed: a node in the model is also in the current library, which keeps it
  // alive between batches.
  std::map<std::string, zi_storynode*> node_model;
  for (int batch = 0; batch < 10000; ++batch) {
    // The snapshot must be taken before the edit, as it decides later which records changed
    // something. Holding the array keeps the borrowed pointers valid.
    vq_sptr<zi_array> stored = lib->_assets();
    std::map<zi_handle*, model_entry> before;
    for (uint64_t k = 0; k < stored->_count(); ++k) {
      auto* a = static_cast<zi_asset*>(vq_query<zi_asset>(stored->_items()[k]).get());
      before[a->handle()] = {a->meta(), a->object()};
    }
    std::vector<vq_sptr<zi_object>> items;
    // Between 2 and 6 records, so that a batch can name one handle twice or several versions of
    // one id.
    int n = 2 + static_cast<int>(random() % 5);
    for (int k = 0; k < n; ++k) {
      const vq_sptr<zi_handle>& h = handles[random() % handles.size()];
      bool remove = random() % 4 == 0;
      // About a quarter of the records that aren't removals repeat exactly what is stored,
      // provided the handle is stored. Chance alone would seldom produce these records without
      // effect.
      bool same = !remove && random() % 4 == 0 && before.count(h.get());
      // A removal gets a meta too, which must have no influence because the record has no object.
      vq_sptr<zi_dict> m = same ? vq_sptr<zi_dict>::borrow(before[h.get()].meta) : metas[random() % metas.size()];
      vq_sptr<zi_instance> o = remove ? nullptr
                               : same ? vq_sptr<zi_instance>::borrow(before[h.get()].object)
                                      : objects[random() % objects.size()];
      items.push_back(asset(h, m, o));
    }
    std::vector<zi_object*> raw;
    for (auto& item : items) raw.push_back(item.get());
    vq_sptr<zi_library> next = lib->_replace_assets(zi_array::create(raw.data(), raw.size()));
    ASSERT_TRUE(next);

    // Objects: the last record of each handle decides.
    std::map<zi_handle*, zi_instance*> expected;
    // The model starts from the stored objects and applies the records in batch order, so a later
    // record overwrites or erases what an earlier one did.
    for (auto& [h, e] : before) expected[h] = e.object;
    for (auto& item : items) {
      auto* a = static_cast<zi_asset*>(item.get());
      if (a->object()) expected[a->handle()] = a->object();
      else expected.erase(a->handle());
    }
    vq_sptr<zi_array> after = next->_assets();
    ASSERT_EQ(after->_count(), expected.size()) << "batch " << batch;
    for (uint64_t k = 0; k < after->_count(); ++k) {
      auto* a = static_cast<zi_asset*>(vq_query<zi_asset>(after->_items()[k]).get());
      if (k > 0) {
        auto* prev = static_cast<zi_asset*>(vq_query<zi_asset>(after->_items()[k - 1]).get());
        // Strictly less, so two assets with the same handle fail as well as two in the wrong
        // order. Together with the equal count this rules out missing and extra assets.
        ASSERT_LT(zi_handle::compare(prev->handle(), a->handle()), 0) << "sorted and unique";
      }
      // A handle the model doesn't know gets a null entry from this access, which then fails
      // against the stored object.
      ASSERT_EQ(expected[a->handle()], a->object()) << "batch " << batch;
      ASSERT_EQ(next->_asset(vq_sptr<zi_handle>::borrow(a->handle())).get(), a);
    }
    // Meta: a unique id whose last changing record adds or replaces shares that record's meta.
    std::map<const zi_string*, zi_dict*> last_meta;
    std::map<zi_handle*, zi_asset*> last_of_handle;
    // Later records overwrite earlier ones, leaving one record per handle, the one that counts.
    for (auto& item : items) last_of_handle[static_cast<zi_asset*>(item.get())->handle()] = static_cast<zi_asset*>(item.get());
    std::vector<zi_asset*> effective;
    for (auto& [h, a] : last_of_handle) effective.push_back(a);
    // The map above is ordered by address, so the records are sorted again by handle; "last" for
    // the meta rule means last in handle order, not in batch order.
    std::sort(effective.begin(), effective.end(),
              [](zi_asset* x, zi_asset* y) { return zi_handle::compare(x->handle(), y->handle()) < 0; });
    for (zi_asset* a : effective) {
      auto it = before.find(a->handle());
      // A record has no effect if it repeats the stored meta and object, or if it removes a handle
      // that wasn't stored.
      bool unchanged = it != before.end() ? (it->second.meta == a->meta() && it->second.object == a->object())
                                          : a->object() == nullptr;
      if (unchanged) continue;
      // Example: $default added with meta 1 and then 002 with meta 3 means meta 3 on all versions.
      // If the record for 002 is an effective removal instead, the entry is erased and nothing is
      // demanded of that id's metas.
      if (a->object()) last_meta[a->handle()->uid_text()] = a->meta();
      else last_meta.erase(a->handle()->uid_text());
    }
    for (auto& [uid, m] : last_meta) {
      for (uint64_t k = 0; k < after->_count(); ++k) {
        auto* a = static_cast<zi_asset*>(vq_query<zi_asset>(after->_items()[k]).get());
        if (a->handle()->uid_text() == uid) {
          ASSERT_EQ(a->meta(), m) << "batch " << batch;
        }
      }
    }
    // Nodes: later entries win, marked nodes leave the dictionary.
    std::vector<vq_sptr<zi_object>> node_items;
    for (int k = 0, m = 1 + static_cast<int>(random() % 4); k < m; ++k) {
      // Each round makes new node objects from only twelve ids, so replacements, repeats within a
      // batch and deletions of absent ids all come up.
      vq_sptr<zi_storynode> node =
          zi_storynode::create(node_ids[random() % node_ids.size()], S("parent"), nullptr, handles[0]);
      node_items.push_back(random() % 3 == 0 ? node->_mark_deleted() : node);
    }
    std::vector<zi_object*> node_raw;
    for (auto& item : node_items) {
      node_raw.push_back(item.get());
      auto* node = static_cast<zi_storynode*>(vq_query<zi_storynode>(item).get());
      std::string id = node->_node_id()->_characters();
      if (node->_is_deleted()) node_model.erase(id);
      else node_model[id] = node;
    }
    next = next->_with_nodes(zi_array::create(node_raw.data(), node_raw.size()));
    vq_sptr<zi_array> nodes = next->_nodes();
    // The library may have no node dictionary yet, for instance if the first batch only deletes;
    // that counts as zero nodes.
    ASSERT_EQ(nodes ? nodes->_count() : 0, node_model.size()) << "batch " << batch;
    for (auto& [id, node] : node_model)
      ASSERT_EQ(next->_node(S(id.c_str())).get(), node) << "batch " << batch;
    // The next batch builds on this result. The node model carries over with it, while the asset
    // model is rebuilt from the library at the start of each round.
    lib = next;
  }
}

}  // namespace
