// The tag tree of a project made from a screenplay survives a save, a close
// and a reopen through the program's own document path: every tag keeps its
// name, its parent and the story nodes it is given to.

#include "event_waits.h"
#include "document/VQDocument.h"
#include "document_test_support.h"
#include "library/VQLibrary.h"
#include "shell/VQProjectFrontEnd.h"
#include "shell/VQWelcomeCtrl.h"
#include "story/VQStory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Three scene headings and three speakers, with MARA speaking in two of the scenes. A correct
// import therefore gives three location tags and three character tags, with MARA as one tag and
// not two.
const char kScreenplay[] = "Title: Lighthouse\n"
                           "\n"
                           "EXT. CLIFF ROAD - DAY\n"
                           "\n"
                           "MARA climbs with a lamp.\n"
                           "\n"
                           "MARA\n"
                           "Nearly there.\n"
                           "\n"
                           "INT. LIGHTHOUSE - NIGHT\n"
                           "\n"
                           "ELIAS\n"
                           "You came back.\n"
                           "\n"
                           "BRICK\n"
                           "Shut the door.\n"
                           "\n"
                           "INT. HARBOUR INN - NIGHT\n"
                           "\n"
                           "MARA\n"
                           "One more night.\n";

// One line per tag, depth first: its path of names, its id and the ids of
// the story nodes that carry it.
QStringList tagTree(VQDocument &doc) {
  // Gathered first, by tag id, because the nodes know their tags: the walk below then only has to
  // look up who carries each tag.
  QHash<QString, QStringList> members;
  for (const VQStoryNodePtr &node : doc.story()->library()->rootNode()->descendants()) {
    for (const VQTagNodePtr &tag : node->tagList())
      if (tag) members[tag->tagId] << node->nodeId();
  }
  QStringList lines;
  std::function<void(const VQTagNodePtr &, const QString &)> walk = [&](const VQTagNodePtr &tag, const QString &path) {
    // Sorted and freed of repeats, so that the line depends only on which nodes carry the tag, not
    // on the order in which the nodes were visited.
    QStringList carriers = members.value(tag->tagId);
    carriers.sort();
    carriers.removeDuplicates();
    // A line reads like "Characters > MARA [tag id] {node id,node id}". As the ids are part of it,
    // a reopened project must keep them too, not just the names.
    lines << QStringLiteral("%1 [%2] {%3}").arg(path, tag->tagId, carriers.join(','));
    for (const VQTagNodePtr &child : tag->children()) {
      // A node hung under two parents names the other one.
      const VQTagNodePtr parent = child->parent();
      const QString name = parent == tag ? child->name : child->name + " (parent elsewhere)";
      walk(child, path + " > " + name);
    }
  };
  // Starts at the groups, so the tag root itself gets no line.
  for (const VQTagNodePtr &group : doc.story()->tags()->children()) walk(group, group->name);
  return lines;
}

} // namespace

TEST(ProjectTagsRoundTrip, AScreenplayProjectKeepsEveryTagAfterSaveCloseAndReopen) {
  QTemporaryDir dir;
  const QString screenplay = dir.filePath("lighthouse.fountain");
  QFile file(screenplay);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(kScreenplay);
  file.close();
  ScriptedPresenterScope scope;
  VQProjectFrontEnd frontEnd(nullptr);
  QVariantMap settings = VQWelcomeCtrl::sharedWelcomeCtrl().settingsDict();
  settings.insert(kVQProjectScreenplayPath, screenplay);
  QString error;
  ASSERT_TRUE(frontEnd.createProject(settings, screenplay, "Lighthouse", &error)) << error.toStdString();
  // The project just created is the last in the list.
  VQDocument *doc = frontEnd.documentAt(frontEnd.documentCount() - 1);
  ASSERT_TRUE(doc);
  endEvent();

  const QStringList before = tagTree(*doc);
  // Checked before saving, since a tag with a wrong parent could otherwise come through the round
  // trip unchanged and still compare equal.
  EXPECT_FALSE(before.join('\n').contains("elsewhere")) << before.join('\n').toStdString();
  QStringList characters, locations, others;
  // Sorts the tags by the name of their group. Tags of other groups go to a third list that is not
  // checked here but shares the expression.
  for (const VQTagNodePtr &group : doc->story()->tags()->children())
    for (const VQTagNodePtr &tag : group->children())
      (group->name == "Characters" ? characters : group->name == "Locations" ? locations : others) << tag->name;
  // Sorted because the order of the characters is not part of the promise; for the locations only
  // the number is checked.
  characters.sort();
  ASSERT_EQ(characters, (QStringList{"BRICK", "ELIAS", "MARA"})) << before.join('\n').toStdString();
  ASSERT_EQ(locations.size(), 3) << before.join('\n').toStdString();

  const QString package = dir.filePath("Lighthouse.vqproj");
  ASSERT_TRUE(doc->saveTo(package));
  // Every document is closed and the count checked, so what is opened next has to come from the
  // package on disk.
  ASSERT_TRUE(frontEnd.closeAllForQuit());
  ASSERT_EQ(frontEnd.documentCount(), 0);

  ASSERT_TRUE(frontEnd.openProject(package, &error));
  // The document may arrive only after openProject has returned, so the test runs the event loop
  // until it is counted.
  ASSERT_TRUE(spinUntil([&] { return frontEnd.documentCount() == 1; }));
  VQDocument *reopened = frontEnd.documentAt(0);
  // Compared as one text, so a failure prints both trees in full.
  EXPECT_EQ(tagTree(*reopened).join('\n').toStdString(), before.join('\n').toStdString());

  // Saved and read a second time, nothing drifts either.
  ASSERT_TRUE(reopened->save());
  // The second round starts from a project that was itself read from disk, which would show a
  // change that builds up from one save to the next.
  ASSERT_TRUE(frontEnd.closeAllForQuit());
  ASSERT_TRUE(frontEnd.openProject(package, &error));
  ASSERT_TRUE(spinUntil([&] { return frontEnd.documentCount() == 1; }));
  EXPECT_EQ(tagTree(*frontEnd.documentAt(0)).join('\n').toStdString(), before.join('\n').toStdString());
  frontEnd.closeAllForQuit();
}
