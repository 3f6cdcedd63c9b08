// A timeline model following its library and handing its changes back: the
// refresh keeps the track and segment models views are bound to, the write
// back gives the assets and nodes the document installs, and the cycle the
// editor runs (edit, conclude, install, hand back, undo) keeps identities.

#include "timeline_fixtures.h"

#include "timeline_model/VQEngineReading.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_keyframe.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_group.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tmfix;
using namespace tlfix;

namespace {

VQTimelineModelPtr sceneModel(const StoryLibrary &s) {
  return VQTimelineModel::newWithNode(wrap(s.node("scene")), wrap(s.lib));
}

std::vector<VQSegmentModel *> allSegments(const VQTimelineModel &m) {
  std::vector<VQSegmentModel *> out;
  for (const auto &track : m.tracks())
    for (const auto &segment : track->segments())
      out.push_back(segment.get());
  return out;
}

std::vector<VQTrackModel *> allTracks(const VQTimelineModel &m) {
  std::vector<VQTrackModel *> out;
  for (const auto &track : m.tracks())
    out.push_back(track.get());
  return out;
}

// Announcements of the mirrored values of tracks and segments. (A track
// adopting an engine track always announces its list and span.)
struct ViewRecorder {
  std::vector<std::unique_ptr<Recorder>> recorders;
  explicit ViewRecorder(const VQTimelineModel &m) {
    for (const auto &track : m.tracks()) {
      recorders.push_back(std::make_unique<Recorder>(*track, QStringList{"timescale", "muted", "disabled"}));
      for (const auto &segment : track->segments())
        recorders.push_back(std::make_unique<Recorder>(
            *segment, QStringList{"bgn", "end", "srcIn", "srcOut", "muted", "pin"}));
    }
  }
  QStringList calls() const {
    QStringList all;
    for (const auto &r : recorders)
      all += r->calls;
    return all;
  }
};

} // namespace

TEST(TimelineRefresh, CreationFromAStoryNode) {
  StoryLibrary s = storyLibrary();
  auto m = sceneModel(s);
  EXPECT_TRUE(m->checkMediaTimerange());
  EXPECT_TRUE(m->palette().empty());
  EXPECT_EQ(m->title(), "scene");
  EXPECT_EQ(m->meta().get(), s.lib->_asset(s.scene)->_meta().get());
  EXPECT_EQ(m->base().get(), s.timelineOf(s.scene).get());
  EXPECT_EQ(m->handle().get(), s.scene.get());
  ASSERT_EQ(m->tracks().size(), 2u);
  EXPECT_EQ(m->end(), 7);
  // The scene is shown by the project from its source 0 to 7.
  EXPECT_EQ(m->parent_in(), 0);
  EXPECT_EQ(m->parent_out(), 7);
  auto root = VQTimelineModel::newWithNode(wrap(s.node("project")), wrap(s.lib));
  EXPECT_EQ(root->parent_in(), 0);
  EXPECT_EQ(root->parent_out(), 0);

  // From a handle: no node, no range check.
  auto byHandle = VQTimelineModel::newWithHandle(wrap(s.shots[1]), wrap(s.lib));
  EXPECT_FALSE(byHandle->node());
  EXPECT_EQ(byHandle->title(), "shot1");
  EXPECT_FALSE(byHandle->checkMediaTimerange());
  EXPECT_EQ(byHandle->base().get(), s.timelineOf(s.shots[1]).get());

  // A node whose asset is no timeline: an empty story group, nothing else.
  vq_sptr<zi_storynode> mediaNode = zi_storynode::create(str("scene"), s.media[0]->_handle());
  auto none = VQTimelineModel::newWithNode(wrap(mediaNode), wrap(s.lib));
  EXPECT_TRUE(vq_query<zi_group>(none->_timeline()));
  EXPECT_FALSE(none->node());
  EXPECT_FALSE(none->library());
  EXPECT_TRUE(none->checkMediaTimerange());
}

TEST(TimelineRefresh, SameTimelineChangesOnlyWhatDiffers) {
  StoryLibrary s = storyLibrary();
  auto m = sceneModel(s);
  m->setPalette({std::make_shared<VQSegmentModel>(segment(0, 1, 0, 1))});
  ViewRecorder views(*m);
  Recorder own(*m, {"palette", "parent_in", "parent_out", "title", "tracks", "timescale"});

  // The same library again: the palette is reset (announced), nothing else.
  m->setLibrary(wrap(s.lib));
  EXPECT_EQ(own.calls, QStringList({"palette+", "palette-"}));
  EXPECT_TRUE(m->palette().empty());
  EXPECT_TRUE(views.calls().isEmpty());

  // New metadata and a new parent range, same timeline object.
  own.clear();
  vq_sptr<zi_asset> renamed =
      zi_asset::create(s.scene, s.lib->_asset(s.scene)->_meta()->_merge(vq_dict_of({{str("name"), str("Scene 1")}})),
                       s.lib->_asset(s.scene)->_object());
  vq_sptr<zi_timeline> project = s.timelineOf(s.project);
  auto projectModel = VQTimelineModel::initWithTimeline(project);
  projectModel->setEditing(true);
  projectModel->tracks()[0]->segments()[1]->setSrcIn(2);
  vq_sptr<zi_library> lib =
      s.lib->_add_asset(renamed)->_add_asset(withObject(s.lib, s.project, projectModel->base()));
  m->setLibrary(wrap(lib));
  EXPECT_EQ(m->title(), "Scene 1");
  EXPECT_EQ(m->meta().get(), renamed->_meta().get());
  EXPECT_EQ(m->parent_in(), 2);
  EXPECT_EQ(m->parent_out(), 7);
  EXPECT_EQ(own.calls, QStringList({"palette+", "palette-", "parent_in+", "parent_in-", "title+", "title-"}));
  EXPECT_TRUE(views.calls().isEmpty());
}

TEST(TimelineRefresh, TrackModelsAreMatchedByTheirEngineTracks) {
  vq_sptr<zi_track> a = rateTrack({segment(0, 1, 0, 1)}), b = rateTrack({segment(0, 2, 0, 2)}),
                    c = rateTrack({segment(0, 3, 0, 3)});
  vq_sptr<zi_timeline> t = timelineOfTracks({a, b, c});
  auto m = VQTimelineModel::initWithTimeline(t);
  const VQTrackList models = m->tracks();
  const auto segmentsBefore = allSegments(*m);

  // Reordered: the same models in the new order.
  m->updateWithTimeline(timelineOfTracks({c, a, b}));
  EXPECT_EQ(m->tracks(), VQTrackList({models[2], models[0], models[1]}));
  EXPECT_TRUE(m->isValid());

  // One track replaced by an edit of it: that model takes it in place, and
  // its segment model too (same clip).
  vq_sptr<zi_segment> moved = vq_query<zi_segment>(b->_segments()->_element(0));
  vq_sptr<zi_track> b2 = rateTrack({segment(5, 7, 0, 2, {}, moved->_clip())});
  m->updateWithTimeline(timelineOfTracks({c, a, b2}));
  EXPECT_EQ(m->tracks(), VQTrackList({models[2], models[0], models[1]}));
  EXPECT_EQ(models[1]->_track().get(), b2.get());
  EXPECT_EQ(models[1]->segments()[0].get(), segmentsBefore[1]);
  EXPECT_EQ(models[1]->segments()[0]->bgn(), 5);
  EXPECT_EQ(m->end(), 7);

  // Two replaced: two new models, the old two dropped.
  vq_sptr<zi_track> d = rateTrack({segment(0, 4, 0, 4)}), e = rateTrack({segment(0, 5, 0, 5)});
  m->updateWithTimeline(timelineOfTracks({d, a, e}));
  ASSERT_EQ(m->tracks().size(), 3u);
  EXPECT_EQ(m->tracks()[1], models[0]);
  for (size_t i : {0u, 2u})
    for (const auto &old : models)
      EXPECT_NE(m->tracks()[i], old);
  EXPECT_EQ(m->tracks()[0]->_track().get(), d.get());
  EXPECT_TRUE(m->isValid());
}

TEST(TimelineRefresh, ARateOfZeroOrNoneKeepsTheOldRate) {
  auto m = VQTimelineModel::initWithTimeline(timeline({{segment(0, 1, 0, 1)}}, 25));
  Recorder r(*m, {"timescale"});
  struct Case {
    double rate; // 0: no "timescale" key; -1: "timescale" 0
    double expected;
    int announcements;
  };
  for (const Case &k : {Case{0, 25, 0}, Case{-1, 25, 0}, Case{25, 25, 0}, Case{30, 30, 1}}) {
    r.clear();
    vq_sptr<zi_timeline> t = timeline({{segment(0, 1, 0, 1)}}, k.rate > 0 ? k.rate : 0);
    if (k.rate < 0)
      t = zi_timeline::create(t->_dict()->_merge(vq_dict_of({{zi_timeline::kTimescaleKey(), num(0)}})));
    m->updateWithTimeline(t);
    EXPECT_EQ(m->timescale(), k.expected) << k.rate;
    EXPECT_EQ(r.count("timescale-"), k.announcements) << k.rate;
    EXPECT_EQ(m->_timeline().get(), t.get());
    EXPECT_FALSE(m->invalidKeys().has_value());
  }
}

TEST(TimelineRefresh, WriteBackCycleKeepsModelsAndUndoRestoresThem) {
  StoryLibrary s = storyLibrary();
  auto delegate = std::make_shared<RecordingDelegate>();
  auto m = sceneModel(s);
  m->setDelegate(delegate);
  const auto tracks = allTracks(*m);
  const auto segments = allSegments(*m);
  vq_sptr<zi_timeline> original = m->_timeline();

  // The editor's gesture: shorten shot 1, conclude.
  m->setEditing(true);
  VQSegmentModelPtr shot1 = m->tracks()[0]->segments()[1];
  shot1->setEnd(6);
  shot1->setSrcOut(3);
  m->concludeEditingOperation(nullptr);
  EXPECT_EQ(delegate->count("conclude:nil"), 1);

  // What the document installs, and the library handed back.
  VQObjectArray assets = m->libraryUpdate();
  ASSERT_EQ(assets.size(), 1u);
  vq_sptr<zi_asset> asset = vq_query<zi_asset>(assets[0]->base());
  EXPECT_EQ(asset->_object().get(), m->_timeline().get());
  EXPECT_EQ(asset->_meta().get(), m->meta().get());
  EXPECT_TRUE(m->paletteUpdate().empty());
  vq_sptr<zi_library> edited = s.lib->_add_asset(asset);

  ViewRecorder views(*m);
  m->setLibrary(wrap(edited));
  EXPECT_EQ(allTracks(*m), tracks);
  EXPECT_EQ(allSegments(*m), segments);
  EXPECT_TRUE(views.calls().isEmpty());
  EXPECT_TRUE(m->isValid());

  // Undo: the previous library. The same objects take the old values, and
  // only the edited segment (and its track's span) is announced.
  m->setLibrary(wrap(s.lib));
  EXPECT_EQ(m->_timeline().get(), original.get());
  EXPECT_EQ(allTracks(*m), tracks);
  EXPECT_EQ(allSegments(*m), segments);
  EXPECT_EQ(shot1->end(), 7);
  EXPECT_EQ(shot1->srcOut(), 4);
  EXPECT_EQ(m->end(), 7);
  QStringList heard = views.calls();
  heard.removeDuplicates();
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, QStringList({"end+", "end-", "srcOut+", "srcOut-"}));
  EXPECT_EQ(views.calls().size(), 4);
  EXPECT_EQ(delegate->count("conclude:nil"), 1); // a refresh commits nothing

  // Redo.
  m->setLibrary(wrap(edited));
  EXPECT_EQ(shot1->end(), 6);
  EXPECT_EQ(allSegments(*m), segments);
  EXPECT_EQ(allTracks(*m), tracks);
}

TEST(TimelineRefresh, NodeUpdateForADrop) {
  StoryLibrary s = storyLibrary();
  auto m = sceneModel(s);
  vq_sptr<zi_asset> fresh = zi_asset::create(zi_handle::create(), vq_dict_of({}), zi_asset_loader::default_graph());
  // Shots 0 and 2 are children already.
  VQObjectArray dropped{wrap(s.lib->_asset(s.shots[0])), wrap(fresh), wrap(s.shots[1]) /* no asset */,
                        wrap(s.lib->_asset(s.shots[2]))};
  VQObjectArray nodes = m->nodeUpdate(dropped);
  ASSERT_EQ(nodes.size(), 2u);
  vq_sptr<zi_storynode> child = vq_query<zi_storynode>(nodes[0]->base());
  vq_sptr<zi_storynode> scene = vq_query<zi_storynode>(nodes[1]->base());
  EXPECT_EQ(zi_string::compare(child->_parent_id().get(), str("scene").get()), 0);
  EXPECT_EQ(child->_handle().get(), fresh->_handle().get());
  EXPECT_EQ(scene->_children()->_count(), 4u);
  EXPECT_EQ(zi_string::compare(vq_query<zi_string>(scene->_children()->_element(3)).get(), child->_node_id().get()),
            0);
  EXPECT_EQ(m->node().get(), scene.get());

  // Nothing new: empty, node unchanged. Two drops of one new handle: two children.
  EXPECT_TRUE(m->nodeUpdate({wrap(s.lib->_asset(s.shots[0]))}).empty());
  EXPECT_EQ(m->node().get(), scene.get());
  vq_sptr<zi_asset> twice = zi_asset::create(zi_handle::create(), vq_dict_of({}), zi_asset_loader::default_graph());
  EXPECT_EQ(m->nodeUpdate({wrap(twice), wrap(twice)}).size(), 3u);
  EXPECT_TRUE(VQTimelineModel::initWithTimeline(s.timelineOf(s.scene))->nodeUpdate({wrap(fresh)}).empty());
}

TEST(TimelineRefresh, DropInstallsAsTheEditorWouldDoIt) {
  // Three assets dropped on the scene, two of which (the shots) are already
  // its children: one new node and the changed scene node.
  StoryLibrary s = storyLibrary();
  auto m = sceneModel(s);
  m->setEditing(true);
  auto dropped = VQSegmentModel::newWithAsset(wrap(s.media[1]));
  m->tracks()[1]->insertSegment(dropped, 6, 8, 0);
  m->concludeEditingOperation(nullptr);
  VQObjectArray nodes =
      m->nodeUpdate({wrap(s.lib->_asset(s.shots[0])), wrap(s.media[1]), wrap(s.lib->_asset(s.shots[1]))});
  ASSERT_EQ(nodes.size(), 2u);
  std::vector<vq_sptr<zi_storynode>> engineNodes;
  for (const auto &n : nodes)
    engineNodes.push_back(vq_query<zi_storynode>(n->base()));
  vq_sptr<zi_library> lib = s.lib->_add_asset(vq_query<zi_asset>(m->libraryUpdate()[0]->base()))
                                ->_with_nodes(vq_array_from(engineNodes));
  m->setLibrary(wrap(lib));
  EXPECT_EQ(m->node().get(), lib->_node(str("scene")).get());
  EXPECT_EQ(m->node()->_children()->_count(), 4u);
  EXPECT_EQ(m->tracks()[1]->segments().back(), dropped);
  EXPECT_TRUE(m->isValid());
}

TEST(TimelineRefresh, WriteBackOfPaletteAndMissingPieces) {
  StoryLibrary s = storyLibrary();
  auto m = sceneModel(s);
  vq_sptr<zi_handle> arcHandle = zi_handle::create();
  vq_sptr<zi_asset> arc = zi_asset::create(
      arcHandle, vq_dict_of({{str("level"), str("ArcClip")}, {str("start"), num(1)}, {str("end"), num(4)}}),
      zi_asset_loader::default_graph());
  vq_sptr<zi_handle> gone = zi_handle::create();
  m->setLibrary(wrap(s.lib->_add_asset(arc)));
  auto same = std::make_shared<VQSegmentModel>(segment(0, 3, 1, 4, {}, clip(arcHandle, 0, 10)));
  auto moved = std::make_shared<VQSegmentModel>(segment(3, 6, 2, 5, {}, clip(arcHandle, 0, 10)));
  auto missing = std::make_shared<VQSegmentModel>(segment(6, 7, 0, 1, {}, clip(gone, 0, 10)));
  m->setPalette({same, moved, missing});
  VQObjectArray changed = m->paletteUpdate();
  ASSERT_EQ(changed.size(), 1u);
  vq_sptr<zi_asset> asset = vq_query<zi_asset>(changed[0]->base());
  EXPECT_EQ(asset->_handle().get(), arcHandle.get());
  EXPECT_EQ(VQDoubleForKey(asset->_meta(), str("start")), 2);
  EXPECT_EQ(VQDoubleForKey(asset->_meta(), str("end")), 5);
  EXPECT_TRUE(VQEntryIsString(asset->_meta(), str("level"), "ArcClip"));
  EXPECT_EQ(asset->_object().get(), arc->_object().get());

  // No handle: nothing to hand back (an asset without handle or object).
  auto bare = VQTimelineModel::initWithTimeline(s.timelineOf(s.scene));
  EXPECT_TRUE(bare->libraryUpdate().empty());
}

TEST(TimelineRefresh, ArcClipsGetTheirCurve) {
  StoryLibrary s = storyLibrary();
  vq_sptr<zi_animpin> curve = zi_animpin::create(str("story-arc"), zi_array::create(), nullptr);
  ASSERT_TRUE(curve);
  vq_sptr<zi_handle> withCurve = zi_handle::create(), withoutCurve = zi_handle::create();
  vq_sptr<zi_library> lib =
      s.lib
          ->_add_asset(zi_asset::create(withCurve, vq_dict_of({{str("level"), str("ArcClip")}, {str("story-arc"), curve}}),
                                        zi_asset_loader::default_graph()))
          ->_add_asset(zi_asset::create(withoutCurve, vq_dict_of({{str("level"), str("ArcClip")}}),
                                        zi_asset_loader::default_graph()));
  vq_sptr<zi_timeline> t = timeline({{segment(0, 1, 0, 1, {}, clip(withCurve, 0, 1)),
                                      segment(1, 2, 0, 1, {}, clip(withoutCurve, 0, 1)), segment(2, 3, 0, 1)}});
  lib = lib->_add_asset(withObject(lib, s.scene, zi_group::create(t)));
  auto m = VQTimelineModel::newWithNode(wrap(s.node("scene")), wrap(lib));
  const auto &segments = m->tracks()[0]->segments();
  ASSERT_EQ(segments.size(), 3u);
  ASSERT_TRUE(segments[0]->arc());
  EXPECT_EQ(segments[0]->arc()->base().get(), curve.get());
  EXPECT_FALSE(segments[1]->arc());
  EXPECT_FALSE(segments[2]->arc());
}

TEST(TimelineRefresh, LibraryWithoutTheNodeAndEditsInProgress) {
  StoryLibrary s = storyLibrary();
  auto m = sceneModel(s);
  // While editing, the node is neither looked up nor refreshed, but the
  // library is stored and handed to the tracks.
  m->setEditing(true);
  vq_sptr<zi_library> other = storyLibrary().lib;
  m->setLibrary(wrap(other));
  EXPECT_EQ(m->library().get(), other.get());
  EXPECT_EQ(m->tracks()[0]->libraryObject()->base().get(), other.get());
  EXPECT_TRUE(m->node());
  m->setEditing(false);

  // A library without the node leaves the model without one, for good.
  vq_sptr<zi_library> empty = zi_library::create();
  m->setLibrary(wrap(empty));
  EXPECT_FALSE(m->node());
  m->setLibrary(wrap(s.lib));
  EXPECT_FALSE(m->node());
  EXPECT_EQ(m->title(), "scene");
  m->setNodeObject(wrap(s.node("scene")));
  m->setLibrary(wrap(s.lib));
  EXPECT_TRUE(m->node());
}
