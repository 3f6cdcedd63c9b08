// A new project made from a Fountain screenplay, as the welcome window's
// Create Project asks for it: the story is the imported screenplay under the
// project node, its show is selected, and the project opens without undo.

#include "document/VQDocument.h"
#include "document/VQProjectSettings.h"
#include "document_test_support.h"
#include "library/VQLibrary.h"
#include "shell/VQProjectFrontEnd.h"
#include "shell/VQShellDocuments.h"
#include "shell/VQWelcomeCtrl.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// A title page, ended by the first blank line, then two scenes. The headings beginning with INT.
// and EXT. become the scene names the first test expects.
const char kScreenplay[] = "Title: Harbour Lights\n"
                           "\n"
                           "INT. HOUSE - DAY\n"
                           "\n"
                           "Anna opens the shutters.\n"
                           "\n"
                           "EXT. HARBOUR - NIGHT\n"
                           "\n"
                           "The boats come in.\n";

// Lists direct children only, in order. Called on the root it gives the shows, not the scenes
// inside them.
QStringList childNames(const VQStoryNodePtr &node) {
  QStringList names;
  for (const VQStoryNodePtr &child : node->children()) names << child->name();
  return names;
}

// Starts from the welcome window's own settings and adds the screenplay path, so the project gets
// the same settings as one made by hand. The check is an EXPECT because ASSERT cannot be used in a
// function that returns a value; callers test the returned pointer instead. The new document is
// taken to be the last in the list.
VQDocument *createFromScreenplay(VQProjectFrontEnd &frontEnd, const QString &path) {
  QVariantMap settings = VQWelcomeCtrl::sharedWelcomeCtrl().settingsDict();
  settings.insert(kVQProjectScreenplayPath, path);
  QString error;
  EXPECT_TRUE(frontEnd.createProject(settings, path, "Harbour", &error)) << error.toStdString();
  return frontEnd.documentAt(frontEnd.documentCount() - 1);
}
} // namespace

TEST(NewProjectFromScreenplay, TheStoryIsTheImportedScreenplay) {
  QTemporaryDir dir;
  const QString path = dir.filePath("harbour.fountain");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(kScreenplay);
  // Closed before the project is created, so that the text is on disk when the importer reads it.
  file.close();
  ScriptedPresenterScope scope;
  VQProjectFrontEnd frontEnd(nullptr);
  VQDocument *doc = createFromScreenplay(frontEnd, path);
  ASSERT_TRUE(doc);
  endEvent();

  const VQStoryNodePtr root = doc->story()->library()->rootNode();
  ASSERT_TRUE(root);
  // Only what the screenplay brings: no empty show of the default structure.
  // The title page's Title names the show.
  ASSERT_EQ(childNames(root), QStringList{"Harbour Lights"});
  const VQStoryNodePtr show = root->children().first();
  EXPECT_TRUE(show->isShow());
  QStringList scenes;
  // Collected in story order, so the comparison also fails if the scenes are imported in the wrong
  // order.
  for (const VQStoryNodePtr &child : show->children()) scenes += child->name();
  EXPECT_EQ(scenes, (QStringList{"INT. HOUSE - DAY", "EXT. HARBOUR - NIGHT"}));

  // The selection is exactly one node, the show, and not the project node above it.
  EXPECT_EQ(doc->selection(), QVariantList{QVariant::fromValue(show)});
  // The path is kept in the project's settings after the import, not just used once.
  EXPECT_EQ(doc->projectSettings()->dict().value(kVQProjectScreenplayPath), path);
  EXPECT_EQ(doc->displayName(), "Harbour");
  EXPECT_FALSE(doc->undoManager()->canUndo());
  ASSERT_TRUE(windowControllerOf(*doc));
  EXPECT_TRUE(windowControllerOf(*doc)->window()->isVisible());
  frontEnd.closeAllForQuit();
}

TEST(NewProjectFromScreenplay, TheShowIsNamedByItsTitleElseByTheFile) {
  // The first title spans two lines with emphasis marks: only its first line counts, and the
  // underscore and asterisks are stripped, leaving "NIGHT & DAY". The other two have no Title, one
  // with a title page and one without, and fall back to the file's base name. The project is
  // called "Harbour" with a capital, so the lower-case "harbour" can only have come from the file.
  const struct {
    const char *text, *name;
  } cases[] = {
      {"Title:\n    _**NIGHT & DAY**_\n    Part Two\nAuthor: A. Writer\n\nEXT. PATIO - DAY\nHot.\n", "NIGHT & DAY"},
      {"Author: A. Writer\n\nINT. HOUSE - DAY\n\nQuiet.\n", "harbour"},
      {"INT. HOUSE - DAY\n\nQuiet.\n", "harbour"},
  };
  for (const auto &c : cases) {
    // A new folder for each case lets all of them use the same file name, which the fallback
    // depends on.
    QTemporaryDir dir;
    const QString path = dir.filePath("harbour.fountain");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.text);
    file.close();
    ScriptedPresenterScope scope;
    VQProjectFrontEnd frontEnd(nullptr);
    VQDocument *doc = createFromScreenplay(frontEnd, path);
    ASSERT_TRUE(doc);
    endEvent();
    EXPECT_EQ(childNames(doc->story()->library()->rootNode()), QStringList{c.name}) << c.text;
    frontEnd.closeAllForQuit();
  }
}

TEST(NewProjectFromScreenplay, AnUnreadableFileLeavesTheBareProjectSelected) {
  QTemporaryDir dir;
  ScriptedPresenterScope scope;
  VQProjectFrontEnd frontEnd(nullptr);
  // A folder passes for a path but holds no screenplay.
  VQDocument *doc = createFromScreenplay(frontEnd, dir.path());
  // Creation still succeeds when nothing can be imported.
  ASSERT_TRUE(doc);
  endEvent();
  const VQStoryNodePtr root = doc->story()->library()->rootNode();
  ASSERT_TRUE(root);
  // No default show is put in place of the missing screenplay, so the project node is all there is
  // to select.
  EXPECT_TRUE(root->children().isEmpty());
  EXPECT_EQ(doc->selection(), QVariantList{QVariant::fromValue(root)});
  EXPECT_FALSE(doc->undoManager()->canUndo());
  frontEnd.closeAllForQuit();
}

TEST(NewProjectFromScreenplay, TheWelcomeWindowProposesTheTitlePagesTitleAsTheProjectsName) {
  QTemporaryDir dir;
  // The file names differ from the titles on purpose: "sample" must give way to "Harbour Lights",
  // while "quarry" has no Title and is proposed itself.
  const struct {
    const char *file, *text, *proposed;
  } cases[] = {
      {"sample.fountain", kScreenplay, "Harbour Lights"},
      {"quarry.fountain", "Author: A. Writer\n\nINT. QUARRY - DAY\n\nDust.\n", "quarry"},
  };
  for (const auto &c : cases) {
    const QString path = dir.filePath(QString::fromLatin1(c.file));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.text);
    file.close();
    ScriptedPresenterScope scope;
    VQProjectFrontEnd frontEnd(nullptr);
    // The Create Project button reaches the front end through this registration, so it has to be
    // in place before the clicks.
    VQShellDocuments::install(&frontEnd);
    VQWelcomeCtrl &welcome = VQWelcomeCtrl::sharedWelcomeCtrl();
    welcome.show();
    QTest::mouseClick(welcome.nuButton(), Qt::LeftButton);
    // The welcome controller is shared and outlives each round, so both fields are reset.
    // Otherwise the name proposed for the first file could still be there for the second.
    welcome.titleField()->setText(QStringLiteral("Untitled"));
    welcome.screenplayPathField()->clear();
    // The answer is queued before the click, because the click is what opens the panel.
    scope.presenter.answerOpenPanel({path});
    QTest::mouseClick(welcome.screenplayPathButton(), Qt::LeftButton);
    EXPECT_EQ(welcome.titleField()->text(), QString::fromUtf8(c.proposed)) << c.file;
    QTest::mouseClick(welcome.chooseButton(), Qt::LeftButton);
    // Stops here if no project was made, since the next line reads document 0.
    ASSERT_EQ(frontEnd.documentCount(), 1) << c.file;
    EXPECT_EQ(frontEnd.documentAt(0)->displayName(), QString::fromUtf8(c.proposed)) << c.file;
    frontEnd.closeAllForQuit();
    // The front end is local to this round, so it is unregistered before it is destroyed.
    VQShellDocuments::install(nullptr);
  }
}
