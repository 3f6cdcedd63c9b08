// Which timelines of a project use an asset, on real timelines and story
// groups: each judged by its own clips, the open tab first.

#include "document/VQDocument.h"
#include "document_test_support.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "ui/VQTabView.h"
#include "timeline_model_fixtures.h"

#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_timeline.h"

#include <gtest/gtest.h>

namespace {
// Lays one segment per handle end to end on a single track, each one unit long: two handles give
// segments 0 to 1 and 1 to 2. An empty list still gives a timeline, with one track and no
// segments.
vq_sptr<zi_timeline> timelineOf(const std::vector<vq_sptr<zi_handle>> &handles) {
  std::vector<vq_sptr<zi_segment>> segments;
  double at = 0;
  for (const auto &handle : handles) {
    segments.push_back(tmfix::segment(at, at + 1, 0, 1, {}, tmfix::clip(handle, 0, 1)));
    at += 1;
  }
  const std::vector<vq_sptr<zi_object>> tracks{tmfix::track(segments)};
  return zi_timeline::create(vq_dict_of({{zi_timeline::kTracksKey(), vq_array_from(tracks)}}));
}

// A small film whose nodes each stand for one case: story groups and bare timelines that use the
// movie, a timeline that uses another timeline, an asset with no use inside the tree, and a
// timeline kept outside the tree. The id strings are the handles by which the tests name them.
struct UsageProject {
  UsageProject() {
    film = b.add({}, "Film", "Project");
    movie = b.add(film, "clip.mov", "Clip", "video", mediaGraph());
    unused = b.add(film, "other.mov", "Clip", "video", mediaGraph());
    // One handle shared by four timelines, so they all refer to the same movie asset.
    const vq_sptr<zi_handle> clip = b.asset(movie)->_handle();
    // Pilot and its scene wrap their timelines in a group while "Cut" holds a bare one, so both
    // forms of content are searched.
    pilot = b.add(film, "Pilot", "Show", "", zi_group::create(timelineOf({clip})));
    scene = b.add(pilot, "INT. HOUSE", "Scene", "", zi_group::create(timelineOf({clip})));
    cut = b.add(film, "Cut", "Group", "", timelineOf({clip}));
    // A timeline holding only a clip of another timeline.
    nest = b.add(film, "Nest", "Group", "", timelineOf({b.asset(cut)->_handle()}));
    // A movie node with a timeline below it: the movie is never reported, its child is.
    still = b.add(film, "still.png", "Clip", "image", mediaGraph());
    under = b.add(still, "Under", "Group", "", timelineOf({clip}));
    loose = b.add(film, "Loose", "Group", "", timelineOf({b.asset(unused)->_handle()}));
    // Scene and "Under" are missing here because they hang below pilot and still. "Loose" was
    // added with film as its parent, so this list has to be set after it to leave it out.
    QStringList children{movie, unused, pilot, cut, nest, still};
    b.setChildren(film, children); // "Loose" is in the library but not in the tree
    doc = documentWithLibrary(b.build());
  }
  std::shared_ptr<VQAsset> asset(const QString &id) const { return VQAsset::assetWithAsset(b.asset(id)); }
  QStringList ids(const QList<VQStoryNodePtr> &nodes) const {
    QStringList out;
    for (const auto &node : nodes) out.append(node->nodeId());
    return out;
  }
  LibraryBuilder b;
  QString film, movie, unused, pilot, scene, cut, nest, still, under, loose;
  std::shared_ptr<VQDocument> doc;
};
} // namespace

TEST(DocumentUsage, TimelinesUsingAnAssetInPreOrder) {
  UsageProject p;
  // The walk goes pilot, then scene below it, then cut, nest, and still with "Under" below it.
  // Nest drops out because its clip is of "Cut", and still because it is itself a movie node.
  EXPECT_EQ(p.ids(p.doc->timelinesUsingAsset(p.asset(p.movie))), (QStringList{p.pilot, p.scene, p.cut, p.under}));
  EXPECT_TRUE(p.doc->timelineUsesAsset(p.asset(p.movie)));
  // Only by its own clips: the nested timeline's clip of "Cut" is not a use of the movie.
  EXPECT_EQ(p.ids(p.doc->timelinesUsingAsset(p.asset(p.cut))), QStringList{p.nest});
  EXPECT_TRUE(p.doc->_doesTimeline(p.doc->story()->library()->rootNode(), p.asset(p.cut)));
}

TEST(DocumentUsage, UnusedAssetGivesNoAndNothing) {
  UsageProject p;
  EXPECT_TRUE(p.doc->timelinesUsingAsset(p.asset(p.unused)).isEmpty());
  EXPECT_FALSE(p.doc->timelineUsesAsset(p.asset(p.unused)));
  // A null asset is answered with no, so callers may pass the result of a failed lookup.
  EXPECT_FALSE(p.doc->timelineUsesAsset(nullptr));
}

TEST(DocumentUsage, OpenTabCountsEvenOutsideTheStoryTree) {
  UsageProject p;
  p.doc->makeWindowControllers();
  const vq_sptr<zi_library> library = p.doc->story()->library()->library();
  ASSERT_TRUE(library->_node(VQEngineString(p.loose)));
  p.doc->openTimelineTabWithNode(VQObject::newWithObject(library->_node(VQEngineString(p.loose))));
  VQTabView *tabs = windowControllerOf(*p.doc)->timelineTabView();
  // Selects the last tab, where the newly opened one is expected, so that "Loose" is the open
  // timeline when the question is asked.
  tabs->selectTabViewItemAtIndex(tabs->numberOfTabViewItems() - 1);
  // The two answers differ on purpose: the yes or no question also looks at the open tab, while
  // the list is gathered from the story tree, where "Loose" does not appear.
  EXPECT_TRUE(p.doc->timelineUsesAsset(p.asset(p.unused)));
  EXPECT_TRUE(p.doc->timelinesUsingAsset(p.asset(p.unused)).isEmpty());
}

TEST(DocumentUsage, AssetsWithCreationDateStampsAssetsAndDropsTheRest) {
  UsageProject p;
  // The string in the middle is no asset. It must vanish without leaving a gap, so three objects
  // come back as two.
  const std::vector<vq_sptr<zi_object>> objects{p.b.asset(p.movie), zi_string::create("x"), p.b.asset(p.pilot)};
  const vq_sptr<zi_array> dated = assetsWithCreationDate(vq_array_from(objects));
  ASSERT_EQ(dated->_count(), 2u);
  for (uint64_t i = 0; i < 2; ++i) {
    const auto asset = vq_query<zi_asset>(dated->_element(i));
    EXPECT_FALSE(VQQString(asset->_meta()->value_as<zi_string>(zi_string::create("date-created"))).isEmpty());
  }
  // Pilot was at index 2 and is now at index 1, so the order of the assets survives the dropping.
  EXPECT_EQ(zi_handle::compare(vq_query<zi_asset>(dated->_element(1))->handle(), p.b.asset(p.pilot)->handle()), 0);
}
