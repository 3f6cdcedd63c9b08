// Tag edits of the library over real engine assets and the story's tag tree:
// applying, renewing and removing tags, detaching them from the tree.

#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "library_tree_checks.h"
#include "story/VQStory.h"
#include "story/VQStoryNode.h"
#include "story_test_support.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_group.h"

#include <gtest/gtest.h>

namespace {
// Without an id the engine gives the tag one of its own, so two calls with the same name make two
// different tags. The tests use this to tell a match by name from a match by id.
vq_sptr<zi_tag> engineTag(const char *name, const vq_sptr<zi_string> &id = nullptr) {
  return id ? zi_tag::create(zi_string::create(name), zi_array::create(), 0, id)
            : zi_tag::create(zi_string::create(name), zi_array::create(), 0);
}

// Harbour (Show) > S1 (Scene) > A (Shot, characters Anna), B (Shot), C (Shot)
struct TagProject {
  // These are created before the constructor body runs, because the same tag objects go into the
  // library's metadata and are later looked up in the story.
  vq_sptr<zi_tag> hero = engineTag("Hero"), night = engineTag("Night");
  std::unique_ptr<TreeProject> p;
  VQTagNodePtr heroNode, nightNode;

  TagProject() {
    LibraryBuilder b;
    const QString root = b.add({}, "Harbour", "Show");
    const QString s1 = b.add(root, "S1", "Scene");
    // Anna stands in the shot's characters and not in its "tags" array. The story derives an
    // automatic tag from her, which the tag edits must not write into the metadata.
    const auto anna = zi_storygroup::create(vq_dict_of(
        {{zi_storygroup::kCharactersKey(), vq_sptr<zi_object>(vq_array_of({zi_string::create("Anna")}))}}));
    const QString a = b.add(s1, "A", "Shot", {}, anna);
    // A string among the tags shows which edits keep elements that are no tags and which drop
    // them.
    b.setMeta(a, "tags", vq_array_of({hero, zi_string::create("junk")}));
    b.setMeta(b.add(s1, "B", "Shot"), "tags", vq_array_of({night}));
    b.add(s1, "C", "Shot");
    p = std::make_unique<TreeProject>(b.build());
    // Looked up only after the project is built, since the nodes belong to its story. Adding them
    // as custom tags puts them into the tag tree, where unlinking and removing by name look for
    // them.
    heroNode = p->story->tagWithTag(hero);
    nightNode = p->story->tagWithTag(night);
    for (const auto &tag : {heroNode, nightNode}) p->story->addCustomTag(tag);
  }
  VQStoryNodePtr node(const char *name) const { return p->node(QStringLiteral("/Harbour/S1/") + name); }
};

// Reads the "tags" array of the engine asset itself, so automatic tags do not appear and elements
// that are no tags show up as "<other>". An asset without the array gives an empty list.
QStringList tagNames(const vq_sptr<zi_asset> &asset) {
  QStringList names;
  const auto tags = vq_query<zi_array>(asset->_meta()->_value_for_key(zi_string::create("tags")));
  for (uint64_t i = 0; tags && i < tags->_count(); ++i) {
    const auto tag = vq_query<zi_tag>(tags->_element(i));
    names.append(tag ? VQQString(tag->_name()) : QStringLiteral("<other>"));
  }
  return names;
}

// The node's own view of its tags, which includes the automatic ones that tagNames() cannot show.
QStringList nodeTagNames(const VQStoryNodePtr &node) {
  QStringList names;
  for (const auto &tag : node->tagList()) names.append(tag->name);
  return names;
}
} // namespace

TEST(LibraryTagEdits, ApplyAddsWhatIsMissingByIdOrName) {
  TagProject t;
  auto &library = *t.p->library;
  const auto a = t.node("A"), b = t.node("B");
  ASSERT_EQ(nodeTagNames(a), QStringList({"Anna", "Hero"})); // automatic first
  const VQTagNodePtr anna = t.p->story->cachedTagWithName("Anna");
  const VQTagNodePtr otherNight = t.p->story->tagWithTag(engineTag("Night")); // same name, new id

  // The results are not handed to the document, so every row starts from the fixture's tags: A has
  // Hero and the string, B has Night. Adding Anna to A leaves "Hero", "<other>"; clearing A first
  // drops the string, and giving Night twice stores it once.
  const struct {
    const char *what;
    VQStoryNodePtr node;
    QList<VQTagNodePtr> tags;
    bool clear;
    QStringList expected;
  } cases[] = {
      {"name present under another id", b, {otherNight}, false, {"Night"}},
      {"automatic tag", a, {anna}, false, {"Hero", "<other>"}},
      {"new tag appended", b, {t.heroNode}, false, {"Night", "Hero"}},
      {"cleared, one tag given twice", a, {t.nightNode, t.nightNode}, true, {"Night"}},
      {"cleared, nothing given", a, {}, true, {}},
      {"cleared, automatic tag given", a, {anna, t.heroNode}, true, {"Hero"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const auto asset = library.applyTags(c.tags, c.node->asset(), c.clear);
    ASSERT_TRUE(asset);
    EXPECT_NE(asset, c.node->asset()); // always a new asset
    // The asset is new but keeps its handle, which ties it to the node it came from.
    EXPECT_EQ(zi_handle::compare(asset->handle().get(), c.node->handle().get()), 0);
    EXPECT_EQ(tagNames(asset->asset()), c.expected);
  }
  // Both a null pointer and a wrapper around no engine asset are accepted and give null.
  EXPECT_FALSE(library.applyTags({t.heroNode}, std::shared_ptr<VQAsset>(), false));
  EXPECT_FALSE(library.applyTags({t.heroNode}, VQAsset::assetWithAsset(nullptr), false));

  // Nodes without asset give nothing; the others one asset each, in order.
  auto bare = std::make_shared<VQStoryNode>();
  // Three nodes go in and two assets come out, so results cannot be matched to the nodes by index
  // when one of them has no asset.
  const auto changed = library.applyTags({t.heroNode}, {bare, b, t.node("C")}, false);
  ASSERT_EQ(changed.size(), 2);
  QVariantList list;
  for (const auto &asset : changed) list.append(VQVariantFromObject(asset));
  // applyTags() only makes assets. The nodes show the new tags after the document has taken them
  // in through this call.
  t.p->document->updateAssets({{"AssetList", list}, {"title", "Apply"}, {"updateType", "clickEvent"}});
  EXPECT_EQ(nodeTagNames(t.node("B")), QStringList({"Night", "Hero"}));
  EXPECT_EQ(nodeTagNames(t.node("C")), QStringList({"Hero"}));
  EXPECT_EQ(mirrorDifference(library), "");
}

TEST(LibraryTagEdits, ReplaceRenewsByIdOnlyAndRemoveDropsById) {
  TagProject t;
  auto &library = *t.p->library;
  const auto root = library.rootNode();
  // An empty tag list ends the edit early: A's string stays, although a removal with any tag given
  // would drop it.
  EXPECT_TRUE(library.replaceTags({}, root).isEmpty());
  EXPECT_TRUE(library.removeTags({}, root).isEmpty());

  // A rename reaches the node's engine tag through the rebuilt tree.
  t.p->story->tagWithTag(zi_tag::create(zi_string::create("Heroine"), zi_array::create(), 1, t.hero->_tag_id()));
  // The tag handed in has Hero's id and a new name, so the existing node is renamed in place and
  // heroNode remains valid.
  ASSERT_EQ(t.heroNode->name, "Heroine");
  const auto renewed = library.replaceTags({t.heroNode}, root);
  ASSERT_EQ(renewed.size(), 1); // B holds no tag of that id
  EXPECT_EQ(zi_handle::compare(renewed[0]->handle().get(), t.node("A")->handle().get()), 0);
  EXPECT_EQ(tagNames(renewed[0]->asset()), QStringList({"Heroine"})); // the non-tag element dropped
  // A tag of the same name but another id is no match.
  EXPECT_TRUE(library.replaceTags({t.p->story->tagWithTag(engineTag("Night"))}, root).isEmpty());

  // The renewed asset above was not given to the document, so A still holds the old "Hero" and the
  // string here.
  const auto removed = library.removeTags({t.nightNode}, root);
  ASSERT_EQ(removed.size(), 2); // A's "tags" loses its non-tag element, B loses Night
  EXPECT_EQ(tagNames(removed[0]->asset()), QStringList({"Hero"}));
  EXPECT_EQ(tagNames(removed[1]->asset()), QStringList());
  // A tag that no asset holds still yields one changed asset, because the pass over A drops the
  // string.
  EXPECT_TRUE(library.removeTags({t.p->story->tagWithName("Unused")}, root).size() == 1); // A's junk only
}

TEST(LibraryTagEdits, OnlyNonTagElementChangesOnRemoval) {
  LibraryBuilder b;
  b.setMeta(b.add({}, "Harbour", "Show"), "tags", vq_array_of({zi_string::create("junk")}));
  TreeProject p(b.build());
  // The tag is held by nothing in this library, so the one changed asset can only come from the
  // string being dropped.
  const auto removed = p.library->removeTags({p.story->tagWithName("Anything")}, p.library->rootNode());
  ASSERT_EQ(removed.size(), 1);
  EXPECT_EQ(tagNames(removed[0]->asset()), QStringList());
}

TEST(LibraryTagEdits, DetachingNamedAndUnusedTags) {
  TagProject t;
  auto &library = *t.p->library;
  const QStringList before = t.p->story->tags()->allTagNames();
  EXPECT_TRUE(library.removeNamedTags({"Nobody"}).isEmpty());
  // unLinkTags() leaves a tag in the tree while an asset still uses it, and passes over names it
  // does not know.
  EXPECT_TRUE(library.unLinkTags({"Hero", "Nobody"}).isEmpty()); // A still lists Hero
  EXPECT_EQ(t.p->story->tags()->allTagNames(), before);

  // Night is only on B: once B drops it, it can be unlinked.
  QVariantList list{VQVariantFromObject(library.applyTags({}, t.node("B")->asset(), true))};
  t.p->document->updateAssets({{"AssetList", list}, {"title", "Edit Tags"}, {"updateType", "clickEvent"}});
  // Hero is asked for again and stays behind, since A still uses it; only Night comes back.
  const auto unlinked = library.unLinkTags({"Night", "Hero"});
  ASSERT_EQ(unlinked.size(), 1);
  EXPECT_EQ(unlinked[0], t.nightNode);
  // A detached tag has lost its parent but lives on through the pointer that the caller holds.
  EXPECT_FALSE(t.nightNode->parent());

  // Unlike unLinkTags(), this takes the tag out of the tree even though A still uses it.
  const auto named = library.removeNamedTags({"Hero"});
  ASSERT_EQ(named.size(), 1);
  EXPECT_EQ(named[0], t.heroNode);
  EXPECT_FALSE(t.p->story->tags()->allTagNames().contains("Hero"));
  EXPECT_EQ(nodeTagNames(t.node("A")), QStringList({"Anna", "Hero"})); // the assets are not touched
}
