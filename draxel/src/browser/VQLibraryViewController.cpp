/*
 * Builds the library pane and keeps its outlines, list, grid and toolbar in step with one story
 * document. A setting the user changes is applied to the controllers first and then sent to the
 * document as an update; asset selections go straight to the document. News comes back as
 * notifications, which end in a reload of the tree controllers and the asset view on show, or in a
 * patch of the selected nodes. Most handlers lean on the same state: the selection, the viewed
 * node that roots the list and grid, and the selected tag. The controllers must exist before the
 * widgets are built, and the widgets before notifications are observed.
 */
#include "browser/VQLibraryViewController.h"

#include "browser/VQAssetMediaView.h"
#include "browser/VQAssetViewState.h"
#include "browser/VQCollectionView.h"
#include "library/VQImportNotifications.h"
#include "browser/VQLibraryListViewController.h"
#include "browser/VQLibraryPopovers.h"
#include "browser/VQLibraryIconViewController.h"
#include "browser/VQLibraryToolbarView.h"
#include "document/VQDocument.h"
#include "document/VQUpdateEntries.h"
#include "library/VQAsset.h"
#include "library/VQEngineBridge.h"
#include "kit/VQDefaults.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "library/VQLibrary.h"
#include "browser/VQTagController.h"
#include "story/VQStory.h"
#include "story_view/VQStoryController.h"
#include "ui/VQMenu.h"
#include "ui/VQOutlineView.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QToolButton>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Key of the settings map in both directions: in the update handed to the document and in the
// notification it sends back.
const QString kUISettings = QStringLiteral("UI Settings");

// Divider positions shared by every project, as the user left them last.
void keepSplitterState(QSplitter *splitter, const QString &name) {
  // The name serves as both the object name and the defaults key, so renaming a splitter loses its
  // stored position.
  splitter->setObjectName(name);
  // saveState() gives raw bytes while the defaults hold strings, hence the base64. With nothing
  // stored the array is empty and the splitter keeps its default layout.
  const QByteArray saved = QByteArray::fromBase64(VQDefaults::standard().stringForKey(name).toLatin1());
  if (!saved.isEmpty()) splitter->restoreState(saved);
  // The splitter is also the context object of the connection, so the lambda cannot run once the
  // splitter is gone.
  QObject::connect(splitter, &QSplitter::splitterMoved, splitter, [splitter, name] {
    VQDefaults::standard().setString(name, QString::fromLatin1(splitter->saveState().toBase64()));
  });
}
} // namespace

// Without a story the constructor stops at a bare widget and creates no controllers or views. That
// is why methods such as setDocDelegate(), refresh() and updateInfoLabel() test their pointers
// first.
VQLibraryViewController::VQLibraryViewController(VQDocumentProtocol *document, QObject *parent)
    : VQViewController(parent), docDelegate_(document) {
  if (auto *doc = dynamic_cast<VQDocument *>(document)) story = doc->sharedStory();
  setView(new QWidget);
  view()->setObjectName(QStringLiteral("libraryPane"));
  if (!story) return;
  storyCtrl = new VQStoryController(story, this);
  storyCtrl->docDelegate = document;
  tagCtrl = new VQTagController(story, this);
  listCtrl = new VQLibraryListViewController(story, this);
  iconCtrl = new VQLibraryIconViewController(story, this);
  listCtrl->setDocDelegate(document);
  iconCtrl->setDocDelegate(document);
  buildView();
  // Comes last because the handlers use the toolbar, the failure list and the controllers at once.
  observe(document);
}

// The handlers registered in observe() capture this pane as a plain pointer, so they must be gone
// before it is.
VQLibraryViewController::~VQLibraryViewController() { VQNotificationCenter::defaultCenter().removeObserver(this); }

void VQLibraryViewController::setDocDelegate(VQDocumentProtocol *delegate) {
  docDelegate_ = delegate;
  if (storyCtrl) storyCtrl->docDelegate = delegate;
  if (listCtrl) listCtrl->setDocDelegate(delegate);
  if (iconCtrl) iconCtrl->setDocDelegate(delegate);
}

// Null when there is no delegate, or when the delegate is some other implementation of the
// protocol; callers test the result before using it.
VQDocument *VQLibraryViewController::document() const { return dynamic_cast<VQDocument *>(docDelegate_.data()); }

// Runs once, from the constructor. The order matters: widgets, then the controllers' views, then
// saved splitter positions, then menus and connections, and last the stored settings and the first
// refresh, which need the rest in place.
void VQLibraryViewController::buildView() {
  QWidget *pane = view();
  auto *layout = new QVBoxLayout(pane);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  toolbarView = new VQLibraryToolbarView(pane);
  failureList = new VQImportFailureList(pane);

  mainSplitView = new VQSplitView(Qt::Horizontal, pane);
  storySplitView = new VQTitledSplitView(mainSplitView);
  storySplitView->setOrientation(Qt::Vertical);
  storySplitView->setDividerTitle(tr("Tags"));
  storySplitView->setDelegate(this);
  mainStoryView = new VQOutlineView(storySplitView);
  mainStoryView->setObjectName(QStringLiteral("storyOutline"));
  mainTagView = new VQOutlineView(storySplitView);
  mainTagView->setObjectName(QStringLiteral("tagOutline"));
  storySplitView->addWidget(mainStoryView);
  storySplitView->addWidget(mainTagView);
  // Index 0 is the story outline, which cannot be dragged shut.
  storySplitView->setCollapsible(0, false);

  listSplitView = new VQSplitView(Qt::Vertical, mainSplitView);
  assetTabView = new QStackedWidget(listSplitView);
  assetTabView->setObjectName(QStringLiteral("assetTabView"));
  listView = new VQOutlineView(assetTabView);
  listView->setObjectName(QStringLiteral("assetList"));
  iconView = new VQCollectionView(assetTabView);
  iconView->setObjectName(QStringLiteral("assetGrid"));
  assetTabView->addWidget(iconView);
  assetTabView->addWidget(listView);
  assetMediaView = new VQAssetMediaView(listSplitView);
  assetMediaView->setObjectName(QStringLiteral("assetMediaStrip"));
  listSplitView->addWidget(assetTabView);
  listSplitView->addWidget(assetMediaView);
  // Extra height goes to the list or grid at index 0, while the media strip below keeps its size.
  // The main splitter does the same with width for its right side.
  listSplitView->setStretchFactor(0, 1);
  mainSplitView->addWidget(storySplitView);
  mainSplitView->addWidget(listSplitView);
  mainSplitView->setStretchFactor(1, 1);

  layout->addWidget(toolbarView);
  layout->addWidget(failureList);
  layout->addWidget(mainSplitView, 1);

  storyCtrl->setView(mainStoryView);
  tagCtrl->setView(mainTagView);
  listCtrl->setView(listView);
  iconCtrl->setView(iconView);
  // The slider is not connected yet, so its starting value has to be handed over by hand.
  iconCtrl->setThumbnailScale(toolbarView->thumbnailSlider->value());
  assetMediaView->setLibrary(story->library());
  // Hides the last column of the outline: with a model of three columns that is column 2. Without
  // a model it falls back to column 1. It must follow setView(), after which the model can be
  // asked.
  mainStoryView->setColumnHidden(mainStoryView->model() ? mainStoryView->model()->columnCount() - 1 : 1, true);

  // The positions are restored after the children have been added, since restoreState() applies
  // the sizes to the widgets the splitter already holds.
  keepSplitterState(mainSplitView, QStringLiteral("libraryMainSplitView"));
  keepSplitterState(storySplitView, QStringLiteral("libraryStorySplitView"));
  keepSplitterState(listSplitView, QStringLiteral("libraryListSplitView"));

  // Every view's right click and the gear button ask the same menu builder.
  for (VQOutlineView *outline : {mainStoryView, mainTagView})
    outline->contextMenuHandler = [this](const QModelIndex &index, bool contextMenu, VQOutlineView *sender) {
      // Stays invalid for a click on empty space, which tells the menu builder that there is no
      // item.
      QVariant item;
      if (sender == mainTagView && index.isValid()) item = QVariant::fromValue(tagCtrl->tagForIndex(index));
      else if (sender == mainStoryView && index.isValid()) item = QVariant::fromValue(storyCtrl->nodeForIndex(index));
      return menuForItem(item, contextMenu, sender);
    };
  listView->contextMenuHandler = [this](const QModelIndex &index, bool contextMenu, VQOutlineView *sender) {
    // A QVariant made from a null node would still count as valid, so an empty QVariant is passed
    // instead. The grid's handler below does the same.
    const VQStoryNodePtr node = listCtrl->nodeForIndex(index);
    return menuForItem(node ? QVariant::fromValue(node) : QVariant(), contextMenu, sender);
  };
  listView->header()->setContextMenuPolicy(Qt::CustomContextMenu);
  // Built once and kept, after the list has its view, because the check marks are read from the
  // columns' hidden state. toggleColumn() keeps the marks right from then on.
  columnMenu = buildAssetListContextMenu();
  connect(listView->header(), &QWidget::customContextMenuRequested, this,
          [this](const QPoint &at) { columnMenu->popup(listView->header()->mapToGlobal(at)); });
  connect(listView, &QAbstractItemView::doubleClicked, this, &VQLibraryViewController::listDoubleClick);
  iconView->setContextMenuHandler([this](const VQStoryNodePtr &node, bool contextMenu, VQCollectionView *sender) {
    return menuForItem(node ? QVariant::fromValue(node) : QVariant(), contextMenu, sender);
  });
  iconView->baseMenuHandler = [this] { return menuForItem(QVariant(), true, iconView); };
  iconCtrl->togglePlayback = [this](QObject *sender) {
    if (VQDocument *doc = document()) doc->togglePlayback(sender);
  };
  auto *gear = new VQMenu(tr("Library"), view());
  toolbarView->gearPopupButton->setMenu(gear);
  // aboutToShow comes before the menu is visible, so setGearMenu() still accepts the new items
  // here. A selected tag wins over the viewed node, and with neither the menu is built for no
  // item.
  connect(gear, &QMenu::aboutToShow, this, [this] {
    const QVariant item = selectedTag ? QVariant::fromValue(selectedTag)
                                      : (selectedNode ? QVariant::fromValue(selectedNode) : QVariant());
    setGearMenu(menuForItem(item, false, toolbarView->gearPopupButton));
  });
  QMenu *lists = listsMenu();
  toolbarView->listsButton->setMenu(lists);
  // Refilled at each opening, so the entries are those of that moment.
  connect(lists, &QMenu::aboutToShow, this, [this, lists] { fillListsMenu(lists); });

  // Selections made in the pane go to the document, which reports them back.
  // The list and the grid report their own selections to the document.
  connect(iconCtrl, &VQLibraryIconViewController::picturesPendingChanged, this, [this](int pending) {
    // One of two inputs to the progress bar; the other is the table of running imports.
    // updateProgress() decides which one shows.
    picturesPending_ = pending;
    updateProgress();
  });

  connect(toolbarView->importButton, &QToolButton::clicked, this, [this] { addFile(toolbarView->importButton); });
  connect(toolbarView->exportButton, &QToolButton::clicked, this, [this] {
    if (VQDocument *doc = document()) doc->exportSelection(view());
  });
  connect(toolbarView->iconOrListButton, &QToolButton::clicked, this, [this] { iconOrListButtonClicked(); });
  connect(toolbarView->treeOrLeafButton, &QToolButton::clicked, this, [this] { treeOrLeafButtonClicked(); });
  connect(toolbarView->thumbnailSlider, &QSlider::valueChanged, this, [this](int value) { thumbSliderChanged(value); });
  connect(toolbarView, &VQLibraryToolbarView::typeFilterChanged, this, &VQLibraryViewController::filterPopoverChanged);
  libraryTypePopover = new VQLibraryTypePopover(this);
  // The click itself opens the popover, so the button must not hold a menu that would open in its
  // place.
  toolbarView->filterButton->setMenu(nullptr);
  toolbarView->filterButton->setPopupMode(QToolButton::DelayedPopup);
  connect(toolbarView->filterButton, &QToolButton::clicked, this, &VQLibraryViewController::showTypePopover);
  connect(toolbarView->assetSearch, &QLineEdit::textChanged, this, &VQLibraryViewController::searchTextChanged);

  auto shortcut = [this](const QKeySequence &keys, std::function<void()> run) {
    auto *s = new QShortcut(keys, view(), std::move(run));
    // The keys act while the focus is in the pane or one of its children. With the default
    // window-wide context, Delete pressed elsewhere in the window would remove library items.
    s->setContext(Qt::WidgetWithChildrenShortcut);
  };
  // The Delete key itself: the standard binding also holds Ctrl+D on X11.
  shortcut(QKeySequence(Qt::Key_Delete), [this] { removeItem(); });
  // The main delete key of Mac keyboards sends Backspace. An editable line edit with the focus,
  // such as the search field, claims Delete and Backspace for itself, so correcting text there
  // does not remove items.
  shortcut(QKeySequence(Qt::Key_Backspace), [this] { removeItem(); });
  shortcut(QKeySequence(Qt::Key_Escape), [this] { cancelOperation(); });
  // The key the menus show for Duplicate, working while no menu is open.
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_D), [this] {
    // The key passes the same kind of check by action name as a menu entry would, on the first
    // selected node or, with nothing selected, on the viewed one.
    if (validateAction(QStringLiteral("duplicateSelection:"), QVariant::fromValue(selection.value(0, selectedNode))))
      duplicateSelection();
  });
  // The keys the item menu shows for adding story nodes.
  const std::pair<Qt::Key, const char *> addKeys[] = {{Qt::Key_1, "addShowNode:"},
                                                      {Qt::Key_2, "addSceneNode:"},
                                                      {Qt::Key_3, "addShotNode:"},
                                                      {Qt::Key_4, "addStoryGroup:"},
                                                      {Qt::Key_5, "addGroup:"}};
  // The action name is copied into each handler, because the loop variables are gone by the time a
  // key is pressed. Ctrl+3, for example, runs "addShotNode:".
  for (const auto &[key, action] : addKeys)
    shortcut(QKeySequence(Qt::CTRL | key), [this, action = QString::fromLatin1(action)] { runKeyCommand(action); });
  // The space bar belongs to the window (playback), not to the pane's lists.
  for (QWidget *keyed : std::initializer_list<QWidget *>{mainStoryView, mainTagView, listView, iconView})
    keyed->installEventFilter(this);

  // Notifications tell of later changes only, so the stored settings are applied here directly. A
  // story that has none yet gets the defaults.
  const QVariantMap settings = story->uiSettings();
  uiSettingsChanged(settings.isEmpty() ? VQStory::defaultUiSettings(QVariant()) : settings);
  storyCtrl->refresh();
  tagCtrl->refresh();
}

// Sends a typed space on to the window and swallows it, so that the item views do not take it as a
// selection or search key. The test is on the text, so Shift with the space bar counts too. Other
// events go to the base class.
bool VQLibraryViewController::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->text() == QLatin1String(" ")) {
    auto *key = static_cast<QKeyEvent *>(event);
    // A name typed in place is the editor's, which these views never see.
    if (QWidget *window = mainSplitView->window(); window && window != watched) {
      // A fresh event is sent because the original is still being delivered to the watched view.
      // It keeps the auto-repeat flag, so the receiver can tell a held key from a new press.
      QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count());
      QCoreApplication::sendEvent(window, &copy);
    }
    // The space is consumed even when there was no window to send it to.
    return true;
  }
  return VQViewController::eventFilter(watched, event);
}

// Takes ownership of the given menu, which is deleted on both paths; callers must not use it
// afterwards.
void VQLibraryViewController::setGearMenu(QMenu *menu) {
  // The button keeps one menu, which takes the new items: it opens on the
  // press itself, so it must hold them before.
  QMenu *gear = toolbarView->gearPopupButton->menu();
  // An open gear menu is left alone, so its entries do not change under the pointer. The new menu
  // is dropped, and the next opening builds another.
  if (!gear || gear->isVisible()) {
    delete menu;
    return;
  }
  gear->clear();
  for (QAction *item : menu->actions()) {
    // An action that is still a child of the old menu would be deleted with it below. As a child
    // of the gear menu it lives on until the next clear() frees it.
    item->setParent(gear);
    gear->addAction(item);
  }
  delete menu;
}

void VQLibraryViewController::observe(QObject *document) {
  if (!document) return;
  auto &center = VQNotificationCenter::defaultCenter();
  // Only this pane's document reaches it: other projects' changes are not its business.
  center.addObserver(this, VQStoryUpdatedNotification, document,
                     [this](const VQNotification &note) { storyUpdated(note.userInfo); });
  center.addObserver(this, VQLibraryDidChangeNotification, document,
                     [this](const VQNotification &note) { libraryChanged(note.userInfo); });
  center.addObserver(this, VQTagsDidChangeNotification, document, [this](const VQNotification &) {
    tagCtrl->refresh();
    refreshAssets();
  });
  center.addObserver(this, VQUISettingsDidChangeNotification, document, [this](const VQNotification &note) {
    uiSettingsChanged(note.userInfo.value(kUISettings).toMap());
  });
  center.addObserver(this, VQImportDidProgressNotification, document,
                     [this](const VQNotification &note) { importProgressed(note.userInfo); });
  center.addObserver(this, VQImportDidFailNotification, document, [this](const VQNotification &note) {
    // A local file is listed by its bare name, such as "a.mov" for /clips/a.mov, and
    // dismissImportedFailures() later looks it up by that same form. Other addresses are listed in
    // full.
    const QUrl url = note.userInfo.value(QStringLiteral("url")).toUrl();
    failureList->addFailure(url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : url.toString(),
                            note.userInfo.value(QStringLiteral("reason")).toString());
  });
}

// --- notifications

void VQLibraryViewController::storyUpdated(const QVariantMap &info) {
  // The sender is the object that made the change. When it is the list, the list is not reloaded
  // unless "redraw" is set; the grid is refreshed whoever sent it.
  QObject *sender = info.value(QStringLiteral("sender")).value<QObject *>();
  storyCtrl->refresh();
  tagCtrl->refresh();
  if (isIconViewShown()) refreshIconView();
  else if (sender != listView || info.value(QStringLiteral("redraw")).toBool()) listCtrl->refresh();
  ++refreshes;
}

// Drops the failure line of a file that now appears as an asset. An entry may be a wrapped asset
// or a bare engine object, so the second form is wrapped here. The match is on the file name
// without its folder.
void VQLibraryViewController::dismissImportedFailures(const QVariantList &changed) {
  if (failureList->isHidden()) return;
  for (const QVariant &entry : changed) {
    std::shared_ptr<VQAsset> asset = std::dynamic_pointer_cast<VQAsset>(VQObjectFromVariant(entry));
    if (!asset)
      if (const vq_sptr<zi_asset> engineAsset = vq_query<zi_asset>(VQEngineObjectOfEntry(entry)))
        asset = VQAsset::assetWithAsset(engineAsset);
    if (asset && asset->status == 0 && asset->url.isLocalFile())
      failureList->dismissFile(QFileInfo(asset->url.toLocalFile()).fileName());
  }
}

// Sorts library changes by cost. A "pinChanged" with only assets patches the selected nodes and
// stops; one that carries a story node patches them and then goes on to the full reload; a
// "timeChanged" stops before it.
void VQLibraryViewController::libraryChanged(const QVariantMap &info) {
  // Done before the early returns below, so that a change that reloads nothing still clears its
  // failure lines.
  dismissImportedFailures(info.value(QStringLiteral("AssetList")).toList());
  const QString changeType = info.value(QStringLiteral("changeType")).toString();
  const bool drag = info.value(QStringLiteral("updateType")).toString() == QLatin1String("dragEvent");
  // A live parameter edit: the shown nodes are patched, nothing reloads.
  // Story nodes in it may be new or gone (the screenplay sends its scenes
  // so), which only a reload shows.
  if (changeType == QLatin1String("pinChanged")) {
    const QVariantList changed = info.value(QStringLiteral("AssetList")).toList();
    if (!drag && info.contains(QStringLiteral("AssetList")) && !selection.isEmpty()) applyUpdates(changed);
    // With no "AssetList" the list is empty and any_of gives false, so such a change ends here
    // without a reload.
    const bool structural = std::any_of(changed.begin(), changed.end(), [](const QVariant &entry) {
      return bool(vq_query<zi_storynode>(VQEngineObjectOfEntry(entry)));
    });
    if (drag || !structural) return;
  }
  if (changeType == QLatin1String("timeChanged")) return;
  // An undo may take away the viewed node: stop viewing it first.
  if (selectedNode && !(story->library() && story->library()->containsNode(selectedNode))) {
    selectedNode = nullptr;
    listCtrl->setViewRoot(nullptr);
    iconCtrl->setViewRoot(nullptr);
  }
  // A drag event gets this far only to drop a viewed node that has vanished; the reload waits for
  // a change that is not part of a drag.
  if (drag) return;
  assetMediaView->setLibrary(story->library());
  storyCtrl->refresh();
  tagCtrl->refresh();
  refreshAssets();
  // The strip is hidden while the grid shows, so it is skipped then; showIconView() sets its asset
  // again on the way back to the list.
  if (!selection.isEmpty() && !assetMediaView->isHidden()) assetMediaView->setAsset(selection.first()->asset());
  updateStoryPathMenu();
  ++refreshes;
}

// Patches the selected nodes in place from the engine's changed objects. Assets are matched to
// nodes by handle and story nodes by id; an entry that matches no selected node changes nothing.
void VQLibraryViewController::applyUpdates(const QVariantList &changed) {
  const auto library = story ? story->library() : nullptr;
  for (const QVariant &entry : changed) {
    const vq_sptr<zi_object> object = VQEngineObjectOfEntry(entry);
    if (const vq_sptr<zi_asset> engineAsset = vq_query<zi_asset>(object)) {
      std::shared_ptr<VQAsset> asset = std::dynamic_pointer_cast<VQAsset>(VQObjectFromVariant(entry));
      if (!asset) asset = VQAsset::assetWithAsset(engineAsset);
      // Both handles are wrapped so that isEqual() compares them; the node and the changed asset
      // may be different wrapper objects.
      const auto handle = VQHandle::newWithHandle(asset->handle());
      for (const VQStoryNodePtr &node : std::as_const(selection)) {
        if (!VQHandle::newWithHandle(node->handle())->isEqual(handle)) continue;
        // The metadata is brought up to date first, so the node is patched and shown with the new
        // values.
        asset->updateMetadataWithStory(story.get());
        node->updateNode(node->baseNode(), asset);
        showPatchedNode(node, asset);
      }
    } else if (const vq_sptr<zi_storynode> storyNode = vq_query<zi_storynode>(object)) {
      const QString id = VQQString(storyNode->_node_id());
      for (const VQStoryNodePtr &node : std::as_const(selection)) {
        const vq_sptr<zi_storynode> base = node->baseNode();
        if (!base || VQQString(base->_node_id()) != id || !library) continue;
        // The asset is looked up through the changed node's own handle, which may now name another
        // asset than before. If it is not found, the selected node stays as it was.
        if (const auto asset = story->assetWithHandle(storyNode->_handle(), library->library())) {
          node->updateNode(storyNode, asset);
          showPatchedNode(node, asset);
        }
      }
    }
  }
}

// In grid mode the single cell is refreshed; in list mode the asset goes to the strip below the
// list.
void VQLibraryViewController::showPatchedNode(const VQStoryNodePtr &node, const std::shared_ptr<VQAsset> &asset) {
  ++patches;
  if (isIconViewShown()) iconCtrl->refreshNode(node);
  else assetMediaView->setAsset(asset);
}

// The map may hold just some of the settings, so each is tested with contains(): a missing key
// would otherwise read as false and switch things off. Setting the buttons' checked state does not
// emit clicked, so this does not send those settings back to the document.
void VQLibraryViewController::uiSettingsChanged(const QVariantMap &settings) {
  if (settings.contains(QStringLiteral("tagFiltering"))) {
    const bool on = settings.value(QStringLiteral("tagFiltering")).toBool();
    setTagFiltering(on);
    storySplitView->setStatus(on ? 1 : 0);
  }
  if (settings.contains(QStringLiteral("flatView"))) {
    // There is no flat mode: whatever was stored, the tree stays.
    listCtrl->setFlattened(false);
    iconCtrl->setFlattened(false);
    toolbarView->treeOrLeafButton->setChecked(true);
  }
  if (settings.contains(QStringLiteral("showStoryAssets"))) {
    const bool show = settings.value(QStringLiteral("showStoryAssets")).toBool();
    showStoryAssets(show);
    // The button says the opposite of the setting: it is checked when story assets are not shown.
    // It may not exist, hence the test.
    if (structureOnlyMenuButton) structureOnlyMenuButton->setChecked(!show);
  }
  if (settings.contains(QStringLiteral("typeFilter"))) {
    QStringList types;
    for (const QVariant &type : settings.value(QStringLiteral("typeFilter")).toList()) types << type.toString();
    setAssetFilter(types);
    toolbarView->setTypeState(types);
  }
  // Handled after the filters, because showIconView() refreshes the view it opens and then already
  // uses them.
  if (settings.contains(QStringLiteral("iconView"))) {
    const bool icon = settings.value(QStringLiteral("iconView")).toBool();
    showIconView(icon);
    toolbarView->iconOrListButton->setChecked(icon);
  }
  view()->update();
}

// Several imports can run at once, so the counts are kept per importer. An importer leaves the
// table when done reaches total, which also covers 0 of 0.
void VQLibraryViewController::importProgressed(const QVariantMap &info) {
  const quintptr importer = info.value(QStringLiteral("importer")).value<quintptr>();
  const int done = info.value(QStringLiteral("done")).toInt(), total = info.value(QStringLiteral("total")).toInt();
  if (done >= total) imports_.remove(importer);
  else imports_.insert(importer, {done, total});
  updateProgress();
}

// Adds up the running imports, which take the bar before pending pictures do. With one import at 2
// of 5 and another at 0 of 3 it reads "Importing 3 of 8": two are done and the third is under way.
// When an import ends, its counts leave the sum.
void VQLibraryViewController::updateProgress() {
  int done = 0, total = 0;
  for (const auto &counts : std::as_const(imports_)) {
    done += counts.first;
    total += counts.second;
  }
  QProgressBar *bar = toolbarView->progress;
  if (total > 0) {
    bar->setRange(0, total);
    bar->setValue(done);
    bar->setFormat(tr("Importing %1 of %2").arg(std::min(done + 1, total)).arg(total));
  } else if (picturesPending_ > 0) {
    bar->setRange(0, 0); // busy
    bar->setFormat(tr("Making pictures"));
  }
  const bool busy = total > 0 || picturesPending_ > 0;
  // True when the bar's state differs from what is wanted, so the toolbar is laid out again only
  // on a change. isHidden() is the bar's own flag; isVisible() would also be false while the pane
  // itself is hidden.
  if (bar->isHidden() == busy) {
    bar->setVisible(busy);
    toolbarView->updateButtonVisibility();
  }
}

// --- selection

void VQLibraryViewController::assetViewSelectionChanged(const QList<VQStoryNodePtr> &nodes, QObject *sender) {
  // Does not touch the pane's own selection, which changes in updateSelection().
  if (docDelegate_) docDelegate_->selectNodes(nodes, sender, false, QStringLiteral("selected.asset"));
}

// Wraps the flag in a valid QVariant; the overload below also accepts an invalid one as a third
// state.
void VQLibraryViewController::updateSelection(const QList<VQStoryNodePtr> &nodes, bool changeRoot, QObject *sender) {
  updateSelection(nodes, QVariant(changeRoot), sender);
}

// Takes over a selection. A changeRoot of true also makes the first node the viewed one, false
// makes a repeat of the same nodes a no-op, and an invalid value leaves the root alone but still
// runs the update.
void VQLibraryViewController::updateSelection(const QList<VQStoryNodePtr> &nodes, const QVariant &changeRoot,
                                              QObject *sender) {
  const bool rootNo = changeRoot.isValid() && !changeRoot.toBool();
  const bool rootYes = changeRoot.isValid() && changeRoot.toBool();
  if (nodes == selection && rootNo) return;
  selection = nodes;
  // Tags are cleared because the gear menu would otherwise still prefer the old tag to the viewed
  // node.
  selectedTag = nullptr;
  selectedTags.clear();
  const VQStoryNodePtr first = nodes.value(0);
  if (assetMediaView && assetMediaView->window()) assetMediaView->setAsset(first ? first->asset() : nullptr);
  if (rootYes && first && first != selectedNode) setViewedNode(first, sender);
  // The count is shown for selections made in the list or grid; from elsewhere 0 is passed, which
  // empties the label.
  updateInfoLabel(sender && (sender == iconView || sender == listView) ? qint32(nodes.size()) : 0);
  if (selectedNode) setGearMenu(menuForItem(QVariant::fromValue(selectedNode), false, sender));
  // The outline already shows a selection that was made in it.
  if (sender != mainStoryView) showSelectionInOutline(nodes);
  emit selectionUpdated(nodes, sender);
}

void VQLibraryViewController::showSelectionInOutline(const QList<VQStoryNodePtr> &nodes) {
  if (!mainStoryView || !storyCtrl) return;
  // Keeps this selection from being reported as if the user had made it. The view does not hear of
  // it either, which is why the viewport is updated by hand at the end.
  const QSignalBlocker quiet(mainStoryView->selectionModel());
  mainStoryView->clearSelection();
  for (const VQStoryNodePtr &node : nodes) {
    const QModelIndex row = storyCtrl->indexForNode(node);
    // A node may have no row in the outline, for instance an asset while leaf nodes are hidden; it
    // is passed over.
    if (!row.isValid()) continue;
    // Opens the parents up to the top, so that the selected row can be seen and scrolled to.
    for (QModelIndex up = row.parent(); up.isValid(); up = up.parent()) mainStoryView->expand(up);
    mainStoryView->selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    mainStoryView->scrollTo(row);
  }
  mainStoryView->viewport()->update();
}

// The first tag is the one the gear menu works on; an empty list leaves it null. The node
// selection is not changed.
void VQLibraryViewController::selectTags(const QList<VQTagNodePtr> &tags) {
  selectedTag = tags.value(0);
  selectedTags = tags;
}

// Entries match the selection by position, so a node without an asset gives a null pointer that
// callers must expect.
QList<std::shared_ptr<VQAsset>> VQLibraryViewController::selectedAssets() const {
  QList<std::shared_ptr<VQAsset>> assets;
  for (const VQStoryNodePtr &node : selection) assets << node->asset();
  return assets;
}

void VQLibraryViewController::updateInfoLabel(qint32 count) {
  if (!toolbarView) return;
  toolbarView->infoLabel->setText(count >= 1 ? tr("%1 %2 selected").arg(count).arg(count == 1 ? tr("item") : tr("items"))
                                             : QString());
  // The label's text changes the room left for the other controls.
  toolbarView->updateButtonVisibility();
}

void VQLibraryViewController::refresh() {
  ++refreshes;
  if (!storyCtrl) return;
  storyCtrl->refresh();
  tagCtrl->refresh();
  refreshAssets();
}

// Refreshes only the view on show. The hidden one catches up in showIconView(), so filters and
// modes have to be set on both controllers, as the setters below do.
void VQLibraryViewController::refreshAssets() {
  if (!listCtrl) return;
  if (isIconViewShown()) refreshIconView();
  else listCtrl->refresh();
}

void VQLibraryViewController::refreshIconView() {
  // With no node chosen the grid shows what the library's root holds.
  const std::shared_ptr<VQLibrary> library = story->library();
  iconCtrl->setViewRoot(selectedNode ? selectedNode : (library ? library->rootNode() : nullptr));
  iconCtrl->refresh();
}

// Makes a node the root of the list and grid. The new node is stored before the outline is
// touched, so a call that comes back for the same node stops at the first test.
void VQLibraryViewController::setViewedNode(const VQStoryNodePtr &node, QObject *sender) {
  if (node == selectedNode) return;
  selectedNode = node;
  listCtrl->setViewRoot(node);
  iconCtrl->setViewRoot(node);
  refreshAssets();
  if (sender != mainStoryView && node) mainStoryView->selectItem(storyCtrl->indexForNode(node));
  updateStoryPathMenu();
}

void VQLibraryViewController::updateStoryPathMenu() {
  if (!toolbarView) return;
  QToolButton *button = toolbarView->storyPathPopupButton;
  // The button does not own its menu: each library change would add one to the view.
  QMenu *previous = button->menu();
  button->setMenu(buildStoryPathMenu());
  // Deleted later rather than at once, since a choice made in that same menu may be what led here.
  if (previous) previous->deleteLater();
  button->setText(selectedNode ? selectedNode->name() : QString());
  toolbarView->updateButtonVisibility();
}

void VQLibraryViewController::cancelOperation() {
  if (docDelegate_) docDelegate_->selectNodes({}, view(), true, QStringLiteral("selected.storyNode"));
  // The empty map names no sender, so the list is refreshed as well when it is the view on show.
  storyUpdated({});
  selection.clear();
  selectedNode = nullptr;
  selectedTag = nullptr;
  selectedTags.clear();
}

// --- view modes

bool VQLibraryViewController::isIconViewShown() const {
  // The current page is itself the record of the mode; there is no second flag here to keep in
  // step. Before the views are built the answer is false.
  return assetTabView && assetTabView->currentWidget() == iconView;
}

// Switches the page first and then refreshes it, since the hidden view has missed earlier
// refreshes.
void VQLibraryViewController::showIconView(bool icon) {
  if (!assetTabView) return;
  if (icon) {
    iconCtrl->clearMediaPlayers();
    assetTabView->setCurrentWidget(iconView);
    refreshIconView();
  } else {
    assetTabView->setCurrentWidget(listView);
    listCtrl->refresh();
    // The strip shows the asset last chosen according to the stored settings. If that node is
    // missing or has no asset, the first selected node is used, and with none the strip is
    // emptied.
    const VQStoryNodePtr chosen = story->uiSettings().value(QStringLiteral("selected.asset")).value<VQStoryNodePtr>();
    const VQStoryNodePtr shown = chosen && chosen->asset() ? chosen : selection.value(0);
    assetMediaView->setAsset(shown ? shown->asset() : nullptr);
  }
  assetMediaView->setVisible(!icon);
  toolbarView->setIconMode(icon);
  // The text names the mode now on show, not the one a click would bring.
  toolbarView->iconOrListButton->setText(icon ? tr("Grid") : tr("List"));
  toolbarView->updateButtonVisibility();
}

void VQLibraryViewController::iconOrListButtonClicked() {
  const bool icon = !isIconViewShown();
  showIconView(icon);
  toolbarView->iconOrListButton->setChecked(icon);
  updateUISettings({{QStringLiteral("iconView"), icon}}, QStringLiteral("Toggle Icon View"), true);
}

void VQLibraryViewController::treeOrLeafButtonClicked() {
  listCtrl->setFlattened(false);
  iconCtrl->setFlattened(false);
  // The click may have unchecked the button, so its mark is put back.
  toolbarView->treeOrLeafButton->setChecked(true);
  updateUISettings({{QStringLiteral("flatView"), false}}, QStringLiteral("Toggle Tree View"), true);
  refreshAssets();
}

// The types are also kept here, so that the popover can open with the current choice.
void VQLibraryViewController::setAssetFilter(const QStringList &types) {
  assetFilter = types;
  listCtrl->setTypeFilter(types);
  iconCtrl->setTypeFilter(types);
}

void VQLibraryViewController::filterPopoverChanged(const QStringList &types) {
  setAssetFilter(types);
  updateUISettings({{QStringLiteral("typeFilter"), QVariant(types)}}, QStringLiteral("Edit Asset Filter"), true);
  refreshAssets();
}

// The size is not sent to the document as a setting. The grid repaints only if the controller
// returns true and the grid is on show.
void VQLibraryViewController::thumbSliderChanged(double value) {
  if (iconCtrl->setThumbnailScale(value) && isIconViewShown()) iconView->viewport()->update();
}

void VQLibraryViewController::setTagFiltering(bool on) {
  listCtrl->setTagFiltering(on);
  iconCtrl->setTagFiltering(on);
}

void VQLibraryViewController::showStoryAssets(bool show) {
  storyCtrl->setShowLeafNodes(show);
  storyCtrl->refresh();
}

// Called by the titled splitter for its tag section: any status but 0 turns tag filtering on.
// uiSettingsChanged() goes the other way, with 1 or 0.
void VQLibraryViewController::splitView(VQTitledSplitView *split, qint32 status) {
  if (split != storySplitView) return;
  setTagFiltering(status != 0);
  updateUISettings({{QStringLiteral("tagFiltering"), status != 0}}, QStringLiteral("Toggle Tag Filtering"), true);
  refreshAssets();
}

void VQLibraryViewController::searchTextChanged(const QString &text) {
  // Text equal to the current filter causes no reload. The comparison heeds case, so "Cat" after
  // "cat" counts as a change.
  if (listCtrl->searchFilter().compare(text) == 0) return;
  listCtrl->setSearchFilter(text);
  iconCtrl->setSearchFilter(text);
  refreshAssets();
}

// --- changes to the document

void VQLibraryViewController::updateAssets(const QList<std::shared_ptr<VQObject>> &changed, const QString &title) {
  VQSubmitAssetChanges(docDelegate_, changed, title, view());
}

// Without a full document nothing is recorded, though the caller has already changed the pane.
void VQLibraryViewController::updateUISettings(const QVariantMap &settings, const QString &title, bool undo) {
  if (VQDocument *doc = document()) doc->updateUISettings({{kUISettings, settings}, {QStringLiteral("title"), title}}, undo);
}

// --- the asset list

void VQLibraryViewController::listDoubleClick(const QModelIndex &clicked) {
  const VQStoryNodePtr node = listCtrl->nodeForIndex(clicked);
  if (!node) return;
  // The column is known by its header text, so this test and the one in toggleColumn() depend on
  // the title being exactly "Name".
  const QString title = listCtrl->headerData(clicked.column(), Qt::Horizontal).toString();
  // A double click on the name of a node with children opens its timeline, unless it is a media
  // container, where it does nothing. Leaf nodes and other columns go to the list controller.
  if (title == QLatin1String("Name") && !node->isLeafNode()) {
    if (!node->isMediaContainer())
      if (VQDocument *doc = document()) doc->openTimelineInCurrentTab(VQObject::newWithObject(node->baseNode()));
    return;
  }
  listCtrl->doubleClick(clicked);
}

QMenu *VQLibraryViewController::buildAssetListContextMenu() {
  auto *menu = new VQMenu(tr("Columns:"), listView);
  const auto columns = listCtrl->columns();
  for (int i = 0; i < columns.size(); ++i) {
    // This column gets no entry, so it cannot be shown or hidden from the menu.
    if (columns[i].title == QLatin1String("Version")) continue;
    QAction *item = menu->addAction(columns[i].title);
    item->setCheckable(true);
    item->setChecked(!listView->isColumnHidden(i));
    // The identifier is stored rather than the position, and toggleColumn() turns it back into a
    // column.
    item->setData(columns[i].identifier);
    connect(item, &QAction::triggered, this, [this, item] { toggleColumn(item); });
  }
  menu->addSeparator();
  connect(menu->addAction(tr("Reset Sort")), &QAction::triggered, this, [this] { resetAssetListSort(); });
  return menu;
}

void VQLibraryViewController::toggleColumn(QAction *item) {
  const int column = item ? listCtrl->columnOf(item->data().toString()) : -1;
  // The name column cannot be hidden, and an unknown identifier gives -1. The click has already
  // flipped the check mark, so it is set again.
  if (column < 0 || item->text() == QLatin1String("Name")) {
    if (item) item->setChecked(true);
    return;
  }
  // Goes by the view rather than the check mark: a visible column gives true, is hidden, and its
  // entry is unchecked.
  const bool hide = !listView->isColumnHidden(column);
  listView->setColumnHidden(column, hide);
  item->setChecked(!hide);
}

void VQLibraryViewController::resetAssetListSort() {
  listCtrl->setSortDescriptors({});
  // Changing the indicator emits a signal that would read as the user picking a sort, so the
  // header is silenced. Section -1 shows no indicator.
  const QSignalBlocker quiet(listView->header());
  listView->header()->setSortIndicator(-1, Qt::AscendingOrder);
  listCtrl->refresh();
}

// The node carried by the menu entry comes first, then the first selected one. A node without
// video opens nothing.
void VQLibraryViewController::openItemInTrimWindow(QAction *sender) {
  const VQStoryNodePtr node =
      sender && sender->data().value<VQStoryNodePtr>() ? sender->data().value<VQStoryNodePtr>() : selection.value(0);
  if (node && node->hasVideo()) listCtrl->trimWindow(QVariant::fromValue(node));
}

void VQLibraryViewController::showTypePopover() {
  libraryTypePopover->action = [this](const QStringList &types) { filterPopoverChanged(types); };
  // The state is set before the popover opens, so its boxes match the filter in use.
  libraryTypePopover->setState(assetFilter);
  QToolButton *button = toolbarView->filterButton;
  libraryTypePopover->showBelow(button, button->rect());
}
