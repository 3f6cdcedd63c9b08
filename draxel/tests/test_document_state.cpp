// Saved interface state: timeline tabs gathered from a real tab view of
// stand-in timeline controllers, written to the package and reopened.

#include "document/VQDocument.h"
#include "document/VQProjectPackage.h"
#include "document/VQUISettingsIds.h"
#include "document_test_support.h"
#include "inspector/VQInspectorViewController.h"
#include "kit/VQNotificationNames.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "ui/VQTabView.h"

#include "vqbase/vq_time.h"

#include <gtest/gtest.h>

namespace {
// Tabs keep their playhead on a frame; this project has no rate of its own,
// so its timelines run at 30000/1001 frames a second.
double onAFrame(double seconds) {
  // At this rate 4.5 seconds is about 134.87 frames, which lies between two frames. Going to a
  // frame count and back gives a time that a playhead can keep unchanged, so the tests can compare
  // doubles with EXPECT_EQ.
  const double rate = 30000.0 / 1001.0;
  return vq_time_from_frames(vq_time_to_frames(seconds, rate), rate);
}

VQTabView *tabsOf(VQDocument &doc) { return windowControllerOf(doc)->timelineTabView(); }

VQTimelineViewController *tab(VQDocument &doc, int index) {
  // The cast gives null for a controller of another class, and callers use the result unchecked.
  // Tests therefore assert the number of tabs before they ask for one by index.
  return qobject_cast<VQTimelineViewController *>(tabsOf(doc)->tabViewItemAtIndex(index)->viewController());
}

QString tabNodeId(VQDocument &doc, int index) {
  const auto node = vq_query<zi_storynode>(tab(doc, index)->nodeObject()->base());
  return VQQString(node->_node_id());
}

std::shared_ptr<VQObject> nodeObject(DocumentProject &p, const QString &id) {
  // Looks the id up in the engine library and wraps the engine node, the form in which
  // openTimelineTabWithNode takes it.
  return VQObject::newWithObject(p.doc->story()->library()->library()->_node(VQEngineString(id)));
}

// This is the uid of the node's handle, not the node id that tabs are saved under; closed
// inspector groups are keyed by it.
QString sceneUid(DocumentProject &p) { return VQQString(p.node(p.scene)->handle()->_uid()); }

// A package of the project whose saved tab state is the given one; the
// scene's "General" group is closed in its Info tab.
QString packageWithTabs(const QTemporaryDir &dir, DocumentProject &p, const QVariant &timelineSettings) {
  // Nested as handle uid, then inspector tab, then the names of the closed groups.
  const QVariantMap closed{{sceneUid(p), QVariantMap{{"Info", QStringList{"General"}}}}};
  // The entries are built directly, not by saving an open document, so a test can store tab state
  // that no live tab view would produce, such as unknown ids or an index out of range.
  const auto files = VQProjectPackage::entries(VQProjectPackage::kTypeName, *p.doc->story(), *p.doc->projectSettings(),
                                               QVariantMap{{"closedGroups", closed}}, timelineSettings);
  VQPackageStore store;
  // EXPECT is used because ASSERT returns without a value and so can't stand in a function that
  // returns a string. The entries are tested before they are dereferenced.
  EXPECT_TRUE(files && store.write(dir.filePath("Film.vqproj"), *files));
  return dir.filePath("Film.vqproj");
}
} // namespace

TEST(DocumentState, TabsWithoutAStoryNodeAreLeftOutButCounted) {
  DocumentProject p;
  p.doc->makeWindowControllers();
  ASSERT_EQ(tabsOf(*p.doc)->numberOfTabViewItems(), 1) << "a new project opens one tab";
  // This controller has no node, so there is no id to save it under. It takes index 1, which puts
  // the scene's tab at index 2.
  auto *loose = VQTimelineViewController::timelineWithNode(nullptr, nullptr, p.doc.get());
  tabsOf(*p.doc)->addViewController(loose);
  VQTimelineViewController *scene = VQTimelineViewController::ofTab(p.doc->openTimelineTabWithNode(nodeObject(p, p.scene)));
  scene->setPlayhead(onAFrame(4.5));
  tabsOf(*p.doc)->selectTabViewItemAtIndex(2);
  p.doc->timelineUIStates().insert(p.pilot, QVariantMap{{"timeline-zoom", 3.0}});

  const QVariantMap settings = p.doc->timelineSettingsDict();
  const QVariantList tabNodes = settings.value("tabNodes").toList();
  // Three tabs are open but two are listed. The scene is entry 1 of the list while the selected
  // index below stays 2, because that index still counts the tab left out.
  ASSERT_EQ(tabNodes.size(), 2);
  EXPECT_EQ(tabNodes[1].toMap().value("nodeId"), p.scene);
  EXPECT_EQ(tabNodes[1].toMap().value("uiState").toMap().value("timeline-playhead").toDouble(), onAFrame(4.5));
  EXPECT_EQ(settings.value("selectedTabIndex").toInt(), 2);
  EXPECT_EQ(settings.value("dict").toMap().value("timeline-playhead").toDouble(), onAFrame(4.5));
  // Only the state put in by hand for the pilot appears here; the scene's state travels with its
  // entry in tabNodes.
  EXPECT_EQ(settings.value("timelineStates").toMap().keys(), QStringList{p.pilot});
}

TEST(DocumentState, SavedTabsReopenWithTheirStateAndTheFirstDrivesTheReadOut) {
  QTemporaryDir dir;
  DocumentProject p;
  // An entry may be a bare node id or a map with an id and a view state. The number and the
  // unknown id open no tab, so four entries give two tabs. Selected index 1 then means the scene,
  // counted among the tabs that opened, not the number 42 at position 1 of the list.
  const QVariantMap saved{
      {"tabNodes", QVariantList{p.pilot, 42, "no-such-node",
                                QVariantMap{{"nodeId", p.scene}, {"uiState", QVariantMap{{"timeline-playhead", onAFrame(7.0)}}}}}},
      {"selectedTabIndex", 1},
      {"timelineStates", QVariantMap{{p.movie, QVariantMap{{"timeline-zoom", 2.0}}}}}};
  const QString path = packageWithTabs(dir, p, saved);

  VQDocument doc;
  ASSERT_TRUE(doc.readFromPath(path));
  // Attached after reading and before the window is made, so that it records just what restoring
  // the interface sends.
  NoteRecorder notes(&doc, {VQLibraryDidChangeNotification, VQUISettingsDidChangeNotification});
  doc.makeWindowControllers();
  ASSERT_EQ(tabsOf(doc)->numberOfTabViewItems(), 2);
  EXPECT_EQ(tabNodeId(doc, 0), p.pilot);
  EXPECT_EQ(tabNodeId(doc, 1), p.scene);
  EXPECT_EQ(tab(doc, 0)->playhead(), 0.0) << "no state saved for the first tab";
  EXPECT_EQ(tab(doc, 1)->playhead(), onAFrame(7.0));
  EXPECT_EQ(tab(doc, 0)->timecodeDisplay(), windowControllerOf(doc)->timecodeDisplayPtr());
  // The scene's tab is the selected one, yet the read-out stays with the first tab.
  EXPECT_EQ(tab(doc, 1)->timecodeDisplay(), nullptr);
  EXPECT_EQ(tabsOf(doc)->selectedTabViewItemIndex(), 1);
  ASSERT_EQ(tab(doc, 1)->storyPath().size(), 1);
  EXPECT_EQ(tab(doc, 1)->storyPath()[0]->nodeId(), p.scene);
  // The movie has no open tab, but its saved state is kept under its id.
  EXPECT_EQ(doc.timelineUIStates().keys(), QStringList{p.movie});
  EXPECT_EQ(windowControllerOf(doc)->inspectorViewController()->uiSettings().value("closedGroups").toMap().keys(),
            QStringList{sceneUid(p)});
  EXPECT_EQ(notes.names(), (QStringList{VQLibraryDidChangeNotification, VQUISettingsDidChangeNotification}));
  EXPECT_FALSE(doc.isDocumentEdited()) << "restoring is not an edit";
}

TEST(DocumentState, SelectedTabIndexOutsideTheTabsSelectsNothing) {
  // One index below the range and one just past it, since two tabs have indexes 0 and 1.
  for (const int index : {-1, 2}) {
    QTemporaryDir dir;
    DocumentProject p;
    const QString path = packageWithTabs(
        dir, p, QVariantMap{{"tabNodes", QVariantList{p.pilot, p.scene}}, {"selectedTabIndex", index}});
    VQDocument doc;
    ASSERT_TRUE(doc.readFromPath(path));
    doc.makeWindowControllers();
    ASSERT_EQ(tabsOf(doc)->numberOfTabViewItems(), 2);
    EXPECT_EQ(tabsOf(doc)->selectedTabViewItemIndex(), 0) << index << ": left as the tab view has it";
    // A restored selection gives its tab a story path, as the other tests show. The empty path
    // tells that index 0 is merely the tab view's own choice.
    EXPECT_TRUE(tab(doc, 0)->storyPath().isEmpty()) << index;
  }
}

TEST(DocumentState, WithoutSavedTabsTheSelectedNodeOpensWithItsPath) {
  QTemporaryDir dir;
  DocumentProject p;
  // The selection must be in the story's settings before the package is written, as it is the only
  // hint left of what to open when the tab state is a null variant.
  p.doc->story()->setUiSettings({{"selected.storyNode", QVariant::fromValue(p.node(p.scene))}});
  const QString path = packageWithTabs(dir, p, QVariant());
  VQDocument doc;
  ASSERT_TRUE(doc.readFromPath(path));
  doc.makeWindowControllers();
  ASSERT_EQ(tabsOf(doc)->numberOfTabViewItems(), 1);
  EXPECT_EQ(tabNodeId(doc, 0), p.scene);
  ASSERT_EQ(tab(doc, 0)->storyPath().size(), 1);
  EXPECT_EQ(tab(doc, 0)->storyPath()[0]->nodeId(), p.scene);
  EXPECT_EQ(tab(doc, 0)->timecodeDisplay(), windowControllerOf(doc)->timecodeDisplayPtr());
  // The selection is routed to the panes and kept in the settings.
  ASSERT_EQ(doc.selection().size(), 1);
  EXPECT_EQ(doc.story()->uiSettings().value("selected.storyNode").value<VQStoryNodePtr>()->nodeId(), p.scene);
}

TEST(DocumentState, TabsSurviveASaveAndReopen) {
  QTemporaryDir dir;
  DocumentProject p;
  p.doc->makeWindowControllers();
  // The new project already has one tab, so the scene's tab is the second, both here and after
  // reopening.
  p.doc->openTimelineTabWithNode(nodeObject(p, p.scene))->setPlayhead(onAFrame(2.25));
  // Unlike the packages built by hand above, this one goes through the document's own save, so
  // gathering and restoring the tabs are tested together.
  ASSERT_TRUE(p.doc->saveTo(dir.filePath("Film.vqproj")));

  VQDocument doc;
  ASSERT_TRUE(doc.readFromPath(dir.filePath("Film.vqproj")));
  doc.makeWindowControllers();
  ASSERT_EQ(tabsOf(doc)->numberOfTabViewItems(), 2);
  EXPECT_EQ(tabNodeId(doc, 1), p.scene);
  EXPECT_EQ(tab(doc, 1)->playhead(), onAFrame(2.25));
}
