// The library pane's commands: new story nodes and tags, importing files,
// removal with its delete-media question, duplicating, renaming, enabling
// and locking. The library computes each change; the document installs it
// as one undo step.

#include "browser/VQLibraryViewController.h"

#include "browser/VQAssetViewState.h"
#include "browser/VQLibraryListViewController.h"
#include "browser/VQLibraryIconViewController.h"
#include "document/VQDocument.h"
#include "kit/VQDefaults.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "kit/VQPresenter.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "browser/VQTagController.h"
#include "story/VQStory.h"
#include "story_view/VQStoryController.h"
#include "ui/VQOutlineView.h"

#include "vqtimeline/vq_screenplay.h"

#include <QAction>
#include <QTreeWidget>

namespace {
// The user default behind the alert's suppression checkbox; once it is true, deleteMediaDialog()
// answers yes without asking.
const QString kHideDeleteMediaDialog = QStringLiteral("hideDeleteMediaDialog");

// Letters after Z go on as AA, AB, ... like spreadsheet columns.
QString shotLetters(qsizetype index) {
  QString letters;
  // There is no zero digit, hence the n - 1 in each step. Index 27 starts at n = 28: 27 % 26 = 1
  // gives B, then n = 1 gives A in front, so the result is AB.
  for (qsizetype n = index + 1; n > 0; n = (n - 1) / 26) letters.prepend(QChar(u'A' + int((n - 1) % 26)));
  return letters;
}

QString levelOfAction(const QString &action) {
  static const QHash<QString, QString> levels{{"addShowNode:", "Show"},       {"addSceneNode:", "Scene"},
                                              {"addShotNode:", "Shot"},       {"addStoryGroup:", "Story Group"},
                                              {"addGroup:", "Group"},         {"addArc:", "ArcClip"},
                                              {"addMediaFolder:", "MediaFolder"}};
  // An unknown action yields an empty string, which addNode() takes as a reason to stop.
  return levels.value(action);
}
} // namespace

// Numbers the new node by how many children of the parent already match the prefix, by level or by
// the start of their name. With two groups present the next is "Group 3"; with two shots under a
// parent whose index string is 3 the next is "Shot 3C". Scenes ignore the count and get the fixed
// default title. The parent must not be null.
QString VQLibraryViewController::newNodeName(const QString &prefix, const QString &level, const VQStoryNodePtr &parent) {
  qsizetype count = 0;
  for (const VQStoryNodePtr &child : parent->children())
    if (child->level() == prefix || child->name().startsWith(prefix)) ++count;
  if (level == QLatin1String("Scene")) return VQQString(zi_screenplay::kDefaultSceneTitleKey());
  if (level == QLatin1String("Shot")) return QStringLiteral("%1 %2%3").arg(prefix, parent->projectIndexStr(), shotLetters(count));
  return QStringLiteral("%1 %2").arg(prefix).arg(count + 1);
}

// Works in three stages: choose the parent, name and position; let the library create the node and
// install the change; then select the new row. The node to add to is the one carried by the menu
// action, or else the first selected one. The row arithmetic has to come before the creation,
// because it measures the outline without the new node.
void VQLibraryViewController::addNode(const QString &action, QAction *sender) {
  if (!sender) return;
  const VQStoryNodePtr node = sender->data().value<VQStoryNodePtr>() ? sender->data().value<VQStoryNodePtr>()
                                                                     : selection.value(0);
  const QString level = levelOfAction(action);
  if (!node || level.isEmpty()) return;
  VQStoryNodePtr parent = node;
  QString prefix = level;
  // A show added on a show, or a shot on a shot, becomes its sibling, not its child. The parent
  // may be null after this, which is tested below.
  if (level == QLatin1String("Show") && node->isShow()) parent = node->parent();
  if (level == QLatin1String("Shot") && node->isShot()) parent = node->parent();
  // Arcs are named after their owner: "Story Arc" at the root, and for example "Scene2 Arc" on a
  // scene whose index string is 2.
  if (level == QLatin1String("ArcClip"))
    prefix = node->isRoot() ? QStringLiteral("Story Arc") : node->level() + node->projectIndexStr() + QStringLiteral(" Arc");
  if (level == QLatin1String("MediaFolder")) {
    if (!node->isMediaBin()) return;
    prefix = QStringLiteral("Folder");
  }
  if (!parent) return;
  // The story outline selects the new row when the node is the viewed one,
  // else the asset list does.
  const bool inStoryOutline = node == selectedNode;
  // A new arc is installed like the others but the selection stays where it was.
  const bool select = level != QLatin1String("ArcClip");
  const bool showLeaves = storyCtrl->showLeafNodes();
  // After a leaf, or a scene after a scene; otherwise the last child. The
  // new row lies the node's rows (as they are now) below the node's row.
  qint64 index = parent->childCount();
  // The offset counts rows from the node's own row to the new one; 1 means directly below, which
  // suits a leaf since it has no rows beneath it.
  qint64 rowOffset = 1;
  if (node->isLeafNode() || (level == QLatin1String("Scene") && node->isScene())) {
    parent = node->parent();
    if (!parent) return;
    index = node->indexInParent() + 1;
    // A new scene comes after all the rows the old one has open. If the old scene is at row 5 and
    // shows three rows beneath it, it takes 4 lines and the new scene is at row 9.
    if (!node->isLeafNode() && inStoryOutline) rowOffset = linesPerNode(node, showLeaves);
  } else if (inStoryOutline) {
    const QModelIndex row = storyCtrl->indexForNode(node);
    if (visualRow(row) >= 0) {
      // Expanding must come before measuring: linesPerNode() counts a collapsed node as one line
      // whatever it holds, and the new child would have no visible row to select.
      mainStoryView->expand(row);
      rowOffset = linesPerNode(node, showLeaves);
    } else {
      rowOffset = -1; // not shown: nor is its new child
    }
  }
  const QString name = newNodeName(prefix, level, parent);
  const auto library = story->library();
  if (!library) return;
  const auto changed = library->createNodeWithName(name, level, parent, index);
  updateAssets(changed, QStringLiteral("Add %1: %2").arg(level, name));
  if (!select) return;
  if (inStoryOutline) {
    // The node's row is looked up afresh after the update, and only the offset is carried over
    // from before it.
    const qint64 base = visualRow(storyCtrl->indexForNode(node));
    if (base >= 0 && rowOffset >= 0) {
      const QModelIndex target = indexAtVisualRow(base + rowOffset);
      if (mainStoryView->selectItem(target)) mainStoryView->scrollTo(target);
    }
  } else if (index < parent->childCount()) {
    // The position was fixed before the creation, so the bounds test above also catches the case
    // where nothing was added at the end of the list.
    const QModelIndex target = listCtrl->indexForNode(parent->children().value(index));
    if (target.isValid() && listView->selectItem(target)) listView->scrollTo(target);
  }
}

// Counts the rows a node and its open descendants take in the story outline, itself included. A
// collapsed node is 1, and a leaf is 0 while leaves are hidden. An expanded node with two
// collapsed children is 3.
qint64 VQLibraryViewController::linesPerNode(const VQStoryNodePtr &node, bool showLeafNodes) const {
  if (node->isLeafNode() && !showLeafNodes) return 0;
  if (!mainStoryView->isExpanded(storyCtrl->indexForNode(node))) return 1;
  qint64 lines = 1;
  for (const VQStoryNodePtr &child : node->children()) lines += linesPerNode(child, showLeafNodes);
  return lines;
}

// Gives the row's position counted from the top of the outline, or -1 when the index is invalid or
// an ancestor is collapsed. The ancestors are tested first because a row inside a collapsed branch
// has no place in the count. The cost grows with the number of rows above.
qint64 VQLibraryViewController::visualRow(const QModelIndex &item) const {
  if (!item.isValid()) return -1;
  for (QModelIndex up = item.parent(); up.isValid(); up = up.parent())
    if (!mainStoryView->isExpanded(up)) return -1;
  qint64 row = 0;
  for (QModelIndex above = mainStoryView->indexAbove(item); above.isValid(); above = mainStoryView->indexAbove(above))
    ++row;
  return row;
}

// The reverse of visualRow(). Past the last row, or in an empty outline, the result is invalid. A
// negative row would give the first one, so callers must rule out -1 beforehand.
QModelIndex VQLibraryViewController::indexAtVisualRow(qint64 row) const {
  QAbstractItemModel *model = mainStoryView->model();
  QModelIndex at = model && model->rowCount() > 0 ? model->index(0, 0) : QModelIndex();
  for (qint64 i = 0; i < row && at.isValid(); ++i) at = mainStoryView->indexBelow(at);
  return at;
}

void VQLibraryViewController::addFile(QObject *sender) {
  VQOpenPanel panel;
  panel.title = tr("Import Media");
  panel.message = tr("Import Media");
  panel.allowsMultipleSelection = true;
  const QStringList paths = VQPresenter::shared().runOpenPanel(panel, view());
  if (paths.isEmpty() || !docDelegate_ || !story) return;
  const auto library = story->library();
  VQStoryNodePtr target = selectedNode ? selectedNode : (library ? library->rootNode() : nullptr);
  // The node carried by the menu action wins over the viewed node, which wins over the library
  // root.
  if (auto *item = qobject_cast<QAction *>(sender); item && item->data().value<VQStoryNodePtr>())
    target = item->data().value<VQStoryNodePtr>();
  // A leaf cannot take the files, so they go to its parent.
  if (target && target->isLeafNode() && target->parent()) target = target->parent();
  QList<QUrl> urls;
  for (const QString &path : paths) urls << QUrl::fromLocalFile(path);
  docDelegate_->importAssetsFromURLs(urls, target, -1, view(), std::nullopt);
  if (!selectedNode && library && mainStoryView) mainStoryView->expand(storyCtrl->indexForNode(library->rootNode()));
}

void VQLibraryViewController::addTag() {
  if (!selectedTag || !story) return;
  // Posted before the tag tree is touched, so that observers are told while it still has its old
  // contents; tagsChanged() follows once the change is made. The other tag commands keep the same
  // order.
  VQNotificationCenter::defaultCenter().post(VQTagsWillChangeNotification, docDelegate_,
                                             {{QStringLiteral("title"), QStringLiteral("Add Tag")}});
  const VQTagNodePtr tag = story->newTagWithName(QStringLiteral("New Tag"));
  selectedTag->addChild(tag);
  if (docDelegate_) docDelegate_->tagsChanged();
  storyUpdated({});
  // The new tag's row is looked up only after storyUpdated(). Its parent is then expanded so that
  // the row is on view when its editor opens.
  const QModelIndex row = tagCtrl->indexForTag(tag);
  mainTagView->expand(tagCtrl->indexForTag(selectedTag));
  mainTagView->scrollTo(row);
  mainTagView->edit(row);
}

void VQLibraryViewController::resetTag() {
  if (selectedTag) selectedTag->reset(view());
}

// Lists the nodes that share this node's handle and still have a parent, which can include the
// node itself. Detached copies are left out, so callers may use each copy's parent without a null
// test. The list is empty without a story or when the handle is unknown.
QList<VQStoryNodePtr> VQLibraryViewController::activeCopies(const VQStoryNodePtr &node) const {
  QList<VQStoryNodePtr> copies;
  const auto all = story ? story->nodesForHandle(node->handle()) : std::nullopt;
  if (all)
    for (const VQStoryNodePtr &copy : *all)
      if (copy->parent()) copies << copy;
  return copies;
}

// Returns true when the deletion may go on. No question is put when no used media is at stake or
// the user has turned the question off.
bool VQLibraryViewController::deleteMediaDialog(qint32 count, const QList<VQStoryNodePtr> &nodes) {
  if (VQDefaults::standard().boolForKey(kHideDeleteMediaDialog) || nodes.isEmpty()) return true;
  QString names;
  for (const VQStoryNodePtr &node : nodes) names += node->name() + QLatin1Char(' ');
  VQAlert alert;
  alert.style = VQAlert::Style::Warning;
  alert.message = tr("Delete media?");
  alert.informativeText = tr("%1used by %2 %3.\nDelete media and remove clips using this media from %4?")
                              .arg(names)
                              .arg(count)
                              .arg(count == 1 ? tr("timeline") : tr("timelines"))
                              .arg(count == 1 ? tr("that timeline") : tr("those timelines"));
  alert.buttons = {tr("Delete"), tr("Cancel")};
  alert.showsSuppressionButton = true;
  const VQAlertResponse response = VQPresenter::shared().runAlert(alert, view());
  // The checkbox is stored whichever button was pressed.
  VQDefaults::standard().setBool(kHideDeleteMediaDialog, response.suppressionChecked);
  return response.button != 1;
}

// Selected tags take precedence: they are removed and the method returns without touching the
// nodes. For nodes the order is to classify, ask, move, remove, repair the selection and views,
// and finally install everything through one updateAssets() call.
void VQLibraryViewController::removeItem() {
  const auto library = story ? story->library() : nullptr;
  if (!library) return;
  if (selectedTag) {
    // Works on a copy, so the loops do not depend on the member list while the tree and the
    // library change.
    const QList<VQTagNodePtr> tags = selectedTags;
    QString title = tr("Delete %1 Tags:").arg(tags.size());
    for (const VQTagNodePtr &tag : tags) title += QLatin1Char(' ') + tag->name;
    VQNotificationCenter::defaultCenter().post(VQTagsWillChangeNotification, docDelegate_,
                                               {{QStringLiteral("title"), title}});
    for (const VQTagNodePtr &tag : tags) tag->removeFromParent();
    if (docDelegate_) docDelegate_->tagsChanged();
    QList<std::shared_ptr<VQObject>> changed;
    for (const auto &asset : library->removeTags(tags, library->rootNode())) changed << asset;
    updateAssets(changed, title);
    selectedTag = nullptr;
    selectedTags.clear();
    refresh();
    return;
  }
  if (selection.isEmpty()) return;

  // Classify: refused nodes stay, covered ones go with an ancestor, a clip
  // whose only other copy is in the media bin is unfiled rather than removed.
  QList<VQStoryNodePtr> refused, candidates, kept, toMove, toRemove;
  for (const VQStoryNodePtr &node : selection) {
    if (node->isLocked() || node->isRoot() || node->isTimelineTabsRoot() || node->isMediaBin()) refused << node;
    else candidates << node;
  }
  for (const VQStoryNodePtr &node : candidates) {
    bool covered = false;
    // Only removable ancestors cover a node. With a folder and a clip inside it both selected, the
    // folder alone is removed and takes the clip along; if the folder is locked, the clip is
    // judged by itself.
    for (VQStoryNodePtr up = node->parent(); up && !covered; up = up->parent()) covered = candidates.contains(up);
    const VQStoryNodePtr parent = node->parent();
    if (!covered && parent && !parent->isMediaContainer()) {
      const QList<VQStoryNodePtr> copies = activeCopies(node);
      int inContainers = 0;
      for (const VQStoryNodePtr &copy : copies) inContainers += copy->parent()->isMediaContainer() ? 1 : 0;
      // Exactly two attached copies, one of them in a media container: the node is moved to the
      // library root instead of being removed. Marking it covered puts it in kept as well, so it
      // stays out of the removal list.
      if (copies.size() == 2 && inContainers == 1) {
        toMove << node;
        covered = true;
      }
    }
    if (covered) kept << node;
    else toRemove << node;
  }

  VQDocument *doc = document();
  // The question comes before anything takes effect: Cancel leaves all as it was.
  qint32 timelineCount = 0;
  QList<VQStoryNodePtr> usedMedia, timelines;
  for (const VQStoryNodePtr &node : toRemove) {
    const VQStoryNodePtr parent = node->parent();
    // Groups directly under the timeline tabs root are noted now, so that their tabs can be closed
    // before the nodes are removed.
    if (node->isGroup() && parent && parent->isTimelineTabsRoot()) timelines << node;
    if (parent && parent->isMediaContainer() && docDelegate_) {
      const auto using_ = docDelegate_->timelinesUsingAsset(node->asset());
      if (!using_.isEmpty()) {
        usedMedia << node;
        timelineCount += qint32(using_.size());
      }
    }
  }
  if (!toRemove.isEmpty() && !deleteMediaDialog(timelineCount, usedMedia)) return;

  QList<std::shared_ptr<VQObject>> changed;
  if (!toMove.isEmpty()) changed = library->moveNodes(toMove, library->rootNode(), -1);
  if (toRemove.isEmpty()) {
    if (toMove.isEmpty()) return; // only refused or covered nodes: nothing happens
    if (doc) doc->clearSelection(QStringLiteral("selected.asset"), listView);
    // When every selected node was moved, nothing selected is left in its old place, so the
    // selection is emptied.
    if (toMove.size() == selection.size()) {
      selection.clear();
      selectedNode = nullptr;
      updateInfoLabel(0);
    }
  } else {
    bool viewedGoes = false, rootReset = false;
    for (const VQStoryNodePtr &node : toRemove) {
      // The list's root is itself being removed while it is the viewed node. Both the list and the
      // icon view let go of it before the library removes it.
      if (node == listCtrl->viewRoot() && node == selectedNode) rootReset = true;
      viewedGoes = viewedGoes || node == selectedNode;
    }
    if (rootReset) {
      listCtrl->setViewRoot(nullptr);
      iconCtrl->setViewRoot(nullptr);
    }
    if (doc && !timelines.isEmpty()) doc->closeTabsForNodes(timelines);
    QList<std::shared_ptr<VQObject>> removal = library->removeNodes(toRemove);
    QSet<QString> removedIds;
    for (const auto &object : removal)
      if (const auto n = vq_query<zi_storynode>(object->base())) removedIds << VQQString(n->_node_id());
    // The move and the removal can report the same story node. The removal's entry is kept and the
    // move's is dropped, matched by node id; moved objects that are not story nodes are always
    // added.
    for (const auto &object : changed) {
      const auto n = vq_query<zi_storynode>(object->base());
      if (!n || !removedIds.contains(VQQString(n->_node_id()))) removal << object;
    }
    changed = removal;
    if (doc) {
      if (viewedGoes) doc->clearSelection(QStringLiteral("selected.storyNode"), mainStoryView);
      else doc->clearSelection(QStringLiteral("selected.asset"), listView);
    }
    if (viewedGoes) selectedNode = nullptr;
    if (rootReset) storyCtrl->clearSelection();
    selection = refused + kept;
    selectedNode = selection.value(0);
    updateInfoLabel(qint32(selection.size()));
  }
  // With nothing changed, no undo step is made.
  if (changed.isEmpty()) return;
  QString names;
  for (const VQStoryNodePtr &node : toRemove + toMove) names += QLatin1Char(' ') + node->name();
  updateAssets(changed, tr("Delete %1 Assets: %2").arg(toRemove.size() + toMove.size()).arg(names));
}

// Copies the selected tag if there is one, otherwise the selected nodes. A tag's copy is inserted
// right after it under the same parent, and its row is looked up only after storyUpdated().
void VQLibraryViewController::duplicateSelection() {
  const auto library = story ? story->library() : nullptr;
  if (!library) return;
  if (selectedTag) {
    const qsizetype index = selectedTag->indexInParent();
    if (index < 0 || index == VQStoryNode::kNotFound || !selectedTag->parent()) return;
    VQNotificationCenter::defaultCenter().post(VQTagsWillChangeNotification, docDelegate_,
                                               {{QStringLiteral("title"), QStringLiteral("Duplicate Tag")}});
    const VQTagNodePtr copy = story->duplicateTag(selectedTag, true);
    if (!copy) return;
    selectedTag->parent()->insertChild(copy, index + 1);
    if (docDelegate_) docDelegate_->tagsChanged();
    storyUpdated({});
    mainTagView->selectItem(tagCtrl->indexForTag(copy));
    return;
  }
  if (selection.isEmpty()) return;
  // One node without a parent, such as the root, stops the whole command, so a selection is never
  // copied in part.
  for (const VQStoryNodePtr &node : selection)
    if (!node->parent()) return;
  const VQStoryNodePtr last = selection.last();
  const qsizetype index = last->indexInParent();
  if (index == VQStoryNode::kNotFound) return;
  // All copies go in as siblings of the last selected node, wherever the originals are: if that
  // node is at index 3, they start at index 4.
  const auto changed = library->copyNodes(selection, last->parent(), index + 1);
  updateAssets(changed, selection.size() == 1 ? tr("Duplicate Asset") : tr("Duplicate %1 Assets").arg(selection.size()));
}

// A selected tag is renamed in preference to any node, even one carried by the menu action. Any
// button but the first, or a blank name, leaves everything as it was.
void VQLibraryViewController::renameItem(QAction *sender) {
  const VQStoryNodePtr node =
      sender && sender->data().value<VQStoryNodePtr>() ? sender->data().value<VQStoryNodePtr>() : selectedNode;
  const QString oldName = selectedTag ? selectedTag->name : (node ? node->name() : QString());
  if (!selectedTag && !node) return;
  VQAlert alert;
  alert.message = tr("Rename %1").arg(oldName);
  alert.buttons = {tr("OK"), tr("CANCEL")};
  alert.hasAccessoryText = true;
  alert.accessoryText = oldName;
  alert.accessorySize = QSize(200, 24);
  const VQAlertResponse response = VQPresenter::shared().runAlert(alert, view());
  if (response.button != VQAlertResponse::FirstButton) return;
  const QString newName = response.accessoryText;
  // Names are the components of node paths: a blank one would make a node
  // that no path can find.
  if (newName.trimmed().isEmpty()) return;
  const auto library = story->library();
  if (selectedTag) {
    if (newName == oldName) return;
    const QString title = tr("Rename Tag %1 to %2").arg(oldName, newName);
    VQNotificationCenter::defaultCenter().post(VQTagsWillChangeNotification, docDelegate_,
                                               {{QStringLiteral("title"), title}});
    selectedTag->name = newName;
    if (docDelegate_) docDelegate_->tagsChanged();
    QList<std::shared_ptr<VQObject>> changed;
    // The tag object already has its new name here; this brings the library's tagged assets into
    // line and collects them, so that they are installed under one title.
    for (const auto &asset : library->replaceTags({selectedTag}, library->rootNode())) changed << asset;
    updateAssets(changed, title);
    tagCtrl->refresh();
    mainTagView->selectItem(tagCtrl->indexForTag(selectedTag));
    return;
  }
  const QString title = tr("Rename %1 to %2").arg(node->name(), newName);
  updateAssets(library->modifyNode(node, QStringLiteral("name"), newName), title);
  // Selects the row again after the update, but only for the viewed node, so renaming another node
  // from its menu does not move the selection.
  if (node == selectedNode) mainStoryView->selectItem(storyCtrl->indexForNode(node));
}

void VQLibraryViewController::enableItem() {
  if (!selectedNode) return;
  // The new value is passed as text, the opposite of the present state. lockItem() does the same
  // with its own key.
  const auto changed = story->library()->modifyNode(selectedNode, QStringLiteral("enabled"),
                                                    selectedNode->isEnabled() ? QStringLiteral("NO") : QStringLiteral("YES"));
  updateAssets(changed, QStringLiteral("%1 %2").arg(selectedNode->isEnabled() ? tr("Enable") : tr("Disable"),
                                                     selectedNode->name()));
}

void VQLibraryViewController::lockItem() {
  if (!selectedNode) return;
  const auto changed = story->library()->modifyNode(selectedNode, QStringLiteral("locked"),
                                                    selectedNode->isLocked() ? QStringLiteral("NO") : QStringLiteral("YES"));
  updateAssets(changed, QStringLiteral("%1 %2").arg(selectedNode->isLocked() ? tr("Lock") : tr("UnLock"),
                                                     selectedNode->name()));
}

void VQLibraryViewController::showAssets() {
  const bool show = !storyCtrl->showLeafNodes();
  showStoryAssets(show);
  // The outline is switched first, then the same value is recorded in the UI settings.
  updateUISettings({{QStringLiteral("showStoryAssets"), show}}, QStringLiteral("Toggle Show Assets"), false);
}

void VQLibraryViewController::openItemInTimeline(QAction *sender) {
  const VQStoryNodePtr node =
      sender && sender->data().value<VQStoryNodePtr>() ? sender->data().value<VQStoryNodePtr>() : selectedNode;
  // Leaves and media containers are not opened as timelines.
  if (!node || node->isLeafNode() || node->isMediaContainer()) return;
  if (VQDocument *doc = document()) doc->openTimelineInCurrentTab(VQObject::newWithObject(node->baseNode()));
}
