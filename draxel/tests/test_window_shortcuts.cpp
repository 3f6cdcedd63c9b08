// Keys of the project window: every key combination means one command across
// the menu bar and the library's item menu, and the pane keys work from a
// focused view of the window.

#include "browser/VQLibraryViewController.h"
#include "document_commands_support.h"
#include "shell/VQDocumentMenuCommands.h"
#include "shell/VQProjectWindow.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "ui/VQOutlineView.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Gathers the keys of the menu bar and two item menus into one map from key to commands and
// expects one command per key, then presses a pane key in the live window. A command's name comes
// from VQDocumentMenuCommands or, where that gives none, from the action's own property, so items
// of both kinds can be compared.
QString commandOf(const QAction *item) {
  const QString command = VQDocumentMenuCommands::actionOf(item);
  return command.isEmpty() ? item->property("vqAction").toString() : command;
}

void collect(const QList<QAction *> &items, QMap<QString, QSet<QString>> &meanings) {
  for (QAction *item : items) {
    if (item->menu()) collect(item->menu()->actions(), meanings);
    // Keys are stored as portable text, so "Ctrl+1" reads the same on each platform. The values
    // are sets: one command found in two menus counts once, while two commands on one key give a
    // size of 2.
    for (const QKeySequence &keys : item->shortcuts())
      meanings[keys.toString(QKeySequence::PortableText)].insert(commandOf(item));
  }
}
} // namespace

TEST(WindowShortcuts, EachKeyMeansOneCommandAndThePaneKeysWork) {
  CommandProject p;
  VQProjectWindow *window = windowControllerOf(*p.doc)->projectWindow();
  VQLibraryViewController *library = windowControllerOf(*p.doc)->libraryViewController();
  QMap<QString, QSet<QString>> meanings;
  collect(window->menuBar()->actions(), meanings);
  std::unique_ptr<QMenu> nodeMenu(library->menuForItem(QVariant::fromValue(p.node(p.pilot)), false, nullptr));
  std::unique_ptr<QMenu> tagMenu(
      library->menuForItem(QVariant::fromValue(p.doc->story()->tags()->children().first()), false, nullptr));
  collect(nodeMenu->actions(), meanings);
  collect(tagMenu->actions(), meanings);
  // Guards against an empty map, with which the loop below would pass without checking anything.
  ASSERT_EQ(meanings.value("Ctrl+1"), QSet<QString>{"addShowNode:"});
  for (auto it = meanings.constBegin(); it != meanings.constEnd(); ++it)
    EXPECT_EQ(it.value().size(), 1) << it.key().toStdString() << ": " << it.value().values().join(", ").toStdString();

  window->show();
  window->activateWindow();
  // Shortcuts and focusWidget() depend on the window being active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QWidget *storyView = library->mainStoryView->viewport();
  QTest::mouseClick(storyView, Qt::LeftButton, {}, QPoint(20, 8));
  ASSERT_TRUE(QApplication::focusWidget());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(window->libraryView()->isHidden());
}
