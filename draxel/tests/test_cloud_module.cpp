// The cloud exchange module against a container in a temporary folder:
// project identifiers, tree writes, the package scan and its watcher, the
// media table, downloads and removals, and items that try to reach outside.

#include "event_waits.h"
#include "test_files.h"
#include "browser/ZAModule.h"
#include "browser/VQCloudImportCtrl.h"
#include "kit/VQDefaults.h"
#include "library/VQLibrary.h"
#include "shell/VQDocumentCloudHooks.h"
#include "story/VQStory.h"
#include "story_test_support.h"
#include "theme_test_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {
// Tests copy this and swap one title with replace(), which changes every occurrence; each title is
// there once, so exactly one node is renamed.
const QByteArray kFerryTree = R"({"name":"Ferry","level":"Project","notes":"","rating":0,"children":[
  {"name":"Pilot","level":"Show","notes":"","rating":0,"children":[
    {"name":"Dock","level":"Scene","notes":"","rating":0,"children":[]}]}]})";

// Counts the notices, so that a repeated notice for known media shows up as a wrong number.
struct CountingDelegate : ZAModuleDelegate {
  int added = 0;
  void mediaWasAddedToProject() override { ++added; }
};

// A container, a home for the staging folder, and modules made over them.
class CloudModule : public ::testing::Test {
protected:
  // HOME and the container setting must both be in place before a module is made: the staging
  // folder lies below HOME, and the module takes its container from the settings.
  void SetUp() override {
    oldHome_ = qgetenv("HOME");
    qputenv("HOME", home_.path().toLocal8Bit());
    VQDefaults::enterTestMode();
    VQDefaults::standard().setString(ZAModule::ContainerFolderKey, container_.path());
  }
  // The environment belongs to the whole process, so a HOME left behind would reach the tests that
  // run next.
  void TearDown() override { qputenv("HOME", oldHome_); }

  // A module whose setup has finished.
  std::unique_ptr<ZAModule> started(const QString &name, bool expectSuccess = true) {
    // The flag is shared by all calls within one test. Without the reset, a second call would see
    // the first module's answer and return before its own setup had finished.
    done_ = false;
    auto module = std::make_unique<ZAModule>(&delegate_, name, [this](bool ok, const QVariantList &items) {
      done_ = true;
      succeeded_ = ok;
      readyItems_ = items;
    }, VQDefaults::standard());
    // The answer arrives through the event loop, so the loop has to run here; a setup that never
    // answers fails by timeout instead of hanging.
    EXPECT_TRUE(spinUntil([this] { return done_; }));
    EXPECT_EQ(succeeded_, expectSuccess);
    return module;
  }

  // Packages are placed here directly, as if the companion had synced them. The folder is named by
  // the identifier and not by the title, so it stays put when the project is renamed.
  QString projectFolder(const ZAModule &module) const { return container_.filePath("Documents/" + module.projID()); }

  // A package in the folder with the metadata (and a thumbnail and picture).
  static QString addPackage(const QString &folder, const QString &name, const QJsonObject &metadata) {
    // Adding a name again overwrites the files of that package, which tests use to give a known
    // package a new title.
    const QString path = folder + "/" + name + ".zacloudasset";
    writeTestFile(path + "/Metadata.json", QJsonDocument(metadata).toJson());
    writeTestFile(path + "/Thumbnail.png", pngBytes(QSize(6, 4), Qt::magenta));
    // Text, not a picture: it names its package, so a downloaded file can be traced back to its
    // source.
    writeTestFile(path + "/Image.png", "picture of " + name.toUtf8());
    return path;
  }

  // Keeps the order of the items, so comparing the result also checks how the module orders its
  // table.
  static QStringList titlesOf(const QVariantList &items) {
    QStringList titles;
    for (const QVariant &item : items) titles << item.toMap().value("title").toString();
    return titles;
  }

  // GoogleTest builds a new fixture for each test, so container, home and counters start fresh
  // every time.
  QTemporaryDir container_, home_;
  QByteArray oldHome_;
  CountingDelegate delegate_;
  bool done_ = false, succeeded_ = false;
  QVariantList readyItems_;
};
} // namespace

// The identifier is kept in the settings under the title. Ending a scope destroys the module and
// stands for a restart, while settings and container live on.
TEST_F(CloudModule, IdentifiersFollowTheProjectAcrossNamesAndRestarts) {
  QString id;
  {
    auto module = started("Ferry.vqproj");
    EXPECT_EQ(module->projName(), "Ferry");
    id = module->projID();
    // The length of a UUID without braces: 32 hex digits and 4 hyphens.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
    EXPECT_TRUE(QFileInfo(projectFolder(*module)).isDir());
  }
  {
    auto module = started("Ferry"); // the same project without its extension, after a restart
    EXPECT_EQ(module->projID(), id);
    // A tree titled anew moves the entry and keeps the identifier.
    QByteArray renamed = kFerryTree;
    // The quotes are part of the match, so just the root's name value is replaced.
    renamed.replace("\"Ferry\"", "\"Crossing\"");
    module->updateProjectFromJSONData(renamed);
    ASSERT_TRUE(spinUntil([&] { return module->projName() == "Crossing"; }));
    const QVariantMap map = VQDefaults::standard().dictionaryForKey(ZAModule::TitleToUUIDKey);
    // The old title has to go as well: left in the map, it would lead a later project called
    // "Ferry" to this project's folder.
    EXPECT_EQ(map.value("Crossing").toString(), id);
    EXPECT_FALSE(map.contains("Ferry"));
    EXPECT_TRUE(module->documentInitialized());
  }
  auto other = started("Another project");
  EXPECT_NE(other->projID(), id);
  // A module made with the new title alone finds the old identifier, so the rename was stored and
  // not just held in memory.
  EXPECT_EQ(started("Crossing")->projID(), id);
}

TEST_F(CloudModule, OnlyTheLastEarlyTreeIsWrittenAndDamagedTreesReplaceNothing) {
  // Built directly, because started() waits for the setup and the trees below have to arrive
  // before it is complete.
  auto module = std::make_unique<ZAModule>(&delegate_, "Ferry", [this](bool ok, const QVariantList &) {
    done_ = true;
    succeeded_ = ok;
  }, VQDefaults::standard());
  // The first tree has "Draft" where the second keeps "Pilot", so the file shows which of the two
  // was written.
  QByteArray first = kFerryTree, second = kFerryTree;
  first.replace("Pilot", "Draft");
  module->updateProjectFromJSONData(first);
  module->updateProjectFromJSONData(second);
  // The event loop has not run since the module was made, so both trees really came early.
  EXPECT_FALSE(module->setupComplete());
  ASSERT_TRUE(spinUntil([&] { return module->documentInitialized(); }));
  EXPECT_TRUE(succeeded_);
  const QString file = module->makeProjectFileURL();
  EXPECT_EQ(QJsonDocument::fromJson(readTestFile(file)), QJsonDocument::fromJson(second)) << readTestFile(file).constData();
  EXPECT_FALSE(QFile::exists(home_.filePath("Documents/" + module->projID() + ".zacloudproj")))
      << "the staged file moved into the container";

  // Data that does not parse leaves the file as it was.
  const QByteArray before = readTestFile(file);
  module->updateProjectFromJSONData("{\"name\":");
  // The length is given because the bytes are not ordinary text; 0xFF and 0xFE never occur in
  // UTF-8.
  module->updateProjectFromJSONData(QByteArray("\xff\xfe{}", 4));
  QByteArray later = kFerryTree;
  later.replace("Dock", "Quay");
  module->updateProjectFromJSONData(later);
  // The damaged trees were sent before the valid one, so the first change seen in the file must
  // already be the valid tree. Had either of them been written, the comparison below could catch
  // it.
  ASSERT_TRUE(spinUntil([&] { return readTestFile(file) != before; }));
  EXPECT_EQ(QJsonDocument::fromJson(readTestFile(file)), QJsonDocument::fromJson(later));

  // A module started on a container that already has the file opens it.
  module.reset();
  auto again = started("Ferry");
  // No tree was sent to this module, so the state can only come from the file found in the
  // container.
  EXPECT_TRUE(again->documentInitialized());
}

TEST_F(CloudModule, NoContainerOrNoProjectFolderSaysNo) {
  // The container setting names a file: there is no container.
  writeTestFile(container_.filePath("plain-file"), "x");
  // Modules read the setting when they are made, so changing it here affects the next one.
  VQDefaults::standard().setString(ZAModule::ContainerFolderKey, container_.filePath("plain-file"));
  auto none = started("Ferry", false);
  EXPECT_TRUE(none->iCloudRoot().isEmpty());
  none->updateProjectFromJSONData(kFerryTree);
  // Setup stays incomplete after a tree is sent: the tree neither starts a new attempt nor fails.
  EXPECT_FALSE(none->setupComplete()) << "trees wait";

  // "Documents" is a file: the project folder cannot be made.
  QTemporaryDir blocked;
  // Here the container itself exists; it is the folder below it that cannot be made, since a file
  // takes the name "Documents".
  writeTestFile(blocked.filePath("Documents"), "x");
  VQDefaults::standard().setString(ZAModule::ContainerFolderKey, blocked.path());
  auto noFolder = started("Ferry", false);
  EXPECT_FALSE(noFolder->setupComplete());
}

TEST_F(CloudModule, ProjectPathsPickTheFirstSeparatorNoTitleHolds) {
  struct Row {
    QStringList titles;
    std::optional<QString> encoded;
  };
  // One title per candidate, "a/", "a!" and so on. Each separator is then held by some title, none
  // is left to choose, and the result is empty.
  QStringList everyCandidate;
  for (const QChar c : QStringLiteral("/!@#$^&*()-_=+[]{}|;:',.<>?1234567890")) everyCandidate << QString("a") + c;
  // Candidates are tried in order and the chosen one also leads the path, which is how decoding
  // knows it. "A/B" holds the slash, so the next candidate gives "!Ferry!A/B"; "x/!" rules out
  // both, which leaves "@". An empty list gives "/" and decodes to an empty list again.
  const QList<Row> rows{
      {{"Ferry", "Pilot"}, QString("/Ferry/Pilot")},
      {{"Ferry", "A/B"}, QString("!Ferry!A/B")},
      {{"x/!", "y"}, QString("@x/!@y")},
      {{}, QString("/")},
      {{"Ferry"}, QString("/Ferry")},
      {everyCandidate, std::nullopt},
  };
  for (const Row &row : rows) {
    EXPECT_EQ(ZAModule::generateProjectPathWithComponents(row.titles), row.encoded) << row.titles.join("|").toStdString();
    if (row.encoded) {
      EXPECT_EQ(ZAModule::decodeProjectPath(*row.encoded), row.titles);
    }
  }
  // The last two components, folder and package name, decide: "r" and "s" differ without effect,
  // while "ID" against "OTHER" does not match. A single component is too little, even when equal.
  EXPECT_TRUE(ZAModule::compareAssetPathComponents({"r", "ID", "a.zacloudasset"}, {"s", "ID", "a.zacloudasset"}));
  EXPECT_FALSE(ZAModule::compareAssetPathComponents({"ID", "a.zacloudasset"}, {"OTHER", "a.zacloudasset"}));
  EXPECT_FALSE(ZAModule::compareAssetPathComponents({"a.zacloudasset"}, {"a.zacloudasset"}));
}

TEST_F(CloudModule, OnlyTheProjectFolderIsScannedAndNewTitlesNotifyOnce) {
  auto module = started("Ferry");
  module->updateProjectFromJSONData(kFerryTree);
  // The tree has to be in place before the scan, because the project path of each package is
  // checked against it.
  ASSERT_TRUE(spinUntil([&] { return module->documentInitialized(); }));
  const QString folder = projectFolder(*module);
  // Four packages in the right folder: one with a path found in the tree, one naming a node that
  // is not there, one whose path is a string instead of a list, and one without a title, which is
  // not listed.
  addPackage(folder, "dock", {{"title", "Dock still"}, {"projPath", QJsonArray{"Ferry", "Pilot", "Dock"}}, {"rating", 3}});
  addPackage(folder, "gone", {{"title", "Gone"}, {"projPath", QJsonArray{"Ferry", "Removed"}}});
  addPackage(folder, "odd", {{"title", "Odd path"}, {"projPath", "/Ferry/Pilot"}});
  addPackage(folder, "untitled", {{"notes", "no title"}});
  // Three packages that must stay out: one in another project's folder, one directly in
  // "Documents", and one reached through a link from the project folder.
  addPackage(container_.filePath("Documents/SOMEONE-ELSE"), "other", {{"title", "Other project"}});
  addPackage(container_.filePath("Documents"), "loose", {{"title", "Loose"}});
  QTemporaryDir outside;
  addPackage(outside.path(), "linked", {{"title", "Linked"}});
  ASSERT_TRUE(QFile::link(outside.filePath("linked.zacloudasset"), folder + "/linked.zacloudasset"));

  module->processiCloudMediaFiles();
  QVariantList items = module->itemsToImport();
  EXPECT_EQ(titlesOf(items), (QStringList{"Dock still", "Gone", "Odd path"}));
  // One notice for each listed title; the untitled and outside packages add none.
  EXPECT_EQ(delegate_.added, 3);
  EXPECT_EQ(items[0].toMap().value("projPath"), "/Ferry/Pilot/Dock");
  EXPECT_EQ(items[1].toMap().value("projPath"), "/Ferry") << "a node no longer in the story: the root";
  EXPECT_EQ(items[2].toMap().value("projPath"), "/Ferry");
  EXPECT_EQ(items[0].toMap().value("thumbnailData").value<QImage>().size(), QSize(6, 4));
  EXPECT_EQ(items[0].toMap().value("rating").toInt(), 3);

  // Scanning again tells nobody; a package renamed by the companion replaces
  // its entry silently; a second package with a taken title shows once.
  module->processiCloudMediaFiles();
  EXPECT_EQ(delegate_.added, 3);
  // The same package name with another title, so the entry is replaced. "twin" is a new package,
  // but its title is already taken by "gone", so the list still shows "Gone" once.
  addPackage(folder, "dock", {{"title", "Dock at dawn"}, {"projPath", QJsonArray{"Ferry"}}});
  addPackage(folder, "twin", {{"title", "Gone"}});
  module->processiCloudMediaFiles();
  items = module->itemsToImport();
  EXPECT_EQ(titlesOf(items), (QStringList{"Dock at dawn", "Gone", "Odd path"}));
  EXPECT_EQ(delegate_.added, 3);

  // A package deleted behind the module's back leaves the list.
  QDir(folder + "/odd.zacloudasset").removeRecursively();
  module->processiCloudMediaFiles();
  EXPECT_EQ(titlesOf(module->itemsToImport()), (QStringList{"Dock at dawn", "Gone"}));
}

TEST_F(CloudModule, TheWatcherSeesANewPackage) {
  auto module = started("Ferry");
  // The folder is watched as soon as setup is done, before any tree has been sent.
  EXPECT_TRUE(module->watchedPaths().contains(projectFolder(*module)));
  addPackage(projectFolder(*module), "new", {{"title", "Arrived"}});
  // No scan is asked for here, so the notice can only come from the watcher.
  ASSERT_TRUE(spinUntil([&] { return delegate_.added == 1; }));
  EXPECT_EQ(titlesOf(module->itemsToImport()), QStringList{"Arrived"});
  // A change inside a package is seen too.
  writeTestFile(projectFolder(*module) + "/new.zacloudasset/Metadata.json", R"({"title":"Renamed"})");
  ASSERT_TRUE(spinUntil([&] { return titlesOf(module->itemsToImport()) == QStringList{"Renamed"}; }));
  EXPECT_EQ(delegate_.added, 1);
}

TEST_F(CloudModule, DownloadsMoveOrWriteTheMediaAndDeleteThePackages) {
  auto module = started("Ferry");
  const QString folder = projectFolder(*module);
  // The movie lies outside the package; movieFilePath leads to it from the container's root.
  writeTestFile(container_.filePath("Movies/pier.mov"), "movie bytes");
  const QString moviePackage = addPackage(folder, "movie", {{"title", "Pier"}, {"movieFilePath", "Movies/pier.mov"}});
  const QString imagePackage = addPackage(folder, "image", {{"title", "Gull"}, {"notes", "n"}});
  module->processiCloudMediaFiles();
  ASSERT_EQ(module->itemsToImport().size(), 2);

  QTemporaryDir downloads;
  bool finished = false, ok = false;
  QVariantList arrived;
  // Shared by the three downloads below. finished has to be set back before each further call, or
  // the wait would end on the earlier answer.
  const auto completion = [&](bool success, const QVariantList &items) {
    finished = true;
    ok = success;
    arrived = items;
  };
  module->downloadItems({"Pier", "Gull"}, QUrl::fromLocalFile(downloads.path()), completion);
  ASSERT_TRUE(spinUntil([&] { return finished; }));
  EXPECT_TRUE(ok);
  ASSERT_EQ(arrived.size(), 2);
  // Files are named after the title and not the source: "pier.mov" titled "Pier" becomes
  // "Pier.mov". A package without a movie path delivers its picture as a PNG, "Gull.png".
  EXPECT_EQ(arrived[0].toMap().value("localFilePath"), downloads.filePath("Pier.mov"));
  EXPECT_EQ(arrived[1].toMap().value("localFilePath"), downloads.filePath("Gull.png"));
  EXPECT_EQ(arrived[1].toMap().value("notes"), "n");
  EXPECT_FALSE(arrived[1].toMap().value("thumbnailData").value<QImage>().isNull());
  EXPECT_EQ(readTestFile(downloads.filePath("Pier.mov")), "movie bytes");
  EXPECT_EQ(readTestFile(downloads.filePath("Gull.png")), "picture of image");
  // The movie is moved, not copied, so no second copy stays in the container once the download
  // succeeds.
  EXPECT_FALSE(QFile::exists(container_.filePath("Movies/pier.mov")));
  EXPECT_FALSE(QFile::exists(moviePackage));
  EXPECT_FALSE(QFile::exists(imagePackage));
  EXPECT_TRUE(module->itemsToImport().isEmpty());

  // Nothing asked: YES and nothing. No folder: NO and nothing.
  finished = false;
  module->downloadItems({}, QUrl::fromLocalFile(downloads.path()), completion);
  ASSERT_TRUE(spinUntil([&] { return finished; }));
  EXPECT_TRUE(ok);
  // arrived still held the two earlier items, so being empty shows that the completion was called
  // with an empty list.
  EXPECT_TRUE(arrived.isEmpty());
  finished = false;
  module->downloadItems({"Pier"}, QUrl(), completion);
  ASSERT_TRUE(spinUntil([&] { return finished; }));
  EXPECT_FALSE(ok);

  // Neither "a" nor "b" exists yet, so the missing parents must be made along with the
  // subdirectory.
  const QString sub = ZAModule::createDownloadSubdirectoryAtURL(downloads.filePath("a/b"));
  EXPECT_TRUE(QFileInfo(sub).isDir());
  EXPECT_TRUE(QFileInfo(sub).fileName().startsWith("ZADownload-"));
}

// Items whose title or movie path would reach outside their folders fail,
// stay listed and leave every file where it was.
TEST_F(CloudModule, DownloadsRefuseTraversalAndTakenNames) {
  auto module = started("Ferry");
  const QString folder = projectFolder(*module);
  QTemporaryDir elsewhere, downloads;
  writeTestFile(elsewhere.filePath("private.mov"), "private");
  writeTestFile(container_.filePath("Movies/ok.mov"), "ok");
  writeTestFile(downloads.filePath("Taken.mov"), "already here");
  ASSERT_TRUE(QFile::link(elsewhere.filePath("private.mov"), container_.filePath("Movies/link.mov")));
  // Both folders are temporary ones, so the relative path climbs out of the container with ".."
  // before it goes down to the file.
  const QString relativeOut = QDir(container_.path()).relativeFilePath(elsewhere.filePath("private.mov"));
  struct Row {
    const char *name;
    QJsonObject metadata;
  };
  // The first three movie paths leave the container, the fourth names no file, and the fifth is a
  // good movie whose target name is taken. The last five have titles that cannot serve as a plain
  // file name.
  const QList<Row> rows{
      {"up and out", {{"title", "Up"}, {"movieFilePath", relativeOut}}},
      {"absolute", {{"title", "Absolute"}, {"movieFilePath", elsewhere.filePath("private.mov")}}},
      {"link out", {{"title", "Link"}, {"movieFilePath", "Movies/link.mov"}}},
      {"missing movie", {{"title", "Missing"}, {"movieFilePath", "Movies/none.mov"}}},
      {"taken name", {{"title", "Taken"}, {"movieFilePath", "Movies/ok.mov"}}},
      {"slash", {{"title", "../../escape"}}},
      {"backslash", {{"title", "a\\b"}}},
      {"dot", {{"title", "."}}},
      {"dot dot", {{"title", ".."}}},
      {"nul", {{"title", QString("a") + QChar(0) + "b"}}},
  };
  QVariantList titles;
  for (const Row &row : rows) {
    addPackage(folder, row.name, row.metadata);
    titles << row.metadata.value("title").toString();
  }
  module->processiCloudMediaFiles();
  // All ten are listed, so the scan does not filter them; the refusal happens at the download.
  ASSERT_EQ(module->itemsToImport().size(), rows.size());

  // Starts as true, so the false expected below must come from the completion.
  bool finished = false, ok = true;
  QVariantList arrived;
  module->downloadItems(titles, QUrl::fromLocalFile(downloads.path()), [&](bool success, const QVariantList &items) {
    finished = true;
    ok = success;
    arrived = items;
  });
  ASSERT_TRUE(spinUntil([&] { return finished; }));
  EXPECT_FALSE(ok);
  EXPECT_TRUE(arrived.isEmpty());
  EXPECT_EQ(module->itemsToImport().size(), rows.size());
  for (const Row &row : rows) EXPECT_TRUE(QFileInfo(folder + "/" + row.name + ".zacloudasset").isDir()) << row.name;
  EXPECT_EQ(readTestFile(elsewhere.filePath("private.mov")), "private");
  EXPECT_EQ(readTestFile(container_.filePath("Movies/ok.mov")), "ok");
  EXPECT_EQ(readTestFile(downloads.filePath("Taken.mov")), "already here");
  // Hidden files are listed too, so a partly written or temporary file left by a failed item would
  // show.
  EXPECT_EQ(QDir(downloads.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Taken.mov"});
  EXPECT_FALSE(QFile::exists(elsewhere.filePath("escape.png")));
}

// The real module behind the document's hooks and the import window.
TEST_F(CloudModule, TheHooksImportWhatTheModuleDownloads) {
  // Builds the same branch twice: here as a real library for the hooks, and further down as a tree
  // for the module. The titles must agree, since the path from the package is looked up in both.
  LibraryBuilder b;
  const QString ferry = b.add({}, "Ferry", "Project");
  b.add(ferry, "Dock", "Scene");
  auto story = std::make_shared<VQStory>();
  const auto library = VQLibrary::libraryWithLibrary(b.build(), story);
  story->setLibrary(library);
  QList<QPair<QString, QString>> imported;
  VQDocumentCloudHooks hooks({[&] { return library->rootNode(); },
                              [&](const QString &path) { return library->nodeAtPath(path); },
                              [&](const QList<QUrl> &urls, const VQStoryNodePtr &node, const QVariantMap &) {
                                imported << qMakePair(urls.first().fileName(), node->name());
                              },
                              [] { return QStringLiteral("Ferry"); }});
  hooks.setCloudAssistant(hooks.makeCloudAssistant());
  // The hooks own the module; this is a borrowed pointer for waiting on its state.
  auto *module = static_cast<ZAModule *>(hooks.cloudAssistant());
  ASSERT_TRUE(spinUntil([&] { return module->setupComplete(); }));
  module->updateProjectFromJSONData(QJsonDocument(QJsonObject{{"name", "Ferry"}, {"level", "Project"},
      {"children", QJsonArray{QJsonObject{{"name", "Dock"}, {"level", "Scene"}}}}}).toJson());
  ASSERT_TRUE(spinUntil([&] { return module->documentInitialized(); }));
  addPackage(container_.filePath("Documents/" + module->projID()), "gull", {{"title", "Gull"}, {"projPath", QJsonArray{"Ferry", "Dock"}}});
  // The package travels the whole chain without a call from here: the watcher sees it, the module
  // tells the hooks, and the hooks change the button.
  ASSERT_TRUE(spinUntil([&] { return hooks.cloudButton().imageName == "Icon-iCloud-N"; }));

  VQCloudImportCtrl window;
  window.setLibrary(library);
  window.setDocDelegate(&hooks);
  hooks.setImportWindow(&window);
  hooks.syncProjectFromCloud();
  // The window has the item from the module's table through the hooks; the size checked next is
  // that of the package's thumbnail.
  ASSERT_EQ(window.importItems().size(), 1);
  EXPECT_EQ(window.importItems()[0].mediaImage.size(), QSize(6, 4));
  QTemporaryDir downloads;
  hooks.downloadItems({"Gull"}, QUrl::fromLocalFile(downloads.path()));
  ASSERT_TRUE(spinUntil([&] { return !imported.isEmpty(); }));
  // The item has no movie, so its picture arrives as "Gull.png", and the path "Ferry", "Dock"
  // leads to the library node of that name.
  EXPECT_EQ(imported.first(), qMakePair(QString("Gull.png"), QString("Dock")));
  EXPECT_TRUE(module->itemsToImport().isEmpty());
  EXPECT_EQ(hooks.cloudButton().imageName, "Icon-iCloud-D");
  window.close();
}

// The callback holds a reference to a local flag, as real callers hold theirs; an answer delivered
// after the module is destroyed could reach an owner that is gone.
TEST_F(CloudModule, AModuleGoneBeforeItsNewsArrivesHearsNothing) {
  bool called = false;
  auto module = std::make_unique<ZAModule>(&delegate_, "Ferry", [&](bool, const QVariantList &) { called = true; },
                                           VQDefaults::standard());
  // Sleeping blocks this thread without running its event loop, so a queued answer stays
  // undelivered until the module has been destroyed.
  QThread::msleep(50); // the setup's answer is queued by now
  module.reset();
  // The condition is never true, so the loop runs for the full time and gives a late answer every
  // chance to arrive.
  spinUntil([] { return false; }, 200);
  EXPECT_FALSE(called);
}
