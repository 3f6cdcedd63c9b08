// The inspector's mediator over a real document, story and library, with
// media written by ffmpeg and imported.

#include "inspector/VQInfoBuilders.h"
#include "inspector/VQMediatorReaders.h"
#include "inspector/VQParamMediator.h"
#include "inspector_test_support.h"
#include "library/VQAsset.h"
#include "library/VQEngineBridge.h"
#include "library/VQImportFailure.h"
#include "library/VQLibrary.h"
#include "library/VQMediaAssets.h"
#include "library/VQObject.h"
#include "library_fixtures.h"
#include "node_test_support.h"
#include "nodes/VQParamKeys.h"
#include "story/VQStory.h"
#include "theme/VQStringAdditions.h"

#include "vqbase/vq_audio_gain.h"
#include "vqbase/vq_transform.h"
#include "vqbase/vq_keyframe.h"
#include "vqbase/vq_media_keys.h"
#include "vqtimeline/vq_asset_loader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {
// Order matters in the lists built here: QStringList compares element by element, so an expected
// tab list also fixes the sequence of the tabs.
QStringList names(std::initializer_list<const char *> list) {
  QStringList out;
  for (const char *name : list)
    out << QLatin1String(name);
  return out;
}

// Returns the first record with that name and stops, so a later duplicate is not seen. With no
// match the result is an empty map, on which value() gives an invalid QVariant. Callers for whom
// absence could look like a valid answer therefore test isEmpty() first.
QVariantMap recordNamed(const QVariantList &params, const QString &name) {
  for (const QVariant &p : params)
    if (p.toMap().value(VQParamKey::name).toString() == name)
      return p.toMap();
  return {};
}
} // namespace

// Runs one mediator per kind of node against a table of expected tabs, then covers the cases where
// there is no node to decide by. A new tab or a new kind of node has to be entered in this table.
TEST(InspectorMediator, TabsFollowTheKindOfSelection) {
  InspectorProject p;
  // The full set doubles as the fallback: it is also what the mediator answers further down when a
  // clip has no parent node, or when there is no clip.
  const QStringList all = names({"Info", "Tags", "Script", "FX"}), infoTags = names({"Info", "Tags"});
  const struct {
    QString id;
    QStringList tabs;
  } cases[] = {
      {p.film, infoTags},          {p.pilot, all},     {p.scene, all},
      {p.movie, names({"Info", "Tags", "FX"})},        {p.still, names({"Info", "Tags", "FX"})},
      {p.tone, infoTags},          {p.arc, names({"Info", "Tags", "Script"})},
      {p.transition, infoTags},    {p.link, infoTags}, {p.folder, infoTags},
  };
  for (const auto &c : cases) {
    const auto mediator = p.nodeMediator(c.id);
    EXPECT_EQ(mediator->tabNames(), c.tabs) << p.node(c.id)->name().toStdString();
    // The information map holds one entry more than there are tabs, e.g. five for the pilot's
    // four. The extra entry is not a tab, so code that walks the map's keys must not take them for
    // tab names.
    EXPECT_EQ(QStringList(mediator->inspectorInfo().keys()).size(), c.tabs.size() + 1);
  }
  // A clip takes the tabs of the node under its timeline's story node.
  EXPECT_EQ(p.clipMediator(0)->tabNames(), names({"Info", "Tags", "FX"}));
  QVariantMap orphan = p.clipContext();
  // Without "parentNode" the mediator cannot tell what kind of story node lies behind the clip, so
  // it does not narrow the tabs and offers the full set.
  orphan.remove("parentNode");
  EXPECT_EQ(VQParamMediator::initWithClip(p.sceneClips()[0], orphan)->tabNames(), all);
  // Nothing selected: every tab, no summary, empty lists.
  const auto none = VQParamMediator::initWithClip(nullptr, p.clipContext());
  // A null clip still gives a usable mediator: callers need no null check on it, and -1 marks the
  // missing placement, since 0 is a valid index.
  EXPECT_EQ(none->tabNames(), all);
  EXPECT_EQ(none->clipIndex(), -1);
  EXPECT_TRUE(none->summary().isEmpty());
  EXPECT_TRUE(none->generalInfo().isEmpty());
  // A rebuild without a selection succeeds and equals the stored map. Comparing an optional with a
  // map also demands that the optional holds a value, so an empty result would fail here.
  EXPECT_EQ(none->updatedAssetInfo(), none->inspectorInfo());
}

// Goes through the forms of the header summary: a story container, an asset node, the root, a
// locked asset, a clip on the timeline, and a clip whose asset cannot be found.
TEST(InspectorMediator, SummaryForms) {
  InspectorProject p;
  // A story container: its level, its index on the pill, and a time at the
  // project's rate since neither the scene nor a library context has one.
  const QVariantMap scene = p.nodeMediator(p.scene)->summary();
  EXPECT_EQ(scene.value("title"), "INT. HOUSE");
  EXPECT_EQ(scene.value("level"), "Scene");
  EXPECT_EQ(scene.value("value2"), p.node(p.scene)->projectIndexStr());
  EXPECT_EQ(scene.value("source"), "library");
  EXPECT_EQ(scene.value("locked"), false);
  EXPECT_EQ(scene.value("value"),
            VQAdditions::timecodeWithTimeInSeconds(p.node(p.scene)->totalDuration(), p.doc->projectFrameRate()));
  // Guards the fallback to the project's rate: a rate of 0 stands for none found, and the text
  // must differ from four seconds formatted that way.
  EXPECT_NE(scene.value("value").toString(), VQAdditions::timecodeWithTimeInSeconds(4.0, 0));
  // A clip node shows its asset's kind; the root has no time.
  EXPECT_EQ(p.nodeMediator(p.movie)->summary().value("level"), "Video");
  EXPECT_EQ(p.nodeMediator(p.film)->summary().value("value"), "");

  // A locked asset.
  p.b.setMeta(p.movie, "locked", zi_value::create(vq_type_int32, std::vector<int32_t>{1}.data(), 1));
  // The flag was set on the builder and reaches the story through a newly built library. The
  // mediator is made after this call; one made earlier would have been given the unlocked asset.
  p.doc->story()->setLibrary(VQLibrary::libraryWithLibrary(p.b.build(), p.doc->sharedStory()));
  const QVariantMap locked = p.nodeMediator(p.movie)->summary();
  // The padlock is part of the title text, followed by a space, so the title of a locked asset is
  // no longer equal to its name. Code that needs the state should read "locked", which stays a
  // plain flag.
  EXPECT_EQ(locked.value("title"), QStringLiteral("\U0001F512 clip.mov"));
  EXPECT_EQ(locked.value("locked"), true);

  // A clip on the timeline: the segment's length at the timeline's rate.
  const QVariantMap clip = p.clipMediator(1)->summary();
  EXPECT_EQ(clip.value("title"), "clip.mov");
  EXPECT_EQ(clip.value("level"), "Video");
  EXPECT_EQ(clip.value("source"), "timeline");
  // The second clip runs from 2 to 4 s on the timeline. Expecting 2 s therefore tells the
  // segment's length apart from its end.
  EXPECT_EQ(clip.value("value"), VQAdditions::timecodeWithTimeInSeconds(2.0, 30));
  EXPECT_TRUE(VQObjectFromVariant(clip.value("handle")));

  // A clip whose asset left the library.
  QVariantMap elsewhere = p.clipContext();
  // An empty library takes the place of the real one, so the clip refers to an asset that cannot
  // be looked up. The summary then falls back to an empty title, the level "File", the number 0
  // instead of a timecode string, and no "icon" key at all.
  elsewhere.insert("library", VQVariantFromObject(VQObject::newWithObject(zi_library::create())));
  const QVariantMap file = VQParamMediator::initWithClip(p.sceneClips()[0], elsewhere)->summary();
  EXPECT_EQ(file.value("title"), "");
  EXPECT_EQ(file.value("level"), "File");
  EXPECT_EQ(file.value("value"), 0);
  EXPECT_FALSE(file.contains("icon"));
}

// Several clips can show the same asset, so the asset alone does not identify a selection. The
// mediator also keeps an index among the placements and finds its clip again through the library
// in its context, which may have changed since.
TEST(InspectorMediator, ClipIndexAmongPlacementsOfOneAsset) {
  InspectorProject p(3);
  const QList<vq_sptr<zi_clip>> clips = p.sceneClips();
  ASSERT_EQ(clips.size(), 3);
  const auto second = p.clipMediator(1);
  EXPECT_EQ(second->clipIndex(), 1);
  // _compare returns 0 for a match, so the clip looked up through the context has to be the one
  // the mediator was made with.
  EXPECT_EQ(second->clipFromContext()->_compare(clips[1]), 0);
  // Another placement of the same asset is not this selection.
  EXPECT_TRUE(second->representsClip(VQObject::newWithObject(clips[1])));
  EXPECT_FALSE(second->representsClip(VQObject::newWithObject(clips[0])));
  // A change of the timeline's own asset concerns the clip.
  EXPECT_TRUE(second->representsAsset({VQVariantFromObject(VQObject::newWithObject(p.b.asset(p.scene)))}));
  EXPECT_FALSE(second->representsAsset({VQVariantFromObject(VQObject::newWithObject(p.b.asset(p.tone)))}));

  // The third of three, after one placement was deleted: out of range.
  const auto third = p.clipMediator(2);
  // This is a copy of the mediator's context. Inserting another library changes nothing in the
  // mediator until setContext hands the map back.
  QVariantMap context = third->context();
  context.insert("library", VQVariantFromObject(VQObject::newWithObject(p.libraryWithPlacements(2))));
  third->setContext(context);
  VQLogCapture log;
  // The index is still 2, while two placements allow 0 and 1. The lookup gives no clip rather than
  // falling back to a neighbour, which would let edits land on the wrong placement.
  EXPECT_FALSE(third->clipFromContext());
  // The rebuild reports the same failure as an empty optional, so a caller has to test the result
  // before dereferencing it.
  EXPECT_FALSE(third->updatedAssetInfo());

  // With one placement left the index is not consulted.
  context.insert("library", VQVariantFromObject(VQObject::newWithObject(p.libraryWithPlacements(1))));
  // The mediator is unchanged and still carries index 2 from the time of three placements. A
  // single remaining placement is unambiguous, so the clip is found despite the stale index.
  third->setContext(context);
  EXPECT_TRUE(third->clipFromContext());
}

// Covers the contract between setTime and the lists: moving the time stores it, and a rebuild is
// what evaluates animated values at the new time.
TEST(InspectorMediator, SetTimeReevaluatesAnAnimatedGain) {
  InspectorProject p;
  const vq_sptr<zi_node> gain = zi_node::create(zi_audio_gain_node::kClassNameValue());
  // The gain node's "gain" input is driven by keyframes of -6 at 0 s and 6 at 10 s. Halfway, at 5
  // s, that gives -6 + 12 * 0.5 = 0, the value expected after the time has moved.
  const vq_sptr<zi_graph> graph = testLinked(testGraphOf(gain), gain, "gain", testAnimatedPin("gain", {{0, -6}, {10, 6}}));
  p.b.setObject(p.tone, graph);
  p.doc->story()->setLibrary(VQLibrary::libraryWithLibrary(p.b.build(), p.doc->sharedStory()));

  const auto mediator = p.nodeMediator(p.tone);
  // Searches by the displayed name, unlike recordNamed, which goes by the internal one. An empty
  // map means that the Info tab has no such row.
  auto gainOf = [](const QVariantMap &info) {
    for (const QVariant &p : info.value("Info").toList())
      if (p.toMap().value(VQParamKey::uiName) == "Audio Gain")
        return p.toMap();
    return QVariantMap();
  };
  const QVariantMap before = gainOf(mediator->inspectorInfo());
  EXPECT_DOUBLE_EQ(before.value(VQParamKey::value).toDouble(), -6);
  EXPECT_EQ(before.value(VQParamKey::parentName), "zi_audio_gain_node");
  // The presence of a keyframe entry marks the row as animated, apart from the value it has at the
  // moment.
  EXPECT_TRUE(before.contains(VQParamKey::keyFrame));
  mediator->setTime(5);
  // The lists keep the old time until they are rebuilt.
  EXPECT_DOUBLE_EQ(gainOf(mediator->inspectorInfo()).value(VQParamKey::value).toDouble(), -6);
  // The dereference relies on the rebuild succeeding, as the tone is still in the library. The
  // value is interpolated, hence the tolerance instead of an exact comparison.
  EXPECT_NEAR(gainOf(*mediator->updatedAssetInfo()).value(VQParamKey::value).toDouble(), 0, 1e-9);
  // Moving the time leaves the offset at 0 for a node from the library, so the keyframes are read
  // at the playhead's own 5 s.
  EXPECT_EQ(mediator->context().value("clipOffset"), 0);
}

// Both tabs have the same shape: a first row that carries the node's title as its parent name,
// then one row whose type selects the editor. The sizes are asserted first because the rows are
// then read by index.
TEST(InspectorMediator, TagsAndScriptTabs) {
  InspectorProject p;
  const QVariantList tags = p.nodeMediator(p.movie)->tagInfo();
  ASSERT_EQ(tags.size(), 2);
  EXPECT_EQ(tags[0].toMap().value(VQParamKey::parentName), "clip.mov");
  EXPECT_EQ(tags[1].toMap().value(VQParamKey::type), "tag");
  const QVariantList script = p.nodeMediator(p.scene)->scriptInfo();
  ASSERT_EQ(script.size(), 2);
  EXPECT_EQ(script[0].toMap().value(VQParamKey::parentName), "INT. HOUSE");
  EXPECT_EQ(script[1].toMap().value(VQParamKey::type), "script");
}

TEST(InspectorBuilders, MediaAssetAndClipGeneralGroups) {
  InspectorProject p;
  const QVariantMap m = p.node(p.movie)->asset()->metadata();
  // Cut to the first eight rows: the seven compared in full below and the gain slider after them.
  const QList<InspectorRow> asset = inspectorRows(p.nodeMediator(p.movie)->generalInfo()).mid(0, 8);
  // The story path without the asset's own element.
  const QString path = p.node(p.movie)->storyPathName(VQStoryPathSeparator);
  // Takes eleven characters off the end of the path: eight for "clip.mov" and three for the
  // separator before it. A separator of another length would need another number here.
  const QString level = path.left(path.size() - QStringLiteral("clip.mov").size() - 3);
  // The lists inside the values have a fixed order. Time is start, end and a third figure, which
  // for an asset is the end again; the enabled row pairs "enabled" with the inverse of "muted", so
  // both boxes are ticked on an asset that is enabled and audible.
  const QList<InspectorRow> expected{
      {"General", "group", true, {}, "clip.mov"},
      {"name", "string", m.value("name"), true, "clip.mov"},
      {"rating", "rating", m.value("rating"), true, "clip.mov"},
      {"Story Level", "story level", level, {}, "clip.mov"},
      {"Time", "timecode", QVariantList{m.value("start"), m.value("end"), m.value("end")}, true, "clip.mov"},
      {"enabled", "checkbox", QVariantList{m.value("enabled").toBool(), !m.value("muted").toBool()}, true, "clip.mov"},
      {"locked", "checkbox", QVariantList{m.value("locked")}, {}, "clip.mov"},
  };
  // value(i) gives a default row when the list is too short, so a missing row shows up as a
  // mismatch at its index instead of an access past the end.
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(asset.value(i), expected[i]) << i;
  EXPECT_EQ(asset.value(7).type, "slider");
  // The slider belongs to the node in the asset's graph and not to the asset, which is why its
  // parent name differs from that of the rows above.
  EXPECT_EQ(asset.value(7).parentName, "zi_audio_gain_node");

  // The clip: its title as "clip-name", the segment's timing and flags.
  const QList<InspectorRow> clip = inspectorRows(p.clipMediator(1)->generalInfo());
  ASSERT_GE(clip.size(), 7);
  EXPECT_EQ(clip[1].type, "clip-name");
  // Start, end and length in seconds, as text with six decimals: a clip from 2 to 4 s is 2 s long.
  // The third figure is a real length here, where the asset's row repeats the end.
  EXPECT_EQ(clip[4].value, (QVariantList{"2.000000", "4.000000", "2.000000"}));
  EXPECT_EQ(clip[5].value, (QVariantList{true, true}));
  EXPECT_EQ(clip[6].value, QVariantList{false});
}

// Checks the rows about the media file twice: on the imported movie, and on assets with
// handwritten metadata that reach the less common branches.
TEST(InspectorBuilders, SourceFileFacts) {
  InspectorProject p;
  const QVariantList info = p.nodeMediator(p.movie)->generalInfo();
  EXPECT_EQ(recordNamed(info, "Container").value(VQParamKey::value), "QuickTime movie");
  EXPECT_EQ(recordNamed(info, "url").value(VQParamKey::editable), true);
  EXPECT_EQ(recordNamed(info, "Resolution").value(VQParamKey::value).toString().startsWith("Custom"), true);
  // A library selection has no rate of its own: the file's, never "0".
  EXPECT_NE(recordNamed(info, "file-duration").value(VQParamKey::value), VQAdditions::timecodeWithTimeInSeconds(1, 0));

  // Derived facts, from metadata made to order.
  const struct {
    QVariant width, height, channels;
    QString aspect, channelText;
  } cases[] = {
      {1920, 1080, 1, "16:9", "Mono"},        {1280, 720, 2, "16:9", "Stereo"}, {640, 480, 5, "4:3", "5"},
      {2520, 1080, 6, "21:9", "Surround 5.1"}, {2560, 1080, 7, "2.37", "7"},     {0, 0, QVariant(), "n/a", "n/a"},
  };
  // 1920 / 1080 and 1280 / 720 are both 16:9 and 2520 / 1080 is exactly 21:9, while 2560 / 1080 =
  // 2.370 has no named ratio and is shown as a decimal. A size of 0 by 0 must give "n/a" and no
  // division. One, two and six channels have names, other counts are shown as the number, and an
  // absent count reads "n/a".
  for (const auto &c : cases) {
    auto asset = std::make_shared<VQAsset>(nullptr);
    asset->name = "made";
    QVariantMap description;
    // A missing channel count is made by leaving the key out, not by storing an invalid value
    // under it. The count sits in the nested media description, one level below the width and
    // height.
    if (c.channels.isValid())
      description.insert(VQQString(MediaAudioComponentsKey()), c.channels);
    asset->setMeta({{"type", "video,audio"},
                    {"url", "file:///tmp/a.mp4"},
                    {"width", c.width},
                    {"height", c.height},
                    {VQQString(zi_asset_loader::kMediaInfoKey()), description}});
    const VQParamList records = mediaInfoParams(asset, p.libraryContext());
    // Unknown facts keep their rows and say "n/a" or "unknown", so the count is the same for each
    // case in the table. A new fact changes this number.
    ASSERT_EQ(records.size(), 21); // the group and 20 facts
    EXPECT_EQ(testRecordNamed(records, "Aspect Ratio")->value(), c.aspect);
    EXPECT_EQ(testRecordNamed(records, "Audio Channels")->value(), c.channelText);
    // Of the metadata made above, the url is the one entry that hints at MP4; no container is
    // stated separately.
    EXPECT_EQ(testRecordNamed(records, "Container")->value(), "MP4 movie");
    EXPECT_EQ(testRecordNamed(records, "Color Space")->value(), "unknown");
    EXPECT_EQ(testRecordNamed(records, "Video Encoding")->value(), "n/a");
  }
}

// Follows one stub asset through two import states. The reason travels with the asset and turns
// into an extra row among the source file facts while the state is the failed one.
TEST(InspectorBuilders, AFailedImportSaysWhyInItsSourceFile) {
  InspectorProject p;
  const vq_sptr<zi_asset> stub = VQStubAssetFromURL(QUrl::fromLocalFile("/m/broken.mov"));
  const auto failed =
      VQAsset::assetWithAsset(VQStubAssetWithImportState(stub, VQImportFailedStatus, "no picture or sound stream"));
  const VQParamPtr why = testRecordNamed(mediaInfoParams(failed, p.libraryContext()), "import-error");
  // The lookup returns a null pointer when there is no such row, so the test has to stop here
  // before the pointer is used.
  ASSERT_TRUE(why);
  EXPECT_EQ(why->value(), "no picture or sound stream");
  EXPECT_EQ(why->data().value(VQParamKey::uiName), "Import Failed");
  // Waiting to be read again, it has no reason to show.
  const auto waiting = VQAsset::assetWithAsset(VQStubAssetWithImportState(failed->asset(), 1, QString()));
  EXPECT_FALSE(testRecordNamed(mediaInfoParams(waiting, p.libraryContext()), "import-error"));
}

TEST(InspectorBuilders, FxTabListsTheGraphsEffectsInAFixedOrder) {
  InspectorProject p;
  const QVariantList fx = p.nodeMediator(p.movie)->fxInfo();
  QStringList groups;
  // Matches on a type that contains "group", so variants of the group type count as headings too,
  // while the parameter rows between them are skipped.
  for (const QVariant &item : fx)
    if (item.toMap().value(VQParamKey::type).toString().contains("group"))
      groups << item.toMap().value(VQParamKey::name).toString();
  QStringList order{"Color", "Orientation", "Framing", "Transform"};
  for (const QString &name : order)
    if (!groups.contains(name))
      order.removeAll(name);
  // Two empty lists would compare equal, so the order check below proves something only if there
  // is at least one group.
  EXPECT_FALSE(groups.isEmpty());
  // Checks membership as well as order: a heading outside the four known names would be in the
  // first list but not in the second.
  EXPECT_EQ(groups, order);
  // A clip without a graph of its own shows its asset's effects.
  EXPECT_EQ(inspectorRows(p.clipMediator(0)->fxInfo()).size(), inspectorRows(fx).size());
  // The audio tone's graph holds no picture effects.
  EXPECT_TRUE(p.nodeMediator(p.tone)->fxInfo().isEmpty());
}

// An effect's switch can itself be animated. It has to be read at the playhead plus the clip's
// offset, so that a clip shows the state at its own time and not at that of the timeline.
TEST(InspectorBuilders, AnEffectIsActiveAtTheClipsOwnTime) {
  InspectorProject p;
  const vq_sptr<zi_node> xform = zi_node::create(zi_xform_node::kClassNameValue());
  // Off until 6 s of the clip's own time, on from 6.5 s.
  const vq_sptr<zi_graph> graph = testLinked(testChainGraphOf(xform), xform, "active",
                                             testAnimatedPin("active", {{0, 0}, {6, 0}, {6.5, 1}, {100, 1}}));
  struct Case {
    double time, clipOffset;
    bool active;
  };
  // The cases come in pairs with the same playhead and different offsets: 3 + 4 = 7 is on and 3 +
  // 0 = 3 is off, 7 + 0 = 7 is on and 7 - 4 = 3 is off. Code that ignored the offset would get one
  // of each pair wrong.
  const Case cases[] = {{3, 4, true}, {3, 0, false}, {7, 0, true}, {7, -4, false}};
  for (const Case &c : cases) {
    QVariantMap context = p.libraryContext(c.time);
    context.insert("clipOffset", c.clipOffset);
    QVariantList records;
    // The builder is called directly, without a mediator. Its parameters are turned into plain
    // maps so that recordNamed can search them.
    for (const VQParamPtr &param : fxParamsForGraph(graph, context, {}))
      records << param->data();
    const QVariantMap group = recordNamed(records, "Transform");
    // An empty map would read as false and let the inactive cases pass without any group, so its
    // presence is required first.
    ASSERT_FALSE(group.isEmpty()) << c.time << " + " << c.clipOffset;
    EXPECT_EQ(group.value(VQParamKey::value).toBool(), c.active) << c.time << " + " << c.clipOffset;
  }
}

TEST(InspectorMediator, OneThreadAtATimeWhileAnotherMovesTheTime) {
  InspectorProject p;
  // The checks below accept a gain of -6, the value at 0 s, and 0, the value at 5 s.
  animateToneGain(p);
  const auto mediator = p.nodeMediator(p.tone);
  auto gainIn = [](const QVariantMap &info) {
    for (const QVariant &row : info.value("Info").toList())
      if (row.toMap().value(VQParamKey::uiName) == "Audio Gain")
        return row.toMap().value(VQParamKey::value).toDouble();
    return std::nan("");
  };
  // The inspector's queue steps the playhead between 0 and 5 s while the
  // main thread rebuilds and replaces the context: every answer is the gain
  // at one of the two times, never a mix or a damaged list.
  std::atomic<int> odd{0};
  // The worker captures locals by reference, so they have to stay alive until join(). It counts
  // mismatches in an atomic, as the main thread adds to the same counter.
  std::thread worker([&] {
    for (int i = 0; i < 300; ++i) {
      mediator->setTime(i % 2 ? 5 : 0);
      const double value = gainIn(mediator->updatedAssetInfo().value_or(QVariantMap()));
      if (std::fabs(value + 6) > 1e-9 && std::fabs(value) > 1e-9)
        ++odd;
    }
  });
  const QStringList tabs = mediator->tabNames();
  int changedTabs = 0;
  for (int i = 0; i < 300; ++i) {
    // Reading the context and setting it are two separate calls, and the worker may move the time
    // between them. An older time can then be put back, which is harmless here because it is still
    // one of the two.
    mediator->setContext(mediator->context());
    const double value = gainIn(*mediator->updatedAssetInfo());
    if (std::fabs(value + 6) > 1e-9 && std::fabs(value) > 1e-9)
      ++odd;
    changedTabs += mediator->tabNames() != tabs;
  }
  // Has to come before the counter is read and before the locals go out of scope. Destroying a
  // std::thread that has not been joined ends the program, so nothing above may leave the test
  // early.
  worker.join();
  EXPECT_EQ(odd.load(), 0);
  EXPECT_EQ(changedTabs, 0);
}

// Compares three ways of following the playhead: a full rebuild as the reference, a step that
// returns whole records for the animated rows, and a step that returns just their time-dependent
// entries. The last part shows when a step turns into a rebuild.
TEST(InspectorMediator, APlayheadStepRereadsOnlyTheAnimatedRows) {
  InspectorProject p;
  animateToneGain(p);
  // The movie's picture turns: an animated rotation in its FX tab.
  const vq_sptr<zi_node> xform = zi_node::create(zi_xform_node::kClassNameValue());
  p.b.setObject(p.movie, testLinked(testChainGraphOf(xform), xform, "rotation",
                                    testAnimatedPin("rotation", {{0, 0}, {10, 90}})));
  p.doc->story()->setLibrary(VQLibrary::libraryWithLibrary(p.b.build(), p.doc->sharedStory()));
  QVariantMap context = p.nodeMediator(p.tone)->context();
  // The steps can reuse lists only while the library is the one they were built from. A single
  // wrapped library is therefore put into the context that the three mediators share.
  context.insert("library", VQVariantFromObject(VQObject::newWithObject(p.doc->story()->library()->library())));
  struct Case {
    QString node, tab, row;
  };
  for (const Case &c : {Case{p.tone, "Info", "gain"}, Case{p.movie, "FX", "rotation"}}) {
    const auto stepped = p.nodeMediator(c.node);
    const auto rebuilt = p.nodeMediator(c.node);
    // The pane's step: only the entries that follow time.
    const auto valued = p.nodeMediator(c.node);
    stepped->setContext(context);
    rebuilt->setContext(context);
    valued->setContext(context);
    stepped->updatedAssetInfo(); // built against that library
    valued->updatedAssetInfo();
    // The times move forwards and then back. 5 and 2.5 s lie between the rotation's keyframes at 0
    // and 10 s, while 10 and 0 s fall on them.
    for (double t : {5.0, 10.0, 2.5, 0.0}) {
      stepped->setTime(t);
      rebuilt->setTime(t);
      valued->setTime(t);
      const VQInspectorTimeStep values = valued->updatedTimeValues();
      EXPECT_FALSE(values.rebuilt) << c.row.toStdString() << t;
      // A single row comes back although the tab lists more, as just one parameter of the node is
      // animated. The assertion also protects the access to the first element.
      ASSERT_EQ(values.rows.size(), 1) << c.row.toStdString() << t;
      const VQParamTimeValues &row = values.rows[0];
      const std::optional<QVariantMap> step = stepped->updatedTimeInfo();
      ASSERT_TRUE(step) << c.row.toStdString() << t;
      // The summary does not depend on the playhead, so a plain step leaves it out. Its presence
      // is how the checks further down recognise a rebuild.
      EXPECT_FALSE(step->contains("summary")) << c.row.toStdString() << t;
      const QVariantList rows = step->value(c.tab).toList();
      ASSERT_EQ(rows.size(), 1) << c.row.toStdString() << t;
      const QVariantMap full = recordNamed(rebuilt->updatedAssetInfo()->value(c.tab).toList(), c.row);
      EXPECT_FALSE(full.isEmpty()) << c.row.toStdString();
      EXPECT_EQ(rows[0].toMap(), full) << c.row.toStdString() << t << ": the same record as a rebuild at that time";
      EXPECT_EQ(row.name, c.row);
      EXPECT_EQ(row.type, full.value(VQParamKey::type).toString());
      // The pane gets these two entries and nothing else of the record, so a further property that
      // varies with time would have to be added to the step and to this list.
      EXPECT_EQ(QStringList(row.values.keys()), (QStringList{VQParamKey::keyFrame, VQParamKey::value}));
      for (const QString &key : row.values.keys())
        EXPECT_EQ(row.values.value(key), full.value(key)) << c.row.toStdString() << t << key.toStdString();
    }
  }
  const auto stepped = p.nodeMediator(p.tone);
  stepped->setContext(context);
  stepped->updatedAssetInfo();
  // Another library value: the lists are built again, with the summary.
  context.insert("library", VQVariantFromObject(VQObject::newWithObject(p.b.build())));
  stepped->setContext(context);
  stepped->setTime(5);
  const std::optional<QVariantMap> again = stepped->updatedTimeInfo();
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->contains("summary"));
  // The rebuild must also use the time set just before it: 0 is the gain at 5 s, where the old
  // lists held -6.
  EXPECT_NEAR(recordNamed(again->value("Info").toList(), "gain").value(VQParamKey::value).toDouble(), 0, 1e-9);
  // So does the pane's step, handing over the whole information.
  context.insert("library", VQVariantFromObject(VQObject::newWithObject(p.b.build())));
  stepped->setContext(context);
  const VQInspectorTimeStep valued = stepped->updatedTimeValues();
  // The two parts of the answer exclude each other: after a rebuild there are no single rows, and
  // the caller has to replace what it shows with the whole information.
  EXPECT_TRUE(valued.rows.isEmpty());
  ASSERT_TRUE(valued.rebuilt);
  EXPECT_TRUE(valued.rebuilt->contains("summary"));
}
