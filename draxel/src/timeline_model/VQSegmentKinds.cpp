/*
 * Makes segments for text and transitions from an asset, and keeps the record of an editing
 * operation behind a mutex. Both factories take the handle and graph of the asset, build a clip
 * that begins at 0 and let segmentPlacingClip wrap it in a segment, which the new model then
 * mirrors. The editing record is separate from them: each accessor locks for its own field only.
 */
#include "timeline_model/VQSegmentKinds.h"

#include "timeline_model/VQEngineReading.h"
#include "timeline_model/VQStillDuration.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_graph.h"
#include "vqbase/vq_time.h"

namespace {

// What a new clip borrows from an asset; each of the three may be null.
struct AssetParts {
  vq_sptr<zi_asset> asset;
  vq_sptr<zi_handle> handle;
  vq_sptr<zi_graph> graph;
};

// Each step depends on the one before, so a null object or one that is no asset gives three nulls.
// An asset whose object is not a graph still gives its handle.
AssetParts partsOf(const std::shared_ptr<VQObject> &object) {
  AssetParts parts;
  parts.asset = object ? vq_query<zi_asset>(object->base()) : nullptr;
  parts.handle = parts.asset ? parts.asset->_handle() : nullptr;
  parts.graph = parts.asset ? vq_query<zi_graph>(parts.asset->_object()) : nullptr;
  return parts;
}

} // namespace

std::shared_ptr<VQTextSegment> VQTextSegment::textSegmentWithAsset(const std::shared_ptr<VQObject> &asset) {
  const AssetParts parts = partsOf(asset);
  // The default is either seconds, used as they are, or a frame count: 150 frames come to about
  // 5.005 s.
  const VQStillDuration still = VQStillDuration::fromDefaults();
  // Frames of text clips count at 29.97, whatever the timeline's rate.
  double length = still.inSeconds ? double(still.count) : vq_time_from_frames(still.count, VQDefaultFrameRate);
  if (length == 0)
    length = 10.0;
  vq_sptr<zi_clip> clip = zi_clip::create(vq_dict_of({{zi_clip::kHandleKey(), parts.handle},
                                                      {zi_clip::kBeginKey(), VQDoubleValue(0.0)},
                                                      {zi_clip::kEndKey(), VQDoubleValue(length)},
                                                      {zi_clip::kTitleKey(), VQKey("Text")},
                                                      {zi_clip::kGraphKey(), parts.graph}}));
  return std::make_shared<VQTextSegment>(segmentPlacingClip(clip));
}

// Overridden so that the copy stays a text segment; the base version would return a plain
// VQSegmentModel.
VQSegmentModelPtr VQTextSegment::copy() const { return std::make_shared<VQTextSegment>(copiedSegment()); }

std::shared_ptr<VQTransition> VQTransition::transitionWithAsset(const std::shared_ptr<VQObject> &asset, double start,
                                                                double end) {
  const AssetParts parts = partsOf(asset);
  vq_sptr<zi_dict> meta = parts.asset ? parts.asset->_meta() : nullptr;
  // The title comes from the asset's meta dictionary, and the fallback also covers a missing
  // asset.
  vq_sptr<zi_string> title = meta ? meta->value_as<zi_string>(VQKey("name")) : nullptr;
  if (!title)
    title = VQKey("Transition");
  // Only the length of the span survives: start 4 and end 5.5 give a clip from 0 to 1.5, so the
  // caller must place the segment. The transition key set to 1 is what
  // VQSegmentModel::isTransition looks for.
  vq_sptr<zi_clip> clip = zi_clip::create(vq_dict_of({{zi_clip::kHandleKey(), parts.handle},
                                                      {zi_clip::kBeginKey(), VQDoubleValue(0.0)},
                                                      {zi_clip::kEndKey(), VQDoubleValue(end - start)},
                                                      {zi_clip::kTitleKey(), title},
                                                      {zi_clip::kGraphKey(), parts.graph},
                                                      {zi_clip::kTransitionKey(), VQIntValue(1)}}));
  return std::make_shared<VQTransition>(segmentPlacingClip(clip));
}

// Keeps the class, as for text segments.
VQSegmentModelPtr VQTransition::copy() const { return std::make_shared<VQTransition>(copiedSegment()); }

std::shared_ptr<VQTimelineEditingInfoObj>
VQTimelineEditingInfoObj::newWithName(const QString &name, const std::shared_ptr<VQObservable> &arg, double value) {
  auto record = std::make_shared<VQTimelineEditingInfoObj>();
  record->setEditingOperationName(name);
  record->setEditingOperationArgument(arg);
  record->setEditingOperationValue(value);
  // The view and the count are not known at this point; a caller sets them later.
  record->setEditingOperationView(nullptr);
  record->setEditingOperationCount(0);
  return record;
}

// The getters return copies taken under the lock, so the result stays usable while another thread
// sets a new value.
QString VQTimelineEditingInfoObj::editingOperationName() const {
  std::lock_guard<std::mutex> guard(lock_);
  return name_;
}
std::shared_ptr<VQObservable> VQTimelineEditingInfoObj::editingOperationArgument() const {
  std::lock_guard<std::mutex> guard(lock_);
  return argument_;
}
double VQTimelineEditingInfoObj::editingOperationValue() const {
  std::lock_guard<std::mutex> guard(lock_);
  return value_;
}
// The QPointer reads as null once the view is destroyed. The lock covers the reading of the
// pointer, not the life of the view.
QObject *VQTimelineEditingInfoObj::editingOperationView() const {
  std::lock_guard<std::mutex> guard(lock_);
  return view_.data();
}
qint32 VQTimelineEditingInfoObj::editingOperationCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return count_;
}
// Each setter locks by itself, so a reader between two calls can see a new name beside the old
// argument.
void VQTimelineEditingInfoObj::setEditingOperationName(const QString &name) {
  std::lock_guard<std::mutex> guard(lock_);
  name_ = name;
}
void VQTimelineEditingInfoObj::setEditingOperationArgument(const std::shared_ptr<VQObservable> &arg) {
  std::lock_guard<std::mutex> guard(lock_);
  argument_ = arg;
}
void VQTimelineEditingInfoObj::setEditingOperationValue(double value) {
  std::lock_guard<std::mutex> guard(lock_);
  value_ = value;
}
void VQTimelineEditingInfoObj::setEditingOperationView(QObject *view) {
  std::lock_guard<std::mutex> guard(lock_);
  view_ = view;
}
void VQTimelineEditingInfoObj::setEditingOperationCount(qint32 count) {
  std::lock_guard<std::mutex> guard(lock_);
  count_ = count;
}
