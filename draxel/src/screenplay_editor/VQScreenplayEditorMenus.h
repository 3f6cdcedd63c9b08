#pragma once
// The screenplay editor's commands as menu items: the editor window's
// "Screenplay" menu (with keys) and the outline's context menu. Items are
// enabled by the editor's validation when their menu opens; keys reach the
// commands whatever the menu showed last, and each command checks itself.

#include <QString>

class QMenu;
class VQScreenplayEditorViewController;

// The action name of a command item ("addScene:"), empty for other items.
QString VQScreenplayCommandAction(const class QAction *item);
// Appends the structure commands to the menu; with keys, their shortcuts act in the menu's window.
void VQAddScreenplayCommands(QMenu *menu, VQScreenplayEditorViewController *editor, bool withKeys);
// Enables the menu's command items as the editor's validation says.
void VQValidateScreenplayCommands(QMenu *menu, const VQScreenplayEditorViewController *editor);
