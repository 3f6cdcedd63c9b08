// The story's tag tree: default groups, the cache by id, custom tags,
// duplicates made of new tags, and the engine round trip.

#include "library_fixtures.h"
#include "story/VQStory.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {
// Checks the tag tree that a story owns, from its default groups to tags added, copied and
// exchanged with the engine. Tag nodes are kept in a cache by id, so reading an engine tag whose
// id is known updates the existing node instead of making another. Engine trees come in through
// readTags or tagNodeFromTag and go out through readTagNodes. The last tests feed in engine trees
// that repeat an id, and expect each id to keep one place in the result.
QStringList childNames(const VQTagNodePtr &node) {
  QStringList names;
  for (const auto &child : node->children()) names.append(child->name);
  return names;
}
// Looks at direct children only and returns the first with that name, or null, which the tests use
// to tell whether a group exists.
VQTagNodePtr child(const VQTagNodePtr &node, const QString &name) {
  for (const auto &c : node->children())
    if (c->name == name) return c;
  return nullptr;
}
} // namespace

TEST(StoryTags, NewStory) {
  VQStory story;
  auto root = story.tags();
  EXPECT_EQ(root->name, QStringLiteral("Untitled"));
  EXPECT_EQ(childNames(root), (QStringList{"Characters", "Locations", "LookBook", "Camera", "Props"}));
  // Starts with the root's id, so a final size of 6 proves that the root and its five groups all
  // have different ids.
  QSet<QString> ids{root->tagId};
  static const QRegularExpression uuid(QStringLiteral("^[0-9A-Fa-f]{8}-([0-9A-Fa-f]{4}-){3}[0-9A-Fa-f]{12}$"));
  for (const auto &group : root->children()) {
    EXPECT_TRUE(uuid.match(group->tagId).hasMatch()) << group->tagId.toStdString();
    ids.insert(group->tagId);
  }
  EXPECT_EQ(ids.size(), 6);
  EXPECT_EQ(story.uiSettings().value("typeFilter").toList(), QVariantList{QStringLiteral("all")});
  EXPECT_EQ(story.uiSettings().size(), 11);
}

TEST(StoryTags, CacheByIdAndName) {
  VQStory story;
  auto anna = story.tagWithName(QStringLiteral("Anna"));
  EXPECT_EQ(story.tagWithName(QStringLiteral("Anna")), anna);
  EXPECT_EQ(story.tagWithID(anna->tagId), anna);
  // Unlike tagWithName, this lookup does not create a tag for an unknown name.
  EXPECT_EQ(story.cachedTagWithName(QStringLiteral("Nobody")), nullptr);

  // A refreshed engine tag of the same id keeps the node object.
  vq_sptr<zi_tag> engine = zi_tag::create(zi_string::create("Anne"), zi_array::create(), 1, VQEngineStringFrom(anna->tagId));
  // The id decides, not the name: the engine tag is called Anne and has state 1, and both are
  // written into the existing node. Whoever already holds that node sees the change.
  EXPECT_EQ(story.tagWithTag(engine), anna);
  EXPECT_EQ(anna->name, QStringLiteral("Anne"));
  EXPECT_EQ(anna->state, 1);

  // Unknown ids: logged only when not empty.
  EXPECT_EQ(story.tagWithID(QString()), nullptr);
  // The expected message has to be announced before the call that logs it.
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ERROR: tagWithID no tag found with ID: nope$")));
  EXPECT_EQ(story.tagWithID(QStringLiteral("nope")), nullptr);
}

TEST(StoryTags, CustomTags) {
  VQStory story;
  auto first = story.newTagWithName(QStringLiteral("Rain"));
  story.addCustomTag(first);
  // The Custom group does not exist in a new story; adding the first custom tag creates it, behind
  // the default groups.
  auto custom = child(story.tags(), QStringLiteral("Custom"));
  ASSERT_TRUE(custom);
  EXPECT_EQ(story.tags()->children().last(), custom);
  EXPECT_EQ(childNames(custom), QStringList{"Rain"});
  story.addCustomTag(story.newTagWithName(QStringLiteral("Rain")));   // name taken
  // Names are compared with the whole tree and not just with the Custom group, so neither a second
  // Rain nor a tag called Props is added.
  story.addCustomTag(story.newTagWithName(QStringLiteral("Props")));  // a group's name
  story.addCustomTag(story.newTagWithName(QStringLiteral("Snow")));
  EXPECT_EQ(childNames(custom), (QStringList{"Rain", "Snow"}));
  EXPECT_EQ(childNames(story.tags()).count(QStringLiteral("Custom")), 1);
}

TEST(StoryTags, DuplicatesAreNewTags) {
  VQStory story;
  auto characters = child(story.tags(), QStringLiteral("Characters"));
  auto anna = story.tagWithName(QStringLiteral("Anna"));
  anna->state = 1;
  // The tag needs a parent before it can be duplicated; for a tag without one, such as the root at
  // the end of this test, duplicateTag returns null.
  characters->addChild(anna);
  auto copy = story.duplicateTag(anna, true);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->name, QStringLiteral("Anna copy"));
  EXPECT_EQ(copy->state, 1);
  EXPECT_NE(copy->tagId, anna->tagId);
  EXPECT_EQ(copy->parent(), nullptr); // the caller places it

  // A group: new nodes and ids all the way down; the original is untouched.
  auto props = child(story.tags(), QStringLiteral("Props"));
  auto chair = story.newTagWithName(QStringLiteral("Chair"));
  auto leg = story.newTagWithName(QStringLiteral("Leg"));
  chair->addChild(leg);
  props->addChild(chair);
  auto groupCopy = story.duplicateTag(props, true);
  ASSERT_TRUE(groupCopy);
  EXPECT_EQ(groupCopy->name, QStringLiteral("Props copy"));
  ASSERT_EQ(groupCopy->children().size(), 1);
  auto chairCopy = groupCopy->children()[0];
  EXPECT_NE(chairCopy, chair);
  EXPECT_NE(chairCopy->tagId, chair->tagId);
  // Only the top of the copied group gets a new name; the tags below it keep theirs and differ by
  // id.
  EXPECT_EQ(chairCopy->name, QStringLiteral("Chair"));
  EXPECT_EQ(chairCopy->parent(), groupCopy);
  ASSERT_EQ(chairCopy->children().size(), 1);
  EXPECT_NE(chairCopy->children()[0], leg);
  // Copying must not move the originals, so their parent links and child counts are checked as
  // well.
  EXPECT_EQ(chair->parent(), props);
  EXPECT_EQ(leg->parent(), chair);
  EXPECT_EQ(chair->children().size(), 1);

  // Without a new name the copy keeps the name, still as a new tag.
  auto same = story.duplicateTag(chair, false);
  EXPECT_EQ(same->name, QStringLiteral("Chair"));
  EXPECT_NE(same, chair);
  EXPECT_EQ(story.duplicateTag(story.tags(), true), nullptr); // the root has no parent
}

TEST(StoryTags, EngineRoundTripKeepsIdsNamesStatesOrder) {
  VQStory story;
  auto props = child(story.tags(), QStringLiteral("Props"));
  auto chair = story.newTagWithName(QStringLiteral("Chair"));
  // A state other than the usual 0 shows that the value really makes the trip, sign included.
  chair->state = -1;
  props->addChild(chair);
  chair->addChild(story.newTagWithName(QStringLiteral("Leg")));
  const VQTagNodePtr before = story.tags();
  // Names, ids and states are copied out now because reading back returns the same node objects.
  // Comparing the nodes afterwards would only compare each with itself.
  const QStringList namesBefore = before->allTagNames();
  QStringList idsBefore;
  QList<qint64> statesBefore;
  for (const auto &node : before->descendants()) {
    idsBefore.append(node->tagId);
    statesBefore.append(node->state);
  }

  vq_sptr<zi_tag> engine = story.readTagNodes(before);
  VQTagNodePtr after = story.readTags(engine);
  story.setTags(after);
  EXPECT_EQ(after, before); // the cache keeps the node objects
  EXPECT_EQ(after->allTagNames(), namesBefore);
  QStringList idsAfter;
  QList<qint64> statesAfter;
  for (const auto &node : after->descendants()) {
    idsAfter.append(node->tagId);
    statesAfter.append(node->state);
  }
  EXPECT_EQ(idsAfter, idsBefore);
  EXPECT_EQ(statesAfter, statesBefore);

  // A fresh story reading the same engine tree gets the same ids and order.
  VQStory other;
  // This story has never seen these tags, so the ids can only come from the engine tree and not
  // from its cache.
  VQTagNodePtr read = other.readTags(engine);
  EXPECT_EQ(read->allTagNames(), namesBefore);
  EXPECT_EQ(read->tagId, before->tagId);
}

TEST(StoryTags, ATagInsideItsOwnSubtreeIsLeftOut) {
  // A damaged file: tag "1" holds "2", which holds another tag with id "1".
  auto tag = [](const char *name, const char *id, std::vector<vq_sptr<zi_tag>> children) {
    // The engine array is created from raw pointers; the children vector holds the references that
    // keep the tags alive meanwhile.
    std::vector<zi_object *> items;
    for (const auto &c : children) items.push_back(c.get());
    return zi_tag::create(zi_string::create(name), zi_array::create(items.data(), items.size()), 0,
                          zi_string::create(id));
  };
  // The inner tag is a separate object that merely has the same id as the root, so the repetition
  // has to be noticed by id and not by address.
  const vq_sptr<zi_tag> engine = tag("Root", "1", {tag("Middle", "2", {tag("Again", "1", {})})});
  VQStory story;
  VQLogCapture log;
  VQTagNodePtr root = story.tagNodeFromTag(engine);
  ASSERT_TRUE(root);
  ASSERT_EQ(root->children().size(), 1);
  EXPECT_TRUE(root->children()[0]->children().isEmpty());
  // descendants() counts the node itself: Root and Middle remain, and Again is dropped.
  EXPECT_EQ(root->descendants().size(), 2);
  EXPECT_TRUE(log.lines().join('\n').contains("listed a second time"));
}

TEST(StoryTags, ATagUnderTwoParentsKeepsTheFirstAndIsWrittenOnce) {
  auto tag = [](const char *name, const char *id, std::vector<vq_sptr<zi_tag>> children) {
    std::vector<zi_object *> items;
    for (const auto &c : children) items.push_back(c.get());
    return zi_tag::create(zi_string::create(name), zi_array::create(items.data(), items.size()), 0,
                          zi_string::create(id));
  };
  // Thirty levels of two tags, each holding both tags of the next level.
  std::vector<vq_sptr<zi_tag>> level;
  // Built from the deepest level upwards, because an engine tag receives its children when it is
  // created. The new pair is complete before it replaces level, so both tags get the same
  // children.
  for (int depth = 29; depth >= 0; --depth) {
    const std::string a = "a" + std::to_string(depth), b = "b" + std::to_string(depth);
    level = {tag(a.c_str(), a.c_str(), level), tag(b.c_str(), b.c_str(), level)};
  }
  const vq_sptr<zi_tag> engine = tag("Root", "root", level);
  VQStory story;
  VQLogCapture log;
  // Following every path would reach 2^30, over a billion, tags at the bottom, so the test can
  // only finish if a tag already placed is not entered again.
  VQTagNodePtr root = story.tagNodeFromTag(engine);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->descendants().size(), 61); // with itself
  // The top pair is listed once, by the root. On each of the 29 levels below, the second parent
  // lists both tags again, which makes 2 x 29 = 58 messages.
  EXPECT_EQ(log.lines().filter("listed a second time").size(), 58);
  // Written back, every id appears once.
  QStringList ids;
  // The lambda calls itself, which it can do only through a named std::function captured by
  // reference.
  std::function<void(const vq_sptr<zi_tag> &)> collect = [&](const vq_sptr<zi_tag> &t) {
    ids << VQQString(t->_tag_id());
    const vq_sptr<zi_array> children = t->_children();
    // The test of children in the loop condition lets a tag without a child array pass as a leaf.
    for (uint64_t i = 0; children && i < children->_count(); ++i) collect(vq_query<zi_tag>(children->_element(i)));
  };
  collect(story.readTagNodes(root));
  EXPECT_EQ(ids.size(), 61);
  EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 61);
}
