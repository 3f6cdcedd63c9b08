// Work kept out of modal loops: a signal's quit read while a dialog is open
// runs once the dialog's loop has returned, so closing the window the dialog
// belongs to never pulls the dialog from under its own frame.

#include "shell/VQOutsideModalLoops.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QEventLoop>
#include <QMenu>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {
int currentLoopLevel() { return QThread::currentThread()->loopLevel(); }
} // namespace

TEST(OutsideModalLoops, WorkAskedForInsideADialogRunsAfterItsLoopReturns) {
  auto window = std::make_unique<QWidget>();
  window->show();
  bool ran = false, dialogReturned = false;
  int levelAtRun = -1;
  QEventLoop main;
  QTimer::singleShot(0, [&] {
    QDialog dialog(window.get()); // on this frame, as the program's file dialogs are
    dialog.setModal(true);
    QTimer::singleShot(0, &dialog, [&] {
      VQOutsideModalLoops::run([&] {
        ran = true;
        levelAtRun = currentLoopLevel();
        window.reset(); // what closing the project does to the dialog's window
        main.quit();
      });
    });
    dialog.exec();
    EXPECT_FALSE(ran) << "nothing ran inside the dialog's loop";
    dialogReturned = true;
  });
  main.exec();
  EXPECT_TRUE(dialogReturned);
  EXPECT_TRUE(ran);
  EXPECT_EQ(levelAtRun, 1) << "it ran in the main loop";
}

TEST(OutsideModalLoops, APopUpMenusLoopIsLeftToo) {
  QWidget window;
  window.show();
  bool ran = false;
  int levelAtRun = -1;
  QEventLoop main;
  QTimer::singleShot(0, [&] {
    QMenu menu(&window);
    menu.addAction(QStringLiteral("Item"));
    QTimer::singleShot(50, &menu, [&] {
      VQOutsideModalLoops::run([&] {
        ran = true;
        levelAtRun = currentLoopLevel();
        main.quit();
      });
    });
    menu.exec(window.mapToGlobal(QPoint(10, 10)));
  });
  main.exec();
  EXPECT_TRUE(ran);
  EXPECT_EQ(levelAtRun, 1);
}

TEST(OutsideModalLoops, AWaitNoDismissalEndsGetsItsPatienceThenTheWorkRuns) {
  bool ran = false;
  QEventLoop main, ownWait;
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(0, [&] {
      VQOutsideModalLoops::run(
          [&] {
            ran = true;
            ownWait.quit();
            main.quit();
          },
          50);
    });
    ownWait.exec(); // a loop no dialog or pop-up owns
  });
  main.exec();
  EXPECT_TRUE(ran);
}
