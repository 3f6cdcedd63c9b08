// The viewer's own controls in the project window, driven with the mouse and
// keys: the volume popover of the audio button, Escape out of full screen
// wherever the focus went, and Up and Down as the Playback menu names them.

#include "editor_project.h"

#include "kit/VQDefaults.h"
#include "kit/VQUndoManager.h"
#include "shell/VQProjectWindow.h"
#include "shell/VQWindowController.h"
#include "viewer/VQPlayerBase.h"
#include "viewer/VQPlayerViewController.h"
#include "viewer/VQViewerBars.h"
#include "viewer/VQViewerBase.h"
#include "viewer/VQVolumePopover.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

VQPlayerViewController *paneOf(const EditorProject &p) { return windowControllerOf(*p.doc)->playerViewController(); }

QWidget *fullScreenWindow() {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->objectName() == QStringLiteral("VQFullscreenWindow") && w->isVisible())
      return w;
  return nullptr;
}

} // namespace

// The audio button opens a popover beside it whose slider sets the player's
// volume: a setting of the program, kept for the next pane, never an undo step.
TEST(ViewerWindowControls, TheAudioButtonsPopoverSetsTheVolumeAndKeepsIt) {
  VQDefaults::standard().removeObjectForKey(QStringLiteral("viewerVolume"));
  EditorProject p(false, true);
  // Wide enough for the bar to show its right group.
  p.projectWindow->resize(1900, 1000);
  p.settle();
  VQPlayerViewController *pane = paneOf(p);
  const int steps = p.doc->undoManager()->undoCount();
  QPushButton *audio = pane->lowerBar()->rhs->audioButton;
  ASSERT_TRUE(audio->isVisible());
  EXPECT_DOUBLE_EQ(pane->player()->volume(), 1.0);
  QTest::mouseClick(audio, Qt::LeftButton);
  VQVolumePopover *popover = pane->volumeControl();
  ASSERT_TRUE(popover);
  ASSERT_TRUE(popover->isVisible());
  EXPECT_EQ(popover->slider()->value(), popover->slider()->maximum());
  // Beside the button, not over it.
  const QRect button(audio->mapToGlobal(QPoint(0, 0)), audio->size());
  EXPECT_FALSE(popover->frameGeometry().intersects(button));

  // Keys on the focused slider: down to 70 %.
  ASSERT_EQ(QApplication::focusWidget(), popover->slider());
  for (int i = 0; i < 3; ++i)
    QTest::keyClick(popover->slider(), Qt::Key_PageDown);
  const double chosen = double(popover->slider()->value()) / popover->slider()->maximum();
  EXPECT_LT(chosen, 1.0);
  EXPECT_DOUBLE_EQ(pane->player()->volume(), chosen);
  QTest::mouseClick(popover->silentButton(), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(pane->player()->volume(), 0.0);
  EXPECT_EQ(popover->slider()->value(), 0);
  QTest::mouseClick(popover->fullButton(), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(pane->player()->volume(), 1.0);
  popover->slider()->setValue(40);
  EXPECT_DOUBLE_EQ(pane->player()->volume(), 0.4);
  EXPECT_EQ(p.doc->undoManager()->undoCount(), steps) << "the volume is no edit of the project";
  popover->hide();

  // The next viewer starts at the level chosen.
  VQPlayerViewController next(nullptr, true);
  EXPECT_DOUBLE_EQ(next.player()->volume(), 0.4);
  VQDefaults::standard().removeObjectForKey(QStringLiteral("viewerVolume"));
}

// In full screen, Escape leaves whether the picture or a button of the
// floating panel has the keys.
TEST(ViewerWindowControls, EscapeLeavesFullScreenAfterAClickOnThePanel) {
  EditorProject p(false, true);
  VQPlayerViewController *pane = paneOf(p);
  for (const bool panelClicked : {false, true}) {
    SCOPED_TRACE(panelClicked ? "after a click on the panel" : "from the picture");
    QTest::mouseClick(pane->lowerBar()->rhs->fullScreenButton, Qt::LeftButton);
    ASSERT_TRUE(pane->isFullscreen());
    ASSERT_TRUE(fullScreenWindow());
    if (panelClicked) {
      QWidget *panel = pane->transportPanel();
      panel->activateWindow();
      (void)QTest::qWaitForWindowActive(panel);
      // A transport button of the panel (not its Exit Full Screen button).
      auto *transport = panel->findChild<VQTransportView *>();
      ASSERT_TRUE(transport);
      QPushButton *button = transport->stepForwardButton;
      QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(2, 2));
      button->setFocus(Qt::MouseFocusReason);
      ASSERT_TRUE(panel->isAncestorOf(QApplication::focusWidget()));
    } else {
      fullScreenWindow()->activateWindow();
      (void)QTest::qWaitForWindowActive(fullScreenWindow());
    }
    QWidget *keys = QApplication::focusWidget() ? QApplication::focusWidget() : fullScreenWindow();
    QTest::keyClick(keys, Qt::Key_Escape);
    QTest::qWait(0);
    QApplication::processEvents();
    EXPECT_FALSE(pane->isFullscreen());
    EXPECT_FALSE(fullScreenWindow());
    EXPECT_TRUE(pane->lowerBar()->isVisible());
  }
}

// Up goes on to the next edit and Down back, from the viewer as from the
// timeline, and the Playback menu names the keys so.
TEST(ViewerWindowControls, UpAndDownMoveToTheNextAndPreviousEditFromTheViewer) {
  EditorProject p(false, true);
  EXPECT_EQ(p.projectWindow->menuAction(QStringLiteral("gotoNextPOI:"))->shortcut(), QKeySequence(Qt::Key_Up));
  EXPECT_EQ(p.projectWindow->menuAction(QStringLiteral("gotoNextPOI:"))->text(), "Next Edit");
  EXPECT_EQ(p.projectWindow->menuAction(QStringLiteral("gotoPreviousPOI:"))->shortcut(), QKeySequence(Qt::Key_Down));
  p.tab->setPlayhead(2.5);
  p.settle();
  QWidget *picture = paneOf(p)->viewer();
  ASSERT_TRUE(picture);
  QTest::mouseClick(picture, Qt::LeftButton, {}, picture->rect().center());
  ASSERT_FALSE(p.tab->view()->isAncestorOf(QApplication::focusWidget()));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
  p.settle();
  EXPECT_DOUBLE_EQ(p.tab->playhead(), 3) << "the next edit: the still S ends at 3 s";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  p.settle();
  EXPECT_DOUBLE_EQ(p.tab->playhead(), 2) << "back past 2.5 s to the cut between A and B";
}
