/*
 * Shows a story node as a bar of segments and lets the user open another node from it.
 * updateSelection() takes the node, and updateControl() walks its parents into path_, builds the
 * menu tree and fills menus_ and labels_ in step. A click on a name passes through selectNode(), a
 * menu entry through selectStoryItem(), and both end in chooseNode(), which tells the document
 * delegate or sends an action. setNodeObject() resolves nodes in libraryObject, so that has to be
 * set first.
 */
#include "timeline/VQStoryPath.h"

#include "kit/VQTargetAction.h"
#include "library/VQDocumentProtocol.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"
#include "theme/VQImage.h"
#include "ui/VQMenu.h"

#include "vqtimeline/vq_timeline.h"

#include <QAction>

VQStoryPath::VQStoryPath(QWidget *parent) : VQSegmentedControl(parent) { awakeFromNib(); }

void VQStoryPath::awakeFromNib() {
  // Drops the earlier connection, so that a second call does not make one click act twice.
  disconnect(this, &VQSegmentedControl::segmentClicked, this, nullptr);
  // Momentary: the click acts, the selection does not stay.
  connect(this, &VQSegmentedControl::segmentClicked, this, [this] {
    selectNode(this);
    setSelectedSegment(-1);
  });
  forwardSelection = false;
}

void VQStoryPath::updateSelection(const QList<VQStoryNodePtr> &nodes) {
  const VQStoryNodePtr node = nodes.isEmpty() ? nullptr : nodes.first();
  // A node stored through setStoryNode() counts as shown here, so after that setter the rebuild
  // needs updateControl() itself.
  if (node == storyNode_) return;
  storyNode_ = node;
  updateControl();
}

QList<VQStoryNodePtr> VQStoryPath::usedChildren(const VQStoryNodePtr &node) {
  QList<VQStoryNodePtr> used;
  // Each step of the chain may be null, and a node without an engine timeline uses no children.
  const auto asset = node ? node->asset() : nullptr;
  const auto engineAsset = asset ? asset->asset() : nullptr;
  const auto timeline = engineAsset ? vq_query<zi_timeline>(engineAsset->_object()) : nullptr;
  if (!timeline) return used;
  for (const VQStoryNodePtr &child : node->children())
    if (auto handle = child->handle(); handle && zi_timeline::handle_used(timeline, handle)) used.append(child);
  return used;
}

VQMenuItem *VQStoryPath::entryForNode(const VQStoryNodePtr &node, QObject *parent) {
  if (node->isShow()) sceneCounter_ = 0;
  QString title = node->name();
  // The number is taken before the submenu is built, so scenes count in the order met, from 1
  // after a show.
  if (node->isScene()) title = QStringLiteral("%1. %2").arg(++sceneCounter_).arg(node->name());
  auto *entry = VQMenuItem::itemWithTitle(title, {}, {}, parent);
  entry->setData(QVariant::fromValue(node));
  connect(entry, &QAction::triggered, this, [this, entry] { selectStoryItem(entry); });
  auto *submenu = new VQMenu(QStringLiteral("menu"));
  // The menu has no parent, so clearMenus() deletes it through owned_, even when it stays empty
  // and unattached.
  owned_.append(submenu);
  for (const VQStoryNodePtr &child : usedChildren(node))
    if (!child->isLeafNode()) submenu->addAction(entryForNode(child, submenu));
  if (!submenu->actions().isEmpty()) entry->setMenu(submenu);
  return entry;
}

void VQStoryPath::clearMenus() {
  for (const auto &menu : owned_) delete menu.data();
  owned_.clear();
  menus_.clear();
  labels_.clear();
}

void VQStoryPath::updateControl() {
  // A media bin leaves the last bar as it was.
  if (storyNode_ && storyNode_->isMediaBin()) return;
  clearMenus();
  path_.clear();
  for (VQStoryNodePtr n = storyNode_; n;) {
    const VQStoryNodePtr parent = n->parent();
    if (!parent) {
      path_.prepend(n);
      break;
    }
    if (!n->isLeafNode()) path_.prepend(n);
    // A parent whose timeline does not use the node ends the walk, so the path may start below the
    // root. A leaf is left out itself, but its parents are still followed.
    if (!usedChildren(parent).contains(n)) break;
    n = parent;
  }

  if (!path_.isEmpty()) {
    // Scenes are numbered within this build only.
    sceneCounter_ = 0;
    auto *root = new VQMenu(QStringLiteral("root"));
    owned_.append(root);
    root->addAction(entryForNode(path_.first(), root));
    VQMenu *current = root;
    // Each segment's menu is the one that holds its node as an entry, and the next node is looked
    // for in that entry's submenu. An entry without one ends the loop.
    for (const VQStoryNodePtr &node : path_) {
      QAction *entry = nullptr;
      for (QAction *a : current ? current->actions() : QList<QAction *>())
        if (a->data().value<VQStoryNodePtr>() == node) entry = a;
      if (!entry) break;
      menus_.append(current);
      labels_.append(entry->text());
      current = qobject_cast<VQMenu *>(entry->menu());
    }
    // A path cut off below the root gets the topmost node's submenu and label in front, which
    // shifts the path's own nodes to segment 1 onwards.
    if (!path_.first()->isRoot()) {
      VQStoryNodePtr top = storyNode_;
      while (top->parent()) top = top->parent();
      // The first tree has used up numbers, so the second starts again.
      sceneCounter_ = 0;
      auto *holder = new VQMenu(QStringLiteral("root"));
      owned_.append(holder);
      QAction *topEntry = entryForNode(top, holder);
      auto *submenu = qobject_cast<VQMenu *>(topEntry->menu());
      if (!submenu) {
        // An empty menu keeps labels and menus in step.
        submenu = new VQMenu(QStringLiteral("menu"));
        owned_.append(submenu);
      }
      menus_.prepend(submenu);
      labels_.prepend(topEntry->text());
    }
  }

  // No path still shows the icon segment, without a menu.
  const int count = std::max<int>(1, std::min<int>(int(menus_.size()), kMaxSegments));
  setSegmentCount(count);
  setImage(VQImage::imageNamed(QStringLiteral("VQDocument-16x16")), 0);
  setLabel(QString(), 0);
  for (int i = 1; i < count; ++i) setLabel(labels_.value(i), i);
  update();
}

VQMenu *VQStoryPath::menuForSegment(int segment) const {
  return segment >= 0 && segment < std::min<int>(int(menus_.size()), kMaxSegments) ? menus_[segment].data()
                                                                                   : nullptr;
}

void VQStoryPath::selectNode(QObject *sender) {
  if (sender != this) return;
  const int segment = selectedSegment();
  if (segment == 0) {
    // The icon opens the menu of segment 1; a bar with one segment has none, and the click does
    // nothing.
    VQMenu *menu = menuForSegment(1);
    if (!menu) return;
    popped_ = menu;
    menu->popup(mapToGlobal(QPoint(0, height())));
    return;
  }
  VQMenu *menu = menuForSegment(segment);
  if (!menu) return;
  const QString label = labelForSegment(segment);
  // updateControl() copied the label from the entry's text, so the text finds the entry again.
  for (QAction *entry : menu->actions())
    if (entry->text() == label) {
      chooseNode(entry->data().value<VQStoryNodePtr>());
      return;
    }
}

void VQStoryPath::selectStoryItem(QAction *item) {
  if (item) chooseNode(item->data().value<VQStoryNodePtr>());
}

void VQStoryPath::chooseNode(const VQStoryNodePtr &node) {
  if (!node) return;
  if (forwardSelection) {
    if (docDelegate) docDelegate->selectNodes({node}, this, true, QString());
    return;
  }
  auto *sender = new VQObjectSender(VQObject::newWithObject(node->baseNode()), this);
  VQTargetAction::sendAction("openTimelineInCurrentTab", nullptr, sender);
  sender->deleteLater();
}

std::shared_ptr<VQObject> VQStoryPath::nodeObject() const {
  return VQObject::newWithObject(storyNode_ ? storyNode_->baseNode() : nullptr);
}

std::shared_ptr<VQObject> VQStoryPath::rootNode() const {
  VQStory *story = docDelegate ? docDelegate->storyPtr() : nullptr;
  if (!story) return nullptr;
  const auto library = story->library();
  const auto root = library ? library->rootNode() : nullptr;
  return VQObject::newWithObject(root ? root->baseNode() : nullptr);
}

void VQStoryPath::updateLibrary(const std::shared_ptr<VQObject> &library) {
  libraryObject = library;
  const auto lib = library ? vq_query<zi_library>(library->base()) : nullptr;
  VQStory *story = docDelegate ? docDelegate->storyPtr() : nullptr;
  const auto node = storyNode_ ? storyNode_->baseNode() : nullptr;
  // The library is kept even when the node cannot be looked up, and a node whose id is not found
  // in it stays as it was.
  if (!lib || !story || !node) return;
  if (const auto current = lib->_node(node->_node_id()))
    if (auto resolved = story->nodeWithNode(current, lib)) storyNode_ = resolved;
}

void VQStoryPath::setNodeObject(const std::shared_ptr<VQObject> &object) {
  const auto lib = libraryObject ? vq_query<zi_library>(libraryObject->base()) : nullptr;
  const auto node = object ? vq_query<zi_storynode>(object->base()) : nullptr;
  VQStory *story = docDelegate ? docDelegate->storyPtr() : nullptr;
  if (!lib || !node || !story) return;
  if (auto resolved = story->nodeWithNode(node, lib)) updateSelection({resolved});
}
