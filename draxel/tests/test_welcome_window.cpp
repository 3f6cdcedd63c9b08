// ctest: one process per case
// The welcome controller lives for the run and picks its first tab when its
// window loads, so each case starts in a process of its own.
#include "document/VQUpdateChecker.h"
#include "export/VQVideoFormatCtrl.h"
#include "kit/VQDefaults.h"
#include "kit/VQScriptedPresenter.h"
#include "kit_test_support.h"
#include "shell/VQWelcomeCtrl.h"
#include "shell_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Drives the one shared welcome controller through its widgets, key events and actions, while
// panels, alerts and document requests are recorded instead of carried out. A case sets the recent
// list, a queued panel answer or a failure, shows the window, acts on it and reads what reached
// the recorders. The recent list has to be set before show(), because the starting tab follows
// from it. The controller outlives the fixture, so teardown takes the presenter away from it and
// hides the window.
class WelcomeWindow : public ::testing::Test {
protected:
  void SetUp() override { VQPresenter::setShared(&presenter); }
  void TearDown() override {
    VQPresenter::setShared(nullptr);
    welcome().hide();
  }
  static VQWelcomeCtrl &welcome() { return VQWelcomeCtrl::sharedWelcomeCtrl(); }
  // Makes paths only, no files. Index 0 counts as the newest, as the first tile and the first
  // selection show.
  QStringList recentPaths(int count) {
    QStringList paths;
    for (int i = 0; i < count; ++i)
      paths << dir.filePath(QStringLiteral("Project %1.vqproj").arg(i));
    return paths;
  }
  QTemporaryDir dir;
  VQScriptedPresenter presenter;
  ScopedDocuments scoped;
  RecordingDocuments &documents = scoped.documents;
};

TEST_F(WelcomeWindow, WithoutRecentProjectsOpensOnTheNewTabReadyToCreate) {
  welcome().show();
  EXPECT_TRUE(welcome().isVisible());
  EXPECT_EQ(welcome().tabView()->currentWidget(), welcome().nuProjectTab());
  EXPECT_TRUE(welcome().nuButton()->isChecked());
  EXPECT_FALSE(welcome().recentButton()->isChecked());
  EXPECT_EQ(welcome().chooseButton()->text(), QStringLiteral("Create Project"));
  EXPECT_TRUE(welcome().chooseButton()->isEnabled());
  EXPECT_TRUE(welcome().window()->windowFlags() & Qt::FramelessWindowHint);
  // The release this build was made as, not a stand-in.
  EXPECT_EQ(welcome().buildLabel()->text(), QStringLiteral("Build: %1 build %2")
                                                .arg(VQUpdateChecker::releaseVersionString(), VQUpdateChecker::buildNumberString()));
  // The label is compared with the result of the same function, so an empty version would pass
  // there; this line rules that out.
  EXPECT_FALSE(VQUpdateChecker::releaseVersionString().isEmpty());
}

TEST_F(WelcomeWindow, EightRecentProjectsOpenOnTheRecentTabWithTheNewestSelected) {
  documents.recent = recentPaths(8);
  welcome().show();
  EXPECT_EQ(welcome().tabView()->currentWidget(), welcome().recentProjectsTab());
  EXPECT_EQ(welcome().chooseButton()->text(), QStringLiteral("Open Project"));
  EXPECT_TRUE(welcome().chooseButton()->isEnabled());
  ASSERT_EQ(welcome().projectItems().size(), 8u);
  EXPECT_EQ(welcome().selectedItem(), welcome().projectItems()[0].get());
  EXPECT_EQ(welcome().projectItems()[0]->title(), QStringLiteral("Project 0"));
  EXPECT_EQ(welcome().projectItems()[0]->version(), QStringLiteral("1"));
  EXPECT_TRUE(welcome().projectItems()[0]->isSelected());
  EXPECT_FALSE(welcome().projectItems()[1]->isSelected());
  // Eight tiles still leave the scroll bar to appear as needed; with nine, in the next case, it is
  // always on.
  EXPECT_EQ(welcome().recentProjectsView()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

  // Return opens the selected project, as the button would.
  QTest::keyClick(welcome().window(), Qt::Key_Return);
  EXPECT_EQ(documents.opened, QStringList{documents.recent[0]});
  EXPECT_FALSE(welcome().isVisible());
}

TEST_F(WelcomeWindow, NineRecentProjectsKeepTheScrollersAndEnterOpensNothingWithoutASelection) {
  documents.recent = recentPaths(9);
  welcome().show();
  EXPECT_EQ(welcome().recentProjectsView()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

  // Deselecting the selected tile disables the button; Enter then does nothing.
  welcome().recentProjectsView()->selectionModel()->clearSelection();
  EXPECT_EQ(welcome().selectedItem(), nullptr);
  EXPECT_FALSE(welcome().chooseButton()->isEnabled());
  // The keypad's Enter is a different key from Return, so both have to be handled.
  QTest::keyClick(welcome().window(), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_TRUE(documents.opened.isEmpty());
  EXPECT_TRUE(welcome().isVisible());

  // Selecting another tile in either order leaves it selected and the button on.
  VQProjectItem *third = welcome().projectItems()[2].get();
  VQProjectItem *fourth = welcome().projectItems()[3].get();
  // For a moment two tiles are selected, and the old one's deselection arrives last. It must not
  // clear the selection that the fourth tile has already taken over, or the button would go off
  // with a tile still selected.
  third->setSelected(true);
  fourth->setSelected(true);
  third->setSelected(false);
  EXPECT_EQ(welcome().selectedItem(), fourth);
  EXPECT_TRUE(welcome().chooseButton()->isEnabled());
  QTest::keyClick(welcome().window(), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(documents.opened, QStringList{documents.recent[3]});
}

TEST_F(WelcomeWindow, DoubleClickingATileOpensThatProject) {
  documents.recent = recentPaths(3);
  welcome().show();
  QListView *view = welcome().recentProjectsView();
  view->resize(600, 400);
  const QRect tile = view->visualRect(view->model()->index(2, 0));
  ASSERT_TRUE(tile.isValid());
  // A press selects the tile; the second press of the pair is the double click.
  QTest::mousePress(view->viewport(), Qt::LeftButton, {}, tile.center());
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, tile.center());
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, tile.center());
  // The list has one entry: the single press only selects, and the double click opens the project
  // once.
  EXPECT_EQ(documents.opened, QStringList{documents.recent[2]});
  EXPECT_FALSE(welcome().isVisible());
}

TEST_F(WelcomeWindow, AProjectThatCannotOpenIsReportedByAnAlert) {
  documents.recent = recentPaths(1);
  // Opening fails with this text from here on, through the button and the panel alike. The window
  // hides after a successful open but has to stay after a failed one.
  documents.failure = QStringLiteral("The file \"library\" is damaged.");
  welcome().show();
  welcome().chooseClicked();
  ASSERT_EQ(presenter.alerts.size(), 1);
  EXPECT_EQ(presenter.alerts[0].informativeText, documents.failure);
  EXPECT_TRUE(welcome().isVisible()) << "the user starts again from the welcome window";

  // The Open tab's panel: the package type, and the same alert on failure.
  presenter.answerOpenPanel({documents.recent[0]});
  welcome().show();
  welcome().openClicked(welcome().openButton());
  ASSERT_EQ(presenter.openPanels.size(), 1);
  EXPECT_EQ(presenter.openPanels[0].message, QStringLiteral("Open Project"));
  EXPECT_EQ(presenter.openPanels[0].packageTypes, QStringList{"vqproj"});
  EXPECT_EQ(presenter.openPanels[0].directory, QDir::home().filePath(QStringLiteral("Documents/Velmora")));
  EXPECT_FALSE(welcome().openButton()->isChecked());
  EXPECT_EQ(presenter.alerts.size(), 2);
  EXPECT_TRUE(welcome().isVisible());
}

TEST_F(WelcomeWindow, CreatesAProjectFromTheControlsWithTheFirstClipFormat) {
  welcome().show();
  // While the first clip sets the format, the controls for frame rate, audio and video format are
  // disabled; unticking the box enables them.
  EXPECT_TRUE(welcome().firstClipCheckbox()->isChecked());
  EXPECT_FALSE(welcome().frameRatePopUp()->isEnabled());
  EXPECT_FALSE(welcome().audioPopUp()->isEnabled());
  EXPECT_FALSE(welcome().videoFormatCtrl()->videoFormatPopUp()->isEnabled());
  welcome().titleField()->setText(QStringLiteral("Harbour"));
  // Without a structure the path stops at "Show"; the default goes on to Scene and Shot, as the
  // case with missing screenplays shows.
  welcome().noStructureButton()->setChecked(true);
  QVariantMap settings = welcome().settingsDict();
  EXPECT_EQ(settings.value("project.format.next.clip"), QStringLiteral("YES"));
  EXPECT_EQ(settings.value("project.structure"), QStringLiteral("Project/Show"));
  EXPECT_FALSE(settings.value("project.video.frameRate").toString().isEmpty()) << "disabled values still count";
  EXPECT_EQ(settings.size(), 7);

  welcome().firstClipCheckbox()->click();
  EXPECT_TRUE(welcome().frameRatePopUp()->isEnabled());
  EXPECT_TRUE(welcome().videoFormatCtrl()->videoFormatPopUp()->isEnabled());
  welcome().frameRatePopUp()->setCurrentText(QStringLiteral("25"));
  QTest::keyClick(welcome().window(), Qt::Key_Return);
  ASSERT_EQ(documents.created.size(), 1);
  EXPECT_EQ(documents.createdTitles, QStringList{"Harbour"});
  EXPECT_EQ(documents.created[0].value("project.video.frameRate"), QStringLiteral("25"));
  EXPECT_EQ(documents.created[0].value("project.format.next.clip"), QStringLiteral("NO"));
  EXPECT_EQ(documents.created[0].value("project.screenplay.path"), QString());
  EXPECT_FALSE(welcome().isVisible());
}

TEST_F(WelcomeWindow, ReturnInATextFieldEndsEditingWithoutCreating) {
  welcome().show();
  welcome().titleField()->setFocus();
  // The key goes to the field itself, which has to keep it. A Return sent to the window creates
  // the project, as the case before shows.
  QTest::keyClick(welcome().titleField(), Qt::Key_Return);
  QTest::keyClick(welcome().titleField(), Qt::Key_Tab);
  EXPECT_TRUE(documents.created.isEmpty());
  EXPECT_TRUE(welcome().isVisible());
}

TEST_F(WelcomeWindow, ScreenplayChooserNamesAnUntitledProjectAfterTheFile) {
  welcome().show();
  const QString script = dir.filePath(QStringLiteral("Night Ferry.fountain"));
  // The temporary QFile creates an empty file and closes it at the end of the statement. The file
  // has to exist, because a path without a file falls back to the default structure when the
  // project is created.
  QFile(script).open(QIODevice::WriteOnly);
  // Choosing the screenplay option with no path runs the chooser at once.
  presenter.answerOpenPanel({script});
  welcome().screenplayStructureButton()->click();
  ASSERT_EQ(presenter.openPanels.size(), 1);
  EXPECT_EQ(presenter.openPanels[0].message, QStringLiteral("Import Fountain Screenplay"));
  EXPECT_EQ(presenter.openPanels[0].fileTypes, (QStringList{"fountain", "txt"}));
  EXPECT_EQ(welcome().screenplayPathField()->text(), script);
  // The file's base name, without ".fountain", becomes the title, since no title had been typed
  // yet.
  EXPECT_EQ(welcome().titleField()->text(), QStringLiteral("Night Ferry"));

  // The same file again changes neither field but selects the option.
  welcome().titleField()->setText(QStringLiteral("Untitled"));
  welcome().defaultStructureButton()->setChecked(true);
  presenter.answerOpenPanel({script});
  welcome().pathButtonClicked(welcome().screenplayPathButton());
  // The title follows the file only when the path changes and the title is still the untitled one.
  // Here the path is the same, so "Untitled" stays.
  EXPECT_EQ(welcome().titleField()->text(), QStringLiteral("Untitled"));
  EXPECT_TRUE(welcome().screenplayStructureButton()->isChecked());

  // Another title stays as typed.
  welcome().titleField()->setText(QStringLiteral("Mine"));
  const QString other = dir.filePath(QStringLiteral("Other.txt"));
  presenter.answerOpenPanel({other});
  welcome().pathButtonClicked(welcome().screenplayPathButton());
  EXPECT_EQ(welcome().titleField()->text(), QStringLiteral("Mine"));

  // Puts back the path that exists, because Other.txt was never written to disk and would count as
  // missing on creation.
  welcome().screenplayPathField()->setText(script);
  welcome().chooseClicked();
  EXPECT_EQ(documents.createdScreenplays, QStringList{script});
  EXPECT_EQ(documents.created[0].value("project.screenplay.path"), script);
}

TEST_F(WelcomeWindow, MissingScreenplaysAreNotifiedAndTheDefaultStructureIsUsed) {
  PrivateSessionBus bus;
  // Notifications go out over the session bus, so a private one keeps them off the desktop and
  // lets the test read them.
  ASSERT_TRUE(bus.isUp()) << "dbus-daemon";
  welcome().show();
  // setChecked emits no clicked signal, unlike the click() in the case before, and no panel answer
  // is queued here.
  welcome().screenplayStructureButton()->setChecked(true);
  welcome().screenplayPathField()->setText(QString());
  welcome().chooseClicked();
  welcome().screenplayPathField()->setText(dir.path()); // a folder, not a file
  welcome().chooseClicked();
  // The notices arrive over the bus some time after chooseClicked returns, so the wait is for
  // both. They are expected in the order of the two calls.
  ASSERT_TRUE(spinUntil([&] { return bus.service.received.size() == 2; }));
  EXPECT_EQ(bus.service.received[0].summary, QStringLiteral("No screenplay file specified"));
  EXPECT_EQ(bus.service.received[0].body, QStringLiteral("Using default story structure: / Show / Scene / Shot"));
  EXPECT_EQ(bus.service.received[1].summary, QStringLiteral("Screenplay file not found"));
  EXPECT_EQ(bus.service.received[1].body,
            dir.path() + QStringLiteral("\nUsing default story structure: / Show / Scene / Shot"));
  EXPECT_TRUE(bus.service.received[1].hints.value("suppress-sound").toBool());
  ASSERT_EQ(documents.created.size(), 2);
  for (const QVariantMap &settings : documents.created) {
    EXPECT_EQ(settings.value("project.screenplay.path"), QString());
    EXPECT_EQ(settings.value("project.structure"), QStringLiteral("Project/Show/Scene/Shot"));
  }
  // No screenplay path is handed on in either case, but both projects are still created: a missing
  // file costs the import, not the project.
  EXPECT_EQ(documents.createdScreenplays, (QStringList{QString(), QString()}));
}

TEST_F(WelcomeWindow, ShowAtLaunchWritesItsDefaultAndTheOppositeForKeepingWindows) {
  // Set before show(), because the box is expected to match the default once the window is up.
  VQDefaults::standard().setBool(QStringLiteral("showWelcomeWindowAtLaunch"), true);
  welcome().show();
  EXPECT_TRUE(welcome().showWelcomeButton()->isChecked());
  welcome().showWelcomeButton()->click();
  // The two defaults are kept opposite: false for the welcome window means true for keeping
  // windows, and the next click swaps them.
  EXPECT_FALSE(VQDefaults::standard().boolForKey(QStringLiteral("showWelcomeWindowAtLaunch")));
  EXPECT_TRUE(VQDefaults::standard().boolForKey(QStringLiteral("NSQuitAlwaysKeepsWindows")));
  welcome().showWelcomeButton()->click();
  EXPECT_TRUE(VQDefaults::standard().boolForKey(QStringLiteral("showWelcomeWindowAtLaunch")));
  EXPECT_FALSE(VQDefaults::standard().boolForKey(QStringLiteral("NSQuitAlwaysKeepsWindows")));
}

TEST_F(WelcomeWindow, TabActionsIgnoreOtherSenders) {
  welcome().show();
  // The action heeds only its own button as sender, so a call from the New button leaves the tab
  // as it is.
  welcome().recentClicked(welcome().nuButton());
  EXPECT_EQ(welcome().tabView()->currentWidget(), welcome().nuProjectTab());
  welcome().recentClicked(welcome().recentButton());
  EXPECT_EQ(welcome().tabView()->currentWidget(), welcome().recentProjectsTab());
  EXPECT_FALSE(welcome().chooseButton()->isEnabled()) << "no recent project to open";
  welcome().firstClipClicked(welcome().nuButton());
  EXPECT_FALSE(welcome().audioPopUp()->isEnabled());
}

} // namespace
