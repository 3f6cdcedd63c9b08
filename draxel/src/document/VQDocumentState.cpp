// Saved interface state: the timeline tabs gathered and reopened, and the
// whole state applied once the project window exists.

#include "document/VQDocument.h"
#include "document/VQDocumentWindows.h"
#include "document/VQUISettingsIds.h"
#include "kit/VQNotificationNames.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"
#include "document/VQTimelineTab.h"
#include "ui/VQTabView.h"

#include "vqbase/vq_storynode.h"

namespace {
// Turns the open timeline tabs into a map that can be saved, and rebuilds the tabs and the rest of
// the interface from saved values. timelineSettingsDict writes node ids and view states under the
// keys below, and restoreTimelineSettings looks the ids up in the library and opens a tab for each
// node it finds. restoreState drives the whole: it announces the library and UI settings, restores
// the inspector and the tabs, and selects the story node last. timelineUIStates_ travels with the
// tabs, so timelines that are not open keep their last view state too.
const QString kTabNodes = QStringLiteral("tabNodes");
const QString kSelectedTabIndex = QStringLiteral("selectedTabIndex");
const QString kDict = QStringLiteral("dict");
const QString kTimelineStates = QStringLiteral("timelineStates");
const QString kNodeId = QStringLiteral("nodeId");
const QString kUIState = QStringLiteral("uiState");
const QString kSelectedStoryNode = QStringLiteral("selected.storyNode");

vq_sptr<zi_storynode> engineNodeOf(const VQTimelineTab *controller) {
  const std::shared_ptr<VQObject> node = controller ? controller->nodeObject() : nullptr;
  return vq_query<zi_storynode>(node ? node->base() : nullptr);
}

// The project's story node a tab shows; an empty tab's own node is not one.
vq_sptr<zi_storynode> storyNodeOf(const VQTimelineTab *controller, const vq_sptr<zi_library> &library) {
  const vq_sptr<zi_storynode> node = engineNodeOf(controller);
  // Membership is decided by looking up the node's id in the library, so without a library no tab
  // has a story node.
  return node && library && library->_node(node->_node_id()) ? node : nullptr;
}
} // namespace

QVariantMap VQDocument::timelineSettingsDict() const {
  QVariantMap settings;
  if (!windows()) return settings;
  const VQTabView *tabs = windows()->timelineTabView();
  const auto library = story_->library();
  const vq_sptr<zi_library> engine = library ? library->library() : nullptr;
  QVariantList tabNodes;
  for (const VQTimelineTab *controller : windows()->timelineTabs()) {
    if (const vq_sptr<zi_storynode> node = storyNodeOf(controller, engine))
      tabNodes.append(QVariantMap{{kNodeId, VQQString(node->_node_id())}, {kUIState, controller->encodeUIState()}});
  }
  settings.insert(kTabNodes, tabNodes);
  // This is -1 when the selected item is not among the tabs, a value that restoreTimelineSettings
  // refuses.
  settings.insert(kSelectedTabIndex, tabs->tabViewItems().indexOf(tabs->selectedTabViewItem()));
  if (const VQTimelineTab *current = currentTimelineTab())
    settings.insert(kDict, current->encodeUIState());
  settings.insert(kTimelineStates, timelineUIStates_);
  return settings;
}

// Accepts a saved map, or anything else as a sign that nothing usable was saved. In the second
// case one tab is opened on the stored story node, or on the root if there is none.
void VQDocument::restoreTimelineSettings(const QVariant &saved) {
  if (!windows()) return;
  const auto library = story_->library();
  const vq_sptr<zi_library> engine = library ? library->library() : nullptr;
  if (!saved.isValid() || saved.isNull() || saved.metaType() != QMetaType::fromType<QVariantMap>()) {
    const QVariant selected = story_->uiSettings().value(kSelectedStoryNode);
    const VQStoryNodePtr node = selected.value<VQStoryNodePtr>();
    // Null is allowed here, as openTimelineTabWithNode replaces it with the root node.
    VQTimelineTab *controller = openTimelineTabWithNode(node ? VQObject::newWithObject(node->baseNode()) : nullptr);
    windows()->connectTimeCodeDisplay(controller);
    const VQStoryNodePtr pathNode = node ? node : (library ? library->rootNode() : nullptr);
    if (VQTimelineTab *current = currentTimelineTab(); current && pathNode)
      current->updateStoryPath({pathNode});
    return;
  }
  const QVariantMap settings = saved.toMap();
  // Without this key the view states already held are kept.
  if (settings.contains(kTimelineStates)) timelineUIStates_ = settings.value(kTimelineStates).toMap();
  bool connected = false;
  for (const QVariant &entry : settings.value(kTabNodes).toList()) {
    QString nodeId;
    QVariant state;
    // An entry can be a bare node id or a map with the id and a view state; a bare id opens its
    // tab without restoring a view. Other types are skipped.
    if (entry.metaType() == QMetaType::fromType<QString>()) {
      nodeId = entry.toString();
    } else if (entry.metaType() == QMetaType::fromType<QVariantMap>()) {
      nodeId = entry.toMap().value(kNodeId).toString();
      state = entry.toMap().value(kUIState);
    } else {
      continue;
    }
    const vq_sptr<zi_storynode> node = engine ? engine->_node(VQEngineStringFrom(nodeId)) : nullptr;
    // A node that is no longer in the library gets no tab.
    if (!node) continue;
    VQTimelineTab *controller = openTimelineTabWithNode(VQObject::newWithObject(node));
    if (state.isValid() && !VQUISettingsIds::isNullMarker(state)) controller->restoreUIState(state.toMap());
    // The time code display is connected to the first tab that really opens, which need not be the
    // first entry.
    if (!connected) windows()->connectTimeCodeDisplay(controller);
    connected = true;
  }
  VQTabView *tabs = windows()->timelineTabView();
  bool ok = false;
  const qint64 index = settings.value(kSelectedTabIndex).toLongLong(&ok);
  // The index is checked against the tabs now open: with two tabs, 0 and 1 are accepted, while 2
  // or -1 leaves the selection as it is.
  if (ok && index >= 0 && index < tabs->numberOfTabViewItems()) {
    tabs->selectTabViewItem(tabs->tabViewItems().value(int(index)));
    VQTimelineTab *current = currentTimelineTab();
    // engineNodeOf accepts a null tab, so finding a node also proves that current can be used in
    // the next line.
    if (const vq_sptr<zi_storynode> node = engineNodeOf(current))
      current->updateStoryPath({story_->nodeWithNode(node, engine)});
  }
}

// Falls back to the root node when none is given, and passes null on if there is no library or
// root either. The project window must exist before this is called.
VQTimelineTab *VQDocument::openTimelineTabWithNode(const std::shared_ptr<VQObject> &given) {
  const auto library = story_->library();
  std::shared_ptr<VQObject> node = given;
  if (!node && library && library->rootNode()) node = VQObject::newWithObject(library->rootNode()->baseNode());
  return windows()->openTimelineTab(node, currentLibraryObject());
}

// The order counts: observers hear of the library and the UI settings before any tab is opened,
// and the tabs exist before selectNodes asks for the current one.
void VQDocument::restoreState() {
  const auto library = story_->library();
  const QVariant selected = story_->uiSettings().value(kSelectedStoryNode);
  VQStoryNodePtr node = selected.value<VQStoryNodePtr>();
  if (!node && library) node = library->rootNode();
  auto &center = VQNotificationCenter::defaultCenter();
  center.post(VQLibraryDidChangeNotification, this, {{QStringLiteral("VQObject"), VQVariantFromObject(currentLibraryObject())}});
  center.post(VQUISettingsDidChangeNotification, this, {{QStringLiteral("UI Settings"), story_->uiSettings()}});
  if (windows() && inspectorSettings_.isValid() && !VQUISettingsIds::isNullMarker(inspectorSettings_))
    windows()->updateInspectorUISettings(inspectorSettings_.toMap());
  restoreTimelineSettings(timelineSettings_);
  // Nothing else asks for the picture under a playhead that has not moved.
  if (VQTimelineTab *current = currentTimelineTab()) documentStateUpdateRequest(current->currentState());
  // changeRoot is true, so selectNodes does not load the node's asset into the viewer in place of
  // the picture requested above.
  if (node) selectNodes({node}, nullptr, true, kSelectedStoryNode);
}

