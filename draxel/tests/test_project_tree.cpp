// The project tree shared with the companion application: reading, writing
// back, finding nodes by their path of titles, and documents that are not
// what they should be.

#include "browser/ProjectTree.h"
#include "library_fixtures.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

TEST(ProjectTreeJson, ReadsWritesAndFindsByPath) {
  const auto tree = ProjectTree::initWithJSONString(R"({"name": "Pilot", "level": "Project", "extra": 1,
      "children": [{"name": "Show", "level": "Show", "rating": 4, "notes": "cold open",
                    "children": [{"name": "Scene 1", "level": "Scene"}, {"name": "Scene 1", "level": "Shot"}]}]})");
  ASSERT_TRUE(tree);
  ProjectTree *scene = tree->nodeWithPathComponents({"Pilot", "Show", "Scene 1"});
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->level, "Scene") << "the first of two equal titles wins";
  EXPECT_EQ(scene->getPathComponents(), (QStringList{"Pilot", "Show", "Scene 1"}));
  EXPECT_EQ(scene->getPath(), "Pilot/Show/Scene 1");
  EXPECT_EQ(scene->notes, "");
  EXPECT_EQ(scene->rating, 0);
  for (const QStringList &missing : {QStringList{"Show", "Scene 1"}, QStringList{"pilot"}, QStringList{},
                                     QStringList{"Pilot", "Show", "Scene 2"}})
    EXPECT_FALSE(tree->nodeWithPathComponents(missing)) << missing.join('/').toStdString();
  EXPECT_EQ(tree->nodeWithPathComponents({"Pilot"}), tree.get());

  // Written back: all five keys on every node, leaves with empty children.
  const auto again = ProjectTree::initWithJSONData(tree->generateJSONData());
  ASSERT_TRUE(again);
  const QVariantMap show =
      QJsonDocument::fromJson(tree->generateJSONData()).toVariant().toMap().value("children").toList().value(0).toMap();
  EXPECT_EQ(show.value("rating").toInt(), 4);
  EXPECT_EQ(show.value("notes"), "cold open");
  const QVariantMap leaf = show.value("children").toList().value(1).toMap();
  EXPECT_EQ(leaf.keys(), (QStringList{"children", "level", "name", "notes", "rating"}));
  EXPECT_TRUE(leaf.value("children").toList().isEmpty());
  EXPECT_EQ(again->generateJSONData(), tree->generateJSONData());
  EXPECT_FALSE(tree->generateJSONString().contains("extra"));
}

TEST(ProjectTreeJson, HostileDocuments) {
  // Not JSON, or a top level that is no object: no tree, one line each.
  for (const char *text : {"not json", "[1, 2]", "", "{\"name\": "}) {
    VQLogCapture log;
    EXPECT_FALSE(ProjectTree::initWithJSONString(text)) << text;
    EXPECT_EQ(log.lines().size(), 1) << text;
  }
  // Wrong types read as absent; children that are no objects are skipped.
  const auto tree = ProjectTree::initWithJSONString(
      R"({"name": 7, "level": ["Project"], "notes": null, "rating": "5",
          "children": [3, "x", null, {"name": "Real", "rating": 2.5}, {"rating": 1e300}]})");
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->title, "");
  EXPECT_EQ(tree->level, "");
  EXPECT_EQ(tree->rating, 0);
  ASSERT_EQ(tree->children.size(), 2);
  EXPECT_EQ(tree->children[0]->title, "Real");
  EXPECT_EQ(tree->children[0]->rating, 0) << "not a whole number";
  EXPECT_EQ(tree->children[1]->rating, 0) << "past any integer";
  // Children as an object, not a list: no children.
  EXPECT_TRUE(ProjectTree::initWithJSONString(R"({"name": "A", "children": {"name": "B"}})")->children.isEmpty());

  // Deep nesting stops at the bound instead of exhausting the stack.
  QByteArray deep;
  const int levels = 600;
  for (int i = 0; i < levels; ++i) deep += "{\"name\": \"n\", \"children\": [";
  deep += "{}";
  for (int i = 0; i < levels; ++i) deep += "]}";
  if (const auto nested = ProjectTree::initWithJSONData(deep)) {
    int depth = 0;
    for (const ProjectTree *node = nested.get(); !node->children.isEmpty(); node = node->children[0].get()) ++depth;
    EXPECT_LE(depth, ProjectTree::MaxDepth);
  }
}
