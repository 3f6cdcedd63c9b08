#pragma once
// The library pane of the project window: the story outline over the tag
// outline on one side, the assets of the viewed node (a list or a grid) over
// the media strip on the other, and the toolbar above. It builds its menus,
// runs its commands through the library and hands every change to the
// document, and refreshes from the document's notifications.

#include "kit/VQViewController.h"
#include "library/VQDocumentProtocol.h"
#include "library/VQTagNode.h"
#include "story/VQStoryNode.h"
#include "ui/VQSplitView.h"

#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class QAction;
class QMenu;
class QStackedWidget;
class VQLibraryListViewController;
class VQLibraryTypePopover;
class VQAssetMediaView;
class VQCollectionView;
class VQDocument;
class VQImportFailureList;
class VQLibraryIconViewController;
class VQLibraryToolbarView;
class VQOutlineView;
class VQStory;
class VQStoryController;
class VQTagController;

class VQLibraryViewController : public VQViewController, public VQTitledSplitViewDelegate {
  Q_OBJECT
public:
  explicit VQLibraryViewController(VQDocumentProtocol *document = nullptr, QObject *parent = nullptr);
  ~VQLibraryViewController() override;

  VQDocumentProtocol *docDelegate() const { return docDelegate_; }
  void setDocDelegate(VQDocumentProtocol *delegate);

  // --- selection, as the document reports it
  void updateSelection(const QList<VQStoryNodePtr> &nodes, bool changeRoot, QObject *sender);
  void updateSelection(const QList<VQStoryNodePtr> &nodes, const QVariant &changeRoot, QObject *sender);
  void selectTags(const QList<VQTagNodePtr> &tags);
  QList<VQStoryNodePtr> selectedNodes() const { return selection; }
  QList<std::shared_ptr<VQAsset>> selectedAssets() const;
  // Reloads the outlines and the shown asset view.
  void refresh();
  void refreshAssets();
  void refreshIconView();
  // The failure rows of files the changed assets show imported now.
  void dismissImportedFailures(const QVariantList &changed);
  void setViewedNode(const VQStoryNodePtr &node, QObject *sender);
  void updateInfoLabel(qint32 count);
  // Patches changed assets and story nodes into the selected nodes that
  // show them, without reloading a view.
  void applyUpdates(const QVariantList &changed);
  void updateStoryPathMenu();

  // --- view modes
  void showIconView(bool icon);
  bool isIconViewShown() const;
  void iconOrListButtonClicked();
  // A double click on the list: a story level's timeline from its name,
  // anything else is the list's.
  void listDoubleClick(const QModelIndex &clicked);
  // The list header's menu: a box per column (the name stays) and "Reset Sort".
  QMenu *buildAssetListContextMenu();
  void toggleColumn(QAction *item);
  void resetAssetListSort();
  void openItemInTrimWindow(QAction *sender);
  void showTypePopover();
  void treeOrLeafButtonClicked();
  void filterPopoverChanged(const QStringList &types);
  void thumbSliderChanged(double value);
  void setTagFiltering(bool on);
  void setAssetFilter(const QStringList &types);
  void showStoryAssets(bool show);
  void searchTextChanged(const QString &text);
  void splitView(VQTitledSplitView *splitView, qint32 status) override;

  // --- menus
  // The pane's command menu for a tag, a node or nothing; `contextMenu`
  // false gives the gear menu (title item first, "Structure Only" last).
  QMenu *menuForItem(const QVariant &item, bool contextMenu, QObject *sender);
  QMenu *buildStoryPathMenu();
  // "Create List", then the media folders to view.
  QMenu *buildListSubMenu();
  // The toolbar's lists menu: the media folders, then the smart lists.
  QMenu *listsMenu();
  // Rebuilds a lists menu in place (the toolbar's, each time it opens).
  void fillListsMenu(QMenu *menu);
  bool validateMenuItem(QAction *item) const;
  // Whether the action is enabled for the represented object (a node, a tag or nothing).
  bool validateAction(const QString &action, const QVariant &represented) const;
  // A menu command by its key, for the node the focused view's menu would
  // name; nothing when the menu would show it disabled.
  void runKeyCommand(const QString &action);

  // --- commands (the menu item's represented object, or null)
  void addNode(const QString &action, QAction *sender);
  void addFile(QObject *sender);
  void addTag();
  void resetTag();
  void removeItem();
  void duplicateSelection();
  void renameItem(QAction *sender = nullptr);
  void enableItem();
  void lockItem();
  void showAssets();
  void openItemInTimeline(QAction *sender);
  // A smart list of the viewed node with the active tags (no undo step).
  void addSmartList();
  // Applies a smart list: its tags, then its node viewed.
  void viewSmartList(QAction *sender);
  // Views the item's node (the lists and story path menus).
  void viewList(QAction *sender);
  void cancelOperation();
  // Asks before removing media timelines use; false: Cancel.
  bool deleteMediaDialog(qint32 count, const QList<VQStoryNodePtr> &nodes);
  // The story's nodes of the node's asset that have a parent.
  QList<VQStoryNodePtr> activeCopies(const VQStoryNodePtr &node) const;
  // Names a new node of that level under the parent ("Shot 3C", "Group 2").
  static QString newNodeName(const QString &prefix, const QString &level, const VQStoryNodePtr &parent);

  // --- changes to the document
  void updateAssets(const QList<std::shared_ptr<VQObject>> &changed, const QString &title);
  void updateUISettings(const QVariantMap &settings, const QString &title, bool undo);

  // --- parts, for the window and for tests
  VQStoryController *storyCtrl = nullptr;
  VQTagController *tagCtrl = nullptr;
  VQLibraryListViewController *listCtrl = nullptr;
  VQLibraryIconViewController *iconCtrl = nullptr;
  VQOutlineView *mainStoryView = nullptr;
  VQOutlineView *mainTagView = nullptr;
  VQOutlineView *listView = nullptr;
  VQCollectionView *iconView = nullptr;
  QStackedWidget *assetTabView = nullptr;
  VQAssetMediaView *assetMediaView = nullptr;
  VQLibraryToolbarView *toolbarView = nullptr;
  VQImportFailureList *failureList = nullptr;
  VQSplitView *mainSplitView = nullptr;
  VQTitledSplitView *storySplitView = nullptr;
  VQSplitView *listSplitView = nullptr;
  QPointer<QAction> structureOnlyMenuButton;
  QMenu *columnMenu = nullptr;
  VQLibraryTypePopover *libraryTypePopover = nullptr;

  std::shared_ptr<VQStory> story;
  VQStoryNodePtr selectedNode;
  VQTagNodePtr selectedTag;
  QList<VQTagNodePtr> selectedTags;
  QList<VQStoryNodePtr> selection;
  QStringList assetFilter{QStringLiteral("all")};
  int refreshes = 0;
  int patches = 0; // selected nodes patched in place

signals:
  // The document's selection, for whatever shows the story in this pane;
  // sender is the view the selection was made in, if any.
  void selectionUpdated(const QList<VQStoryNodePtr> &nodes, QObject *sender);

protected:
  // Passes the space bar from the pane's views to the window.
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void buildView();
  void observe(QObject *document);
  void storyUpdated(const QVariantMap &info);
  void libraryChanged(const QVariantMap &info);
  void uiSettingsChanged(const QVariantMap &settings);
  void importProgressed(const QVariantMap &info);
  void setGearMenu(QMenu *menu);
  void showPatchedNode(const VQStoryNodePtr &node, const std::shared_ptr<VQAsset> &asset);
  void showSelectionInOutline(const QList<VQStoryNodePtr> &nodes);
  void assetViewSelectionChanged(const QList<VQStoryNodePtr> &nodes, QObject *view);
  void runMenuAction(QAction *item);
  void addListItems(QMenu *menu);
  // Rows the node takes in the story outline: 0 for a hidden leaf, 1 when
  // collapsed, else 1 plus its children's.
  qint64 linesPerNode(const VQStoryNodePtr &node, bool showLeafNodes) const;
  // The row the story outline shows the item on; -1 when it shows none.
  qint64 visualRow(const QModelIndex &item) const;
  QModelIndex indexAtVisualRow(qint64 row) const;
  // Enables each new item by validation and connects it to its command.
  void armItems(QMenu *menu);
  VQDocument *document() const;
  VQStoryNodePtr nodeOf(const QVariant &item) const;
  void updateProgress();

  QPointer<VQDocumentProtocol> docDelegate_;
  // Per running import (and the grid's pictures): done and total.
  QHash<quintptr, QPair<int, int>> imports_;
  int picturesPending_ = 0;
};
