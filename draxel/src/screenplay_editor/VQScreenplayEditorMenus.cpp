/*
 * Fills a menu with the screenplay structure commands from one static table and binds each item to
 * a member function of the editor. The action name, kept as a dynamic property on the item, ties
 * the functions together: validation and the reset on closing find command items by it and pass
 * over separators and other entries. Opening the menu enables items as the editor's
 * validateMenuItem says, and closing it enables all of them again.
 */
#include "screenplay_editor/VQScreenplayEditorMenus.h"

#include "screenplay_editor/VQScreenplayEditorViewController.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>

namespace {
const char *const kActionProperty = "vqScreenplayCommand";

// One row of the command table. A null action marks a separator, and the other fields of such a
// row are not read.
struct Command {
  const char *action;
  const char *title;
  QKeyCombination key;
  void (VQScreenplayEditorViewController::*run)();
};

using Editor = VQScreenplayEditorViewController;
constexpr QKeyCombination kNoKey{};
// The titles are only marked for translation here; translate() looks them up under the same
// context when a menu is filled.
const Command kCommands[] = {
    {"addStoryGroup:", QT_TRANSLATE_NOOP("VQScreenplayEditorMenus", "Add Sequence"), Qt::CTRL | Qt::ALT | Qt::Key_G,
     &Editor::addStoryGroup},
    {"addScene:", QT_TRANSLATE_NOOP("VQScreenplayEditorMenus", "Add Scene"), Qt::CTRL | Qt::ALT | Qt::Key_S,
     &Editor::addScene},
    {"addShot:", QT_TRANSLATE_NOOP("VQScreenplayEditorMenus", "Add Shot"), Qt::CTRL | Qt::ALT | Qt::Key_T,
     &Editor::addShot},
    {nullptr, nullptr, kNoKey, nullptr},
    {"addParent:", QT_TRANSLATE_NOOP("VQScreenplayEditorMenus", "Add Parent"), Qt::CTRL | Qt::ALT | Qt::Key_P,
     &Editor::addParent},
    {"addSibling:", QT_TRANSLATE_NOOP("VQScreenplayEditorMenus", "Add Sibling"), Qt::CTRL | Qt::ALT | Qt::Key_B,
     &Editor::addSibling},
    {"addChild:", QT_TRANSLATE_NOOP("VQScreenplayEditorMenus", "Add Child"), Qt::CTRL | Qt::ALT | Qt::Key_C,
     &Editor::addChild},
    {"newSequenceFromSelection:", QT_TRANSLATE_NOOP("VQScreenplayEditorMenus", "New Sequence from Selection"),
     Qt::CTRL | Qt::ALT | Qt::Key_N, &Editor::newSequenceFromSelection},
    {nullptr, nullptr, kNoKey, nullptr},
    {"renameOutlineViewItem:", QT_TRANSLATE_NOOP("VQScreenplayEditorMenus", "Rename"), QKeyCombination(Qt::Key_F2),
     &Editor::renameOutlineViewItem},
    {"removeLevel:", QT_TRANSLATE_NOOP("VQScreenplayEditorMenus", "Delete…"), kNoKey, &Editor::removeLevel},
    {nullptr, nullptr, kNoKey, nullptr},
    {"addScreenplay:", QT_TRANSLATE_NOOP("VQScreenplayEditorMenus", "New Screenplay"), kNoKey, &Editor::addScreenplay},
    {"syncTimeline:", QT_TRANSLATE_NOOP("VQScreenplayEditorMenus", "Sync Timelines with Screenplay…"), kNoKey,
     &Editor::syncTimeline},
};
} // namespace

// A null item and an item without the property both give an empty string, which callers read as
// "not a command".
QString VQScreenplayCommandAction(const QAction *item) {
  return item ? item->property(kActionProperty).toString() : QString();
}

void VQAddScreenplayCommands(QMenu *menu, VQScreenplayEditorViewController *editor, bool withKeys) {
  for (const Command &command : kCommands) {
    if (!command.action) {
      menu->addSeparator();
      continue;
    }
    QAction *item = menu->addAction(QCoreApplication::translate("VQScreenplayEditorMenus", command.title));
    item->setProperty(kActionProperty, QString::fromLatin1(command.action));
    // A second menu in the same window is filled without keys, because Qt treats a shortcut set on
    // two active actions as ambiguous and triggers neither.
    if (withKeys && command.key != kNoKey) {
      item->setShortcut(QKeySequence(command.key));
      item->setShortcutContext(Qt::WindowShortcut);
    }
    const auto run = command.run;
    // The editor is the connection's context object, so the captured pointer is not used once the
    // editor is destroyed.
    QObject::connect(item, &QAction::triggered, editor, [editor, run] { (editor->*run)(); });
  }
  QObject::connect(menu, &QMenu::aboutToShow, editor, [menu, editor] { VQValidateScreenplayCommands(menu, editor); });
  // Closed, the items take keys again; the commands validate themselves.
  QObject::connect(menu, &QMenu::aboutToHide, editor, [menu] {
    // A disabled QAction ignores its shortcut, so an item greyed out at the last opening would
    // otherwise keep its key dead.
    for (QAction *item : menu->actions())
      if (!VQScreenplayCommandAction(item).isEmpty()) item->setEnabled(true);
  });
}

void VQValidateScreenplayCommands(QMenu *menu, const VQScreenplayEditorViewController *editor) {
  for (QAction *item : menu->actions())
    if (const QString action = VQScreenplayCommandAction(item); !action.isEmpty())
      item->setEnabled(editor->validateMenuItem(action));
}
