// The library pane's command menu (right clicks and the gear button), the
// story path menu, and which commands are enabled for what.

#include "browser/VQLibraryViewController.h"

#include "browser/VQLibraryToolbarView.h"
#include "browser/VQAssetViewState.h"
#include "browser/VQLibraryListViewController.h"
#include "browser/VQCollectionView.h"
#include "document/VQDocument.h"
#include "document/VQImportRetry.h"
#include "library/VQImportFailure.h"
#include "browser/VQTagController.h"
#include "story/VQStory.h"
#include "story_view/VQStoryController.h"
#include "ui/VQMenu.h"
#include "ui/VQOutlineView.h"

#include <QAction>
#include <QApplication>
#include <QScrollArea>
#include <QTreeWidget>

namespace {
// Builds the library pane's menus out of plain actions and runs what is picked from them. Each
// command is an action with a command string in a property and its subject, a node, tag or smart
// list, as its data. The builders fill a menu and set the data, then armItems enables each command
// through validateAction and connects it to runMenuAction, which picks the method to call by the
// string. The story path menu is the exception and connects its items itself. Key presses take the
// same route through runKeyCommand, with a temporary action in place of a menu item. Validation
// also reads the pane's current selection and selected tag, so the answer depends on more than the
// item.
const char *const kAction = "vqAction";
const char *const kArmed = "vqArmed"; // validated and connected once

// Returns the action so the caller can still attach data. That has to happen before armItems runs,
// because validation reads the data.
QAction *addItem(QMenu *menu, const QString &title, const QString &action, const QKeySequence &keys = {}) {
  QAction *item = menu->addAction(title);
  item->setProperty(kAction, action);
  // Shown, and working while the menu is open; the pane's own shortcuts and
  // the window's menu bar answer the keys otherwise. As window shortcuts, a
  // rebuilt menu's items would make those keys ambiguous, and nothing run.
  if (!keys.isEmpty()) {
    item->setShortcut(keys);
    item->setShortcutContext(Qt::WidgetShortcut);
  }
  return item;
}

// The format, translations included, must keep its %1, since that is where the name goes.
QString quoted(const QString &format, const QString &name) { return format.arg(name); }

// A null node counts as not failed, so callers need no check of their own.
bool failedImport(const VQStoryNodePtr &node) { return node && VQIsFailedImport(node->asset()); }
} // namespace

// Gives a null pointer when the item holds something else, such as a tag or nothing, and the
// callers rely on that to tell the cases apart.
VQStoryNodePtr VQLibraryViewController::nodeOf(const QVariant &item) const { return item.value<VQStoryNodePtr>(); }

// The subject is the tag or node in the item; if there is none, it is looked up from the view that
// sent the request. A request from any other sender without an item gets the node menu with the
// general titles, where the commands that need a node are disabled.
QMenu *VQLibraryViewController::menuForItem(const QVariant &item, bool contextMenu, QObject *sender) {
  auto *menu = new VQMenu(tr("Library"), view());
  // The menu deletes itself once closed, so a caller must not keep it for a second showing.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  VQTagNodePtr tag = item.value<VQTagNodePtr>();
  VQStoryNodePtr node = tag ? nullptr : nodeOf(item);
  if (!tag && sender == mainTagView) {
    const QModelIndex current = mainTagView->currentIndex();
    // A view's current index can outlive its selection, so the current tag counts only while it is
    // selected. Otherwise the pane's own selected tag is used.
    tag = current.isValid() && mainTagView->selectionModel()->isSelected(current) ? tagCtrl->tagForIndex(current)
                                                                                 : selectedTag;
  } else if (!node && !tag) {
    // The list and icon views offer their first selected node; with nothing selected there, the
    // node selected in the pane stands in.
    if (sender == mainStoryView) node = selectedNode;
    else if (sender == listView) node = listCtrl->selectedNodes().value(0, selectedNode);
    else if (sender == iconView) node = selection.value(0, selectedNode);
  }

  // General titles, kept wherever no name is filled in below. A leaf node, for example, keeps
  // "Open in Timeline" without its name, and validateAction disables that command for it too.
  QString reset = tr("Reset"), remove = tr("Delete Selection"), duplicate = tr("Duplicate Selection"),
          timeline = tr("Open in Timeline"), trim = tr("Open in Trim Window"), rename = tr("Rename Selection"),
          exportTitle = tr("Export Selection");
  if (tag) {
    reset = quoted(tr("Reset \"%1\""), tag->name);
    remove = quoted(tr("Delete \"%1\""), tag->name);
    duplicate = quoted(tr("Duplicate \"%1\""), tag->name);
    rename = quoted(tr("Rename \"%1\""), tag->name);
  } else if (node) {
    if (!node->isLeafNode()) timeline = quoted(tr("Open \"%1\" in Timeline"), node->name());
    if (node->hasVideo()) trim = quoted(tr("Open \"%1\" in Trim Window"), node->name());
    // Only the wording differs for a failed import; both titles run the same removeItem: command.
    remove = quoted(failedImport(node) ? tr("Remove \"%1\"") : tr("Delete \"%1\""), node->name());
    duplicate = quoted(tr("Duplicate \"%1\""), node->name());
    rename = quoted(tr("Rename \"%1\""), node->name());
    exportTitle = quoted(tr("Export \"%1\""), node->name());
  }

  // This blank first row carries no command string, so it gets no data and armItems passes over
  // it.
  if (!contextMenu) menu->addAction(QString())->setEnabled(false);
  if (tag) {
    addItem(menu, tr("Add Tag"), QStringLiteral("addTag:"));
    addItem(menu, reset, QStringLiteral("resetTag:"));
    addItem(menu, rename, QStringLiteral("renameItem:"));
    addItem(menu, duplicate, QStringLiteral("duplicateSelection:"), QKeySequence(Qt::CTRL | Qt::Key_D));
    addItem(menu, remove, QStringLiteral("removeItem:"));
  } else {
    addItem(menu, tr("Add Show"), QStringLiteral("addShowNode:"), QKeySequence(Qt::CTRL | Qt::Key_1));
    addItem(menu, tr("Add Scene"), QStringLiteral("addSceneNode:"), QKeySequence(Qt::CTRL | Qt::Key_2));
    addItem(menu, tr("Add Shot"), QStringLiteral("addShotNode:"), QKeySequence(Qt::CTRL | Qt::Key_3));
    addItem(menu, tr("Add Story Group"), QStringLiteral("addStoryGroup:"), QKeySequence(Qt::CTRL | Qt::Key_4));
    // A story arc is offered neither groups nor further arcs. runKeyCommand repeats the group
    // rule, because a key press never passes through this menu.
    if (!node || !node->isArc()) {
      addItem(menu, tr("Add Group"), QStringLiteral("addGroup:"), QKeySequence(Qt::CTRL | Qt::Key_5));
      addItem(menu, tr("Add Story Arc"), QStringLiteral("addArc:"));
    }
    // For a media bin, validateAction leaves only this command, the file import and the structure
    // switch enabled; the other commands still show, but disabled.
    if (node && node->isMediaBin()) addItem(menu, tr("Add Media Folder"), QStringLiteral("addMediaFolder:"));
    menu->addSeparator();
    addItem(menu, timeline, QStringLiteral("openItemInTimeline:"));
    addItem(menu, trim, QStringLiteral("openItemInTrimWindow:"));
    addItem(menu, rename, QStringLiteral("renameItem:"));
    addItem(menu, duplicate, QStringLiteral("duplicateSelection:"), QKeySequence(Qt::CTRL | Qt::Key_D));
    if (node && failedImport(node)) addItem(menu, quoted(tr("Retry \"%1\""), node->name()), QStringLiteral("retryImport:"));
    addItem(menu, remove, QStringLiteral("removeItem:"));
    menu->addSeparator();
    addItem(menu, tr("Import File..."), QStringLiteral("addFile:"));
    if (!node || !node->isArc()) addItem(menu, exportTitle, QStringLiteral("exportItem:"));
  }
  if (!contextMenu) {
    menu->addSeparator();
    QAction *structure = addItem(menu, tr("Structure Only"), QStringLiteral("showAssets:"));
    structure->setCheckable(true);
    // The title states the opposite of the flag: the check mark is on when leaf nodes are hidden.
    structure->setChecked(!storyCtrl->showLeafNodes());
    structureOnlyMenuButton = structure;
  }
  // In a tag's menu the data holds no node, so validateAction treats the commands as having none,
  // which disables "Structure Only" there.
  const QVariant represented = node ? QVariant::fromValue(node) : (tag ? QVariant::fromValue(tag) : QVariant());
  for (QAction *action : menu->actions())
    if (!action->property(kAction).isNull()) action->setData(represented);
  // Has to come last: items added or given data after this would be left unconnected or judged
  // without their subject.
  armItems(menu);
  return menu;
}

// Returns null when no node is selected, so callers must check before showing it.
QMenu *VQLibraryViewController::buildStoryPathMenu() {
  if (!selectedNode) return nullptr;
  auto *menu = new VQMenu(tr("Story Path"), view());
  QList<VQStoryNodePtr> path;
  // Walking up and prepending puts the topmost ancestor first: from a shot in a scene in a show,
  // the menu reads show, scene, shot.
  for (VQStoryNodePtr node = selectedNode; node; node = node->parent()) path.prepend(node);
  for (const VQStoryNodePtr &node : path) {
    QAction *item = menu->addAction(node->name());
    item->setProperty(kAction, QStringLiteral("listContents:"));
    item->setData(QVariant::fromValue(node));
    // Connected here and not marked as armed, so running armItems over this menu as well would
    // make each click act twice.
    connect(item, &QAction::triggered, this, [this, item] { viewList(item); });
  }
  return menu;
}

QMenu *VQLibraryViewController::buildListSubMenu() {
  auto *menu = new VQMenu(tr("Lists"), view());
  addItem(menu, tr("Create List"), QStringLiteral("addList:"), QKeySequence(Qt::CTRL | Qt::Key_L));
  menu->addSeparator();
  addListItems(menu);
  armItems(menu);
  return menu;
}

QMenu *VQLibraryViewController::listsMenu() {
  auto *menu = new VQMenu(tr("Lists"), view());
  fillListsMenu(menu);
  return menu;
}

// Can be called again on the same menu: it empties the menu first, and the new items start
// unarmed. Headings and "<empty>" rows use nullAction:, which validateAction refuses, so they show
// but cannot be picked. Without a story both sections come out empty.
void VQLibraryViewController::fillListsMenu(QMenu *menu) {
  // The media folders (without "Create List", which the pane leaves to
  // others), then the smart lists, each section named.
  menu->clear();
  const QList<VQStoryNodePtr> lists = story ? story->listNodes() : QList<VQStoryNodePtr>{};
  addItem(menu, tr("Lists"), QStringLiteral("nullAction:"));
  for (const VQStoryNodePtr &node : lists)
    addItem(menu, node->name(), QStringLiteral("viewList:"))->setData(QVariant::fromValue(node));
  if (lists.isEmpty()) addItem(menu, tr("<empty>"), QStringLiteral("nullAction:"));
  menu->addSeparator();
  const QVariantList smart = story ? story->smartLists() : QVariantList{};
  addItem(menu, tr("Smart Lists"), QStringLiteral("nullAction:"));
  // The whole map travels as the item's data, since viewSmartList later takes both the node and
  // the tags from it.
  for (const QVariant &list : smart)
    addItem(menu, list.toMap().value(QStringLiteral("name")).toString(), QStringLiteral("viewSmartList:"))->setData(list);
  if (smart.isEmpty()) addItem(menu, tr("<empty>"), QStringLiteral("nullAction:"));
  menu->addSeparator();
  // Stays enabled with no node selected; addSmartList itself then returns without adding anything.
  addItem(menu, tr("Add Smart List"), QStringLiteral("addSmartList:"));
  armItems(menu);
}

// Leaves its items unarmed, so the caller must run armItems afterwards. With no lists, the heading
// itself turns into "<empty>".
void VQLibraryViewController::addListItems(QMenu *menu) {
  const QList<VQStoryNodePtr> lists = story ? story->listNodes() : QList<VQStoryNodePtr>{};
  addItem(menu, lists.isEmpty() ? tr("<empty>") : tr("Lists"), QStringLiteral("nullAction:"));
  for (const VQStoryNodePtr &node : lists)
    addItem(menu, node->name(), QStringLiteral("viewList:"))->setData(QVariant::fromValue(node));
}

// Enabled states are worked out once, here, and do not follow later changes of selection; a menu
// has to be rebuilt or refilled for that. Skipping armed items keeps a second call from connecting
// a command twice and running it twice per click.
void VQLibraryViewController::armItems(QMenu *menu) {
  for (QAction *action : menu->actions()) {
    if (action->property(kAction).isNull() || action->property(kArmed).toBool()) continue;
    action->setProperty(kArmed, true);
    action->setEnabled(validateMenuItem(action));
    connect(action, &QAction::triggered, this, [this, action] { runMenuAction(action); });
  }
}

bool VQLibraryViewController::validateMenuItem(QAction *item) const {
  return validateAction(item->property(kAction).toString(), item->data());
}

// The order of the checks matters, as the first that applies decides: viewing, media bins and
// folders, commands that depend on the selection or selected tag, commands without a node, then
// rules by kind of node. A command no rule mentions is allowed, so a new one that needs limits
// needs a rule here.
bool VQLibraryViewController::validateAction(const QString &action, const QVariant &represented) const {
  const VQStoryNodePtr node = represented.value<VQStoryNodePtr>();
  // The lists menu's items are media folders to view: always open to view.
  if (action == QLatin1String("viewList:") || action == QLatin1String("listContents:")) return true;
  // Bins and folders accept a fixed set of commands and nothing else. The viewing commands have to
  // be let through before this, or the folders in the lists menu could not be opened.
  if (node && node->isMediaBin())
    return action == QLatin1String("addMediaFolder:") || action == QLatin1String("addFile:") ||
           action == QLatin1String("showAssets:");
  if (node && node->isMediaFolder())
    return action == QLatin1String("addFile:") || action == QLatin1String("renameItem:") ||
           action == QLatin1String("removeItem:") || action == QLatin1String("showAssets:");
  // True for an empty selection as well as for one node; two or more make it false.
  const bool single = selection.size() < 2;
  const bool hasParent = node && node->parent();
  const bool tagged = selectedTag != nullptr;
  const bool tagHasParent = tagged && selectedTag->parent();
  // While a tag is selected, it decides deleting and renaming, whatever node the item carries. A
  // tag or node without a parent cannot be deleted.
  if (action == QLatin1String("removeItem:")) return tagged ? tagHasParent : hasParent;
  if (action == QLatin1String("resetTag:")) return tagged;
  if (action == QLatin1String("retryImport:")) return failedImport(node);
  if (action == QLatin1String("duplicateSelection:")) return (node && hasParent) || tagged;
  if (action == QLatin1String("renameItem:"))
    return tagged ? tagHasParent && !selectedTag->isAutoTag() : (node && single);
  if (action == QLatin1String("omitItem:") || action == QLatin1String("nullAction:")) return false;
  if (!node) {
    // Commands that make no sense without a node. Others still pass, such as importing a file,
    // adding a tag or opening a smart list.
    static const QStringList nodeOnly{"groupItem:",    "openItemInTimeline:", "openItemInTrimWindow:", "enableItem:",
                                      "lockItem:",     "exportItem:",         "addStoryGroup:",        "addGroup:",
                                      "addArc:",       "addShowNode:",        "addSceneNode:",         "addShotNode:",
                                      "showAssets:"};
    return !nodeOnly.contains(action);
  }
  if (action == QLatin1String("groupItem:")) return hasParent;
  if (action == QLatin1String("openItemInTimeline:")) return single && !node->isLeafNode();
  if (action == QLatin1String("openItemInTrimWindow:")) return single && node->hasVideo();
  if (action == QLatin1String("enableItem:") || action == QLatin1String("lockItem:") ||
      action == QLatin1String("exportItem:"))
    return !tagged;
  if (action == QLatin1String("addStoryGroup:")) return node->isRoot() || node->isShow() || node->isStoryGroup();
  if (action == QLatin1String("addGroup:") || action == QLatin1String("addArc:")) return single;
  // Shows do not nest under other kinds of node inside a show. A story group outside any show, for
  // example, accepts a show and another story group but no scene; inside a show it accepts a scene
  // but no show.
  if (action == QLatin1String("addShowNode:")) return node->isRoot() || node->isShow() || !node->isBelow(QStringLiteral("Show"));
  if (action == QLatin1String("addSceneNode:"))
    return node->isShow() || node->isScene() || (node->isStoryGroup() && node->isBelow(QStringLiteral("Show")));
  if (action == QLatin1String("addShotNode:")) return node->isScene() || node->isShot();
  return true;
}

// Chooses the node by keyboard focus: the list's or icon view's first selected node if the focus
// is there, otherwise the pane's selected node.
void VQLibraryViewController::runKeyCommand(const QString &action) {
  const QWidget *focused = QApplication::focusWidget();
  // isAncestorOf does not count the widget itself, so the tests below also compare the focused
  // widget with the view directly.
  const auto within = [focused](const QWidget *view) { return view && focused && view->isAncestorOf(focused); };
  VQStoryNodePtr node = selectedNode;
  if (within(listView) || focused == listView)
    node = listCtrl->selectedNodes().value(0, selectedNode);
  else if (within(iconView) || focused == iconView)
    node = selection.value(0, selectedNode);
  // The item menu of a story arc offers no group.
  if (action == QLatin1String("addGroup:") && node && node->isArc()) return;
  // Stands in for a menu item so that both routes share runMenuAction. It lives on the stack, so
  // nothing called from there may keep the pointer.
  QAction command;
  command.setProperty(kAction, action);
  command.setData(QVariant::fromValue(node));
  if (validateAction(action, command.data()))
    runMenuAction(&command);
}

// Checks nothing itself: menu items were validated when armed, and runKeyCommand validates just
// before calling. A string that matches no branch does nothing.
void VQLibraryViewController::runMenuAction(QAction *item) {
  const QString action = item->property(kAction).toString();
  // Catches addShowNode:, addSceneNode: and addShotNode: together; addTag: and addFile: lack the
  // ending and get their own branches.
  if (action.startsWith(QLatin1String("add")) && action.endsWith(QLatin1String("Node:"))) addNode(action, item);
  else if (action == QLatin1String("addStoryGroup:") || action == QLatin1String("addGroup:") ||
           action == QLatin1String("addArc:") || action == QLatin1String("addMediaFolder:"))
    addNode(action, item);
  else if (action == QLatin1String("addTag:")) addTag();
  else if (action == QLatin1String("resetTag:")) resetTag();
  else if (action == QLatin1String("removeItem:")) removeItem();
  else if (action == QLatin1String("duplicateSelection:")) duplicateSelection();
  else if (action == QLatin1String("retryImport:")) {
    // The selection when the clicked tile is in it, as the other commands do.
    const VQStoryNodePtr clicked = item->data().value<VQStoryNodePtr>();
    // Nodes that did not fail are left out: with three selected and one failed, clicking any of
    // the three retries just that one. A click outside the selection considers only the clicked
    // node.
    QList<std::shared_ptr<VQAsset>> failed;
    for (const VQStoryNodePtr &node : selection.contains(clicked) ? selection : QList<VQStoryNodePtr>{clicked})
      if (failedImport(node)) failed << node->asset();
    if (VQDocument *doc = document()) VQRetryImports(*doc, failed);
  }
  else if (action == QLatin1String("renameItem:")) renameItem(item);
  else if (action == QLatin1String("addFile:")) addFile(item);
  else if (action == QLatin1String("showAssets:")) showAssets();
  else if (action == QLatin1String("openItemInTimeline:")) openItemInTimeline(item);
  else if (action == QLatin1String("addSmartList:")) addSmartList();
  else if (action == QLatin1String("viewSmartList:")) viewSmartList(item);
  else if (action == QLatin1String("viewList:") || action == QLatin1String("listContents:")) viewList(item);
  else if (action == QLatin1String("openItemInTrimWindow:")) openItemInTrimWindow(item);
  else if (action == QLatin1String("exportItem:")) {
    if (VQDocument *doc = document()) doc->exportSelection(view());
  }
}
