/*
 * Checks what the project settings window shows and what it hands to its project when it is
 * dismissed. Since openModalForDocument blocks, each edit or press is put on a zero timer first
 * and runs inside the window's own event loop; the results are read after the call returns.
 * RecordingProject takes the document's place and keeps the calls it gets in lists, so a test can
 * also show that no call was made. The last test needs no window and passes a response and a
 * result straight to handleResponse.
 */
#include "document/VQProjectSettings.h"
#include "shell/VQProjectSettingsCtrl.h"
#include "ui/VQTextFields.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Records what the window asks for without applying it. Its settings therefore stay as the test
// set them, and every response is compared with the same stored values.
struct RecordingProject : VQProjectSettingsDocument {
  QVariantMap settings = VQProjectSettings::defaultSettings()->dict();
  QStringList names;
  QList<QVariantMap> updates;
  QList<QUrl> screenplays;
  QVariantMap projectSettingsDict() const override { return settings; }
  void setDisplayName(const QString &name) override { names << name; }
  void updateProjectSettings(const QVariantMap &update) override { updates << update; }
  void importScreenplay(const QUrl &url) override { screenplays << url; }
};

// Runs the window and presses a button once it is up.
void runAndPress(VQProjectSettingsCtrl &ctrl, RecordingProject &project, QPushButton *button,
                 std::function<void()> edit = {}) {
  // The timer has to be set before the modal call, which does not return until the window is
  // dismissed. The references captured here stay valid because the timer fires during that call.
  QTimer::singleShot(0, [&, button, edit] {
    if (edit)
      edit();
    button->click();
  });
  ctrl.openModalForDocument(&project, QString());
}

TEST(ProjectSettingsWindow, ShowsTheStructureFixedAndOkPassesItInDisplayForm) {
  RecordingProject project;
  project.settings.insert("project.structure", QStringLiteral("Show/Scene/Shot"));
  project.settings.insert("project.screenplay.path", QStringLiteral("/stories/ferry.fountain"));
  project.settings.insert("project.format.next.clip", QStringLiteral("YES"));
  project.settings.insert("project.title", QStringLiteral("Ferry"));
  VQProjectSettingsCtrl ctrl(project.settings);
  EXPECT_EQ(ctrl.settingsStoryStructurePopUp()->currentText(), QStringLiteral("Show \u2022 Scene \u2022 Shot"));
  // The structure is shown but cannot be changed in this window.
  EXPECT_FALSE(ctrl.settingsStoryStructurePopUp()->isEnabled());
  EXPECT_EQ(ctrl.settingsNewProjectName()->text(), QStringLiteral("Ferry"));
  runAndPress(ctrl, project, ctrl.settingsOKButton());
  ASSERT_EQ(project.updates.size(), 1);
  const QVariantMap &update = project.updates[0];
  // The update carries the bulleted display form, so whoever stores it has to pass it through
  // normalizedStructure, as the next check does, to get the path form.
  EXPECT_EQ(update.value("project.structure"), QStringLiteral("Show \u2022 Scene \u2022 Shot"));
  EXPECT_EQ(VQProjectSettings::normalizedStructure(update.value("project.structure").toString()),
            QStringLiteral("Project/Show/Scene/Shot"));
  EXPECT_EQ(update.value("project.screenplay.path"), QStringLiteral("/stories/ferry.fountain"))
      << "the stored path stays";
  // The window leaves this setting out of its update even though the project has a value for it.
  EXPECT_FALSE(update.contains("project.format.next.clip"));
  EXPECT_TRUE(project.names.isEmpty()) << "the name did not change";
  EXPECT_TRUE(project.screenplays.isEmpty());
}

TEST(ProjectSettingsWindow, OkAfterRenamingChangesTheDisplayName) {
  RecordingProject project;
  VQProjectSettingsCtrl ctrl(project.settings);
  runAndPress(ctrl, project, ctrl.settingsOKButton(),
              [&] { ctrl.settingsNewProjectName()->setText(QStringLiteral("Harbour Lights")); });
  // The project began with the default title "Untitled". Since the text differs at OK,
  // setDisplayName is called once, and the new title is in the update as well.
  EXPECT_EQ(project.names, QStringList{"Harbour Lights"});
  EXPECT_EQ(project.updates[0].value("project.title"), QStringLiteral("Harbour Lights"));
}

TEST(ProjectSettingsWindow, CancelAndClosingChangeNothing) {
  RecordingProject project;
  VQProjectSettingsCtrl ctrl(project.settings);
  // The frame rate is changed before Cancel, so the test shows that a pending edit is thrown away.
  runAndPress(ctrl, project, ctrl.settingsCancelButton(),
              [&] { ctrl.settingsFrameRatePopUp()->setCurrentText(QStringLiteral("60")); });
  // Rejecting the dialog is what closing it amounts to in Qt, and it must count as a cancel too.
  QTimer::singleShot(0, [&] { ctrl.window()->reject(); });
  ctrl.openModalForDocument(&project, QString());
  EXPECT_TRUE(project.updates.isEmpty());
  EXPECT_TRUE(project.names.isEmpty());
}

// With no settings the pop-ups have no entries, but the window still opens and OK still sends one
// update. Its frame rate is an empty string, since there is no entry to take it from.
TEST(ProjectSettingsWindow, WithoutSettingsOnlyTheDescriptionShows) {
  RecordingProject project;
  VQProjectSettingsCtrl ctrl(std::nullopt);
  QTimer::singleShot(0, [&] {
    EXPECT_EQ(ctrl.settingsDescription()->text(), QStringLiteral("Choose the format"));
    EXPECT_EQ(ctrl.settingsFrameRatePopUp()->count(), 0);
    ctrl.settingsOKClicked();
  });
  ctrl.openModalForDocument(&project, QStringLiteral("Choose the format"));
  ASSERT_EQ(project.updates.size(), 1);
  EXPECT_EQ(project.updates[0].value("project.video.frameRate"), QString());
}

TEST(ProjectSettingsWindow, AScreenplayPathThatNamesAFileIsImported) {
  QTemporaryDir dir;
  const QString script = dir.filePath(QStringLiteral("pilot.fountain"));
  // Creates an empty file: that it exists is enough for the import, whatever it contains.
  QFile(script).open(QIODevice::WriteOnly);
  RecordingProject project;
  QVariantMap result = project.settings;
  result.insert("project.screenplay.path", script);
  VQProjectSettingsCtrl::handleResponse(VQProjectSettingsCtrl::OKResponse, result, &project);
  EXPECT_EQ(project.screenplays, QList<QUrl>{QUrl::fromLocalFile(script)});
  EXPECT_EQ(project.updates[0].value("project.screenplay.path"), script);

  result.insert("project.screenplay.path", dir.path()); // a folder is not a screenplay
  VQProjectSettingsCtrl::handleResponse(VQProjectSettingsCtrl::OKResponse, result, &project);
  EXPECT_EQ(project.screenplays.size(), 1);
  // With a path that names no file, the update falls back to the path the project already had, and
  // the import count stays at one.
  EXPECT_EQ(project.updates[1].value("project.screenplay.path"), project.settings.value("project.screenplay.path"));
  // A cancelled response is ignored even with a full result, so the count stays at the two updates
  // from the OK responses.
  VQProjectSettingsCtrl::handleResponse(VQProjectSettingsCtrl::CancelResponse, result, &project);
  EXPECT_EQ(project.updates.size(), 2);
}

} // namespace
