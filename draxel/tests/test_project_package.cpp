// The project package on disk: written from a story and read into a new one,
// with the saved interface state, and the ways a package can be damaged.

#include "document/VQProjectPackage.h"
#include "document/VQUISettingsArchive.h"
#include "document/VQUISettingsIds.h"
#include "library/VQLibrary.h"
#include "library_fixtures.h"
#include "story/VQStory.h"
#include "story/VQStoryNode.h"
#include "story_test_support.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_coder.h"
#include "vqbase/vq_data.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace VQProjectPackage;

namespace {
// A story over a three-level library, Film > Pilot > INT. HOUSE, that each test saves and reads
// back. The ids of the three nodes are kept so that a reloaded story can be checked against them.
struct Project {
  Project() {
    film = b.add({}, "Film", "Project");
    pilot = b.add(film, "Pilot", "Show");
    scene = b.add(pilot, "INT. HOUSE", "Scene");
    // The story has to exist before its library does, because libraryWithLibrary is handed the
    // story it belongs to. The nodes go into the builder before build() for the same reason.
    story = std::make_shared<VQStory>();
    story->setLibrary(VQLibrary::libraryWithLibrary(b.build(), story));
  }
  LibraryBuilder b;
  QString film, pilot, scene;
  std::shared_ptr<VQStory> story;
};

// Writes the project to Film.vqproj in the given folder and returns the path. The entries are made
// in full first and then altered by replace, so a damaged package differs from a good one only in
// the entries a case names. Repeated calls with one folder write to the same path.
QString save(const QTemporaryDir &dir, Project &p, const VQPackageStore::Entries &replace = {}) {
  QVariantMap settings = VQProjectSettings::defaultSettings()->dict();
  // The default title is "Untitled", so reading "Film" back shows that the value came from the
  // package and not from the defaults.
  settings.insert("project.title", "Film");
  auto files = entries(kTypeName, *p.story, VQProjectSettings(settings), QVariantMap{{"closedGroups", QVariantMap{}}},
                       QVariantMap{{"selectedTabIndex", 2}});
  EXPECT_TRUE(files);
  for (auto it = replace.begin(); it != replace.end(); ++it) {
    // A null array takes the entry out of the package, while any other value, an empty one
    // included, becomes its bytes. QByteArray() is null, whereas QByteArray("") is only empty.
    if (it.value().isNull()) files->remove(it.key());
    else files->insert(it.key(), it.value());
  }
  const QString path = dir.filePath("Film.vqproj");
  VQPackageStore store;
  EXPECT_TRUE(store.write(path, *files));
  return path;
}
} // namespace

TEST(ProjectPackage, SavedProjectReadsBackWhole) {
  QTemporaryDir dir;
  Project p;
  const VQTagNodePtr tag = p.story->tags()->children().first();
  // The selections are put in as live node and tag objects, not as ids. After reading they must be
  // objects again, which the checks at the end compare by id because the second story has objects
  // of its own.
  p.story->setUiSettings({{"selected.storyNode", QVariant::fromValue(p.story->nodeCache().value(p.scene))},
                          {"selected.tag", QVariant::fromValue(tag)},
                          {"iconView", true}});
  const QString path = save(dir, p);

  auto story = std::make_shared<VQStory>();
  VQProjectError error;
  const auto read = VQProjectPackage::read(path, kTypeName, *story, &error);
  ASSERT_TRUE(read) << error.message.toStdString();
  const vq_sptr<zi_library> saved = p.story->library()->library(), loaded = story->library()->library();
  // The count has to agree before the loop, which walks both asset arrays with one index.
  ASSERT_EQ(loaded->_assets()->_count(), saved->_assets()->_count());
  for (uint64_t i = 0; i < saved->_assets()->_count(); ++i) {
    const auto a = vq_query<zi_asset>(loaded->_assets()->_element(i));
    const auto b = vq_query<zi_asset>(saved->_assets()->_element(i));
    // The engine's compare functions return 0 for equal values, so handles and metadata are
    // compared by content and not by pointer.
    EXPECT_EQ(zi_handle::compare(a->handle(), b->handle()), 0);
    EXPECT_EQ(zi_dict::compare(a->meta(), b->meta()), 0);
  }
  EXPECT_EQ(zi_array::compare(loaded->_nodes().get(), saved->_nodes().get()), 0);
  EXPECT_EQ(story->library()->rootNode()->nodeId(), p.film);
  EXPECT_EQ(story->tags()->children().first()->tagId, tag->tagId);
  EXPECT_EQ(VQProjectSettings(read->settings).dict().value("project.title"), "Film");
  EXPECT_EQ(read->inspectorSettings.toMap().keys(), QStringList{"closedGroups"});
  EXPECT_EQ(read->timelineSettings.toMap().value("selectedTabIndex"), 2);

  const QVariantMap ui = story->uiSettings();
  EXPECT_EQ(ui.value("selected.storyNode").value<VQStoryNodePtr>()->nodeId(), p.scene);
  EXPECT_EQ(ui.value("selected.tag").value<VQTagNodePtr>()->tagId, tag->tagId);
  // Written as "" though the live settings lacked it, read back as the null marker.
  EXPECT_TRUE(VQUISettingsIds::isNullMarker(ui.value("selected.clip")));
  EXPECT_EQ(ui.value("iconView"), true);
}

TEST(ProjectPackage, MissingOrDamagedStateKeepsTheDefaults) {
  QTemporaryDir dir;
  Project p;
  struct Case {
    const char *name;
    QByteArray uiSettings; // null: no file
    // True when reading must leave exactly one log line about the interface state.
    bool logged;
  };
  const Case cases[] = {{"library only", QByteArray(), false},
                        {"not JSON", QByteArray("\x01\x02"), true},
                        {"JSON array", QByteArray("[1]"), true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // In the first case the value is null, so save() removes the entry altogether. The other two
    // keep the entry but fill it with bytes that are no JSON object.
    const QString path = save(dir, p, {{kUISettingsEntry, c.uiSettings}});
    auto story = std::make_shared<VQStory>();
    // A setting placed in the new story beforehand shows whether a failed read leaves the state
    // alone or clears it.
    story->setUiSettings({{"flatView", true}});
    VQLogCapture log;
    const auto read = VQProjectPackage::read(path, kTypeName, *story);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->inspectorSettings.isValid());
    EXPECT_FALSE(read->timelineSettings.isValid());
    EXPECT_EQ(story->uiSettings(), (QVariantMap{{"flatView", true}}));
    // Both sides are booleans: for damaged state there must be one line with this prefix, and for
    // a missing entry there must not be.
    EXPECT_EQ(log.lines().size() == 1 && log.lines().first().startsWith("error loading ui-settings"), c.logged);
  }
}

TEST(ProjectPackage, UnreadablePackagesFailWithAnError) {
  QTemporaryDir dir;
  Project p;
  // These bytes come from the engine's own coder, unlike the garbage case, but they hold a bare
  // zi_library where the package expects an object of another class.
  const vq_sptr<zi_data> otherClass = zi_coder::encode_object(zi_library::create());
  const QByteArray otherBytes(reinterpret_cast<const char *>(otherClass->_bytes()), qsizetype(otherClass->_length()));
  struct Case {
    const char *name;
    VQPackageStore::Entries replace;
  };
  const Case cases[] = {{"no library", {{kLibraryEntry, QByteArray()}}},
                        {"garbage", {{kLibraryEntry, QByteArray("not an archive")}}},
                        {"another class", {{kLibraryEntry, otherBytes}}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = save(dir, p, c.replace);
    auto story = std::make_shared<VQStory>();
    // Taken before reading, so that the check below can tell that a failed read put no other tag
    // root into the story.
    const auto before = story->tags();
    VQLogCapture log;
    VQProjectError error;
    EXPECT_FALSE(VQProjectPackage::read(path, kTypeName, *story, &error));
    EXPECT_EQ(log.count("error loading project"), 1);
    EXPECT_EQ(error.domain, "Velmora");
    EXPECT_EQ(error.code, kUnreadableCode);
    EXPECT_TRUE(error.message.contains("Film.vqproj"));
    EXPECT_EQ(story->tags(), before);
    EXPECT_FALSE(story->library());
  }
}

// A type name in another spelling is refused both when reading and when making the entries, even
// though the package and the story are sound.
TEST(ProjectPackage, TypeNameIsComparedExactly) {
  QTemporaryDir dir;
  Project p;
  const QString path = save(dir, p);
  VQProjectError error;
  auto story = std::make_shared<VQStory>();
  EXPECT_FALSE(VQProjectPackage::read(path, "velmora project", *story, &error));
  EXPECT_EQ(error.code, kUnknownTypeCode);
  EXPECT_EQ(error.message, "Unknown Document Type");
  // Cleared between calls so that a code left by the previous failure cannot satisfy the next
  // check.
  error = {};
  // The type name is right here and only the package is absent, yet the error code is the same as
  // for a wrong type.
  EXPECT_FALSE(VQProjectPackage::read(dir.filePath("absent.vqproj"), kTypeName, *story, &error));
  EXPECT_EQ(error.code, kUnknownTypeCode);
  error = {};
  EXPECT_FALSE(entries("Velmora project", *p.story, VQProjectSettings(), {}, {}, &error));
  EXPECT_EQ(error.code, kUnknownTypeCode);
}
