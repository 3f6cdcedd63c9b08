// Inspector edits of whole things on a real document: an effect group's reset
// and on/off switch, the asset's tag list, the plot points of a story arc and
// the timing of a library node. Each is one update and one undo step.

#include "document_test_support.h"
#include "inspector/VQMediatorReaders.h"
#include "inspector/VQParamMediator.h"
#include "inspector_test_support.h"
#include "kit/VQNotificationNames.h"
#include "library/VQAsset.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "library/VQTagNode.h"
#include "nodes/VQParamKeys.h"
#include "story/VQStory.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_keyframe.h"
#include "vqbase/vq_storynode.h"

#include <gtest/gtest.h>

namespace {
// Gives the first record labelled Saturation, or an empty map when there is none, so a caller has
// to check isEmpty() before it relies on the value.
QVariantMap saturationRecord(const QVariantList &fx) {
  for (const QVariant &item : fx)
    if (item.toMap().value(VQParamKey::uiName) == "Saturation")
      return item.toMap();
  return {};
}

// Looks the clip up in the scene again on each call, so the node found belongs to the library as
// it is now, after any edit or undo. A clip without a graph gives null.
vq_sptr<zi_color_node> colourNodeOfClip(const InspectorProject &p, int index) {
  const vq_sptr<zi_graph> graph = p.sceneClips().value(index)->_graph();
  return graph ? findColorNode(graph, 0) : nullptr;
}

// What feeds the node's input in the clip's graph; the input itself when unlinked.
vq_sptr<zi_pin> feedOf(const InspectorProject &p, int index, const vq_sptr<zi_vpin> &input) {
  // The graph is used without a null check. The callers first find the color node of the same
  // clip, which needs that graph.
  const vq_sptr<zi_graph> graph = p.sceneClips().value(index)->_graph();
  const vq_sptr<zi_pin> source = graph->_source_of(input);
  // With this fallback a caller can read the value from the returned pin whether the input is
  // linked or holds the value itself.
  return source ? source : input;
}

// Keeps the order of the stored array, which the tests compare too. An asset without a tag array
// gives an empty list, and elements that are not tags are skipped.
QStringList tagNamesOf(const std::shared_ptr<VQAsset> &asset) {
  QStringList names;
  const vq_sptr<zi_array> tags = asset->asset()->_meta()->value_as<zi_array>(VQEngineString("tags"));
  for (uint64_t i = 0; tags && i < tags->_count(); ++i)
    if (const vq_sptr<zi_tag> tag = vq_query<zi_tag>(tags->_element(i)))
      names << VQQString(tag->_name());
  return names;
}

// Adds up the matches in every group named "Custom", looking at direct children only. A tag filed
// twice would count as 2, which is how the test notices duplicates.
int customTagCount(VQStory &story, const QString &name) {
  int count = 0;
  for (const VQTagNodePtr &group : story.tags()->children())
    if (group->name == "Custom")
      for (const VQTagNodePtr &tag : group->children())
        count += tag->name == name;
  return count;
}

struct PlotPoint {
  double time, level;
  QString name;
  // Compares time, level and name, the numbers exactly. That works here because the expected
  // values, such as 1, 55 and 60, are whole numbers a double holds without rounding.
  bool operator==(const PlotPoint &) const = default;
};
// GoogleTest finds this by argument-dependent lookup and uses it in failure messages, so it has to
// stay in the namespace of PlotPoint.
void PrintTo(const PlotPoint &point, std::ostream *out) {
  *out << "{" << point.time << ", " << point.level << ", " << point.name.toStdString() << "}";
}

// Reads the arc from the asset's metadata on each call, so the result follows edits and undo. A
// missing arc or missing keyframes give an empty list.
QList<PlotPoint> plotPoints(const InspectorProject &p) {
  const vq_sptr<zi_asset> asset = p.node(p.arc)->asset()->asset();
  const vq_sptr<zi_animpin> arc = asset->_meta()->value_as<zi_animpin>(VQEngineString("story-arc"));
  QList<PlotPoint> points;
  const vq_sptr<zi_array> keys = arc ? arc->_keyframes() : nullptr;
  for (uint64_t i = 0; keys && i < keys->_count(); ++i) {
    const vq_sptr<zi_keyframe> key = vq_query<zi_keyframe>(keys->_element(i));
    // The level is the first element of the keyframe's value, and the point's name is kept in the
    // keyframe's notes.
    points << PlotPoint{key->_time(), key->_value()->element_as<double>(0), VQQString(key->_notes())};
  }
  return points;
}

// The arc's plot points A, B, C, D at times 1 to 4, levels 10 to 40.
void giveArcFourPoints(InspectorProject &p) {
  std::vector<vq_sptr<zi_object>> keys;
  for (int i = 0; i < 4; ++i) {
    // Level and name both follow from the index: i = 2 gives time 3, level 30 and the name C. The
    // move test relies on this to work out a level from a letter.
    const double level = 10.0 * (i + 1);
    keys.push_back(zi_keyframe::create(i + 1.0, zi_value::create(vq_type_float64, &level, 1), 1,
                                       VQEngineString(QString(QChar('A' + i)))));
  }
  p.b.setMeta(p.arc, "story-arc", zi_animpin::create(VQEngineString("story-arc"), vq_array_from(keys), nullptr));
  p.b.setObject(p.arc, mediaGraph()); // an asset without object would leave the library when replaced
  // The setters above only fill the builder. The story sees the arc once the built library is set,
  // so this comes last.
  p.doc->story()->setLibrary(VQLibrary::libraryWithLibrary(p.b.build(), p.doc->sharedStory()));
}
} // namespace

TEST(MediatorGroupEdits, ResetKeepsThePictureAndSwitchingWithoutActiveTurnsOff) {
  InspectorProject p;
  const QVariantMap dial = saturationRecord(p.clipMediator(1)->fxInfo());
  ASSERT_FALSE(dial.isEmpty());
  // The untouched value is also what the reset is expected to bring back further down.
  const double start = dial.value(VQParamKey::value).toDouble();
  // Moves the dial away from its first value, as a reset that had nothing to restore would prove
  // nothing.
  ASSERT_TRUE(p.clipMediator(1)->valueChanged(
      {{"tab", "FX"}, {"name", dial.value(VQParamKey::name)}, {"value", start + 0.4}, {"parentName", "zi_color_node"}, {"updateType", "clickEvent"}},
      nullptr));
  endEvent();
  ASSERT_NEAR(saturationRecord(p.clipMediator(1)->fxInfo()).value(VQParamKey::value).toDouble(), start + 0.4, 1e-6);
  const vq_sptr<zi_color_node> node = colourNodeOfClip(p, 1);
  ASSERT_TRUE(node);
  const vq_sptr<zi_pin> picture = feedOf(p, 1, node->_sample_pin());
  // feedOf returns the input itself when nothing is linked, so a different pin proves that there
  // is a link. Without this the later check that the picture stays connected could pass on an
  // unlinked input.
  ASSERT_NE(picture.get(), node->_sample_pin().get()) << "the picture comes from the movie";

  // Recorder and step count start after the preparing edit, so neither includes it.
  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  const int steps = p.doc->undoManager()->undoCount();
  // A reset in a group of the Info tab changes nothing.
  p.clipMediator(1)->effectChanged({{"tab", "Info"}, {"action", "resetNode"}, {"parentName", "zi_color_node"}}, nullptr);
  EXPECT_TRUE(notes.notes.isEmpty());

  p.clipMediator(1)->effectChanged({{"tab", "FX"}, {"action", "resetNode"}, {"parentName", "zi_color_node"}}, nullptr);
  endEvent();
  // The one update belongs to the reset on the FX tab, since the Info reset before it left the
  // recorder empty.
  ASSERT_EQ(notes.notes.size(), 1);
  EXPECT_EQ(notes.notes[0].userInfo.value("title"), "Reset Color");
  EXPECT_EQ(notes.notes[0].userInfo.value("changeType"), "pinChanged");
  EXPECT_NEAR(saturationRecord(p.clipMediator(1)->fxInfo()).value(VQParamKey::value).toDouble(), start, 1e-6);
  // The node is looked up afresh, but the pin feeding it has to be the very same object as before
  // the reset.
  EXPECT_EQ(feedOf(p, 1, colourNodeOfClip(p, 1)->_sample_pin()).get(), picture.get()) << "the picture stays connected";
  EXPECT_EQ(p.doc->undoManager()->undoCount(), steps + 1);

  // The order of the rows matters. The row without a value follows the one that stored 1, so its 0
  // shows that a missing "active" really switches off and doesn't just leave the old state. The
  // last row then switches on again from a string.
  const struct {
    QVariant active;
    int32_t stored;
  } switches[] = {{false, 0}, {true, 1}, {QVariant(), 0}, {"1", 1}};
  for (const auto &s : switches) {
    QVariantMap event{{"tab", "FX"}, {"action", "activateNode"}, {"parentName", "zi_color_node"}};
    // An invalid variant stands for a missing key, so the key is left out and not inserted with an
    // empty value.
    if (s.active.isValid())
      event.insert("active", s.active);
    p.clipMediator(1)->effectChanged(event, nullptr);
    endEvent();
    const vq_sptr<zi_color_node> now = colourNodeOfClip(p, 1);
    const vq_sptr<zi_value> active = feedOf(p, 1, now->_active_pin())->_value(nullptr);
    EXPECT_EQ(active->element_as<int32_t>(0), s.stored) << s.active.toString().toStdString();
    EXPECT_EQ(notes.notes.last().userInfo.value("title"), "Color activated");
  }
  // One reset and four switches make the five steps.
  EXPECT_EQ(p.doc->undoManager()->undoCount(), steps + 5) << "each reset and switch is its own step";
  p.doc->undoManager()->undo(); // back to the switch made without "active"
  EXPECT_EQ(feedOf(p, 1, colourNodeOfClip(p, 1)->_active_pin())->_value(nullptr)->element_as<int32_t>(0), 0);
}

TEST(MediatorGroupEdits, TagsAreReplacedAndNewOnesFiledOnceUnderCustom) {
  InspectorProject p;
  p.doc->makeWindowControllers(); // the document answers the tag tree's announcement
  VQStory &story = *p.doc->story();
  // Gives the asset a tag first, so the next edit can show that the list is replaced and not
  // extended.
  p.nodeMediator(p.movie)->tagsChanged({{"tab", "Tags"}, {"name", "tags"}, {"value", QVariantList{"Hero"}}}, nullptr);
  endEvent();
  ASSERT_EQ(tagNamesOf(p.node(p.movie)->asset()), (QStringList{"Hero"}));

  NoteRecorder notes(p.doc.get(), {VQTagsWillChangeNotification, VQLibraryDidChangeNotification});
  const int steps = p.doc->undoManager()->undoCount();
  // One token is a tag taken from the story and the other a plain string. Both forms have to end
  // up as tags on the asset and under Custom.
  const auto tokens = QVariantList{QVariant::fromValue(story.tagWithName("Night")), "Rain"};
  p.nodeMediator(p.movie)->tagsChanged({{"tab", "Tags"}, {"name", "tags"}, {"value", tokens}}, nullptr);
  endEvent();
  // The order counts: the tag tree is announced before the library changes.
  ASSERT_EQ(notes.names(), (QStringList{VQTagsWillChangeNotification, VQLibraryDidChangeNotification}));
  EXPECT_EQ(notes.notes[0].userInfo.value("title"), "Edit Tags");
  EXPECT_EQ(notes.notes[1].userInfo.value("title"), "clip.mov tags changed");
  EXPECT_EQ(notes.notes[1].userInfo.value("changeType"), "Tag");
  EXPECT_EQ(tagNamesOf(p.node(p.movie)->asset()), (QStringList{"Night", "Rain"}));
  EXPECT_EQ(customTagCount(story, "Night"), 1);
  EXPECT_EQ(customTagCount(story, "Rain"), 1);
  EXPECT_EQ(p.doc->undoManager()->undoCount(), steps + 1) << "tree and asset in one step";

  p.nodeMediator(p.movie)->tagsChanged({{"tab", "Tags"}, {"name", "tags"}, {"value", tokens}}, nullptr);
  endEvent();
  EXPECT_EQ(customTagCount(story, "Night"), 1) << "filed once";

  // Two undos take back the repeated edit and the one before it. The first edit stays, so Hero is
  // on the asset and in Custom while Night is gone from the tree.
  p.doc->undoManager()->undo();
  p.doc->undoManager()->undo();
  EXPECT_EQ(tagNamesOf(p.node(p.movie)->asset()), (QStringList{"Hero"}));
  EXPECT_EQ(customTagCount(*p.doc->story(), "Night"), 0);
  EXPECT_EQ(customTagCount(*p.doc->story(), "Hero"), 1);

  // No asset behind the selection: nothing announced, nothing changed.
  notes.notes.clear();
  VQParamMediator::initWithClip(nullptr, p.clipContext())->tagsChanged({{"value", tokens}}, nullptr);
  EXPECT_TRUE(notes.notes.isEmpty());
}

TEST(MediatorGroupEdits, PlotPointsChangeAndMoveKeepingTheirTimes) {
  // "to" is a gap counted before the point is taken out. Moving 0 to 2 puts A in front of C and
  // gives BACD, and 4 is the gap after the last point. For point 1 the gaps 1 and 2 lie on either
  // side of it, so the order stays ABCD.
  const struct {
    qint64 from, to;
    QString order;
  } moves[] = {{0, 2, "BACD"}, {2, 0, "CABD"}, {1, 4, "ACDB"}, {1, 1, "ABCD"}, {1, 2, "ABCD"}};
  for (const auto &m : moves) {
    // A fresh project for each row, so every move starts from ABCD.
    InspectorProject p;
    giveArcFourPoints(p);
    ASSERT_TRUE(p.node(p.arc));
    NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
    p.nodeMediator(p.arc)->arcOrderChanged({{"value", m.from}, {"value2", m.to}, {"updateType", "clickEvent"}}, nullptr);
    endEvent();
    // Holds for the two rows that keep the order as well: they still send one update.
    ASSERT_EQ(notes.notes.size(), 1);
    ASSERT_TRUE(p.node(p.arc));
    EXPECT_EQ(notes.notes[0].userInfo.value("title"), QStringLiteral("Plot Points Moved: %1 to %2").arg(m.from).arg(m.to));
    const QList<PlotPoint> points = plotPoints(p);
    ASSERT_EQ(points.size(), 4);
    for (int i = 0; i < 4; ++i) {
      EXPECT_DOUBLE_EQ(points[i].time, i + 1.0) << "times stay in place";
      EXPECT_EQ(points[i].name, QString(m.order[i])) << m.from << " to " << m.to;
      // The level travels with its letter while the time belongs to the position: C has level 30
      // wherever it lands.
      EXPECT_DOUBLE_EQ(points[i].level, 10.0 * (m.order[i].unicode() - 'A' + 1));
    }
  }

  InspectorProject p;
  giveArcFourPoints(p);
  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  const int steps = p.doc->undoManager()->undoCount();
  // "value" is the level, "value2" the name and "value3" the index counted from 0, while the title
  // counts from 1.
  p.nodeMediator(p.arc)->arcChanged({{"value", 55.0}, {"value2", "Midpoint"}, {"value3", 0}, {"updateType", "clickEvent"}}, nullptr);
  endEvent();
  ASSERT_EQ(notes.notes.size(), 1);
  EXPECT_EQ(notes.notes[0].userInfo.value("title"), "Plot Point 1 changed");
  EXPECT_EQ(notes.notes[0].userInfo.value("updateType"), "clickEvent");
  EXPECT_EQ(plotPoints(p).first(), (PlotPoint{1, 55, "Midpoint"}));
  EXPECT_EQ(p.doc->undoManager()->undoCount(), steps + 1);
  // A drag step follows without a step of its own; nothing for a level that is no number.
  p.nodeMediator(p.arc)->arcChanged({{"value", 60.0}, {"value2", "Midpoint"}, {"value3", 0}, {"updateType", "dragEvent"}}, nullptr);
  // The whole edit is dropped, so the name "x" isn't stored either.
  p.nodeMediator(p.arc)->arcChanged({{"value", "nan"}, {"value2", "x"}, {"value3", 0}, {"updateType", "clickEvent"}}, nullptr);
  endEvent();
  EXPECT_EQ(plotPoints(p).first(), (PlotPoint{1, 60, "Midpoint"}));
  EXPECT_EQ(p.doc->undoManager()->undoCount(), steps + 1);
  // The drag step joined the click's undo step, so one undo passes over both 60 and 55 and returns
  // to the first level and name.
  p.doc->undoManager()->undo();
  EXPECT_EQ(plotPoints(p).first(), (PlotPoint{1, 10, "A"}));
}

TEST(MediatorGroupEdits, DurationOfALibraryNodeMovesItsEnd) {
  InspectorProject p;
  // A start other than 0 keeps end and duration apart: 10 + 2.5 has to give an end of 12.5, not
  // 2.5.
  p.b.setMeta(p.movie, "start", vq_value_of<double>({10.0}));
  p.b.setMeta(p.movie, "end", vq_value_of<double>({11.0}));
  p.doc->story()->setLibrary(VQLibrary::libraryWithLibrary(p.b.build(), p.doc->sharedStory()));
  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  p.nodeMediator(p.movie)->clipChanged({{"tab", "Info"}, {"name", "Duration"}, {"value", 2.5}}, nullptr);
  endEvent();
  ASSERT_EQ(notes.notes.size(), 1);
  EXPECT_EQ(notes.notes[0].userInfo.value("title"), "Change Duration");
  EXPECT_EQ(notes.notes[0].userInfo.value("changeType"), "Clip");
  EXPECT_DOUBLE_EQ(p.node(p.movie)->asset()->start, 10);
  EXPECT_DOUBLE_EQ(p.node(p.movie)->asset()->end, 12.5);
}
