#include "timeline_editor/VQTimelineViewController.h"

#include "timeline_editor/VQTimecodeDisplay.h"
#include "document/VQDocumentProtocol.h"
#include "library/VQTagNode.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"
#include "ui/VQTabView.h"

#include "vqbase/vq_library.h"
#include "vqbase/vq_storynode.h"
#include "vqtimeline/vq_timeline.h"
#include "vqtimeline/vq_track.h"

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
  const vq_sptr<zi_dict> meta = asset ? asset->_meta() : nullptr;
  const auto name = meta ? meta->value_as<zi_string>(VQEngineStringFrom(QStringLiteral("name"))) : nullptr;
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

void VQTimelineViewController::libraryObjectDidChange(const std::shared_ptr<VQObject> &library) {
  library_ = library;
  setTitle(nodeName(node_, library_));
}

void VQTimelineViewController::setTimelineModelWithNode(const std::shared_ptr<VQObject> &node) {
  node_ = node;
  model_ = VQTimelineModel::newWithNode(node, library_);
  setTitle(nodeName(node_, library_));
}

void VQTimelineViewController::setRepresentedObject(const VQTimelineModelPtr &model) {
  model_ = model;
  node_ = model ? model->nodeObject() : nullptr;
  if (model) library_ = model->libraryObject();
  setTitle(nodeName(node_, library_));
}

QVariantMap VQTimelineViewController::currentState() const {
  QVariantMap state{{QStringLiteral("VQInfoTimestamp"), playhead_}, {QStringLiteral("VQInfoTimescale"), timescale()}};
  if (model_) state.insert(QStringLiteral("VQInfoHandle"), VQVariantFromObject(model_->handleObject()));
  return state;
}

void VQTimelineViewController::selectClip(const std::shared_ptr<VQObject> &clip) {
  selectedClips_ = clip ? QVariantList{VQVariantFromObject(clip)} : QVariantList{};
}

QVariantList VQTimelineViewController::clipsAtTime(double seconds) const {
  QVariantList clips;
  const auto object = timelineObject();
  const auto timeline = vq_query<zi_timeline>(object ? object->base() : nullptr);
  const vq_sptr<zi_array> tracks = timeline ? timeline->_tracks() : nullptr;
  for (uint64_t t = 0, n = tracks ? tracks->_count() : 0; t < n; ++t) {
    const auto track = vq_query<zi_track>(tracks->_element(t));
    const vq_sptr<zi_array> segments = track ? track->_segments_at_time(seconds) : nullptr;
    for (uint64_t i = 0, m = segments ? segments->_count() : 0; i < m; ++i)
      if (const auto segment = vq_query<zi_segment>(segments->_element(i)))
        clips << VQVariantFromObject(VQObject::newWithObject(segment->_clip()));
  }
  return clips;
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

VQStoryNodePtr VQTimelineViewController::storyPathNode() const {
  if (!storyPath_.isEmpty()) return storyPath_.first();
  VQStory *story = docDelegate_ ? docDelegate_->story() : nullptr;
  const auto node = vq_query<zi_storynode>(node_ ? node_->base() : nullptr);
  const auto current = story ? story->library() : nullptr;
  const vq_sptr<zi_library> library = current ? current->library() : nullptr;
  return node && library ? story->nodeWithNode(node, library) : nullptr;
}
