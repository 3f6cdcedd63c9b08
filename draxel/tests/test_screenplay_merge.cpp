// Screenplays joined to a project: new boilerplate screenplays with unique
// names, Fountain files imported from disk, installed through a recording
// document into a real library.

#include "document/VQScreenplayMerge.h"
#include "library/VQLibrary.h"
#include "recording_document.h"
#include "story/VQStory.h"
#include "story/VQStoryStructure.h"
#include "story_test_support.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_storynode.h"
#include "vqtimeline/vq_fountain_structure.h"
#include "vqtimeline/vq_screenplay.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {
struct Project {
  // The order of the members matters: the library is built on the story and the document on the
  // library, and they are destroyed in the reverse order.
  std::shared_ptr<VQStory> story = std::make_shared<VQStory>();
  std::shared_ptr<VQLibrary> library;
  std::unique_ptr<RecordingDocument> doc;

  Project() {
    library = VQLibrary::libraryWithStructure(VQStoryStructure("Project/Show/Scene/Shot", "/"),
                                              {{"project.title", "Harbour"}}, story);
    // The story can be told of its library only now, because the library needs the story to be
    // created.
    story->setLibrary(library);
    doc = std::make_unique<RecordingDocument>(library);
  }
  VQStoryNodePtr root() const { return library->rootNode(); }
  // Read from the library at each call, so names taken before and after an install can be
  // compared.
  QStringList childNames() const {
    QStringList names;
    for (const auto &child : root()->children()) names << child->name();
    return names;
  }
  // The update is only a description of the change until it is sent through the document. The
  // tests then look at the library, not at the update.
  void install(const VQScreenplayUpdate &update) { doc->updateAssets({{"AssetList", update.assetList}}); }
};

vq_sptr<zi_dict> boilerplate(const QStringList &levels) {
  std::vector<vq_sptr<zi_object>> names;
  for (const QString &level : levels) names.push_back(zi_string::create(level.toUtf8().constData()));
  return zi_screenplay::boilerplate_with_structure(vq_array_from(names));
}

// Gives an empty path when the file cannot be opened. The file object closes on return, so the
// bytes are on disk before the importer reads them.
QString writeFountain(const QTemporaryDir &dir, const QString &name, const QByteArray &text) {
  QFile file(dir.filePath(name));
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(text);
  return file.fileName();
}

vq_sptr<zi_dict> importFountain(const QString &path, double rate) {
  return import_fountain_withstructure(zi_string::create(path.toUtf8().constData()), nullptr, nullptr, rate);
}
} // namespace

TEST(ScreenplayMerge, LevelsAndUniqueNames) {
  // In the four-level case the first two levels and the last fall away, leaving "Scene"; a fifth
  // level, "Episode", is kept in front of it. With nothing between "Show" and "Shot" the answer is
  // still "Scene", but a structure without "Show" gives no levels at all.
  EXPECT_EQ(VQNewScreenplayLevels({"Project", "Show", "Scene", "Shot"}), QStringList{"Scene"});
  EXPECT_EQ(VQNewScreenplayLevels({"Project", "Show", "Episode", "Scene", "Shot"}), (QStringList{"Episode", "Scene"}));
  EXPECT_EQ(VQNewScreenplayLevels({"Project", "Show", "Shot"}), QStringList{"Scene"});
  EXPECT_TRUE(VQNewScreenplayLevels({"Project", "Scene", "Shot"}).isEmpty());

  // A free name is returned unchanged. Numbering starts at 2, so with "A" and "A 2" taken the next
  // is "A 3".
  EXPECT_EQ(VQUniqueName("A", {}), "A");
  EXPECT_EQ(VQUniqueName("A", {"A", "A 2"}), "A 3");
  // A freed number is taken again; case matters.
  EXPECT_EQ(VQUniqueName("A", {"A", "A 3"}), "A 2");
  EXPECT_EQ(VQUniqueName("A", {"a"}), "A");
}

TEST(ScreenplayMerge, NewScreenplaysGoLastUnderTheRootWithUniqueNames) {
  Project p;
  const QStringList before = p.childNames();
  // Each update is installed before the next is made, because the unique name depends on the
  // children the root has by then. Three rounds give the plain name, then 2, then 3.
  for (int round = 0; round < 3; ++round) {
    const auto update = VQNewScreenplayUpdate(p.root(), boilerplate({"Scene"}));
    ASSERT_TRUE(update);
    p.install(*update);
    // The new node is in the library under the root.
    const auto node = p.library->base()->_node(update->nodeId);
    // Looked up by the id the update carries, which shows that the id names the installed node. A
    // comparison of 0 means the two ids are equal.
    ASSERT_TRUE(node);
    EXPECT_EQ(zi_string::compare(node->_parent_id().get(), p.root()->baseNode()->_node_id().get()), 0);
  }
  const QStringList added{"INT. LOCATION - TIME", "INT. LOCATION - TIME 2", "INT. LOCATION - TIME 3"};
  // Comparing the whole list also checks the order: the earlier children keep their places and the
  // new ones follow.
  EXPECT_EQ(p.childNames(), before + added);
  const auto last = p.root()->children().last();
  EXPECT_FALSE(last->valueForKey("date-created").toString().isEmpty());
  // The root's story group holds a clip for every child.
  EXPECT_EQ(p.root()->children().size(), before.size() + 3);

  // No node to attach: nothing to send.
  EXPECT_FALSE(VQNewScreenplayUpdate(p.root(), boilerplate({})));
  // A missing parent gives no update either, even with a usable boilerplate.
  EXPECT_FALSE(VQNewScreenplayUpdate(nullptr, boilerplate({"Scene"})));
}

TEST(ScreenplayMerge, ImportedFountainNamedAfterItsFile) {
  QTemporaryDir dir;
  const QString pilot = writeFountain(dir, "Pilot.fountain",
                                      "Title: Pilot\n\nINT. HARBOUR - NIGHT\n\nWaves.\n\nEXT. PIER - DAY\n\nGulls.\n");
  ASSERT_FALSE(pilot.isEmpty());
  Project p;
  const QStringList before = p.childNames();
  // The same rate goes to the importer and to the update, and is read back below as the node's
  // "timescale".
  const double rate = 25;
  // The same file is imported twice, so the second round meets a child already named "Pilot" and
  // must still use that name.
  for (int round = 0; round < 2; ++round) {
    const auto update = VQImportedScreenplayUpdate(p.root(), importFountain(pilot, rate), QUrl::fromLocalFile(pilot), rate);
    ASSERT_TRUE(update);
    p.install(*update);
  }
  // No unique naming on import.
  const QStringList added{"Pilot", "Pilot"};
  EXPECT_EQ(p.childNames(), before + added);
  const auto node = p.root()->children().last();
  // The node keeps the file's address as text in its fully encoded form, so the expected value has
  // to be encoded the same way.
  EXPECT_EQ(node->valueForKey("url").toString(), QUrl::fromLocalFile(pilot).toString(QUrl::FullyEncoded));
  EXPECT_EQ(node->valueForKey("timescale").toDouble(), 25.0);
  EXPECT_FALSE(node->valueForKey("date-created").toString().isEmpty());
  // The imported scenes came along below the new node.
  EXPECT_FALSE(node->children().isEmpty());

  // An importer answer without library or node gives nothing to attach.
  EXPECT_FALSE(VQImportedScreenplayUpdate(p.root(), nullptr, QUrl::fromLocalFile(pilot), rate));
}
