#include "timeline_editor/VQTimelineViewController.h"

#include "timeline_editor/VQTimecodeDisplay.h"
#include "library/VQTagNode.h"
#include "ui/VQTabView.h"

#include "vqbase/vq_library.h"
#include "vqbase/vq_storynode.h"
#include "vqtimeline/vq_timeline.h"

namespace {
const QString kSelection = QStringLiteral("timeline-selection");
const QString kPlayhead = QStringLiteral("timeline-playhead");
const QString kZoom = QStringLiteral("timeline-zoom");
const QString kTracks = QStringLiteral("timeline-tracks-ui");
const QString kSegments = QStringLiteral("timeline-segments-ui");

QString nodeName(const std::shared_ptr<VQObject> &node, const std::shared_ptr<VQObject> &library) {
  const auto engineNode = vq_query<zi_storynode>(node ? node->base() : nullptr);
  const auto engineLibrary = vq_query<zi_library>(library ? library->base() : nullptr);
  if (!engineNode || !engineLibrary) return QStringLiteral("Untitled");
  const auto asset = engineLibrary->_asset(engineNode->_handle());
  const auto name = asset ? asset->_meta()->value_as<zi_string>(VQEngineStringFrom(QStringLiteral("name"))) : nullptr;
  return name ? VQQString(name) : QStringLiteral("Untitled");
}
} // namespace

VQTimelineViewController::VQTimelineViewController() { setView(new QWidget); }

VQTimelineViewController *VQTimelineViewController::timelineWithNode(const std::shared_ptr<VQObject> &node,
                                                                      const std::shared_ptr<VQObject> &library,
                                                                      VQDocumentProtocol *delegate) {
  auto *controller = new VQTimelineViewController;
  controller->docDelegate_ = delegate;
  controller->library_ = library;
  controller->setTimelineModelWithNode(node);
  return controller;
}

void VQTimelineViewController::setTabView(VQTabView *tabView) { tabView_ = tabView; }
void VQTimelineViewController::setTimecodeDisplay(VQTimecodeDisplay *display) { timecodeDisplay_ = display; }

void VQTimelineViewController::setTimelineModelWithNode(const std::shared_ptr<VQObject> &node) {
  node_ = node;
  setTitle(nodeName(node_, library_));
}

std::shared_ptr<VQObject> VQTimelineViewController::timelineObject() const {
  const auto engineNode = vq_query<zi_storynode>(node_ ? node_->base() : nullptr);
  const auto engineLibrary = vq_query<zi_library>(library_ ? library_->base() : nullptr);
  if (!engineNode || !engineLibrary) return nullptr;
  const auto asset = engineLibrary->_asset(engineNode->_handle());
  const auto timeline = asset ? vq_query<zi_timeline>(asset->_object()) : nullptr;
  return timeline ? VQObject::newWithObject(timeline) : nullptr;
}

QVariantMap VQTimelineViewController::encodeUIState() const {
  return {{kSelection, selection_}, {kPlayhead, playhead_}, {kZoom, zoom_},
          {kTracks, QVariantList{}},  {kSegments, QVariantList{}}};
}

void VQTimelineViewController::restoreUIState(const QVariantMap &state) {
  restoredState = state;
  if (state.contains(kPlayhead)) playhead_ = state.value(kPlayhead).toDouble();
  if (state.contains(kZoom)) zoom_ = state.value(kZoom).toDouble();
  if (state.contains(kSelection)) selection_ = state.value(kSelection).toList();
}
