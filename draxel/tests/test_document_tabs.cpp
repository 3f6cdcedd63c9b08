// Timeline tabs and selection routing on stand-in panes in a real tab view:
// empty timelines and their counter, view state kept per node, closing tabs,
// and a clip selection overtaken by a node selection.

#include "document_commands_support.h"
#include "inspector/VQInspectorViewController.h"
#include "inspector/VQParamMediator.h"
#include "library/VQLibrary.h"
#include "library_fixtures.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "theme/VQBundleImages.h"
#include "timeline_model/VQTimelineModel.h"
#include "viewer/VQPlayerViewController.h"

#include <gtest/gtest.h>

namespace {
QStringList childNames(const VQStoryNodePtr &node) {
  QStringList names;
  for (const auto &child : node->children()) names << child->name();
  return names;
}
VQStoryNodePtr childNamed(const VQStoryNodePtr &node, const QString &name) {
  for (const auto &child : node->children())
    if (child->name() == name) return child;
  return nullptr;
}
// Runs what the document queued for the inspector and the main queue.
void drain(VQDocument &doc) {
  doc.inspectorQueue().waitUntilAllOperationsAreFinished();
  VQOperationQueue::mainQueue().addOperation([] {})->waitUntilFinished();
}
} // namespace

TEST(DocumentTabs, EmptyTimelinesCountAcrossProjectsAndGoWhenLeftEmpty) {
  VQDocument::emptyTimelineCounter() = 0;
  CommandProject p;
  const auto tabsBefore = p.tabs()->numberOfTabViewItems();
  p.doc->openEmptyTimelineTab();
  const auto group = childNamed(p.node(p.film), "Timelines");
  ASSERT_TRUE(group);
  EXPECT_EQ(childNames(p.node(p.film)).last(), "Timelines");
  EXPECT_EQ(childNames(group), QStringList{"Timeline 1"});
  EXPECT_EQ(p.tabs()->numberOfTabViewItems(), tabsBefore + 1);
  p.doc->openEmptyTimelineTab();
  EXPECT_EQ(childNames(group), (QStringList{"Timeline 1", "Timeline 2"}));

  // Another project goes on counting, whatever its group holds.
  CommandProject other;
  other.doc->openEmptyTimelineTab();
  EXPECT_EQ(childNames(childNamed(other.node(other.film), "Timelines")), QStringList{"Timeline 3"});

  // Closing an empty timeline's tab removes its node; one with content stays.
  NoteRecorder notes(p.doc.get(), {"VQLibraryDidChangeNotification"});
  const VQTabViewItemRef last = p.tabs()->tabViewItems().last();
  p.tabs()->removeTabViewItem(last);
  EXPECT_EQ(childNames(childNamed(p.node(p.film), "Timelines")), QStringList{"Timeline 1"});
  ASSERT_FALSE(notes.notes.isEmpty());
  EXPECT_EQ(notes.notes.last().userInfo.value("title"), "Delete Empty Timeline");
  const int before = p.node(p.film)->children().size();
  p.doc->cleanUpEmptyTab(p.sceneTab); // the scene has clips
  p.doc->cleanUpEmptyTab(nullptr);
  EXPECT_EQ(p.node(p.film)->children().size(), before);
}

TEST(DocumentTabs, NodesOpenedInTheCurrentTabGetTheirStateBack) {
  VQDocument::emptyTimelineCounter() = 0;
  CommandProject p;
  p.sceneTab->setPlayhead(1.5);
  p.doc->openTimelineInCurrentTab(p.nodeObject(p.pilot));
  EXPECT_EQ(p.sceneTab->representedObject()->title(), "Pilot");
  p.sceneTab->setPlayhead(9);
  p.doc->openTimelineInCurrentTab(p.nodeObject(p.scene));
  EXPECT_EQ(p.sceneTab->playhead(), 1.5);
  p.doc->openTimelineInCurrentTab(p.nodeObject(p.pilot));
  EXPECT_EQ(p.sceneTab->playhead(), 9.0);
  // The viewer learns of the node after the current event, with the library icon.
  VQOperationQueue::mainQueue().addOperation([] {})->waitUntilFinished();
  EXPECT_EQ(windowControllerOf(*p.doc)->playerViewController()->sourceIconName, "Icon-Panel-Library-Template");

  // A sender that is no node opens nothing; a new tab gets the node's state.
  const int tabs = p.tabs()->numberOfTabViewItems();
  p.doc->openTimelineInCurrentTab(nullptr);
  p.doc->openTimelineInNewTab(nullptr);
  EXPECT_EQ(p.tabs()->numberOfTabViewItems(), tabs);
  p.doc->openTimelineInNewTab(p.nodeObject(p.scene));
  ASSERT_EQ(p.tabs()->numberOfTabViewItems(), tabs + 1);
  auto *added = qobject_cast<VQTimelineViewController *>(p.tabs()->tabViewItems().last()->viewController());
  EXPECT_EQ(added->playhead(), 1.5);

  // Replacing an empty add-button timeline removes it first.
  p.doc->openEmptyTimelineTab();
  p.tabs()->selectTabViewItem(p.tabs()->tabViewItems().last());
  p.doc->openTimelineInCurrentTab(p.nodeObject(p.scene));
  EXPECT_TRUE(childNames(childNamed(p.node(p.film), "Timelines")).isEmpty());
}

TEST(DocumentTabs, ClosingTheTabsOfNodes) {
  CommandProject p;
  p.openAndSelect(p.scene); // the scene twice
  EXPECT_TRUE(p.doc->closeTabsForNodes({p.node(p.spinoff)}).isEmpty());
  const auto closed = p.doc->closeTabsForNodes({p.node(p.scene)});
  EXPECT_EQ(closed, (QList<VQStoryNodePtr>{p.node(p.scene), p.node(p.scene)}));
  for (const auto &item : p.tabs()->tabViewItems())
    EXPECT_NE(qobject_cast<VQTimelineViewController *>(item->viewController())->storyPathNode(), p.node(p.scene));
}

TEST(DocumentSelection, NodeSelectionRightAfterAClipWins) {
  CommandProject p;
  VQInspectorViewController *inspector = windowControllerOf(*p.doc)->inspectorViewController();
  const auto model = p.sceneTab->representedObject();
  const auto clip = VQObject::newWithObject(model->tracks()[0]->segments()[1]->clip()->base());
  p.sceneTab->setSelectedClips({VQVariantFromObject(clip)});
  VQLogCapture log;
  p.doc->timelineSelectionDidChange(p.sceneTab);
  // The user picks a node before the clip's inspector is built.
  p.doc->selectNodes({p.node(p.spinoff)}, nullptr, false, "selected.storyNode");
  drain(*p.doc);
  ASSERT_EQ(p.doc->selection().size(), 1);
  EXPECT_EQ(p.doc->selection()[0].value<VQStoryNodePtr>(), p.node(p.spinoff));
  ASSERT_TRUE(inspector->mediator());
  EXPECT_EQ(inspector->mediator()->node(), p.node(p.spinoff));
  EXPECT_EQ(log.count("selection changed -- ui out of sync?"), 1);

  // Left alone, the clip's inspector arrives, built off the main thread.
  p.sceneTab->setSelectedClips({VQVariantFromObject(clip)});
  p.doc->timelineSelectionDidChange(p.sceneTab);
  drain(*p.doc);
  ASSERT_TRUE(inspector->mediator());
  EXPECT_FALSE(inspector->mediator()->node());
  EXPECT_TRUE(inspector->mediator()->clipHandle());
  EXPECT_NE(inspector->mediator()->madeOn(), QThread::currentThread());
  const QVariantMap context = inspector->mediator()->context();
  EXPECT_DOUBLE_EQ(context.value("clipOffset").toDouble(), 0.007 - 1.013);
  EXPECT_EQ(context.value("timescale").toDouble(), 30.0);
  EXPECT_EQ(context.value("parentNode").value<VQStoryNodePtr>(), p.node(p.scene));
  EXPECT_EQ(windowControllerOf(*p.doc)->playerViewController()->sourceIconName, "Icon-Panel-Timeline-Template");
  EXPECT_EQ(p.doc->story()->uiSettings().value("selected.clip").isNull(), false);
}

TEST(DocumentSelection, TimeGoesToInspectorTimelineAndViewer) {
  CommandProject p;
  VQInspectorViewController *inspector = windowControllerOf(*p.doc)->inspectorViewController();
  VQPlayerViewController *player = windowControllerOf(*p.doc)->playerViewController();
  p.doc->timeChanged({{"VQInfoTimestamp", 2.0}});
  inspector->workQueue().waitUntilAllOperationsAreFinished();
  ASSERT_TRUE(inspector->mediator());
  EXPECT_EQ(inspector->mediator()->context().value("time").toDouble(), 2.0);
  EXPECT_EQ(p.sceneTab->playhead(), 2.0);
  EXPECT_EQ(player->lastTimeInfo().value("VQInfoTimestamp").toDouble(), 2.0);
  EXPECT_EQ(player->sourceLabel, "INT. HOUSE");

  // A path-bar selection changes the selection but tells no pane: the
  // timeline keeps its selected clip.
  p.sceneTab->selectSegment(p.sceneTab->representedObject()->tracks()[0]->segments()[0], false);
  p.doc->selectNodes({p.node(p.pilot)}, p.sceneTab->storyPathView(), false, QString());
  EXPECT_EQ(p.doc->selection().size(), 1);
  EXPECT_EQ(p.sceneTab->selectedSegments().size(), 1u);

  // Selecting nothing clears the inspector and shows the library icon, no label.
  p.doc->selectNodes({}, nullptr, false, QString());
  EXPECT_FALSE(inspector->mediator());
  EXPECT_EQ(player->sourceIconName, "Icon-Panel-Library-Template");
  EXPECT_EQ(player->sourceLabel, "");

  // A playable node with change-root NO is shown at time 0.
  p.doc->selectNodes({p.node(p.shot)}, nullptr, false, QString());
  EXPECT_EQ(player->frameInfo().value("VQInfoHandle").isValid(), true);
  EXPECT_EQ(player->sourceLabel, "Shot 1");
}

// The viewer tints the source icon with the pane's colour, so both must load as templates.
TEST(DocumentSelection, SourceIconsLoadAsTemplates) {
  for (const QString name : {"Icon-Panel-Library-Template", "Icon-Panel-Timeline-Template"}) {
    const VQImage icon = VQBundleImages::imageNamed(name);
    EXPECT_FALSE(icon.isNull()) << qPrintable(name);
    EXPECT_TRUE(icon.isTemplate()) << qPrintable(name);
  }
}
