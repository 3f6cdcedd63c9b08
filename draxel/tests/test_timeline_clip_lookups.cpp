// What clip views ask a tab about their clips: the same clip in another
// library, the story node of a handle, and whether a clip is a story arc.

#include "editor_project.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_library.h"
#include "vqbase/vq_storynode.h"
#include "vqtimeline/vq_clip.h"

#include <gtest/gtest.h>

namespace {
// Asks a tab about clips, nodes and arcs in a small editor project, using the document's own
// library or a changed copy of it. A test that needs another state builds a new asset under the
// same handle and swaps it in with withAsset(). The result is passed to the lookup or set on the
// model, and the lookup must then find the right object or return nothing.
vq_sptr<zi_library> documentLibrary(const EditorProject &p) { return p.doc->story()->library()->library(); }

// The library with the asset of the handle replaced.
vq_sptr<zi_library> withAsset(const vq_sptr<zi_library> &library, const vq_sptr<zi_asset> &asset) {
  return library->_replace_assets(vq_array_of({asset}));
}
} // namespace

TEST(TimelineClipLookups, FindsTheSameClipInALibraryAndNothingWithoutTheTimeline) {
  EditorProject p;
  const std::shared_ptr<VQObject> clip = p.segment(0, 1)->pin();
  const vq_sptr<zi_library> library = documentLibrary(p);
  const auto found = p.tab->findClip(clip, VQObject::newWithObject(library));
  ASSERT_TRUE(found);
  // The clips are matched by their uid, not by pointer, since the same clip may be another object
  // in another library. A compare result of 0 means equal.
  EXPECT_EQ(zi_string::compare(vq_query<zi_clip>(found->base())->_uid().get(),
                               vq_query<zi_clip>(clip->base())->_uid().get()),
            0);
  // The timeline's asset holding something else: no clip.
  const vq_sptr<zi_asset> scene = library->_asset(library->_node(VQEngineString(p.scene))->_handle());
  // The scene keeps its handle and meta, so its asset can still be found, but it now holds a bare
  // handle where the timeline was.
  const vq_sptr<zi_library> without =
      withAsset(library, zi_asset::create(scene->_handle(), scene->_meta(), zi_handle::create()));
  EXPECT_FALSE(p.tab->findClip(clip, VQObject::newWithObject(without)));
  EXPECT_FALSE(p.tab->findClip(nullptr, VQObject::newWithObject(library)));
}

TEST(TimelineClipLookups, TheStoryNodeOfAHandleIsAChildOfTheTimelinesNode) {
  EditorProject p;
  const vq_sptr<zi_library> library = documentLibrary(p);
  const vq_sptr<zi_storynode> shot = library->_node(VQEngineString(p.shot));
  const auto node = p.tab->nodeWithHandle(VQObject::newWithObject(shot->_handle()));
  ASSERT_TRUE(node);
  EXPECT_EQ(VQQString(vq_query<zi_storynode>(node->base())->_node_id()), p.shot);
  // A newly created handle belongs to no node, so the lookup must come back empty.
  EXPECT_FALSE(p.tab->nodeWithHandle(VQObject::newWithObject(zi_handle::create())));
  // The scene itself is no child of its own timeline.
  const vq_sptr<zi_storynode> scene = library->_node(VQEngineString(p.scene));
  EXPECT_FALSE(p.tab->nodeWithHandle(VQObject::newWithObject(scene->_handle())));
}

TEST(TimelineClipLookups, AStoryArcClipNeedsItsLevelAndItsArc) {
  struct Case {
    const char *name;
    const char *level;
    bool arc;
    bool hasArc;
  };
  const Case cases[] = {
      {"arc clip with its arc", "ArcClip", true, true},
      {"arc clip without an arc", "ArcClip", false, false},
      {"a shot with an arc entry", "Shot", true, false},
  };
  // Each case gets its own project, because the library set on the model would otherwise carry
  // over into the next one.
  for (const Case &c : cases) {
    EditorProject p;
    const vq_sptr<zi_library> library = documentLibrary(p);
    const vq_sptr<zi_asset> shot = library->_asset(library->_node(VQEngineString(p.shot))->_handle());
    vq_sptr<zi_dict> meta = shot->_meta()->_merge(vq_dict_of({{zi_string::create("level"), zi_string::create(c.level)}}));
    // An empty dictionary already counts as an arc; what matters is that the key is there. In the
    // other case the key is removed outright, so the result does not depend on what the project's
    // shot came with.
    meta = c.arc ? meta->_merge(vq_dict_of({{zi_string::create("story-arc"), vq_dict_of({})}}))
                 : meta->_without_key(zi_string::create("story-arc"));
    p.model()->setLibrary(VQObject::newWithObject(withAsset(library, zi_asset::create(shot->_handle(), meta, shot->_object()))));
    // The segment is fetched after the library is set, so it reflects the new meta. The level and
    // the entry must both be right: a "Shot" that has the entry is still no arc.
    EXPECT_EQ(p.tab->segmentHasArc(p.segment(0, 0)), c.hasArc) << c.name;
  }
}
