// Saved interface state: references become ids on the way out and objects or
// the null marker on the way back, through the "ui-settings" JSON file.

#include "document/VQUISettingsArchive.h"
#include "document/VQUISettingsIds.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"
#include "story/VQStoryNode.h"
#include "story_test_support.h"

#include <gtest/gtest.h>

using namespace VQUISettingsIds;

namespace {
// A four-level chain, film > pilot > scene > shot, with the ids kept for the checks. The story is
// created before the library because libraryWithLibrary() takes it as an argument, and the nodes
// are added before b.build() so that the library contains them.
struct Project {
  Project() {
    film = b.add({}, "Film", "Project");
    pilot = b.add(film, "Pilot", "Show");
    scene = b.add(pilot, "INT. HOUSE", "Scene");
    shot = b.add(scene, "Shot A", "Shot");
    story = std::make_shared<VQStory>();
    story->setLibrary(VQLibrary::libraryWithLibrary(b.build(), story));
  }
  // Wraps the node pointer from the story's cache in a QVariant, the form in which live interface
  // state refers to nodes.
  QVariant node(const QString &id) { return QVariant::fromValue(story->nodeCache().value(id)); }
  LibraryBuilder b;
  QString film, pilot, scene, shot;
  std::shared_ptr<VQStory> story;
};
} // namespace

TEST(UISettingsIds, AbsentObjectsAreEmptyIdsAndUnknownIdsTheNullMarker) {
  Project p;
  // Two spellings of "nothing" must give the same empty id: an invalid QVariant and the explicit
  // null marker.
  for (const QVariant &none : {QVariant(), nullMarker()}) {
    EXPECT_EQ(uidForNode(none), QString(""));
    EXPECT_EQ(uidForTag(none), QString(""));
    EXPECT_EQ(uidForClip(none), QString(""));
  }
  EXPECT_EQ(uidForClip(p.node(p.shot)), QString("")); // not a clip
  EXPECT_TRUE(isNullMarker(nodeForUID(*p.story, "")));
  EXPECT_TRUE(isNullMarker(nodeForUID(*p.story, "no-such-node")));
  EXPECT_TRUE(isNullMarker(tagForUID(*p.story, "no-such-tag")));
  EXPECT_TRUE(isNullMarker(clipForUID("any")));
  const VQStoryNodePtr found = nodeForUID(*p.story, p.scene).value<VQStoryNodePtr>();
  // Stops the case here if the lookup failed, since the next line dereferences the pointer.
  ASSERT_TRUE(found);
  EXPECT_EQ(found->nodeId(), p.scene);
}

TEST(UISettingsIds, RoundTripThroughTheFileKeepsEntriesAndPositions) {
  Project p;
  const VQTagNodePtr tag = p.story->tags()->children().first();
  // The asset and clip selections are left out on purpose of the checks below, which expect them
  // to be saved as empty ids all the same.
  QVariantMap live{{"selected.storyNode", p.node(p.scene)},
                   {"selected.tag", QVariant::fromValue(tag)},
                   {"collapsed.storyNodes", QVariantList{p.node(p.film), p.node(p.pilot), p.node(p.shot)}},
                   {"flatView", true}};
  QVariantMap saved = replaceNodesWithUIDs(live);
  // The four selections are always written; absent lists stay absent.
  EXPECT_EQ(saved.value("selected.asset"), QString(""));
  EXPECT_EQ(saved.value("selected.clip"), QString(""));
  EXPECT_EQ(saved.value("selected.tag"), tag->tagId);
  EXPECT_FALSE(saved.contains("collapsed.tags"));
  EXPECT_EQ(saved.value("collapsed.storyNodes").toList(), (QVariantList{p.film, p.pilot, p.shot}));

  // The second collapsed node no longer exists when the file is read.
  QVariantList collapsed = saved.value("collapsed.storyNodes").toList();
  // Index 1 is the pilot. With the unknown id in the middle, a reader that dropped it would move
  // the shot from index 2 to 1; the checks below expect film, null marker, shot and a size of 3.
  collapsed[1] = QStringLiteral("deleted-node");
  saved.insert("collapsed.storyNodes", collapsed);
  const auto read = VQUISettingsArchive::decode(VQUISettingsArchive::encode(saved));
  ASSERT_TRUE(read);
  const QVariantMap restored = replaceUIDsWithNodes(*p.story, *read);
  EXPECT_EQ(restored.value("selected.storyNode").value<VQStoryNodePtr>()->nodeId(), p.scene);
  // Compares pointers, so the restored selection must be the story's own tag node and not an equal
  // copy.
  EXPECT_EQ(restored.value("selected.tag").value<VQTagNodePtr>(), tag);
  // The empty id written for a missing selection comes back as the null marker, not as an empty
  // string.
  EXPECT_TRUE(isNullMarker(restored.value("selected.asset")));
  EXPECT_TRUE(isNullMarker(restored.value("selected.clip")));
  const QVariantList nodes = restored.value("collapsed.storyNodes").toList();
  ASSERT_EQ(nodes.size(), 3);
  EXPECT_EQ(nodes[0].value<VQStoryNodePtr>()->nodeId(), p.film);
  EXPECT_TRUE(isNullMarker(nodes[1]));
  EXPECT_EQ(nodes[2].value<VQStoryNodePtr>()->nodeId(), p.shot);
  // Entries that hold no reference pass through both replacements and the file unchanged.
  EXPECT_EQ(restored.value("flatView"), true);
}

TEST(UISettingsArchive, NullMarkerSurvivesAndOnlyObjectsAreState) {
  // The marker is tried as a direct value and inside a list, so encoding has to handle nested
  // containers as well as the top level.
  const auto read = VQUISettingsArchive::decode(
      VQUISettingsArchive::encode({{"inspectorSettings", nullMarker()}, {"n", QVariantList{1, nullMarker()}}}));
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->contains("inspectorSettings"));
  EXPECT_TRUE(isNullMarker(read->value("inspectorSettings")));
  EXPECT_TRUE(isNullMarker(read->value("n").toList().at(1)));

  // An array and a bare string are well-formed JSON but no object; the other two do not parse at
  // all. Each must give no value and an error text.
  for (const QByteArray &bytes : {QByteArray("[1,2]"), QByteArray("\"text\""), QByteArray("{broken"), QByteArray()}) {
    // Declared inside the loop so that a message left by an earlier input cannot satisfy the check
    // for a later one.
    QString error;
    EXPECT_FALSE(VQUISettingsArchive::decode(bytes, &error)) << bytes.constData();
    EXPECT_FALSE(error.isEmpty());
  }
}
