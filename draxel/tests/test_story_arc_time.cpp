// A new story arc and a scene's typed duration: the Info tab's Time row and
// the summary header tell the same length.

#include "document_test_support.h"
#include "inspector_test_support.h"

#include "inspector/VQMediatorReaders.h"
#include "inspector/VQParamMediator.h"
#include "inspector/VQTimecodeCtrl.h"
#include "kit/VQUndoManager.h"
#include "library/VQLibrary.h"
#include "library/VQObject.h"
#include "nodes/VQParamKeys.h"
#include "story/VQStory.h"

#include <gtest/gtest.h>

namespace {
QVariantMap timeRow(const QVariantList &rows) {
  for (const QVariant &row : rows)
    if (row.toMap().value(VQParamKey::name) == "Time")
      return row.toMap();
  return {};
}

VQStoryNodePtr addArc(InspectorProject &p, const QString &parentId) {
  const auto library = p.doc->story()->library();
  const VQStoryNodePtr parent = p.node(parentId);
  const VQObjectList changed = library->createNodeWithName("New Arc", "ArcClip", parent, -1);
  QVariantList list;
  for (const auto &object : changed) list.append(VQVariantFromObject(object));
  p.doc->updateAssets({{"AssetList", list}, {"title", "Add ArcClip: New Arc"}});
  endEvent();
  const VQStoryNodePtr updated = p.node(parentId);
  return updated ? updated->children().value(updated->childCount() - 1) : nullptr;
}
} // namespace

// The Time row as its control shows it: the Duration field's text.
QString shownDuration(const QVariantMap &row) {
  return VQTimecodeCtrl::textForTime(row.value(VQParamKey::value).toList().value(2).toDouble(), "Timecode",
                                     row.value(VQParamKey::timescale).toDouble());
}

TEST(StoryArcTime, ANewArcsRowsAndHeaderAgree) {
  InspectorProject p;
  for (const QString &parent : {p.film, p.pilot, p.scene}) {
    const VQStoryNodePtr arc = addArc(p, parent);
    ASSERT_TRUE(arc);
    // As the document shows a library selection: its context names no rate.
    const auto mediator = VQParamMediator::initWithAssets({QVariant::fromValue(arc)}, p.libraryContext());
    const QString header = mediator->summary().value("value").toString();
    EXPECT_NE(header, "00:00:00:00");
    EXPECT_EQ(shownDuration(timeRow(mediator->generalInfo())), header) << parent.toStdString();
  }
}

TEST(StoryArcTime, ATypedSceneDurationChangesItsClipRowsAndHeader) {
  InspectorProject p;
  // The pilot's timeline places the scene for 6 seconds from 0.
  p.b.setObject(p.pilot, timelineOfHandles({{p.b.asset(p.scene)->_handle(), 6.0}}));
  p.doc = documentWithLibrary(p.b.build());
  const auto before = p.nodeMediator(p.scene);
  ASSERT_EQ(timeRow(before->generalInfo()).value(VQParamKey::value).toList().value(2).toDouble(), 6.0);
  const int steps = p.doc->undoManager()->undoCount();
  before->clipChanged({{"tab", "Info"}, {"name", "Duration"}, {"value", "4"}, {"updateType", "clickEvent"}}, nullptr);
  endEvent();
  EXPECT_EQ(p.doc->undoManager()->undoCount(), steps + 1);
  const auto after = p.nodeMediator(p.scene);
  const QVariantMap row = timeRow(after->generalInfo());
  EXPECT_DOUBLE_EQ(row.value(VQParamKey::value).toList().value(2).toDouble(), 4.0) << "the scene's clip in the pilot";
  EXPECT_EQ(after->summary().value("value").toString(), shownDuration(row)) << "the header tells the same";
  // The pilot's own timeline holds the shorter clip.
  const QVariantList pilot = nodeTimingValues(p.node(p.scene)).toList();
  ASSERT_EQ(pilot.size(), 3);
  EXPECT_DOUBLE_EQ(pilot[1].toDouble(), 4.0);
}
