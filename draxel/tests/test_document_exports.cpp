// The export commands and the screenplay commands of a project window.

#include "document_commands_support.h"
#include "export/VQExportWindowController.h"
#include "kit/VQUndoManager.h"
#include "shell/VQWindowController.h"
#include "library/VQLibrary.h"
#include "library_fixtures.h"
#include "screenplay_editor/VQScreenplayEditorWindowController.h"
#include "shell/VQWelcomeCtrl.h"
#include "shared_exporter_scope.h"
#include "shell_test_support.h"
#include "story/VQStory.h"
#include "theme/VQStringAdditions.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <QFile>

namespace {
// A file that cannot be opened gives empty bytes, so a contains() check on a missing export fails
// as an ordinary expectation.
QByteArray readExportedFile(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
// Joins both texts of each alert in the order shown, so a single comparison checks the wording,
// the number and the order of the alerts.
QStringList alertTexts(const VQScriptedPresenter &presenter) {
  QStringList texts;
  for (const VQAlert &alert : presenter.alerts) texts << alert.message + " | " + alert.informativeText;
  return texts;
}
} // namespace

TEST(DocumentExports, InterchangeFilesWrittenWhereThePanelSays) {
  CommandProject p;
  ScriptedPresenterScope scope;
  QTemporaryDir dir;
  // The answer is queued before the command because the panel is answered while the export call
  // runs. One answer serves one panel; a panel that finds none queued counts as cancelled, which
  // the later calls rely on.
  scope.presenter.answerSavePanel(dir.filePath("cut.fcpxml"));
  p.doc->exportFCPXXML();
  ASSERT_EQ(scope.presenter.savePanels.size(), 1);
  EXPECT_EQ(scope.presenter.savePanels[0].title, "Choose location to export FCP X XML file");
  EXPECT_EQ(scope.presenter.savePanels[0].fileTypes, QStringList{"fcpxml"});
  EXPECT_EQ(scope.presenter.savePanels[0].fileName, "INT. HOUSE");
  EXPECT_TRUE(readExportedFile(dir.filePath("cut.fcpxml")).contains("<fcpxml"));

  scope.presenter.answerSavePanel(dir.filePath("cut.xml"));
  p.doc->exportFCP7XML();
  // The presenter keeps earlier panels, so the second export's panel is at index 1.
  EXPECT_EQ(scope.presenter.savePanels[1].title, "Choose location to export FCP 7 XML file");
  const QByteArray fcp7 = readExportedFile(dir.filePath("cut.xml"));
  EXPECT_TRUE(fcp7.contains("<xmeml version=\"5\">"));
  // No video format in the project: a 1920 x 1080 frame.
  EXPECT_TRUE(fcp7.contains("<width>1920</width>"));

  // Cancelled: nothing written, nothing shown.
  p.doc->exportFCP7XML();
  EXPECT_TRUE(scope.presenter.alerts.isEmpty());
  // The two files are cut.fcpxml and cut.xml from the exports above; a cancelled export that left
  // a partial file behind would make it three.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);

  // A folder that cannot be written.
  scope.presenter.answerSavePanel(dir.filePath("missing/cut.xml"));
  p.doc->exportFCP7XML();
  ASSERT_EQ(scope.presenter.alerts.size(), 1);
  EXPECT_EQ(scope.presenter.alerts[0].message, "Export FCP 7 XML failed");
  // Only the start is compared, because the rest holds the temporary folder's path, which changes
  // from run to run.
  EXPECT_TRUE(scope.presenter.alerts[0].informativeText.startsWith("Can't write to file://"));
}

TEST(DocumentExports, RefusalsComeInOrder) {
  ScriptedPresenterScope scope;
  {
    DocumentProject bare; // no window, so no timeline
    // The missing timeline is reported as an alert before a panel is asked for, and the inner
    // block ends this project before the next one is made.
    bare.doc->exportFCPXXML();
  }
  CommandProject p;
  p.openAndSelect(p.notes); // an empty timeline
  p.doc->exportFCP7XML();
  EXPECT_EQ(alertTexts(scope.presenter),
            (QStringList{"Export FCP X XML failed | No timeline", "Can't Export FCP 7 XML | Empty timeline"}));
  // Both refusals come before the save panel, so the user is not asked for a place for an export
  // that cannot happen.
  EXPECT_TRUE(scope.presenter.savePanels.isEmpty());
}

TEST(DocumentExports, SelectionExportSettings) {
  CommandProject p;
  ScriptedPresenterScope scope;
  SharedExporterScope exporterScope;
  VQExportWindowController &exporter = exporterScope.exporter();

  // Nothing selected: the open timeline names the export and lends its length.
  p.doc->setSelection({});
  p.doc->exportSelection();
  EXPECT_EQ(exporter.shortTitle(), "INT. HOUSE");
  // At 30 frames a second this is 2 s and 15 frames, 2 + 15/30 = 2.5 s, the end of the scene's
  // timeline.
  EXPECT_EQ(exporter.duration(), "00:00:02:15");
  EXPECT_EQ(exporter.frameRate(), 30.0);
  EXPECT_EQ(exporter.timeline(), p.sceneTab->representedObject());

  // Two nodes: the first one's name, both durations.
  p.doc->setSelection({QVariant::fromValue(p.node(p.shot)), QVariant::fromValue(p.node(p.scene))});
  p.doc->exportSelection();
  EXPECT_EQ(exporter.shortTitle(), "Shot 1");
  // The long title is the story path joined with "-", with the colons and slashes taken out.
  EXPECT_EQ(exporter.longTitle(), p.node(p.shot)->storyPathName("-").remove(':').remove('/'));
  // The length the export writes: Shot 1 has no span of its own, so nothing;
  // the scene spans its whole timeline (0.01 s to 2.5 s).
  EXPECT_EQ(exporter.duration(), VQAdditions::timecodeWithTimeInSeconds(2.49, 30));
  EXPECT_EQ(exporter.selection().size(), 2);
  EXPECT_TRUE(scope.presenter.alerts.isEmpty());
}

TEST(DocumentScreenplay, NewScreenplayFromTheEditorOnly) {
  CommandProject p;
  VQScreenplayEditorViewController *editor = windowControllerOf(*p.doc)->screenplayEditorWindowController()->screenplayEditorViewController();
  const int children = p.node(p.film)->children().size();
  // Counts the fit requests over the whole test: the refused call must add none and the two
  // accepted ones add one each, hence 2 at the end.
  QSignalSpy fits(p.sceneTab, &VQTimelineViewController::timelineFitRequested);
  p.doc->addNewScreenplay(p.sceneTab); // not the editor
  EXPECT_EQ(p.node(p.film)->children().size(), children);
  p.doc->addNewScreenplay(editor);
  p.doc->addNewScreenplay(editor);
  // The root is looked up again after the commands, so the check sees the project's current node
  // and not one fetched before the change.
  const auto root = p.node(p.film);
  ASSERT_EQ(root->children().size(), children + 2);
  // Two screenplays were added in a row with no name given, and the second is told apart by the
  // number at its end.
  EXPECT_EQ(root->children().last()->name(), "INT. LOCATION - TIME 2");
  // The current tab and the editor show the new node.
  ASSERT_TRUE(editor->root() && editor->root()->storyNode());
  // The nodes are matched by their id and not by pointer; a result of 0 means the ids are equal.
  EXPECT_EQ(zi_string::compare(editor->root()->storyNode()->_node_id().get(),
                               root->children().last()->baseNode()->_node_id().get()),
            0);
  EXPECT_EQ(p.sceneTab->representedObject()->title(), "INT. LOCATION - TIME 2");
  EXPECT_EQ(fits.size(), 2);
}

TEST(DocumentScreenplay, FountainImportNamedAfterTheFileAndNotUndoable) {
  CommandProject p;
  ScriptedPresenterScope scope;
  QTemporaryDir dir;
  const QString pilot = libfix::writeText(dir, "Pilot.fountain", "INT. LAB - NIGHT\n\nSparks.\n\nEXT. ROOF - DAY\n\nWind.\n");
  // Something undoable before the import.
  p.doc->updateAssets({{"AssetList", QVariantList{VQVariantFromObject(VQObject::newWithObject(p.asset(p.notes)))}},
                       {"updateType", "clickEvent"}});
  // Without a step on the undo stack here, the canUndo() check after the import would pass even if
  // the import left the stack alone.
  ASSERT_TRUE(p.doc->undoManager()->canUndo());

  scope.presenter.answerOpenPanel({pilot});
  p.doc->importFountain();
  ASSERT_EQ(scope.presenter.openPanels.size(), 1);
  EXPECT_EQ(scope.presenter.openPanels[0].message, "Import Fountain Screenplay");
  EXPECT_EQ(scope.presenter.openPanels[0].fileTypes, (QStringList{"fountain", "txt"}));
  const auto added = p.node(p.film)->children().last();
  EXPECT_EQ(added->name(), "Pilot");
  EXPECT_EQ(added->valueForKey("url").toString(), QUrl::fromLocalFile(pilot).toString(QUrl::FullyEncoded));
  // The rate is the exact quotient, about 29.97; a rounded 29.97 would fail this comparison.
  EXPECT_EQ(added->asset()->fps, 30000.0 / 1001.0);
  EXPECT_FALSE(added->valueForKey("date-created").toString().isEmpty());
  EXPECT_EQ(p.doc->projectSettings()->dict().value("project.screenplay.path"), pilot);
  // The import also drops the step made before it, so undo cannot reach back past the new
  // screenplay.
  EXPECT_FALSE(p.doc->undoManager()->canUndo());

  // An unreadable file changes nothing; a cancelled panel neither.
  const int children = p.node(p.film)->children().size();
  VQLogCapture log;
  // This file was never written, so the read fails: one log line, no new node, and the stored
  // screenplay path stays at the earlier import. The importFountain() call after it has no answer
  // queued and so ends as cancelled.
  p.doc->importScreenplay(QUrl::fromLocalFile(dir.filePath("gone.fountain")));
  p.doc->importFountain();
  EXPECT_EQ(p.node(p.film)->children().size(), children);
  EXPECT_EQ(log.count("importScreenplay: cannot read " + dir.filePath("gone.fountain")), 1);
  EXPECT_EQ(p.doc->projectSettings()->dict().value("project.screenplay.path"), pilot);

  // The export command is passed on to the screenplay editor as a signal, so the spy has to be in
  // place before the command runs.
  QSignalSpy exports(windowControllerOf(*p.doc)->screenplayEditorWindowController()->screenplayEditorViewController(),
                     &VQScreenplayEditorViewController::exportScreenplayRequested);
  p.doc->exportScreenplay(nullptr);
  EXPECT_EQ(exports.count(), 1);
}

TEST(DocumentScreenplay, OpenCommandShowsTheSharedWelcomeWindowWithTheRecentProjects) {
  CommandProject p;
  ScopedDocuments scoped;
  QTemporaryDir dir;
  scoped.documents.recent = QStringList{dir.filePath("Western.vqproj"), dir.filePath("Pilot.vqproj")};
  VQWelcomeCtrl &welcome = VQWelcomeCtrl::sharedWelcomeCtrl();
  // The welcome window is shared by the whole process and may still be open from elsewhere; hidden
  // first, it can only be visible below because the command showed it.
  welcome.hide();
  p.doc->openDocument(nullptr);
  EXPECT_TRUE(welcome.isVisible());
  EXPECT_TRUE(welcome.window()->isVisible());
  ASSERT_EQ(welcome.projectItems().size(), 2u);
  // The title is the file name without its extension, and the items keep the order of the recent
  // list. Neither project file exists on disk, yet both are listed.
  EXPECT_EQ(welcome.projectItems()[0]->title(), "Western");
  // Hidden again so that the shared window does not stay open for the tests that run afterwards.
  welcome.hide();
}
