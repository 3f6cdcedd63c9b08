// Inspector edits through the mediator on a real document: each change
// reaches the library as one update, announced with
// VQLibraryDidChangeNotification, and undoes through the document.

#include "document_test_support.h"
#include "inspector/VQParamMediator.h"
#include "inspector_test_support.h"
#include "library/VQAsset.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "inspector/VQMediatorReaders.h"
#include "kit/VQNotificationNames.h"
#include "kit/VQVector.h"
#include "library/VQTagNode.h"
#include "library/VQObject.h"
#include "nodes/VQParamKeys.h"
#include "nodes/VQPin.h"
#include "story/VQStory.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_timeline.h"
#include "vqtimeline/vq_track.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {
// An empty parent or updateType leaves its key out of the map instead of sending an empty string.
// Tests use that to see what the mediator does when the key is absent.
QVariantMap changeEvent(const QString &tab, const QString &name, const QVariant &value, const QString &parent = {},
                        const QString &updateType = {}) {
  QVariantMap event{{"tab", tab}, {"name", name}, {"value", value}};
  if (!parent.isEmpty())
    event.insert("parentName", parent);
  if (!updateType.isEmpty())
    event.insert("updateType", updateType);
  return event;
}

// The builder p.b supplies just the asset's handle; the asset itself is read from the story's
// current library. A call after an edit therefore gives the installed timeline, so fetch it again
// instead of keeping an old one.
vq_sptr<zi_timeline> sceneTimeline(const InspectorProject &p) {
  const vq_sptr<zi_asset> asset = p.doc->story()->library()->base()->_asset(p.b.asset(p.scene)->_handle());
  return vq_query<zi_timeline>(asset->_object());
}

// Resolves clip, track and segment afresh on each call, because an edit can replace the clip
// object at this index. The result is null when no track holds the clip, so check it before
// reading times.
vq_sptr<zi_segment> segmentOf(const InspectorProject &p, int index) {
  const vq_sptr<zi_timeline> timeline = sceneTimeline(p);
  const vq_sptr<zi_clip> clip = p.sceneClips().value(index);
  const vq_sptr<zi_track> track = timeline->_track_for_clip(clip);
  return track ? track->_segment_for_clip(clip) : nullptr;
}


// The colour node's saturation dial, as the pane lists it.
QVariantMap colourSlider(const QVariantList &fx) {
  // Both the node kind and the label have to match, and the first such record wins. An empty map
  // means no match, which callers assert against before they use the name or value.
  for (const QVariant &item : fx) {
    const QVariantMap record = item.toMap();
    if (record.value(VQParamKey::parentName) == "zi_color_node" && record.value(VQParamKey::uiName) == "Saturation")
      return record;
  }
  return {};
}
} // namespace

// Each edit has to give exactly one notification and one undo step, so both counts are taken
// afresh in every case.
TEST(MediatorEditRouting, InfoChangesBecomeOneClickUpdate) {
  InspectorProject p;
  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  // Both fields go through the same path, but a new url is expected to set relink while a comment
  // is not.
  const struct {
    QString name, value;
    bool relink;
  } cases[] = {{"comment", "a note", false}, {"url", "file:///nowhere.mov", true}};
  for (const auto &c : cases) {
    notes.notes.clear();
    const int steps = p.doc->undoManager()->undoCount();
    EXPECT_TRUE(p.nodeMediator(p.movie)->valueChanged(changeEvent("Info", c.name, c.value), nullptr));
    endEvent();
    ASSERT_EQ(notes.notes.size(), 1) << c.name.toStdString();
    const QVariantMap info = notes.notes[0].userInfo;
    // The title is built from the key with its first letter raised: "comment" gives "Change
    // Comment" and "url" gives "Change Url".
    EXPECT_EQ(info.value("title"), "Change " + c.name.left(1).toUpper() + c.name.mid(1));
    EXPECT_EQ(info.value("changeType"), "Info");
    // The event carried no updateType, so "clickEvent" here is the value filled in for a plain
    // edit.
    EXPECT_EQ(info.value("updateType"), "clickEvent");
    EXPECT_EQ(info.value("relink").toBool(), c.relink);
    EXPECT_EQ(p.doc->undoManager()->undoCount(), steps + 1);
  }
  EXPECT_EQ(p.node(p.movie)->valueForKey("comment"), "a note");
  // One undo per case, in reverse: the first takes back the url, the second the comment. The
  // comment reads empty only after both.
  p.doc->undoManager()->undo();
  p.doc->undoManager()->undo();
  EXPECT_TRUE(p.node(p.movie)->valueForKey("comment").toString().isEmpty());
}

// A refusal shows as false from valueChanged. The result of clipChanged is not looked at, so for
// timing fields the proof is that the recorder stays empty.
TEST(MediatorEditRouting, RefusedChangesRevertTheControl) {
  InspectorProject p;
  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  // No clip handle, no document, no number for a timing field: nothing sent.
  EXPECT_FALSE(VQParamMediator::initWithClip(nullptr, p.clipContext())->valueChanged(changeEvent("Info", "comment", "x"), nullptr));
  // The node is real but the context map is empty, so the mediator has no document to send the
  // change to.
  EXPECT_FALSE(VQParamMediator::initWithAssets({QVariant::fromValue(p.node(p.movie))}, {})
                   ->valueChanged(changeEvent("Info", "comment", "x"), nullptr));
  for (const char *bad : {"abc", "nan", "inf"})
    p.clipMediator(1)->clipChanged(changeEvent("Info", "Duration", bad), nullptr);
  // An effect kind the graph does not hold edits nothing.
  EXPECT_FALSE(p.clipMediator(1)->valueChanged(changeEvent("FX", "amount", 0.5, "zi_blur_node"), nullptr));
  // Checked once for all the attempts above, since the recorder is never cleared: a single stray
  // notification from any of them fails the test.
  EXPECT_TRUE(notes.notes.isEmpty());
}

// The key decides the route here, not the tab or the selected clip: even on "FX" the value must
// land in the project settings.
TEST(MediatorEditRouting, ProjectKeysAreProjectSettingsOnEveryTab) {
  InspectorProject p;
  for (const char *tab : {"Info", "FX", "Tags"}) {
    // Each tab sends its own text, so a pass that wrote nothing cannot succeed on the title left
    // by the tab before.
    const QString title = QStringLiteral("Title on %1").arg(tab);
    EXPECT_TRUE(p.clipMediator(0)->valueChanged(changeEvent(tab, "project.title", title), nullptr));
    EXPECT_EQ(p.doc->projectSettings()->dict().value("project.title"), title);
  }
}

// The control says whether audio is on while the stored key says muted, so the value is inverted
// on the way in: 0 is stored as "1". Numbers, strings and booleans must all give the same text
// form.
TEST(MediatorEditRouting, NodeMutedIsStoredAsTheOppositeOfTheAudioBox) {
  InspectorProject p;
  const struct {
    QVariant audioOn;
    QString stored;
  } cases[] = {{0, "1"}, {"0", "1"}, {1, "0"}, {"1", "0"}, {true, "0"}};
  // The cases share one project. The second row writes the "1" that is already stored, and
  // valueChanged must still return true for it.
  for (const auto &c : cases) {
    ASSERT_TRUE(p.nodeMediator(p.movie)->valueChanged(changeEvent("Info", "muted", c.audioOn), nullptr));
    EXPECT_EQ(p.node(p.movie)->valueForKey("muted").toString(), c.stored) << c.audioOn.toString().toStdString();
  }
}

// Edits replace objects instead of changing them in place, so pointer comparison shows which clips
// were rebuilt and which were carried over.
TEST(MediatorEditWriteBack, ColourEditOfTheSecondClipKeepsTheFirstAndUndoes) {
  InspectorProject p;
  const QList<vq_sptr<zi_clip>> before = p.sceneClips();
  ASSERT_EQ(before.size(), 2);
  const QVariantMap slider = colourSlider(p.clipMediator(1)->fxInfo());
  ASSERT_FALSE(slider.isEmpty());
  const QString name = slider.value(VQParamKey::name).toString();
  // An offset from the current value makes sure the edit is a real change, whatever the slider
  // starts at.
  const double value = slider.value(VQParamKey::value).toDouble() + 0.25;

  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  EXPECT_TRUE(p.clipMediator(1)->valueChanged(changeEvent("FX", name, value, "zi_color_node", "clickEvent"), nullptr));
  endEvent();
  ASSERT_EQ(notes.notes.size(), 1);
  EXPECT_EQ(notes.notes[0].userInfo.value("changeType"), "pinChanged");
  EXPECT_EQ(notes.notes[0].userInfo.value("updateType"), "clickEvent");
  // For an effect edit the relink key must be absent altogether, not present with a false value.
  EXPECT_FALSE(notes.notes[0].userInfo.contains("relink"));

  const QList<vq_sptr<zi_clip>> after = p.sceneClips();
  ASSERT_EQ(after.size(), 2);
  EXPECT_EQ(after[0].get(), before[0].get()) << "the other clip of the same asset is untouched";
  // The edited clip is a new object that still has its old uid. Code that follows a clip across
  // edits has to compare uids, not pointers.
  EXPECT_NE(after[1].get(), before[1].get());
  EXPECT_TRUE(after[1]->_graph());
  EXPECT_EQ(VQQString(after[1]->_uid()), VQQString(before[1]->_uid()));
  EXPECT_NEAR(colourSlider(p.clipMediator(1)->fxInfo()).value(VQParamKey::value).toDouble(), value, 1e-6);

  p.doc->undoManager()->undo();
  // Undo brings back the very clip object from before the edit, not an equal copy.
  EXPECT_EQ(p.sceneClips()[1].get(), before[1].get());
}

TEST(MediatorEditWriteBack, ClipTimingAndFlags) {
  // The movie's source runs from 0 to 1 s: an "In" or "Out" past it is
  // clamped to the source, and an empty or inverted segment is refused.
  const struct {
    // begin and end are the segment's place on the timeline, srcIn and srcOut the part of the
    // source it plays. From 2..4 playing 0..2, "Out" 3.5 asks for a source end of 1.5; that is
    // clamped to 1, which pulls the timeline end back to 3.
    const char *key;
    QVariant value;
    double begin, end, srcIn, srcOut;
  } cases[] = {
      {"Duration", 1.0, 2, 3, 0, 1},     {"Duration", 0.0, 2, 4, 0, 2}, {"Duration", -1.0, 2, 4, 0, 2},
      {"Out", 2.5, 2, 2.5, 0, 0.5},    {"Out", 3.5, 2, 3, 0, 1},      {"Out", 2.0, 2, 4, 0, 2},      {"In", 4.0, 2, 4, 0, 2},
      {"In", 1.0, 2, 4, 0, 2},           {"In", "2.5", 2.5, 4, 0.5, 2},
  };
  for (const auto &c : cases) {
    // Every row is worked out from the fixture's segment, so each one needs a new project; a
    // shared one would carry the previous edit along.
    InspectorProject p;
    const vq_sptr<zi_segment> old = segmentOf(p, 1);
    ASSERT_TRUE(old);
    ASSERT_DOUBLE_EQ(old->_begin(), 2);
    p.clipMediator(1)->clipChanged(changeEvent("Info", c.key, c.value), nullptr);
    // The segment is fetched again because the old pointer may no longer be the one in the
    // library. Refused rows are recognised by all four numbers still being 2, 4, 0 and 2.
    const vq_sptr<zi_segment> now = segmentOf(p, 1);
    ASSERT_TRUE(now) << c.key;
    EXPECT_DOUBLE_EQ(now->_begin(), c.begin) << c.key << " " << c.value.toString().toStdString();
    EXPECT_DOUBLE_EQ(now->_end(), c.end) << c.key << " " << c.value.toString().toStdString();
    EXPECT_DOUBLE_EQ(now->_src_in(), c.srcIn) << c.key << " " << c.value.toString().toStdString();
    EXPECT_DOUBLE_EQ(now->_src_out(), c.srcOut) << c.key << " " << c.value.toString().toStdString();
  }

  InspectorProject p;
  // "enabled" and "muted" arrive as positive switches and are stored inverted: enabled false sets
  // "disabled", and muted true, meaning audio on, clears "muted". "locked" is stored as sent.
  const struct {
    const char *key;
    QVariant value;
    const char *stored;
    bool flag;
  } flags[] = {{"enabled", false, "disabled", true}, {"enabled", "1", "disabled", false}, {"muted", true, "muted", false},
               {"muted", 0, "muted", true},          {"locked", true, "locked", true},    {"locked", "0", "locked", false}};
  // All rows edit the same clip in turn, so the second row of each pair must flip the flag that
  // the first one left.
  for (const auto &f : flags) {
    EXPECT_TRUE(p.clipMediator(1)->valueChanged(changeEvent("Info", f.key, f.value), nullptr));
    EXPECT_EQ(segmentFlag(segmentOf(p, 1), zi_string::create(f.stored)), f.flag) << f.key << " " << f.value.toString().toStdString();
  }
}

// Every gesture must be visible in the library at once, yet the whole drag may add only one step
// to the undo stack.
TEST(MediatorEditWriteBack, DragIsLiveAndUndoesAsOneStep) {
  InspectorProject p;
  const vq_sptr<zi_clip> before = p.sceneClips()[1];
  const QVariantMap slider = colourSlider(p.clipMediator(1)->fxInfo());
  ASSERT_FALSE(slider.isEmpty());
  const QString name = slider.value(VQParamKey::name).toString();
  // Read once before the press. The deltas below are all measured from this value and do not add
  // up: the drag ends at start + 0.3, not at the sum.
  const double start = slider.value(VQParamKey::value).toDouble();
  const int steps = p.doc->undoManager()->undoCount();

  // Press, moves, release: each event edits what the previous one installed.
  const auto mediator = p.clipMediator(1);
  // The release repeats the last drag value, so it closes the gesture without moving the dial. One
  // mediator serves all four events, although each edit replaces the clip it was created for.
  const struct {
    const char *gesture;
    double delta;
  } gestures[] = {{"clickEvent", 0.1}, {"dragEvent", 0.2}, {"dragEvent", 0.3}, {"releaseEvent", 0.3}};
  for (const auto &g : gestures) {
    ASSERT_TRUE(mediator->valueChanged(changeEvent("FX", name, start + g.delta, "zi_color_node", g.gesture), nullptr));
    endEvent();
    // A new mediator reads the value back, so the check sees what the library holds and not
    // something kept by the mediator being dragged.
    EXPECT_NEAR(colourSlider(p.clipMediator(1)->fxInfo()).value(VQParamKey::value).toDouble(), start + g.delta, 1e-6)
        << g.gesture;
  }
  EXPECT_EQ(p.doc->undoManager()->undoCount(), steps + 1);
  p.doc->undoManager()->undo();
  // A single undo skips the values in between and restores the clip object from before the press.
  EXPECT_EQ(p.sceneClips()[1].get(), before.get());
}

TEST(MediatorEditWriteBack, LibraryAssetEditKeepsItsHandleAndMeta) {
  InspectorProject p;
  // Taken while the movie still has its first object; the parameter name and value are used again
  // after the object is swapped for a bare loader.
  const QVariantMap dial = colourSlider(p.nodeMediator(p.movie)->fxInfo());
  ASSERT_FALSE(dial.isEmpty());
  // A movie held by its asset loader alone, as older projects keep it.
  const vq_sptr<zi_media> media = vq_media_info_create(VQEngineString(p.dir.filePath("clip.mov")));
  ASSERT_TRUE(media);
  p.b.setObject(p.movie, zi_asset_loader::create(media->_info()));
  // Changes made in the builder reach the document only when a library is built from it and set on
  // the story. Anything read before this line belongs to the old library.
  p.doc->story()->setLibrary(VQLibrary::libraryWithLibrary(p.b.build(), p.doc->sharedStory()));
  const vq_sptr<zi_asset> before = p.node(p.movie)->asset()->asset();
  const double value = dial.value(VQParamKey::value).toDouble() + 0.5;
  const auto mediator = p.nodeMediator(p.movie);
  const QVariantMap event = changeEvent("FX", dial.value(VQParamKey::name).toString(), value, "zi_color_node", "clickEvent");

  const std::optional<QVariantMap> result = mediator->modifyEffect(event);
  ASSERT_TRUE(result);
  // QVariantMap keeps its keys sorted, so the list can be compared directly without depending on
  // insertion order.
  EXPECT_EQ(QStringList(result->keys()), (QStringList{"assets", "graph"})) << "no timeline for a library asset";
  ASSERT_TRUE(mediator->valueChanged(event, nullptr));
  endEvent();
  // The lookup uses the old asset's handle: the edit installs a new asset object under the same
  // handle, so references to it keep working.
  const vq_sptr<zi_asset> after = p.doc->story()->library()->base()->_asset(before->_handle());
  ASSERT_TRUE(after);
  EXPECT_NE(after.get(), before.get());
  // Comparing pointers shows that the metadata object is passed on as it is, not rebuilt.
  EXPECT_EQ(after->_meta().get(), before->_meta().get());
  // The asset loader is now inside the effect graph the edit was made on.
  const vq_sptr<zi_graph> graph = vq_query<zi_graph>(after->_object());
  ASSERT_TRUE(graph);
  // The old asset must still hold its bare loader, which shows that the graph was built for the
  // new asset and the old one was not altered.
  EXPECT_TRUE(vq_query<zi_asset_loader>(before->_object()));
  EXPECT_TRUE(vq_query<zi_asset_loader>(graph->_source_of(graph->_input(0)))) << "the loader feeds the graph";
  EXPECT_NEAR(colourSlider(p.nodeMediator(p.movie)->fxInfo()).value(VQParamKey::value).toDouble(), value, 1e-6);
}

TEST(MediatorEditRouting, ShowFrameRateAsksAndADeclineRevertsTheControl) {
  ScriptedPresenterScope scope;
  InspectorProject p;
  QWidget window;
  openSceneTab(*p.doc, p.scene, window); // the show of the open timeline is the one asked about
  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  const QVariantMap event{{"tab", "Info"}, {"name", "timescale"}, {"value", "25"}};

  // The answer is set before the edit because the question is asked, and has to be answered,
  // inside the valueChanged call.
  scope.presenter.answerAlertButton(1);
  EXPECT_FALSE(p.nodeMediator(p.pilot)->valueChanged(event, nullptr)) << "declined: the control reverts";
  ASSERT_EQ(scope.presenter.alerts.size(), 1);
  EXPECT_EQ(scope.presenter.alerts[0].windowTitle, "Change Show Frame Rate?");
  EXPECT_TRUE(notes.notes.isEmpty());

  scope.presenter.answerAlertButton(VQAlertResponse::FirstButton);
  EXPECT_TRUE(p.nodeMediator(p.pilot)->valueChanged(event, nullptr));
  endEvent();
  // Accepting may post more than one notification, so the test asks for at least one and then
  // checks the last.
  ASSERT_FALSE(notes.notes.isEmpty());
  EXPECT_EQ(notes.notes.last().userInfo.value("title"), "Change Timescale") << notes.names().join(",").toStdString();
  EXPECT_EQ(notes.notes.last().userInfo.value("changeType"), "Info");
  // The accepted rate lands in two places that must agree: as a number on the asset and as the
  // text "25" in the project settings.
  EXPECT_DOUBLE_EQ(p.node(p.pilot)->asset()->fps, 25);
  EXPECT_EQ(p.doc->projectSettings()->dict().value("project.video.frameRate"), "25");
}

// Renaming the film node renames the document, so the display name and the project.title setting
// have to change together.
TEST(MediatorEditRouting, RenamingTheProjectOffersTheNameFirst) {
  InspectorProject p;
  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  EXPECT_TRUE(p.nodeMediator(p.film)->valueChanged({{"tab", "Info"}, {"name", "name"}, {"value", "Second Film"}}, nullptr));
  EXPECT_EQ(p.doc->displayName(), "Second Film");
  EXPECT_EQ(p.doc->projectSettings()->dict().value("project.title"), "Second Film");
  // An empty text, a name with a slash and ".." cannot serve as plain file names. Each is refused,
  // and the checks below make sure that neither the display name nor the setting moved.
  for (const char *refused : {"", "a/b", ".."})
    EXPECT_FALSE(p.nodeMediator(p.film)->valueChanged({{"tab", "Info"}, {"name", "name"}, {"value", refused}}, nullptr)) << refused;
  EXPECT_EQ(p.doc->displayName(), "Second Film");
  EXPECT_EQ(p.doc->projectSettings()->dict().value("project.title"), "Second Film");
}

// The parentName makes this an effect edit in spite of the "Info" tab, which is why changeType is
// "pinChanged" and not "Info".
TEST(MediatorEditRouting, GainIsAnEffectEditOnTheInfoTab) {
  InspectorProject p;
  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  EXPECT_TRUE(p.nodeMediator(p.tone)->valueChanged(
      {{"tab", "Info"}, {"name", "gain"}, {"value", -6.0}, {"parentName", "zi_audio_gain_node"}, {"updateType", "clickEvent"}}, nullptr));
  endEvent();
  ASSERT_EQ(notes.notes.size(), 1);
  EXPECT_EQ(notes.notes[0].userInfo.value("changeType"), "pinChanged");
  EXPECT_EQ(notes.notes[0].userInfo.value("title"), "Change Audio Gain");
  // The gain is read from the asset's own pin, through a context updated to the current library,
  // so the check does not depend on what the inspector lists.
  const VQPinPtr gain = assetAudioGainPin(p.node(p.tone)->asset()->asset(), p.libraryContext());
  ASSERT_TRUE(gain);
  EXPECT_NEAR(gain->valueAt(graphContextFromContext(contextWithCurrentLibrary(p.libraryContext()))).toDouble(), -6.0, 1e-9);
}

TEST(MediatorEditRouting, ChangingAShotsCameraUnlinksTheOldValuesTag) {
  InspectorProject p;
  const QString shot = p.b.add(p.scene, "Shot 1A", "Shot");
  // The lens sits in a nested dictionary. The edit events below reach it with the slash path
  // "zi_screenplay/shot.lens".
  p.b.setMeta(shot, "zi_screenplay", vq_dict_of({{VQEngineString("shot.lens"), VQEngineString("Wide")}}));
  p.doc->story()->setLibrary(VQLibrary::libraryWithLibrary(p.b.build(), p.doc->sharedStory()));
  // The tag for the old value has to exist as a custom tag, or there would be nothing to unlink
  // when the lens changes.
  p.doc->story()->addCustomTag(p.doc->story()->tagWithName("Wide"));
  NoteRecorder notes(p.doc.get(), {VQTagsWillChangeNotification, VQLibraryDidChangeNotification});
  EXPECT_TRUE(p.nodeMediator(shot)->valueChanged({{"tab", "Info"}, {"name", "zi_screenplay/shot.lens"}, {"value", "Close"}}, nullptr));
  endEvent();
  // The order matters: the library change is announced first and the tag change second, so index 1
  // below is the tag notification.
  ASSERT_EQ(notes.names(), (QStringList{VQLibraryDidChangeNotification, VQTagsWillChangeNotification}));
  EXPECT_EQ(notes.notes[1].userInfo.value("title"), "Delete Tags");
  EXPECT_EQ(p.node(shot)->asset()->metadata().value("zi_screenplay").toMap().value("shot.lens"), "Close");

  // From "None" there is no tag to unlink.
  EXPECT_TRUE(p.nodeMediator(shot)->valueChanged({{"tab", "Info"}, {"name", "zi_screenplay/shot.lens"}, {"value", "None"}}, nullptr));
  // Cleared after the step to "None", so that the next check counts only what the step from "None"
  // to "Tight" posts.
  notes.notes.clear();
  EXPECT_TRUE(p.nodeMediator(shot)->valueChanged({{"tab", "Info"}, {"name", "zi_screenplay/shot.lens"}, {"value", "Tight"}}, nullptr));
  EXPECT_EQ(notes.names(), (QStringList{VQLibraryDidChangeNotification}));
}

TEST(MediatorEditWriteBack, TimingClampsToTheSourceButNotForStills) {
  InspectorProject p;
  // The movie's source runs from 10 s to 11 s; the still has no range of its own.
  p.b.setMeta(p.movie, "start", vq_value_of<double>({10.0}));
  p.b.setMeta(p.movie, "end", vq_value_of<double>({11.0}));
  // One clip for each asset, so a handle is enough to find the clip again later. The movie lies at
  // 2..3 and plays 10..11; the still lies at 5..7 and plays 0..2.
  const vq_sptr<zi_clip> movie = zi_clip::create(p.b.asset(p.movie)->_handle(), 0, 1);
  const vq_sptr<zi_clip> still = zi_clip::create(p.b.asset(p.still)->_handle(), 0, 2);
  const auto track = zi_track::create(vq_dict_of(
      {{zi_track::kSegmentsKey(), engineArray({zi_segment::create(movie, 2, 3, 10, 11), zi_segment::create(still, 5, 7, 0, 2)})}}));
  p.b.setObject(p.scene, zi_timeline::create(vq_dict_of({{zi_timeline::kTracksKey(), engineArray({track})}})));
  p.doc->story()->setLibrary(VQLibrary::libraryWithLibrary(p.b.build(), p.doc->sharedStory()));
  // Finds the clip by its asset handle, since an edit may replace the clip object passed in.
  // Taking element 0 is right only while each asset is used once on this timeline.
  const auto segment = [&](const vq_sptr<zi_clip> &clip) {
    const vq_sptr<zi_timeline> timeline = sceneTimeline(p);
    const vq_sptr<zi_array> clips = timeline->_clips_for_handle(clip->_handle());
    const vq_sptr<zi_clip> current = vq_query<zi_clip>(clips->_element(0));
    return timeline->_track_for_clip(current)->_segment_for_clip(current);
  };
  // Builds the mediator on the clip that is in the library now, so each edit starts from the
  // result of the one before.
  const auto mediator = [&](const vq_sptr<zi_clip> &clip) {
    const vq_sptr<zi_timeline> timeline = sceneTimeline(p);
    return VQParamMediator::initWithClip(vq_query<zi_clip>(timeline->_clips_for_handle(clip->_handle())->_element(0)), p.clipContext());
  };
  // Moving the start from 2 to 1 would move the source start from 10 to 9. It is clamped to 10, so
  // the segment stays where it was.
  mediator(movie)->clipChanged({{"tab", "Info"}, {"name", "In"}, {"value", 1.0}}, nullptr);
  EXPECT_DOUBLE_EQ(segment(movie)->_begin(), 2) << "src_in cannot go before 10 s";
  EXPECT_DOUBLE_EQ(segment(movie)->_src_in(), 10);
  // An end at 4.5 would need source time 12.5. The clamp to 11 leaves one second of source, so the
  // end stays at 3.
  mediator(movie)->clipChanged({{"tab", "Info"}, {"name", "Out"}, {"value", 4.5}}, nullptr);
  EXPECT_DOUBLE_EQ(segment(movie)->_end(), 3);
  EXPECT_DOUBLE_EQ(segment(movie)->_src_out(), 11);
  // The still is not clamped: the end moves from 7 to 9, and the source end follows to 0 + (9 - 5)
  // = 4.
  mediator(still)->clipChanged({{"tab", "Info"}, {"name", "Out"}, {"value", 9.0}}, nullptr);
  EXPECT_DOUBLE_EQ(segment(still)->_end(), 9);
  EXPECT_DOUBLE_EQ(segment(still)->_src_out(), 4);
  // The start moves one second earlier, so the source start becomes 0 - 1 = -1. A negative source
  // time is accepted for a still.
  mediator(still)->clipChanged({{"tab", "Info"}, {"name", "In"}, {"value", 4.0}}, nullptr);
  EXPECT_DOUBLE_EQ(segment(still)->_begin(), 4);
  EXPECT_DOUBLE_EQ(segment(still)->_src_in(), -1);
}

TEST(MediatorEditRouting, NonFiniteValuesNeverReachAnEffectNode) {
  InspectorProject p;
  // Matches on the label alone and takes the first hit. Each call makes a new mediator, so the
  // record reflects the library at that moment.
  const auto record = [&](const QString &uiName) {
    for (const QVariant &item : p.clipMediator(0)->fxInfo())
      if (item.toMap().value(VQParamKey::uiName) == uiName)
        return item.toMap();
    return QVariantMap{};
  };
  // Both spellings are tried: the texts "nan" and "inf" as typed input, and real doubles as a
  // control could send them.
  const double nan = qQNaN(), inf = qInf();
  const struct {
    const char *row;
    QVariant value;
    int vectorSize;
  } cases[] = {
      {"Opacity", "nan", 1},
      {"Opacity", "inf", 1},
      {"Opacity", nan, 1},
      {"Opacity", "abc", 1},
      {"Translate", VQVector('d', {nan, 0}).toVariant(), 2},
      {"Translate", VQVector('d', {0, -inf}).toVariant(), 2},
      {"Scale", VQVector('d', {inf, 1}).toVariant(), 2},
      {"Crop", VQVector('d', {0, 0, nan, 0}).toVariant(), 4},
  };
  for (const auto &c : cases) {
    const QVariantMap row = record(QString::fromUtf8(c.row));
    ASSERT_FALSE(row.isEmpty()) << c.row;
    // Steps and row are read before the edit, so a refusal is shown by both staying the same and
    // not just by the return value.
    const int steps = p.doc->undoManager()->undoCount();
    QVariantMap event = changeEvent("FX", row.value(VQParamKey::name).toString(), c.value,
                                    row.value(VQParamKey::parentName).toString(), "clickEvent");
    event.insert(VQParamKey::vectorSize, c.vectorSize);
    // The index is always 0, although the bad number sits at index 1 in one Translate row and at
    // index 2 in Crop. The whole vector has to be checked, not just the component being edited.
    event.insert(VQParamKey::vectorIndex, 0);
    EXPECT_FALSE(p.clipMediator(0)->valueChanged(event, nullptr)) << c.row << " " << c.value.toString().toStdString();
    endEvent();
    EXPECT_EQ(p.doc->undoManager()->undoCount(), steps) << c.row;
    EXPECT_EQ(record(QString::fromUtf8(c.row)).value(VQParamKey::value), row.value(VQParamKey::value)) << c.row;
  }
}
