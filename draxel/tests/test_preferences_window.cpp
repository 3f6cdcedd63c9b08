// ctest: one process per case
// The preferences window and the bar registry live for the run, so each
// case starts in a process of its own.
#include "kit/VQDefaults.h"
#include "kit_test_support.h"
#include "library_fixtures.h"
#include "shell/VQCenterBarViewController.h"
#include "shell/VQPreferencesCtrl.h"
#include "theme/VQPlatformButton.h"
#include "ui/VQUICommonObject.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Both helpers return the one shared object, so edits, visibility and stored values carry over
// from one call to the next within a case.
VQPreferencesCtrl &prefs() { return VQPreferencesCtrl::sharedInstance(); }
VQDefaults &defaults() { return VQDefaults::standard(); }

TEST(PreferencesWindow, OkWritesTheControlsAndTheHandlerLearnsHowItClosed) {
  QList<bool> answers;
  // The handler stays installed after the window closes: the plain show() further down still
  // reports to it. The list it captures by reference must therefore outlive both closings.
  prefs().showWithCompletionHandler([&answers](bool ok) { answers << ok; });
  // Showing the window fills the controls from the stored defaults.
  EXPECT_EQ(prefs().startTimecodeField()->text(), defaults().stringForKey("startTimecode"));
  EXPECT_EQ(prefs().stillDurationField()->text(), QStringLiteral("5"));
  prefs().startTimecodeField()->setText(QStringLiteral("01:00:00:00"));
  prefs().timecodeUnitPopup()->setCurrentText(QStringLiteral("Frames"));
  // Only the leading number of the text is kept, so "12s" is stored as 12.
  prefs().stillDurationField()->setText(QStringLiteral("12s"));
  prefs().transitionDurationField()->setText(QStringLiteral("soon")); // not a number: stored as 0
  prefs().stillUnitPopup()->setCurrentText(QStringLiteral("Frames"));
  prefs().fontSizeComboBox()->setCurrentText(QStringLiteral("14"));
  prefs().logActivityButton()->setChecked(true);
  prefs().sceneHeadersUnderlinedButton()->setChecked(true);
  prefs().firstClipInButton()->setChecked(false);
  prefs().showWelcomeButton()->setChecked(false);
  // Return is sent to the window itself, not to a button, and has the effect of OK: the controls
  // are written, the window closes and the handler gets true.
  QTest::keyClick(prefs().window(), Qt::Key_Return);
  EXPECT_FALSE(prefs().isVisible());
  EXPECT_EQ(answers, QList<bool>{true});
  EXPECT_EQ(defaults().stringForKey("startTimecode"), QStringLiteral("01:00:00:00"));
  EXPECT_EQ(defaults().stringForKey("timeDisplayUnit"), QStringLiteral("Frames"));
  EXPECT_EQ(defaults().integerForKey("stillDuration"), 12);
  EXPECT_EQ(defaults().stringForKey("stillDurationUnit"), QStringLiteral("Frames"));
  EXPECT_EQ(defaults().integerForKey("transitionDuration"), 0);
  EXPECT_EQ(defaults().integerForKey("screenplayFontSize"), 14);
  EXPECT_TRUE(defaults().boolForKey("logActivity"));
  EXPECT_TRUE(defaults().boolForKey("sceneHeadersUnderlined"));
  EXPECT_FALSE(defaults().boolForKey("firstClipIn"));
  EXPECT_FALSE(defaults().boolForKey("showWelcomeWindowAtLaunch"));

  // Cancel writes nothing and answers NO.
  prefs().show();
  prefs().logActivityButton()->setChecked(false);
  prefs().cancelClicked();
  EXPECT_EQ(answers, (QList<bool>{true, false}));
  // The box was cleared before Cancel, so a true value here shows that the edit was dropped and
  // the value stored by OK survived.
  EXPECT_TRUE(defaults().boolForKey("logActivity"));
}

TEST(PreferencesWindow, ReturnWithOkDisabledKeepsTheWindowAndASecondShowKeepsEdits) {
  prefs().show();
  prefs().startTimecodeField()->setText(QStringLiteral("being edited"));
  // A second show() while the window is up must not load the controls again, or the text typed
  // above would be replaced by the stored timecode.
  prefs().show();
  EXPECT_EQ(prefs().startTimecodeField()->text(), QStringLiteral("being edited"));
  prefs().okButton()->setEnabled(false);
  // The keypad's Enter is a different key code from Return and must obey the same rule: with OK
  // disabled it neither accepts nor closes.
  QTest::keyClick(prefs().window(), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_TRUE(prefs().isVisible());
  prefs().okButton()->setEnabled(true);
  prefs().cancelClicked();
  EXPECT_FALSE(prefs().isVisible());
}

TEST(PreferencesWindow, SparseViewSwitchesAtOnceAndCancelRestoresIt) {
  VQCenterBarViewController *bar = VQCenterBarViewController::createController();
  vqTurnEventLoop();
  // The rest of the case reads the switch as going from normal to sparse, so it stops here if the
  // layout is already sparse.
  ASSERT_FALSE(VQUICommonObject::isSparse());
  prefs().show();
  EXPECT_FALSE(prefs().sparseViewButton()->isChecked());
  // This control acts on the click, before OK. The layout, the bar and the stored default all
  // change while the window is still open, so Cancel has to undo them, not merely skip writing.
  prefs().sparseViewButton()->click();
  vqTurnEventLoop();
  EXPECT_TRUE(VQUICommonObject::isSparse());
  // The bar's toggle runs the opposite way to the check box: it is Off while the sparse layout is
  // on.
  EXPECT_EQ(bar->sparseViewToggle()->state(), VQPlatformButton::Off);
  EXPECT_TRUE(defaults().boolForKey("sparseView"));
  EXPECT_TRUE(bar->centerBar()->libraryPaneToggle()->isHidden());
  prefs().cancelClicked();
  vqTurnEventLoop();
  EXPECT_FALSE(VQUICommonObject::isSparse());
  EXPECT_FALSE(bar->centerBar()->libraryPaneToggle()->isHidden());

  // Toggling twice and cancelling changes nothing.
  prefs().show();
  // Two clicks bring the layout back to where it was when the window opened. Cancel must compare
  // with that state; if it simply flipped the layout once more, it would end up sparse.
  prefs().sparseViewButton()->click();
  prefs().sparseViewButton()->click();
  vqTurnEventLoop();
  prefs().cancelClicked();
  vqTurnEventLoop();
  EXPECT_FALSE(VQUICommonObject::isSparse());
  delete bar->view();
}

TEST(PreferencesWindow, WithoutACentreBarTheLayoutIsNotSwitched) {
  // The capture is set up before the click so that it catches the message. No bar was created in
  // this process, which is why each case needs a process of its own.
  VQLogCapture log;
  prefs().show();
  prefs().sparseViewButton()->click();
  EXPECT_EQ(log.count(QStringLiteral("sparseViewAction: getCenterBarViewController is nil!")), 1);
  EXPECT_FALSE(VQUICommonObject::isSparse());
  prefs().okClicked();
}

} // namespace
