/*
 * Drives the hooks between a project's story tree, a cloud assistant and an import window, with
 * fakes in place of the last two. The hooks reach the project through callbacks for the root, the
 * lookup of a path, the import and the name, and a fixture records what the import callback is
 * given. A download goes from the hooks to the assistant, whose completion runs before the call
 * returns, then on to the import callback and the window, so results are checked at once without
 * an event loop. An assistant has to be set by hand, since the hooks make none while the cloud
 * switch is off.
 */
#include "kit_test_support.h"
#include "library_fixtures.h"
#include "shell/VQDocumentCloudHooks.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Values in extra replace the defaults of the same key: for "Dock" the rating 0 becomes 3 and the
// empty notes become "wide". Other nodes keep rating 0 and empty notes.
VQStoryNodePtr node(const QString &name, const QString &level, const QVariantMap &extra = {}) {
  auto n = std::make_shared<VQStoryNode>();
  QVariantMap data{{"name", name}, {"level", level}, {"rating", 0}, {"notes", QString()}};
  data.insert(extra);
  n->setData(data);
  return n;
}

// A stand-in for the companion's assistant: downloads are answered at once.
struct FakeAssistant : VQCloudAssistant {
  // What itemsToImport answers, independent of what a download delivers. The hooks close the
  // window when this is empty, so a test sets it to choose the outcome.
  QVariantList waiting;
  // Handed to the completion whatever items were asked for, so a test fixes the result beforehand.
  QVariantList downloaded;
  bool succeeds = true;
  QList<QByteArray> published;
  QVariantList removed;
  void updateProjectFromJSONData(const QByteArray &data) override { published << data; }
  QVariantList itemsToImport() override { return waiting; }
  void downloadItems(const QVariantList &, const QUrl &,
                     std::function<void(bool, const QVariantList &)> completion) override {
    // Called before downloadItems returns, which is why the tests can check the imports on the
    // next line.
    completion(succeeds, downloaded);
  }
  void removeItemsFromCloud(const QVariantList &items) override { removed << items; }
};

struct FakeImportWindow : VQCloudImportWindow {
  QVariantList items;
  bool shown = false;
  // Counted rather than flagged, so a call per item can be told from one call per download.
  int progressHidden = 0;
  bool closed = false;
  void setItemsForImport(const QVariantList &list) override { items = list; }
  void showWindow() override { shown = true; }
  bool isVisible() const override { return shown; }
  // Whole maps are compared, so an item leaves the list only when all its keys and values match;
  // equal duplicates go together.
  void hideItem(const QVariantMap &item) override { items.removeAll(item); }
  void hideProgress() override { ++progressHidden; }
  void closeWindow() override { closed = true; }
};

// A project of one branch, Ferry, Pilot, Dock, take1.mov, hidden, with hooks wired to it. The
// callbacks capture this, so the object must stay where it was built. imports, targets and metas
// grow together: the same index in each describes one import.
struct Project {
  Project() {
    root = node("Ferry", "Project");
    show = node("Pilot", "Show");
    shot = node("Dock", "Shot", {{"rating", 3}, {"notes", "wide"}});
    clip = node("take1.mov", "Clip");
    // A node below a clip, there to show that the tree sent to the cloud stops at clips.
    inner = node("hidden", "Clip");
    root->addChild(show);
    show->addChild(shot);
    shot->addChild(clip);
    clip->addChild(inner);
    hooks = std::make_unique<VQDocumentCloudHooks>(VQDocumentCloudHooks::Project{
        [this] { return root; },
        [this](const QString &path) -> VQStoryNodePtr {
          // One path is known; any other answers null, as for a node deleted since the item was
          // filed.
          return path == "/Ferry/Pilot/Dock" ? shot : nullptr;
        },
        [this](const QList<QUrl> &urls, const VQStoryNodePtr &target, const QVariantMap &meta) {
          imports << urls;
          targets << target;
          metas << meta;
        },
        [] { return QStringLiteral("Ferry"); }});
    hooks->setImportWindow(&window);
  }
  VQStoryNodePtr root, show, shot, clip, inner;
  std::unique_ptr<VQDocumentCloudHooks> hooks;
  FakeImportWindow window;
  QList<QList<QUrl>> imports;
  QList<VQStoryNodePtr> targets;
  QList<QVariantMap> metas;
};

TEST(CloudHooks, TheSwitchIsOffSoNoAssistantIsMade) {
  Project project;
  EXPECT_FALSE(project.hooks->shouldSyncWithCloud());
  EXPECT_FALSE(VQDocumentCloudHooks::usesUbiquitousStorage());
  // The sync is called before looking for an assistant, so the null pointer shows that even a
  // request to sync does not create one.
  project.hooks->syncProjectToCloud();
  EXPECT_EQ(project.hooks->cloudAssistant(), nullptr);

  // Without an assistant the download and removal hooks touch nothing.
  project.hooks->downloadItems({QVariantMap{{"projPath", "/Ferry/Pilot/Dock"}}}, QUrl::fromLocalFile("/tmp"));
  project.hooks->removeSyncItems({QVariantMap{}});
  // Still 0: without an assistant the hooks return before they reach the window.
  EXPECT_EQ(project.window.progressHidden, 0);
  EXPECT_TRUE(project.imports.isEmpty());

  // This direction needs no assistant: the window opens all the same, with an empty list.
  project.hooks->syncProjectFromCloud();
  EXPECT_TRUE(project.window.shown);
  EXPECT_TRUE(project.window.items.isEmpty());
}

TEST(CloudHooks, ProjectTreeListsChildrenOfStoryLevelsOnly) {
  Project project;
  const QVariantMap tree = QJsonDocument::fromJson(project.hooks->projectTreeData()).toVariant().toMap();
  EXPECT_EQ(tree.value("name"), "Ferry");
  // value(0) on an empty list gives an invalid QVariant and then an empty map, so a missing level
  // fails the checks below instead of crashing.
  const QVariantMap show = tree.value("children").toList().value(0).toMap();
  const QVariantMap shot = show.value("children").toList().value(0).toMap();
  EXPECT_EQ(shot.value("rating").toInt(), 3);
  EXPECT_EQ(shot.value("notes"), "wide");
  const QVariantMap clip = shot.value("children").toList().value(0).toMap();
  EXPECT_EQ(clip.value("name"), "take1.mov");
  EXPECT_FALSE(clip.contains("children")) << "a clip's children are not listed";
  EXPECT_TRUE(project.hooks->projectTreeData().contains("\n    ")) << "pretty-printed";
}

TEST(CloudHooks, DownloadsImportOnlyFilesInsideTheDownloadFolder) {
  QTemporaryDir downloads, elsewhere;
  const QString inside = libfix::writeText(downloads, "dock.mov", "x");
  const QString secret = libfix::writeText(elsewhere, "secret.txt", "private");
  // A link inside the folder that leads out of it is outside too.
  const QString link = downloads.filePath("link.txt");
  // Without the link the third item would be skipped for a missing file, not for leading outside.
  ASSERT_TRUE(QFile::link(secret, link));

  Project project;
  auto assistant = std::make_unique<FakeAssistant>();
  // The rating is a number here but reaches the import callback as the text "4".
  const QVariantMap good{{"projPath", "/Ferry/Pilot/Dock"}, {"localFilePath", inside}, {"notes", "n"}, {"rating", 4}};
  const QVariantMap outside{{"projPath", "/Ferry/Pilot/Dock"}, {"localFilePath", secret}};
  const QVariantMap linked{{"projPath", "/Ferry/Pilot/Dock"}, {"localFilePath", link}};
  const QVariantMap nowhere{{"projPath", "/Ferry/Nothing"}, {"localFilePath", inside}};
  assistant->downloaded = {good, outside, linked, nowhere};
  assistant->waiting = {outside};
  // Ownership moves to the hooks on the next line; this pointer stays usable as long as they keep
  // the assistant.
  FakeAssistant *raw = assistant.get();
  project.hooks->setCloudAssistant(std::move(assistant));
  // The window starts with all four items, so what is left afterwards shows which ones were
  // hidden.
  project.window.items = {good, outside, linked, nowhere};

  VQLogCapture log;
  project.hooks->downloadItems(raw->downloaded, QUrl::fromLocalFile(downloads.path()));
  // Two of the four are imported: the good one and the one whose node is unknown. The other two
  // lead outside the folder.
  ASSERT_EQ(project.imports.size(), 2);
  EXPECT_EQ(project.imports[0], QList<QUrl>{QUrl::fromLocalFile(inside)});
  EXPECT_EQ(project.targets[0], project.shot);
  EXPECT_EQ(project.metas[0], (QVariantMap{{"rating", "4"}, {"notes", "n"}}));
  EXPECT_EQ(project.targets[1], project.root) << "an item whose node is gone lands in the root";
  EXPECT_EQ(project.window.items, (QVariantList{outside, linked})) << "skipped items stay listed";
  EXPECT_EQ(log.lines().filter("outside the download folder").size(), 2);
  EXPECT_EQ(project.window.progressHidden, 1);
  EXPECT_FALSE(project.window.closed) << "items are still waiting";

  // When nothing waits any more the button goes idle and the window closes.
  raw->waiting.clear();
  raw->downloaded = {};
  // The assistant delivers nothing now, so the closing follows from the empty waiting list and not
  // from an import.
  project.hooks->downloadItems({}, QUrl::fromLocalFile(downloads.path()));
  EXPECT_TRUE(project.window.closed);
  EXPECT_FALSE(project.hooks->cloudButton().enabled);
  EXPECT_EQ(project.hooks->cloudButton().imageName, "Icon-iCloud-D");

  project.hooks->removeSyncItems({good});
  EXPECT_EQ(raw->removed, QVariantList{good});
}

// The image follows the latest news: "N" after new media, "D" once the assistant is ready with an
// empty list. The failed start passes one item, so the unchanged image shows that its list is
// ignored.
TEST(CloudHooks, NewMediaEnablesTheButtonAndReadinessPicksItsImage) {
  Project project;
  project.hooks->mediaWasAddedToProject();
  EXPECT_TRUE(project.hooks->cloudButton().enabled);
  EXPECT_EQ(project.hooks->cloudButton().imageName, "Icon-iCloud-N");
  project.hooks->assistantReady(true, {});
  EXPECT_EQ(project.hooks->cloudButton().imageName, "Icon-iCloud-D");
  project.hooks->assistantReady(false, {QVariantMap{}});
  EXPECT_EQ(project.hooks->cloudButton().imageName, "Icon-iCloud-D") << "a failed start changes nothing";
}

} // namespace
