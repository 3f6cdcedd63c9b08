// The engine object of a project's "library" file: made from dictionaries,
// archived and decoded back through the class registry.

#include "document/zi_document.h"
#include "library/VQTagNode.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_coder.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_graph.h"

#include <gtest/gtest.h>

namespace {
vq_sptr<zi_string> text(const char *s) { return zi_string::create(s); }
} // namespace

TEST(DocumentObject, EmptyAndMistypedEntriesReadAsNull) {
  const vq_sptr<zi_document> empty = zi_document::create(zi_dict::create());
  ASSERT_TRUE(empty);
  // A document made from an empty dictionary still has one entry in its state, its own class name.
  // Decoding through the class registry relies on that entry.
  EXPECT_EQ(empty->_state()->_count(), 1u);
  EXPECT_EQ(VQQString(vq_query<zi_string>(empty->_state()->_value_for_key(zi_instance::kClassNameKey()))),
            QStringLiteral("zi_document"));
  EXPECT_FALSE(empty->_library());
  EXPECT_FALSE(empty->_settings());
  EXPECT_FALSE(empty->_tag());
  // A null dictionary still gives an object, just as an empty one does.
  EXPECT_TRUE(zi_document::create(nullptr));

  // Each key holds a real object of the wrong class: an array for the settings, a string for the
  // library, a plain dictionary for the tag. The getters must answer null and not hand out a
  // mistyped object, while the document itself is still made.
  const vq_sptr<zi_document> odd = zi_document::create(vq_dict_of({{zi_document::kSettingsKey(), zi_array::create()},
                                                                   {zi_document::kLibraryKey(), text("lib")},
                                                                   {zi_document::kTagKey(), zi_dict::create()}}));
  EXPECT_FALSE(odd->_settings());
  EXPECT_FALSE(odd->_library());
  EXPECT_FALSE(odd->_tag());
  EXPECT_TRUE(vq_query<zi_document>(odd));
  EXPECT_FALSE(vq_query<zi_document>(zi_dict::create()));
}

TEST(DocumentObject, ArchiveRoundTripKeepsLibrarySettingsAndTags) {
  const vq_sptr<zi_handle> handle = zi_handle::create(text("Film"));
  const vq_sptr<zi_asset> asset =
      zi_asset::create(handle, vq_dict_of({{text("name"), text("Film")}}), zi_vpin::create(text("out"), nullptr));
  // The root node shares the asset's handle, so node and asset stand for the same item.
  const vq_sptr<zi_storynode> root = zi_storynode::create(nullptr, handle);
  const vq_sptr<zi_library> library = zi_library::create()->_add_asset(asset)->_with_node(root)->_with_root(root);
  const vq_sptr<zi_dict> settings =
      vq_dict_of({{text("project.title"), text("Film")}, {text("project.structure"), text("Show/Scene/Shot")}});
  // The tag tree has exactly one child under its root, which is the count checked after decoding.
  const vq_sptr<zi_tag> tags = zi_tag::create(
      text("root"), vq_array_of({vq_sptr<zi_object>(zi_tag::create(text("Custom"), zi_array::create(), 0))}), 0);
  const vq_sptr<zi_document> document = zi_document::create(
      vq_dict_of({{zi_document::kLibraryKey(), library}, {zi_document::kSettingsKey(), settings}, {zi_document::kTagKey(), tags}}));

  const vq_sptr<zi_data> bytes = zi_coder::encode_object(document);
  ASSERT_TRUE(bytes);
  // The decoder's result is queried for its class, so an archive that came back as anything else
  // gives null here and stops the test before the getters are used.
  const vq_sptr<zi_document> back = vq_query<zi_document>(zi_coder::decode_object(bytes));
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->_library());
  EXPECT_EQ(back->_library()->_assets()->_count(), 1u);
  // Decoding builds new objects, so the roots are matched by the text of their ids, not by
  // pointer.
  EXPECT_EQ(VQQString(back->_library()->_root()->_node_id()), VQQString(root->_node_id()));
  EXPECT_EQ(back->_settings()->_compare(settings), 0);
  ASSERT_TRUE(back->_tag());
  EXPECT_EQ(back->_tag()->_children()->_count(), 1u);
}
