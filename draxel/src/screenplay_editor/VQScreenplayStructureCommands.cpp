// The commands that change the shown story: renaming, new screenplays, new
// sequences, scenes and shots, regrouping into a new sequence, removal and
// the timeline sync. Each builds new engine values and posts them as one
// library change; the document installs it before the post returns.

#include "screenplay_editor/VQScreenplayEditorViewController.h"
#include "screenplay_editor/VQScreenplayShotNaming.h"

#include "kit/VQDefaults.h"
#include "kit/VQPresenter.h"
#include "library/VQAsset.h"
#include "library/VQEngineBridge.h"
#include "library/VQEngineDictBuilder.h"
#include "library/VQTagNode.h"
#include "screenplay_editor/VQScreenplayShotEditorViewController.h"
#include "screenplay_editor/VQScreenplayShotInfoPopover.h"
#include "screenplay_editor/VQScreenplayOutlineModel.h"
#include "screenplay_editor/VQScreenplayTextEditorViewController.h"
#include "ui/VQOutlineView.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_screenplay.h"
#include "vqtimeline/vq_timeline.h"

#include <optional>

namespace {
const QString kDefaultScene = QStringLiteral("INT. LOCATION - TIME");
const QString kTimelineSyncSuppressed = QStringLiteral("kVQStoryEditorTimelineSyncAlertSuppressed");

// Boxes an engine object the way updateLibrary takes its changes: a VQObject inside a QVariant.
QVariant wrapped(const vq_sptr<zi_object> &object) { return VQVariantFromObject(VQObject::newWithObject(object)); }

// Null when there is no meta or it holds no screenplay dictionary, so callers must be ready for a
// missing result.
vq_sptr<zi_dict> structureScreenplayData(const vq_sptr<zi_dict> &meta) {
  return meta ? vq_query<zi_dict>(meta->_value_for_key(zi_screenplay::kScreenplayKey())) : nullptr;
}

// A new node's asset: fresh handle, an empty story group of the level, and its name.
vq_sptr<zi_asset> newNodeAsset(const QString &name, const vq_sptr<zi_string> &level) {
  const vq_sptr<zi_string> title = VQEngineString(name);
  const auto group = vq_query<zi_group>(zi_storygroup::create()->_with_level(level));
  // The name is stored twice, as the asset's name and as the title in its screenplay data.
  // storeOutlineRow keeps the same pair in step when a node is renamed.
  const vq_sptr<zi_dict> meta =
      vq_dict_of({{zi_string::create("name"), title},
                  {zi_group::kLevelKey(), level},
                  {zi_screenplay::kScreenplayKey(), vq_dict_of({{zi_screenplay::kTitleKey(), title}})}});
  return zi_asset::create(zi_handle::create(), meta, group);
}

// Gives -1 for a node without a parent, so callers that add 1 to insert after the node get 0 in
// that case.
int indexInParent(const VQScreenplayNode &node) {
  const VQScreenplayNodePtr parent = node.parentNode();
  return parent ? int(parent->childNodes().indexOf(std::const_pointer_cast<VQScreenplayNode>(node.shared_from_this())))
                : -1;
}

// Counts the handles in the node's own group, 0 without one. This is the end position in the clip
// track and can differ from the number of child nodes.
int storylineCount(const VQScreenplayNode &node) {
  const vq_sptr<zi_storygroup> group = node.storyGroup();
  const vq_sptr<zi_array> handles = group ? group->_storyline_handles() : nullptr;
  return handles ? int(handles->_count()) : 0;
}

// An index outside the list is allowed and gives the general name, so callers can pass a computed
// depth, even -1, without checking it.
QString levelName(const QStringList &names, qsizetype index) {
  return index >= 0 && index < names.size() ? names[index] : QStringLiteral("Story Group");
}
} // namespace

// One place for the new node: its container and the positions in the
// container's story node and clip track (the same unless stated).
struct VQScreenplayInsertion {
  VQScreenplayNodePtr container;
  int nodeIndex = 0;
  int clipIndex = 0;
  QString name;
  vq_sptr<zi_string> level;
};

namespace {
// Without a container there is no insertion, and insertOnly accepts that empty result as it is. A
// caller that dereferences the result must have checked the container first.
std::optional<VQScreenplayInsertion> at(const VQScreenplayNodePtr &container, int index, const QString &name,
                                        const vq_sptr<zi_string> &level) {
  if (!container) return std::nullopt;
  return VQScreenplayInsertion{container, index, index, name, level};
}

// [container's new story node, new story node, new asset, container's new asset]; the asset's handle.
std::pair<QVariantList, vq_sptr<zi_handle>> insertionChanges(const VQScreenplayInsertion &insertion) {
  const VQScreenplayNodePtr &container = insertion.container;
  const vq_sptr<zi_asset> asset = newNodeAsset(insertion.name, insertion.level);
  const auto group = vq_query<zi_group>(container->group());
  // The container's group takes the new asset in at clipIndex. With no group, or when the call
  // returns null, the old group is kept below and only the story node records the new child.
  const vq_sptr<zi_group> newGroup =
      group ? group->_take_child(asset->_handle(), insertion.clipIndex, vq_query<zi_group>(asset->_object()),
                                 asset->_meta())
            : nullptr;
  const vq_sptr<zi_asset> containerAsset =
      zi_asset::create(container->handle(), container->meta(), newGroup ? newGroup : group);
  const vq_sptr<zi_storynode> parent = container->storyNode();
  // The link is made in both directions: the new node carries its parent's id, and the parent's
  // child list receives the new node's id on the next line.
  const vq_sptr<zi_storynode> node = zi_storynode::create(parent->_node_id(), asset->_handle());
  // The container's node is replaced before the result is built, so the list returned below wraps
  // the updated one. qMax comes before the unsigned cast because -1 would turn into a huge index.
  container->setStoryNode(parent->_insert_child(node->_node_id(), uint64_t(qMax(0, insertion.nodeIndex))));
  return {{wrapped(container->storyNode()), wrapped(node), wrapped(asset), wrapped(containerAsset)}, asset->_handle()};
}
// Posts a new node's insertion; selection and expansion stay as they are.
void insertOnly(VQScreenplayEditorViewController &editor, const std::optional<VQScreenplayInsertion> &insertion) {
  // An empty insertion posts nothing, which lets the commands pass the result of at() straight on.
  if (insertion) editor.updateLibrary(insertionChanges(*insertion).first);
}

// Posts a new node's insertion, then selects the node and expands its container.
void insertAndSelect(VQScreenplayEditorViewController &editor, const VQScreenplayInsertion &insertion) {
  // Only the handle is carried across the post, since the tree node for it is not there to be
  // selected until the change is installed.
  const auto [changes, handle] = insertionChanges(insertion);
  editor.updateLibrary(changes);
  // The document installed the change: the new node is in the tree now.
  if (const VQScreenplayNodePtr added = editor.assetTableNode(VQObject::newWithObject(handle))) {
    // The indexes are asked of the model after the post, when the new row exists. ClearAndSelect
    // with Rows makes that whole row the only selection.
    editor.outlineView()->expand(editor.outlineModel()->indexForNode(insertion.container.get()));
    editor.outlineView()->selectionModel()->select(editor.outlineModel()->indexForNode(added.get()),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
}
} // namespace

// Field 0 is the name and any other field the synopsis. The text not being edited is passed on
// empty, which storeOutlineRow reads as "leave unchanged".
void VQScreenplayEditorViewController::editOutlineViewItem(const VQScreenplayNodePtr &node, const QString &text,
                                                           int field) {
  storeOutlineRow(node, field != 0 ? QString() : text, field != 0 ? text : QString());
}

void VQScreenplayEditorViewController::storeOutlineRow(const VQScreenplayNodePtr &node, const QString &name,
                                                       const QString &synopsis) {
  // An empty string means no change to that field, so emptying a cell in the outline stores
  // nothing.
  if (!node || (name.isEmpty() && synopsis.isEmpty())) return;
  const vq_sptr<zi_dict> meta = node->meta() ? node->meta() : zi_dict::create();
  const vq_sptr<zi_dict> data = structureScreenplayData(meta);
  VQEngineDictBuilder dataEntries, metaEntries;
  if (!name.isEmpty()) {
    dataEntries.text("title", name);
    metaEntries.text("name", name);
  }
  if (!synopsis.isEmpty()) {
    // The node's text reads the top-level synopsis; the screenplay data keeps its copy.
    dataEntries.text("synopsis", synopsis);
    metaEntries.text("synopsis", synopsis);
  }
  // The new entries are merged into the old screenplay data first, because the next merge puts
  // newData under the screenplay key as one value and the data's other entries have to be in it by
  // then.
  const vq_sptr<zi_dict> newData = data ? data->_merge(dataEntries.dict()) : dataEntries.dict();
  const vq_sptr<zi_dict> newMeta =
      meta->_merge(metaEntries.dict())->_merge(vq_dict_of({{zi_screenplay::kScreenplayKey(), newData}}));
  // The asset keeps its handle and its group, so the post changes its meta alone.
  updateLibrary({wrapped(zi_asset::create(node->handle(), newMeta, vq_query<zi_instance>(node->group())))});
}

void VQScreenplayEditorViewController::addScreenplay() {
  // Text still pending in the editor is stored first, so that the new values are built on a story
  // that already contains it.
  if (contentViewController_ == textEditor_) textEditor_->savePendingChanges();
  if (!lib_) return;
  vq_sptr<zi_storynode> parent;
  // The new show goes beside the current one, under the same parent node. The library's root
  // serves when no story is open, the parent id is empty or the id finds no node.
  if (root_ && root_->storyNode()) {
    const vq_sptr<zi_string> parentId = root_->storyNode()->_parent_id();
    if (parentId && parentId->_length() > 0) parent = lib_->_node(parentId);
  }
  if (!parent) parent = lib_->_root();
  if (!parent) return;
  // Numbered by how many shows there are: with two in the library the new one is "Show 3".
  const QString name = QStringLiteral("Show %1").arg(libraryShows().size() + 1);
  const vq_sptr<zi_asset> asset = newNodeAsset(name, zi_group::kLevelShow());
  const vq_sptr<zi_storynode> show = zi_storynode::create(parent->_node_id(), asset->_handle());
  // The parent with its longer child list, the new node and its asset go in one post, so no state
  // is posted in which one refers to another that is absent.
  updateLibrary({wrapped(parent->_add_child(show->_node_id())), wrapped(show), wrapped(asset)});
  updateSelection({VQStoryNode::nodeWithNode(show, VQAsset::assetWithAsset(asset))});
}

// Sequences are numbered among their siblings, scenes add their number to the given prefix, and
// shots get a letter within their scene. A node of another kind gets an empty string.
QString VQScreenplayEditorViewController::prefixForItem(const VQScreenplayNode &node, const QString &prefix) const {
  if (node.isSequence()) {
    const VQScreenplayNodePtr parent = node.parentNode();
    // Starts at 1 and grows with each sequence before this one, passing over other kinds: among
    // sequence, scene, sequence the last is "2".
    int number = 1;
    if (parent)
      for (const VQScreenplayNodePtr &sibling : parent->childNodes()) {
        if (sibling.get() == &node) break;
        if (sibling->isSequence()) ++number;
      }
    return QString::number(number);
  }
  // With the prefix "2" and scene number 5 this gives "2 5". The number counts from the open
  // story's root, not from the sequence.
  if (node.isScene()) return QStringLiteral("%1 %2").arg(prefix).arg(node.sceneNumberRelativeTo(root_.get()));
  if (node.isShot()) {
    // The shot need not be a direct child of its scene, so the search climbs to the nearest one. A
    // shot outside any scene has no prefix.
    VQScreenplayNodePtr scene = node.parentNode();
    while (scene && !scene->isScene()) scene = scene->parentNode();
    if (!scene) return QString();
    const int k = node.shotNumberRelativeTo(scene.get());
    return QString(VQScreenplayShotLetter(k));
  }
  return QString();
}

// The suffix comes from the count of shots already directly in the scene: scene 4 with two shots
// gives "Shot 4C". After 26 shots it goes on with "BA", where the running letters of prefixForItem
// begin again at A.
QString VQScreenplayEditorViewController::nameForChildShot(const VQScreenplayNode &scene) const {
  qsizetype k = 0;
  for (const VQScreenplayNodePtr &child : scene.childNodes())
    if (child->isShot()) ++k;
  return QStringLiteral("Shot %1%2").arg(scene.sceneNumberRelativeTo(root_.get())).arg(VQScreenplayShotSuffix(k));
}

void VQScreenplayEditorViewController::addStoryGroup() {
  if (!validateMenuItem(QStringLiteral("addStoryGroup:"))) return;
  if (contentViewController_ == textEditor_) textEditor_->savePendingChanges();
  // Without a command item the root is the container. From a scene or shot the loop climbs out, so
  // that the new sequence is placed beside or above scenes and never inside one.
  VQScreenplayNodePtr container = commandItem() ? commandItem() : root_;
  while (container && (container->isScene() || container->isShot())) container = container->parentNode();
  if (!container) return;
  // The container is known to exist here, so the result can be dereferenced. The index 0 is a
  // placeholder that both branches below replace.
  auto insertion = at(container, 0, QStringLiteral("Story Group"), zi_group::kLevelSequence());
  const VQScreenplayNodePtr first = selectedObjects_.isEmpty() ? nullptr : selectedObjects_.first();
  // Found only when the first selected node is a direct child of the container. A child at index 2
  // puts the new sequence at 3, in the story node and the clip track alike.
  const qsizetype index = first ? container->childNodes().indexOf(first) : -1;
  if (index >= 0) {
    insertion->nodeIndex = insertion->clipIndex = int(index) + 1;
  } else {
    // No selected child: the new sequence goes last in both lists.
    insertion->nodeIndex = int(container->childNodes().size());
    // The clip track has its own end, since its length can differ from that of the child list.
    insertion->clipIndex = storylineCount(*container);
  }
  insertAndSelect(*this, *insertion);
}

void VQScreenplayEditorViewController::addScene() {
  if (!validateMenuItem(QStringLiteral("addScene:"))) return;
  if (contentViewController_ == textEditor_) textEditor_->savePendingChanges();
  const VQScreenplayNodePtr target = commandItem() ? commandItem() : root_;
  if (!target) return;
  // A scene target gets the new scene right after it, under the same parent. Any other target is
  // itself the container, and its storyline count gives the position for both lists.
  const auto insertion = target->isScene()
                             ? at(target->parentNode(), indexInParent(*target) + 1, kDefaultScene, zi_group::kLevelScene())
                             : at(target, storylineCount(*target), kDefaultScene, zi_group::kLevelScene());
  // Empty when the target scene has no parent; nothing is posted then.
  if (!insertion) return;
  insertAndSelect(*this, *insertion);
}

void VQScreenplayEditorViewController::addShot() {
  if (!validateMenuItem(QStringLiteral("addShot:"))) return;
  const VQScreenplayNodePtr target = commandItem() ? commandItem() : root_;
  if (!target) return;
  const VQScreenplayNodePtr container = target->isShot() ? target->parentNode() : target;
  if (!container) return;
  // A shot target gets the new shot right after it, and any other target gets it after its last
  // child. For a target at index 0 that is position 1.
  const int index = target->isShot() ? indexInParent(*target) + 1 : int(target->childNodes().size());
  const auto insertion = at(container, index, nameForChildShot(*container), zi_group::kLevelShot());
  insertAndSelect(*this, *insertion);
}

void VQScreenplayEditorViewController::newSequenceFromSelection() {
  // A copy of the list, so the loop and its order do not depend on what happens to the member
  // meanwhile.
  const QList<VQScreenplayNodePtr> selected = selectedObjects_;
  if (selected.isEmpty() || !validateMenuItem(QStringLiteral("newSequenceFromSelection:"))) return;
  // The first selected node decides the parent and the place for the whole selection, and a
  // selection that starts with a shot is refused.
  const VQScreenplayNodePtr parent = selected.first()->parentNode();
  if (!parent || !parent->storyNode() || selected.first()->isShot()) return;
  // Taken before any node leaves the parent. With children A, B, C, D and B and C selected it is
  // 1, and the sequence then stands between A and D.
  const int index = indexInParent(*selected.first());
  vq_sptr<zi_asset> asset = newNodeAsset(QStringLiteral("New Sequence"), zi_group::kLevelSequence());
  vq_sptr<zi_storynode> sequence = zi_storynode::create(parent->storyNode()->_node_id(), asset->_handle());
  // The asset, sequence, group and parent node are running values. Each engine call returns a new
  // value, which has to be assigned back or the next pass would build on the old one.
  vq_sptr<zi_group> group = vq_query<zi_group>(parent->group());
  vq_sptr<zi_storynode> parentNode = parent->storyNode();
  QVariantList changes;
  double duration = 0;
  int k = 0;
  for (const VQScreenplayNodePtr &node : selected) {
    // A node without a story node is skipped whole: it adds no duration and takes no position in
    // the sequence.
    if (!node->storyNode()) continue;
    const vq_sptr<zi_array> segments =
        group ? zi_timeline::find_segments(vq_query<zi_timeline>(group->_timeline()), node->handle()) : nullptr;
    // A node with exactly one clip moves it along; any other moves without one.
    if (segments && segments->_count() == 1) {
      // The clip's length has to be added up before _drop_child takes the clip out of the parent's
      // group. Clips of 4 and 6 make a sequence that ends at 10.
      const auto segment = vq_query<zi_segment>(segments->_element(0));
      if (segment) duration += segment->_end() - segment->_begin();
      group = group->_drop_child(node->handle(), node->group());
    }
    const auto sequenceGroup = vq_query<zi_group>(asset->_object());
    // Nodes enter the sequence's group in selection order at 0, 1, 2 and so on. When the group
    // returns null the asset stays as it was.
    if (const vq_sptr<zi_group> taken =
            sequenceGroup ? sequenceGroup->_take_child(node->handle(), k++, vq_query<zi_group>(node->group()), node->meta())
                          : nullptr)
      asset = zi_asset::create(asset->_handle(), asset->_meta(), taken);
    // A move touches three places that must agree: the old parent's child list, the sequence's
    // child list and the parent id in the node itself.
    parentNode = parentNode->_remove_child(node->storyNode()->_node_id());
    sequence = sequence->_add_child(node->storyNode()->_node_id());
    changes << wrapped(node->storyNode()->_with_parent(sequence->_node_id()));
  }
  // The duration is complete only after the loop, and the times must be in the meta before the
  // parent's group takes the asset in just below, since that call is handed the meta.
  asset = zi_asset::create(asset->_handle(),
                           asset->_meta()->_merge(vq_dict_of({{zi_string::create("start"), vq_value_of<double>({0.0})},
                                                              {zi_string::create("end"), vq_value_of<double>({duration})}})),
                           asset->_object());
  if (group)
    if (const vq_sptr<zi_group> taken =
            group->_take_child(asset->_handle(), index, vq_query<zi_group>(asset->_object()), asset->_meta()))
      group = taken;
  const vq_sptr<zi_asset> parentAsset = zi_asset::create(parent->handle(), parent->meta(), group);
  // The sequence is inserted after the selected nodes have been removed, at the place noted before
  // the loop. The index is raised to 0 at least before the unsigned cast, as in insertionChanges.
  parent->setStoryNode(parentNode->_insert_child(sequence->_node_id(), uint64_t(qMax(0, index))));
  changes << wrapped(parent->storyNode()) << wrapped(sequence) << wrapped(asset) << wrapped(parentAsset);
  updateLibrary(changes);
  // Selects the new sequence if the tree has it after the post. Unlike insertAndSelect, this does
  // not expand the parent.
  if (const VQScreenplayNodePtr added = assetTableNode(VQObject::newWithObject(asset->_handle())))
    outlineView_->selectionModel()->select(outlineModel_->indexForNode(added.get()),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void VQScreenplayEditorViewController::removeLevel() {
  if (!validateMenuItem(QStringLiteral("removeLevel:"))) return;
  // performClose asks the popover's gate, so the gate is opened first. Otherwise the popover could
  // stay up for a shot that is about to go.
  shotEditor_->setShotInfoPopoverShouldClose(true);
  shotEditor_->shotInfoPopover()->performClose();
  // A right click outside the selection acts on the clicked row alone.
  QList<VQScreenplayNodePtr> nodes = selectedObjects_;
  if (clickedItem && !nodes.contains(clickedItem)) nodes = {clickedItem};
  // allShots starts true and falls with the first node of another kind, while hasChildren rises
  // with the first node whose story node lists a child.
  bool hasChildren = false, allShots = true;
  for (const VQScreenplayNodePtr &node : nodes) {
    const vq_sptr<zi_array> children = node->storyNode() ? node->storyNode()->_children() : nullptr;
    hasChildren = hasChildren || (children && children->_count() > 0);
    allShots = allShots && node->isShot();
  }
  // Only a selection made up of childless shots is deleted without asking. Children bring the
  // stronger warning, which names just the first node.
  if (hasChildren || !allShots) {
    VQAlert alert;
    alert.style = VQAlert::Style::Warning;
    alert.message = tr("Delete your selection?");
    alert.informativeText =
        hasChildren ? QStringLiteral("WARNING: This will also delete ALL content from %1 in your screenplay and library "
                                     "(shots, media, timeline...)")
                          .arg(nodes.first()->title())
                    : QStringLiteral("This will also remove all associated text from your screenplay.");
    alert.buttons = {tr("Delete"), tr("Cancel")};
    // The first button is Delete, so any other answer leaves everything in place.
    if (VQPresenter::shared().runAlert(alert, view()).button != VQAlertResponse::FirstButton) return;
  }
  deleteScreenplayNodes(nodes);
}

void VQScreenplayEditorViewController::addParent() {
  if (!validateMenuItem(QStringLiteral("addParent:"))) return;
  const VQScreenplayNodePtr target = commandItem();
  const VQScreenplayNodePtr parent = target ? target->parentNode() : nullptr;
  if (!parent) return;
  // Below the top the new node goes right after the target's parent.
  const VQScreenplayNodePtr grandparent = parent->parentNode();
  // At the top there is no grandparent, so the target's own parent becomes the container and the
  // new node goes after the target instead.
  const VQScreenplayNodePtr container = grandparent ? grandparent : parent;
  // The index has to be measured in the chosen container: the parent's place within the
  // grandparent, or else the target's place within the parent.
  const int index = indexInParent(grandparent ? *parent : *target) + 1;
  const qsizetype depth = target->indexPath().size();
  // A shot gets a scene, and every other target a sequence named after the level one above its
  // depth: an index path of length 2 reads the name at 1.
  insertOnly(*this, target->isShot() ? at(container, index, kDefaultScene, zi_group::kLevelScene())
                                     : at(container, index, QStringLiteral("New ") + levelName(levelNames_, depth - 1),
                                          zi_group::kLevelSequence()));
}

void VQScreenplayEditorViewController::addSibling() {
  if (!validateMenuItem(QStringLiteral("addSibling:"))) return;
  const VQScreenplayNodePtr target = commandItem();
  // With nothing to stand beside, a sequence is placed at position 1 under the root. Without a
  // root, at() gives nothing and no change is posted.
  if (!target) return insertOnly(*this, at(root_, 1, QStringLiteral("New ") + levelName(levelNames_, 0),
                                           zi_group::kLevelSequence()));
  const VQScreenplayNodePtr parent = target->parentNode();
  // Scenes and shots get a sibling of their own kind right after them, and any other target gets a
  // sequence named after its level.
  const int index = indexInParent(*target) + 1;
  if (target->isScene()) return insertOnly(*this, at(parent, index, kDefaultScene, zi_group::kLevelScene()));
  if (target->isShot()) return insertOnly(*this, at(parent, index, QStringLiteral("New Shot"), zi_group::kLevelShot()));
  insertOnly(*this, at(parent, index, QStringLiteral("New ") + levelName(levelNames_, target->indexPath().size()),
                       zi_group::kLevelSequence()));
}

void VQScreenplayEditorViewController::addChild() {
  if (!validateMenuItem(QStringLiteral("addChild:"))) return;
  const VQScreenplayNodePtr target = commandItem();
  if (!target) return;
  const int end = int(target->childNodes().size());
  // The name index of the level below the target: an index path of length 1 reads the name at 2.
  const qsizetype childLevel = target->indexPath().size() + 1;
  // Scenes and shows are settled by their kind before the level names are consulted. Below them
  // the name at the child's level decides, and an index past the list gives "New Story Group" as a
  // sequence.
  if (target->isScene()) return insertOnly(*this, at(target, end, QStringLiteral("New Shot"), zi_group::kLevelShot()));
  if (target->isShow()) return insertOnly(*this, at(target, end, levelName(levelNames_, 1), zi_group::kLevelSequence()));
  if (levelName(levelNames_, childLevel) == QLatin1String("Scene"))
    return insertOnly(*this, at(target, end, kDefaultScene, zi_group::kLevelScene()));
  insertOnly(*this, at(target, end, QStringLiteral("New ") + levelName(levelNames_, childLevel), zi_group::kLevelSequence()));
}

void VQScreenplayEditorViewController::syncTimeline() {
  if (!root_) return;
  VQDefaults &defaults = VQDefaults::standard();
  // Once the warning has been suppressed the sync starts at once, without a question.
  if (!defaults.boolForKey(kTimelineSyncSuppressed)) {
    VQAlert alert;
    alert.style = VQAlert::Style::Warning;
    alert.message = tr("Sync Timelines with Screenplay");
    alert.informativeText =
        tr("This will create a rough starting point for your timelines based on your screenplay. WARNING: if you have "
           "already edited timelines, you may lose your work! Click and drag from the library to add new story groups "
           "instead.");
    alert.buttons = {tr("Sync"), tr("Cancel")};
    alert.showsSuppressionButton = true;
    const VQAlertResponse response = VQPresenter::shared().runAlert(alert, view());
    if (response.button != VQAlertResponse::FirstButton) return;
    // Stored only after Sync was chosen, so cancelling with the box ticked does not silence the
    // warning next time.
    if (response.suppressionChecked) defaults.setBool(kTimelineSyncSuppressed, true);
  }
  textEditor_->syncWithTimelines();
}
