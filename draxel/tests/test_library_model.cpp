// The library object over real engine libraries: new projects, projects read
// back from an archived document, paths, groups kept in step, dumps (also of
// damaged libraries), asset edits, media status and reconnection in real
// folders, installs through the recording document.

#include "document/zi_document.h"
#include "kit/VQPresenter.h"
#include "kit/VQScriptedPresenter.h"
#include "library/VQEngineBridge.h"
#include "library/VQEngineDictBuilder.h"
#include "library/VQLevelDefaults.h"
#include "library/VQLibrary.h"
#include "library/VQMediaAssets.h"
#include "library_fixtures.h"
#include "recording_document.h"
#include "story/VQStory.h"
#include "story/VQStoryStructure.h"
#include "story_test_support.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_coder.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_graph.h"
#include "vqbase/vq_keyframe.h"
#include "vqtimeline/vq_group.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cmath>
#include <limits>

namespace {
// The metadata dictionary is keyed by engine strings, so the plain key is wrapped first, and the
// query then narrows the value found to a string.
QString metaText(const vq_sptr<zi_asset> &asset, const char *key) {
  return VQQString(vq_query<zi_string>(asset->_meta()->_value_for_key(zi_string::create(key))));
}
// A missing key, or a value that is no number, gives NaN. NaN equals nothing, so an EXPECT_EQ
// against 0.0 passes only when a zero is really stored, not when the key is absent.
double metaNumber(const vq_sptr<zi_asset> &asset, const char *key) {
  auto value = vq_query<zi_value>(asset->_meta()->_value_for_key(zi_string::create(key)));
  return value ? value->element_as<double>(0) : std::nan("");
}

// Keeps the story and its library alive together for the length of a test. The library stays null
// until newProject fills it.
struct Project {
  std::shared_ptr<VQStory> story = std::make_shared<VQStory>();
  std::shared_ptr<VQLibrary> library;
};

// Builds a library from level names parted by "/", with one title shared by the tests, so that the
// checks can expect "Harbour" as the name of the root.
Project newProject(const QString &structure, const QVariantMap &extra = {}) {
  Project p;
  QVariantMap settings{{"project.title", "Harbour"}};
  // insert replaces the value of a key that is already there, so a caller's settings win over the
  // default title.
  for (auto it = extra.begin(); it != extra.end(); ++it) settings.insert(it.key(), it.value());
  p.library = VQLibrary::libraryWithStructure(VQStoryStructure(structure, "/"), settings, p.story);
  // The link runs both ways: the library was given the story when it was made, and the story can
  // learn of the library only once it exists.
  p.story->setLibrary(p.library);
  return p;
}

// The mirror as text: name (level) and children, depth first.
QString treeOf(const VQStoryNodePtr &node, int depth = 0) {
  // A null root gets a text of its own, so a missing tree shows up in a failed comparison instead
  // of ending in a null dereference.
  if (!node) return "<none>";
  // Two spaces for each level of depth: a shot at depth 2 is indented by four and reads "    Shot
  // 1A (Shot)".
  QString text = QString(depth * 2, ' ') + node->name() + " (" + node->level() + ")\n";
  for (const auto &child : node->children()) text += treeOf(child, depth + 1);
  return text;
}

// googletest allows one stdout capture at a time, so the dump passed in must not start another
// one.
QString capturedDump(const std::function<void()> &dump) {
  testing::internal::CaptureStdout();
  dump();
  return QString::fromStdString(testing::internal::GetCapturedStdout());
}
} // namespace

// ---- new projects and reading

TEST(LibraryProjects, ShowSceneShotChain) {
  Project p = newProject("Show/Scene/Shot", {{"project.video.frameRate", 25}});
  const vq_sptr<zi_library> lib = p.library->library();
  // Each of the three levels yields one asset and one node.
  EXPECT_EQ(lib->_assets()->_count(), 3u);
  EXPECT_EQ(lib->_nodes()->_count(), 3u);
  // The root takes the project title, while the levels below it get default names that depend on
  // their level.
  EXPECT_EQ(treeOf(p.library->rootNode()),
            "Harbour (Show)\n  INT. LOCATION - TIME (Scene)\n    Shot 1A (Shot)\n");
  // A node refers to its asset by handle, so the root's asset is looked up in the library through
  // the root node's handle.
  const vq_sptr<zi_asset> show = lib->_asset(lib->_root()->_handle());
  EXPECT_EQ(metaNumber(show, "timescale"), 25.0);
  EXPECT_EQ(metaText(show, "version"), QStringLiteral("001"));
  EXPECT_FALSE(metaText(show, "date-created").isEmpty());
  // Only the show carries the project's rate.
  const auto scene = p.library->rootNode()->children().first();
  // The key is present with a stored zero; an absent key would read as NaN and fail here.
  EXPECT_EQ(metaNumber(scene->asset()->asset(), "timescale"), 0.0);
  EXPECT_TRUE(vq_query<zi_group>(show->_object()));
  EXPECT_EQ(p.library->name(), QStringLiteral("Harbour"));
}

// With a Project level above the show, the rate still belongs to the show and not to the root of
// the tree.
TEST(LibraryProjects, FrameRatesAndLevelOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Rounded rates become exact fractions: 23.976 is stored as 24000/1001 and 29.97 as 30000/1001.
  // No rate, 0.5, NaN and infinity all fall back to 30000/1001, while 50 is kept as it is.
  const struct {
    QVariant rate;
    double stored;
  } rates[] = {{QVariant(), 30000.0 / 1001}, {23.976, 24000.0 / 1001}, {29.97, 30000.0 / 1001},
               {0.5, 30000.0 / 1001},        {nan, 30000.0 / 1001},     {std::numeric_limits<double>::infinity(), 30000.0 / 1001},
               {50, 50.0}};
  for (const auto &r : rates) {
    QVariantMap extra;
    // The invalid variant in the first row stands for a setting that is absent, so the key is left
    // out and not inserted with an empty value.
    if (r.rate.isValid()) extra.insert("project.video.frameRate", r.rate);
    Project p = newProject("Project/Show/Scene/Shot", extra);
    const auto root = p.library->rootNode();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name(), QStringLiteral("Harbour"));
    EXPECT_EQ(root->level(), QStringLiteral("Project"));
    const auto show = root->children().first();
    EXPECT_EQ(show->name(), QStringLiteral("Show"));
    // The comparison is exact on purpose: storing the rounded 23.976 in place of 24000/1001 would
    // fail. The message tells which row of the table was at work.
    EXPECT_EQ(metaNumber(show->asset()->asset(), "timescale"), r.stored) << r.rate.toString().toStdString();
    EXPECT_EQ(metaNumber(root->asset()->asset(), "timescale"), 0.0);
  }
}

TEST(LibraryProjects, ArchivedDocumentOpensToTheSameMirror) {
  Project p = newProject("Show/Act/Scene/Shot", {{"project.video.frameRate", 24}});
  const vq_sptr<zi_document> document = zi_document::create(
      vq_dict_of({{zi_document::kLibraryKey(), p.library->library()},
                  {zi_document::kSettingsKey(), vq_dict_of({{zi_string::create("project.title"), zi_string::create("Harbour")}})}}));
  const vq_sptr<zi_data> bytes = zi_coder::encode_object(document);
  const vq_sptr<zi_document> back = vq_query<zi_document>(zi_coder::decode_object(bytes));
  ASSERT_TRUE(back);
  // A fresh story makes sure that nothing of the second mirror comes from the first one; it has to
  // be built from the decoded library alone.
  auto story = std::make_shared<VQStory>();
  const auto opened = VQLibrary::libraryWithLibrary(back->_library(), story);
  EXPECT_EQ(treeOf(opened->rootNode()), treeOf(p.library->rootNode()));
  // Equal names and levels could also come from newly made nodes. The equal id shows that the root
  // kept its identity through the archive.
  EXPECT_EQ(opened->rootNode()->nodeId(), p.library->rootNode()->nodeId());
}

TEST(LibraryProjects, EmptyLibraryAndNoRoot) {
  VQLogCapture log;
  VQLibrary empty;
  const vq_sptr<zi_array> assets = empty.library()->_assets();
  // An empty library may answer with no array or with an empty one; both count as having no
  // assets.
  EXPECT_TRUE(!assets || assets->_count() == 0);
  EXPECT_FALSE(empty.rootNode());
  EXPECT_TRUE(log.lines().isEmpty());
  // Making an empty library is silent, but reading one logs an error and leaves the root null.
  empty.readLibrary();
  EXPECT_FALSE(empty.rootNode());
  EXPECT_EQ(log.lines(), QStringList{"-[VQLibrary readLibrary] error: library has no root"});
  EXPECT_FALSE(empty.nodeAtPath("/x"));
}

// The first character of a path is its separator, whatever it is, and the first name after it must
// be that of the root.
TEST(LibraryProjects, NodesAtPaths) {
  LibraryBuilder b;
  const QString film = b.add({}, "Film", "Project");
  const QString first = b.add(film, "Twin", "Scene");
  // Two siblings share a name, so the path "/Film/Twin" is ambiguous; the lookup takes the first
  // of them.
  b.add(film, "Twin", "Scene");
  // The slash inside this name can't be reached by a path parted with "/". Parted with ":", the
  // path splits into Film, Twin and A/B.
  b.add(first, "A/B", "Shot");
  auto story = std::make_shared<VQStory>();
  const auto library = VQLibrary::libraryWithLibrary(b.build(), story);
  const auto root = library->rootNode();
  const struct {
    const char *path;
    VQStoryNodePtr expected;
  } cases[] = {
      {"/Film", root},
      {"/Film/Twin", root->children()[0]},
      {":Film:Twin:A/B", root->children()[0]->children()[0]},
      {"Film/Twin", nullptr}, // 'F' is the separator: "ilm/Twin" is no root name
      {"/Film/Nobody", nullptr},
      {"/Other", nullptr},
      {"/", nullptr},
      {"", nullptr},
  };
  for (const auto &c : cases) EXPECT_EQ(library->nodeAtPath(c.path), c.expected) << c.path;
}

TEST(LibraryProjects, RebuiltGroups) {
  const vq_sptr<zi_asset> child = VQCreateAssetWithLevel("Scene 1", "Scene", zi_group::create(zi_string::create("Scene")));
  const vq_sptr<zi_asset> notGroup =
      VQCreateAssetWithLevel("Clip", "Clip", zi_vpin::create(zi_string::create("out"), nullptr));
  // Without a group to rebuild or a child to put in, the asset passed in comes back itself, and a
  // null asset gives null.
  EXPECT_EQ(VQAssetWithRebuiltGroup(notGroup, child, 0), notGroup);
  EXPECT_EQ(VQAssetWithRebuiltGroup(nullptr, child, 0), nullptr);
  const vq_sptr<zi_asset> plain = VQCreateAssetWithLevel("Group", "Group", zi_group::create(zi_string::create("Group")));
  EXPECT_EQ(VQAssetWithRebuiltGroup(plain, nullptr, 0), plain);
  const vq_sptr<zi_asset> rebuilt = VQAssetWithRebuiltGroup(plain, child, 0);
  ASSERT_TRUE(rebuilt);
  // The handle has to survive a rebuild, because nodes find their asset through it.
  EXPECT_EQ(rebuilt->_handle(), plain->_handle());
  EXPECT_EQ(rebuilt->_meta()->_compare(plain->_meta()), 0);
  EXPECT_EQ(rebuilt->_object()->_compare(plain->_object()), 0);
  // A story group takes its story-group child in as a new group.
  const vq_sptr<zi_asset> show = VQCreateAssetWithLevel("Show", "Show", zi_group::create(zi_string::create("Show")));
  // This compares the identity of the objects, not their content, whereas the plain group above
  // only had to compare equal.
  EXPECT_NE(VQAssetWithRebuiltGroup(show, child, 0)->_object().get(), show->_object().get());
}

TEST(LibraryProjects, DumpsAndDamagedLibraries) {
  Project p = newProject("Show/Scene/Shot");
  const QString dump = capturedDump([&] { p.library->dump(); });
  EXPECT_TRUE(dump.startsWith("Library Root handle = 0x"));
  EXPECT_TRUE(dump.contains("----------- library size = 3 assets -----------\n"));
  EXPECT_TRUE(dump.contains(" Harbour, Show, \t\n"));
  // The root has nothing after "parent:", and its single scene is counted as one child.
  EXPECT_TRUE(dump.contains(" parent:  children: 1\n\n"));
  EXPECT_TRUE(dump.endsWith(QString(40, '-') + "\n\n"));

  // Two nodes that list each other: each is printed once on the way down.
  LibraryBuilder b;
  const QString a = b.add({}, "A", "Project");
  const QString c = b.add(a, "C", "Scene");
  // This closes the circle A, C, A. A walk that did not remember the nodes it had visited would
  // never end.
  b.setChildren(c, {a});
  const vq_sptr<zi_library> loop = b.build();
  const QString looped = capturedDump([&] { VQDumpLibrary(loop); });
  EXPECT_EQ(looped.count(" node: "), 2);
}

// ---- asset edits

TEST(LibraryEdits, ArcsTrimsNamesAndTheProject) {
  Project p = newProject("Show/Scene/Shot");
  const auto shot = p.library->rootNode()->children().first()->children().first();
  const vq_sptr<zi_asset> before = shot->asset()->asset();

  // Keys with "/" reach one level down; the middle of three parts is ignored.
  vq_sptr<zi_asset> edited = VQLibrary::modifyAsset(before, "camera/lens", "35mm");
  edited = VQLibrary::modifyAsset(edited, "camera/ignored/angle", "low");
  const auto camera = vq_query<zi_dict>(edited->_meta()->_value_for_key(zi_string::create("camera")));
  ASSERT_TRUE(camera);
  // The second edit started from the result of the first, so both lens and angle must be there. A
  // count of two also shows that the middle part did not become a key.
  EXPECT_EQ(camera->_count(), 2u);
  EXPECT_EQ(VQQString(vq_query<zi_string>(camera->_value_for_key(zi_string::create("angle")))), QStringLiteral("low"));
  EXPECT_EQ(metaText(before, "name"), QStringLiteral("Shot 1A"));

  // Arcs: an animated pin is stored; anything else leaves the metadata.
  const vq_sptr<zi_asset> arc = VQCreateArcAsset("Arc", nullptr, 20);
  const auto pin = VQObject::newWithObject(arc->_meta()->_value_for_key(zi_string::create("story-arc")));
  const vq_sptr<zi_asset> withArc = p.library->modifyArcForAsset(before, "story-arc", pin);
  EXPECT_TRUE(vq_query<zi_animpin>(withArc->_meta()->_value_for_key(zi_string::create("story-arc"))));
  // A string is no pin, so the very same asset comes back, not a changed copy.
  EXPECT_EQ(p.library->modifyArcForAsset(before, "story-arc", VQObject::newWithObject(zi_string::create("x"))), before);

  // Trimming returns the changed asset for the caller to install; until then the node still shows
  // the old one.
  const VQObjectList trimmed = p.library->trimNode(shot, 1.5, 4.0);
  ASSERT_EQ(trimmed.size(), 1);
  const auto trimmedAsset = std::dynamic_pointer_cast<VQAsset>(trimmed.first())->asset();
  EXPECT_EQ(metaNumber(trimmedAsset, "start"), 1.5);
  EXPECT_EQ(metaNumber(trimmedAsset, "end"), 4.0);
  EXPECT_EQ(shot->asset()->asset(), before); // the node is not changed

  // The scripted presenter records alerts, so the test can count them and read their text.
  VQScriptedPresenter presenter;
  VQPresenter::setShared(&presenter);
  const auto scene = p.library->rootNode()->children().first();
  // The last argument decides whether a taken name also raises an alert; here the answer is given
  // silently.
  EXPECT_FALSE(VQLibrary::nameIsUnique("Shot 1A", scene, false));
  EXPECT_TRUE(presenter.alerts.isEmpty());
  // Names are compared with case, so "shot 1a" does not clash with "Shot 1A".
  EXPECT_TRUE(VQLibrary::nameIsUnique("shot 1a", scene, true));
  // Without a parent there are no siblings to clash with, so the name is unique.
  EXPECT_TRUE(VQLibrary::nameIsUnique("Shot 1A", nullptr, true));
  EXPECT_FALSE(VQLibrary::nameIsUnique("Shot 1A", scene, true));
  ASSERT_EQ(presenter.alerts.size(), 1);
  EXPECT_EQ(presenter.alerts[0].message, QStringLiteral("The name \"Shot 1A\" is already taken. Please choose a different name."));
  // The shared pointer refers to an object on this test's stack and must be cleared before that
  // object goes away.
  VQPresenter::setShared(nullptr);

  // Renaming to the current name yields an empty list, so there is nothing to install.
  EXPECT_TRUE(p.library->renameProject("Harbour").isEmpty());
  const VQObjectList renamed = p.library->renameProject("Lighthouse");
  ASSERT_EQ(renamed.size(), 1);
  EXPECT_EQ(p.library->rootNode()->name(), QStringLiteral("Lighthouse"));
  // The mirror shows the new name at once, but the library keeps "Harbour" until the returned
  // asset is installed.
  EXPECT_EQ(metaText(p.library->library()->_asset(p.library->rootNode()->handle()), "name"), QStringLiteral("Harbour"));
}

// ---- installs, media status, reconnection

TEST(LibraryMedia, PartialMissingAndMediaNodes) {
  QTemporaryDir dir;
  // One character is enough, since the file only has to exist to count as present; it is never
  // used here as a movie.
  const QString present = libfix::writeText(dir, "here.mov", "x");
  LibraryBuilder b;
  const QString film = b.add({}, "Film", "Project");
  const QString scene = b.add(film, "Scene", "Scene");
  const QString one = b.add(scene, "One", "Clip", "video");
  const QString two = b.add(scene, "Two", "Clip", "video");
  const QString web = b.add(scene, "Web", "Clip", "external-url");
  const QString bin = b.add(film, "Media", "MediaBin");
  const QString inBin = b.add(bin, "Binned", "Clip", "video");
  const QString placeholder = b.add(scene, "Clip", "Clip", "video");
  b.setMeta(one, "url", VQEngineString("file:///no/such/dir/one.mov"));
  b.setMeta(two, "url", VQEngineString("file:///no/such/dir/one.mov")); // the same file twice
  b.setMeta(web, "url", VQEngineString("https://example.com/no/such/file.mov"));
  b.setMeta(inBin, "url", VQEngineString(QUrl::fromLocalFile(present).toString()));
  b.setMeta(placeholder, "url", VQEngineString("file:///path/to/My take.mov"));
  // Status 2 marks a clip as partial and 0 does not; the other clips carry no status and are not
  // reported either.
  b.setMeta(one, "status", VQI32(2));
  b.setMeta(two, "status", VQI32(0));
  auto story = std::make_shared<VQStory>();
  const auto library = VQLibrary::libraryWithLibrary(b.build(), story);
  story->setLibrary(library);

  const auto partial = library->partialAssets();
  ASSERT_EQ(partial.size(), 1);
  EXPECT_EQ(partial[0]->name, QStringLiteral("One"));

  QStringList missing;
  for (const auto &asset : library->missingAssets()) missing << asset->name;
  // Sorted, so that the check does not depend on the order in which missing assets are reported.
  missing.sort();
  // Both clips of the one lost file are listed, as each asset needs its own new address. The
  // external address, the "/path/to/" placeholder and the file that exists are left out.
  EXPECT_EQ(missing, (QStringList{"One", "Two"}));

  QStringList media;
  for (const auto &node : library->mediaAssets()) media << node->name();
  // Here a file counts once, so Two gives way to One. The web clip is left out, and so is the
  // content of the media bin, while the placeholder stays in.
  EXPECT_EQ(media, (QStringList{"One", "Clip"}));

  const auto binNode = library->rootNode()->children()[1];
  QStringList inside;
  // Started at the bin itself, the walk does return the bin's content.
  for (const auto &node : library->_mediaAssetsForNode(binNode)) inside << node->name();
  EXPECT_EQ(inside, QStringList{"Binned"});

  EXPECT_TRUE(library->containsNode(binNode));
  EXPECT_FALSE(library->containsNode(nullptr));
}

TEST(LibraryMedia, ReconnectionInRealFolders) {
  QTemporaryDir dir;
  QDir(dir.path()).mkpath("x");
  QDir(dir.path()).mkpath("y");
  // The two movies differ in length, so the end read later tells which of them was used.
  const QString first = libfix::writeMovie(dir, "x/shot1.mp4", 1.2);
  const QString second = libfix::writeMovie(dir, "y/shot1.mov", 0.8);
  ASSERT_FALSE(first.isEmpty() || second.isEmpty());

  LibraryBuilder b;
  const QString film = b.add({}, "Film", "Project");
  const QString a = b.add(film, "A", "Clip", "video");
  const QString c = b.add(film, "C", "Clip", "video");
  b.setMeta(a, "url", VQEngineString("file:///gone/a/shot1.mov"));
  b.setMeta(c, "url", VQEngineString("file:///gone/b/shot1.mov"));
  // A stale length that neither movie has; it must be replaced when the clips are reconnected.
  for (const QString &id : {a, c}) b.setMeta(id, "end", VQF64(0.25));
  auto story = std::make_shared<VQStory>();
  const auto library = VQLibrary::libraryWithLibrary(b.build(), story);
  story->setLibrary(library);
  RecordingDocument document(library);

  const auto missing = library->missingAssets();
  ASSERT_EQ(missing.size(), 2);
  const auto reconnected = library->reconnectAssets(missing, QUrl::fromLocalFile(dir.path()));
  ASSERT_EQ(reconnected.size(), 2);
  // The stored address is in percent-encoded form, so the expected one must be written the same
  // way.
  const QString expectedUrl = QUrl::fromLocalFile(first).toString(QUrl::FullyEncoded);
  for (const auto &asset : reconnected) {
    // Both clips looked for shot1.mov, yet both get x/shot1.mp4 and not y/shot1.mov, so a matching
    // extension does not decide the choice.
    EXPECT_EQ(metaText(asset->asset(), "url"), expectedUrl);
    // The tolerance leaves room for the encoded length but not for the other movie: 0.8 is 0.4
    // away from 1.2.
    EXPECT_NEAR(metaNumber(asset->asset(), "end"), 1.2, 0.1); // re-read from the new file
  }
  // Installing is the caller's, as one document change.
  EXPECT_EQ(library->missingAssets().size(), 2);
}

TEST(LibraryMedia, InstallsThroughTheDocument) {
  LibraryBuilder b;
  const QString film = b.add({}, "Film", "Project");
  const QString scene = b.add(film, "Scene", "Scene");
  const QString gone = b.add(scene, "Gone", "Shot");
  auto story = std::make_shared<VQStory>();
  const auto library = VQLibrary::libraryWithLibrary(b.build(), story);
  story->setLibrary(library);
  RecordingDocument document(library);
  const auto goneNode = story->nodeCache().value(gone);
  ASSERT_TRUE(goneNode);

  // The scene drops the shot, and the shot is marked deleted.
  const vq_sptr<zi_storynode> sceneNode = b.node(scene)->_remove_child(b.node(gone)->_node_id());
  // The list takes engine nodes as well as assets. Both changes go in one update, so the scene
  // never lists a shot that is already gone.
  document.updateAssets({{"AssetList", QVariantList{VQVariantFromObject(VQObject::newWithObject(sceneNode)),
                                                    VQVariantFromObject(VQObject::newWithObject(b.node(gone)->_mark_deleted()))}},
                         {"title", "Delete"}});
  // The deleted node is gone from the library itself, and the mirror's scene has lost its child as
  // well.
  EXPECT_FALSE(library->library()->_node(b.node(gone)->_node_id()));
  EXPECT_EQ(library->rootNode()->children().first()->childCount(), 0);
  EXPECT_EQ(document.titles, QStringList{"Delete"});
  // An update with neither assets nor nodes does nothing.
  document.updateAssets({{"AssetList", QVariantList{QVariant(3)}}, {"title", "Nothing"}});
  EXPECT_EQ(document.titles, QStringList{"Delete"});
}
