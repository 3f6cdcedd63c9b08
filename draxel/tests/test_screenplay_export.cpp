// Fountain export from the screenplay editor: the file reads back as the
// editor's text (shots left out), the save panel's extension rules, and
// failures told to the user.

#include "screenplay_test_support.h"

#include "library/VQEngineBridge.h"
#include "screenplay_editor/VQScreenplayExport.h"

#include "vqbase/vq_array.h"
#include "vqtimeline/vq_fountain.h"
#include "vqtimeline/vq_screenplay.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// (type, text) of every element the engine reads from the file or text's lines.
QList<std::pair<QString, QString>> elementsOfLines(const vq_sptr<zi_array> &lines) {
  // Starts empty and stays so when the lines are null or the engine gives no elements, so a file
  // that could not be read compares as an empty list instead of crashing the test.
  QList<std::pair<QString, QString>> result;
  const vq_sptr<zi_array> elements = lines ? __screenplay_elements_fountain(lines) : nullptr;
  // An object that does not answer as a screenplay element is skipped. Texts are trimmed, so two
  // sources still match when they differ only in the white space around an element.
  for (uint64_t i = 0; elements && i < elements->_count(); ++i)
    if (const auto element = vq_query<zi_screenplay_element>(elements->_element(i)))
      result.append({VQQString(element->_type()), VQQString(element->_text()).trimmed()});
  return result;
}

QList<std::pair<QString, QString>> elementsOfFile(const QString &path) {
  return elementsOfLines(__import_text_file(path.toUtf8().constData()));
}

// The text goes through a file so that both sides of a comparison take the same way through the
// engine's importer. The file is closed before it is read, which flushes the buffered bytes, and a
// second call on the same folder overwrites it.
QList<std::pair<QString, QString>> elementsOfText(const QString &text, const QTemporaryDir &dir) {
  const QString path = dir.filePath(QStringLiteral("expected.txt"));
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(text.toUtf8());
  file.close();
  return elementsOfFile(path);
}

// Two scene headings, hence the two Scene nodes the tests count on. The dialogue holds an equals
// sign in the middle of a line, where Fountain does not read it as the mark of a synopsis.
const char kScript[] = "INT. HOUSE - DAY\n\nMaria waits.\n\nMARIA\nA = B, she says.\n\nEXT. GARDEN - NIGHT\n\nRoses.\n";
} // namespace

TEST(ScreenplayExport, TheFileReadsBackAsTheEditorsTextWithoutShots) {
  ScreenplayEditorProject p;
  QTemporaryDir dir;
  p.pasteText(QString::fromUtf8(kScript));
  // An assertion rather than an expectation, since the code below takes the first scene by index.
  ASSERT_EQ(p.nodesOfLevel("Scene").size(), 2);
  // A sequence in front of the scenes, and a shot in the first scene.
  p.editor->setSelectedObjects({p.editor->root()});
  p.editor->addStoryGroup();
  p.settle();
  ASSERT_EQ(p.nodesOfLevel("Story Group").size(), 1);
  p.addShotTo(p.nodesOfLevel("Scene")[0]);
  ASSERT_EQ(p.nodesOfLevel("Shot").size(), 1);

  // The chosen path has no extension, so the export must add one: "Pilot" is looked for below as
  // "Pilot.fountain".
  const QString path = dir.filePath(QStringLiteral("Pilot"));
  // The answer has to be set before the export is started, because the export asks the panel while
  // it runs.
  p.presenter.presenter.answerSavePanel(path);
  p.editor->exportScreenplay(nullptr);
  ASSERT_EQ(p.presenter.presenter.savePanels.size(), 1);
  const VQSavePanel &panel = p.presenter.presenter.savePanels.first();
  EXPECT_EQ(panel.title, QStringLiteral("Choose location to save fountain file"));
  EXPECT_EQ(panel.fileTypes, QStringList({QStringLiteral("fountain"), QStringLiteral("txt")}));
  EXPECT_EQ(panel.fileName, p.editor->root()->displayName());

  QFile file(path + QStringLiteral(".fountain"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString written = QString::fromUtf8(file.readAll());
  const QString editorText = p.view->toPlainText();
  // The raw text is compared first, apart from white space at both ends, then what the engine
  // reads from it. The shot added above is in neither.
  EXPECT_EQ(written.trimmed(), editorText.trimmed());
  EXPECT_TRUE(written.contains(QStringLiteral("A = B, she says.")));
  const auto elements = elementsOfFile(file.fileName());
  EXPECT_EQ(elements, elementsOfText(editorText, dir));
  EXPECT_TRUE(elements.contains(std::pair<QString, QString>(QStringLiteral("scene"), QStringLiteral("INT. HOUSE - DAY"))));
  EXPECT_TRUE(p.presenter.presenter.alerts.isEmpty());
}

TEST(ScreenplayExport, ExtensionsAndFailures) {
  ScreenplayEditorProject p;
  QTemporaryDir dir;
  p.pasteText(QString::fromUtf8(kScript));
  // The name typed into the panel and the file expected on disk. A bare "a" gains ".fountain",
  // while an extension already there stays, even "md", which the panel does not offer.
  const struct {
    const char *chosen, *written;
  } names[] = {{"a", "a.fountain"}, {"b.txt", "b.txt"}, {"c.fountain", "c.fountain"}, {"d.md", "d.md"}};
  for (const auto &name : names) {
    p.presenter.presenter.answerSavePanel(dir.filePath(QString::fromUtf8(name.chosen)));
    p.editor->exportScreenplay(nullptr);
    EXPECT_TRUE(QFile::exists(dir.filePath(QString::fromUtf8(name.written)))) << name.written;
  }
  EXPECT_TRUE(p.presenter.presenter.alerts.isEmpty());

  // A cancelled panel writes nothing and says nothing.
  const int files = int(QDir(dir.path()).entryList(QDir::Files).size());
  // No answer was set for this export, since the loop set one for each of its own, so the panel
  // counts as cancelled. The number of files in the folder must not change.
  p.editor->exportScreenplay(nullptr);
  EXPECT_EQ(int(QDir(dir.path()).entryList(QDir::Files).size()), files);
  EXPECT_TRUE(p.presenter.presenter.alerts.isEmpty());

  // A folder that does not exist: the alert names the file.
  p.presenter.presenter.answerSavePanel(dir.filePath(QStringLiteral("missing/e.fountain")));
  p.editor->exportScreenplay(nullptr);
  // The list was empty up to here, so this one alert comes from the failed write. The assertion
  // also guards the access to the first alert below.
  ASSERT_EQ(p.presenter.presenter.alerts.size(), 1);
  EXPECT_TRUE(p.presenter.presenter.alerts.first().message.contains(QStringLiteral("e.fountain")));
}

TEST(ScreenplayExport, AShotRootAndAnUnknownNodeGiveNothingOfTheirOwn) {
  ScreenplayEditorProject p;
  p.pasteText(QString::fromUtf8(kScript));
  const VQScreenplayNodePtr scene = p.nodesOfLevel("Scene")[0];
  p.addShotTo(scene);
  // Taking the value by position gives a null pointer when there is no shot, which the assertion
  // then reports, where plain indexing would be out of range.
  const VQScreenplayNodePtr shot = p.nodesOfLevel("Shot").value(0);
  ASSERT_TRUE(shot);
  // The lookup handed to the export: it finds the editor's node for an engine node by its handle.
  // The export takes it as a parameter, so a test can hide nodes from it.
  auto table = [&p](const vq_sptr<zi_storynode> &node) {
    return p.editor->assetTableNode(VQObject::newWithObject(node->_handle()));
  };
  EXPECT_EQ(VQScreenplayExportText(shot->storyNode(), p.library(), table), QString());
  // The scene has a shot below it, yet the result is exactly the scene's own text, so the shot
  // adds nothing, not even a blank line.
  EXPECT_EQ(VQScreenplayExportText(scene->storyNode(), p.library(), table), scene->text());
  // Nodes the table does not know give their children's text only.
  const auto onlyScenes = [&](const vq_sptr<zi_storynode> &node) {
    // Gives null for whatever is not a scene, including the root and the shot, as if the editor
    // did not know them.
    const VQScreenplayNodePtr entry = table(node);
    return entry && entry->isScene() ? entry : nullptr;
  };
  // The root itself is unknown to this lookup, so the walk has to go on below it and the text
  // begins with the first scene heading.
  const QString scenes = VQScreenplayExportText(p.editor->root()->storyNode(), p.library(), onlyScenes);
  EXPECT_TRUE(scenes.startsWith(QStringLiteral("INT. HOUSE - DAY")));
  EXPECT_TRUE(scenes.contains(QStringLiteral("EXT. GARDEN - NIGHT")));
  EXPECT_EQ(VQScreenplayExportText(nullptr, p.library(), table), QString());
}
