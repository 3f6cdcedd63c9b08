// What the clip views and the document ask of a tab: frame-grid times,
// the live preview of a clip's new graph, the story node shown, whether
// the timeline holds video, and new project settings.
#include "timeline_editor/VQTimelineViewController.h"

#include "document/VQDocument.h"
#include "document/VQFrameRequests.h"
#include "library/VQDocumentProtocol.h"
#include "library/VQEngineBridge.h"
#include "library/VQTagNode.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_library.h"
#include "vqbase/vq_storynode.h"
#include "vqbase/vq_time.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_mtimeline.h"
#include "vqtimeline/vq_mtrack.h"
#include "vqtimeline/vq_timeline.h"

#include <cmath>

// Moves a time to the frame grid and then by a number of frames. At 25 frames per second, 1.5 s is
// frame 37.5, which goes up to 38; an offset of 1 gives frame 39, or 1.56 s.
double VQTimelineViewController::offsetTime(double seconds, qint64 frameOffset) {
  // The frame at or after t. Rounding t + half a frame would send a time
  // already on an odd frame to the next one (ties go to even).
  const double rate = timescale();
  const double frames = seconds * rate;
  // A NaN or infinite product is handed back as the time that came in, since converting it to an
  // integer would be undefined.
  if (!std::isfinite(frames))
    return seconds;
  // The small tolerance absorbs floating-point error: 37.0000001 stays on frame 37, where a bare
  // ceil would give 38.
  const int64_t k = int64_t(std::ceil(frames - 1e-6));
  return vq_time_from_frames(k + frameOffset, rate);
}

// Previews a clip with a new graph by editing copies of the timeline and its track; the tab's
// model is not changed. Returns the clip as stored in the edited track, or the clip that was
// passed in when a part is missing or the replacement fails.
std::shared_ptr<VQObject> VQTimelineViewController::postUpdateToClip(const std::shared_ptr<VQObject> &clipObject,
                                                                     const std::shared_ptr<VQObject> &graphObject) {
  const vq_sptr<zi_clip> clip = clipObject ? vq_query<zi_clip>(clipObject->base()) : nullptr;
  const vq_sptr<zi_graph> graph = graphObject ? vq_query<zi_graph>(graphObject->base()) : nullptr;
  const vq_sptr<zi_timeline> timeline = model_ ? model_->_timeline() : nullptr;
  if (!clip || !graph || !timeline)
    return clipObject;
  const vq_sptr<zi_mtimeline> editedTimeline = zi_mtimeline::create(timeline);
  const vq_sptr<zi_track> track = editedTimeline->_track_for_clip(clip);
  if (!track)
    return clipObject;
  // The graph entry is merged into the clip's existing dictionary so that its other entries carry
  // over. A clip without a dictionary starts from the graph entry alone.
  const vq_sptr<zi_dict> graphEntry = vq_dict_of({{zi_clip::kGraphKey(), graph}});
  const vq_sptr<zi_dict> old = clip->_dict();
  const vq_sptr<zi_clip> replacement = zi_clip::create(old ? old->_merge(graphEntry) : graphEntry);
  const vq_sptr<zi_mtrack> editedTrack = zi_mtrack::create(track);
  // The clip returned by the track is the one to pass on, as it is the one that stands in the
  // edited timeline; replacement is only the source for it.
  const vq_sptr<zi_clip> stored = replacement ? editedTrack->_replace_clip_dict(clip, replacement) : nullptr;
  if (!stored)
    return clipObject;
  // The track was edited as a separate copy, so it has to be put back; otherwise the preview would
  // still hold the old clip.
  editedTimeline->_replace_track(track, editedTrack->_track());
  const std::shared_ptr<VQObject> result = VQObject::newWithObject(stored);
  // The edited copy is shown at once. The selection stays on the clip's
  // segment: the new clip is in no model until the clip view publishes it.
  if (docDelegate_) {
    docDelegate_->documentStateUpdateRequest(
        QVariantMap{{VQInfoHandle, VQVariantFromObject(model_->handleObject())},
                    {VQInfoPin, VQVariantFromObject(VQObject::newWithObject(editedTimeline->_timeline()))}});
    docDelegate_->clipModified(result, QVariant());
  }
  return result;
}

namespace {
// A null object gives a null result, so callers can fold both cases into one test.
vq_sptr<zi_library> engineLibrary(const std::shared_ptr<VQObject> &object) {
  return object ? vq_query<zi_library>(object->base()) : nullptr;
}

vq_sptr<zi_clip> engineClip(const std::shared_ptr<VQObject> &object) {
  return object ? vq_query<zi_clip>(object->base()) : nullptr;
}
} // namespace

// Finds the library's counterpart of a clip. The tab's handle leads to the asset, the asset to its
// timeline, the clip's handle to the candidates there, and the uid to the match. A clip without a
// handle or uid cannot be matched and gives null.
std::shared_ptr<VQObject> VQTimelineViewController::findClip(const std::shared_ptr<VQObject> &clipObject,
                                                            const std::shared_ptr<VQObject> &libraryObject) const {
  const vq_sptr<zi_clip> clip = engineClip(clipObject);
  const vq_sptr<zi_library> library = engineLibrary(libraryObject);
  const std::shared_ptr<VQObject> handleObject = model_ ? model_->handleObject() : nullptr;
  const vq_sptr<zi_handle> handle = handleObject ? vq_query<zi_handle>(handleObject->base()) : nullptr;
  if (!clip || !library || !handle || !clip->_handle() || !clip->_uid())
    return nullptr;
  const vq_sptr<zi_asset> asset = library->_asset(handle);
  // The library's copy of this tab's timeline.
  const vq_sptr<zi_group> group = asset ? vq_query<zi_group>(asset->_object()) : nullptr;
  // The asset may hold a group with the timeline inside or the timeline itself, so the group is
  // tried first.
  const vq_sptr<zi_timeline> timeline = group ? group->_timeline() : asset ? vq_query<zi_timeline>(asset->_object()) : nullptr;
  const vq_sptr<zi_array> clips = timeline ? timeline->_clips_for_handle(clip->_handle()) : nullptr;
  for (uint64_t i = 0, n = clips ? clips->_count() : 0; i < n; ++i) {
    const vq_sptr<zi_clip> candidate = vq_query<zi_clip>(clips->_element(i));
    // Clips cut from the same source share a handle: if it is used three times there are three
    // candidates, and only the uid tells them apart. Candidates without a uid are skipped.
    if (candidate && candidate->_uid() && zi_string::compare(candidate->_uid().get(), clip->_uid().get()) == 0)
      return VQObject::newWithObject(candidate);
  }
  return nullptr;
}

// Searches the direct children of the tab's node, not deeper levels, and returns the first whose
// handle matches.
std::shared_ptr<VQObject> VQTimelineViewController::nodeWithHandle(const std::shared_ptr<VQObject> &handleObject) const {
  const vq_sptr<zi_handle> handle = handleObject ? vq_query<zi_handle>(handleObject->base()) : nullptr;
  const vq_sptr<zi_library> library = model_ ? model_->library() : nullptr;
  const vq_sptr<zi_storynode> node = model_ ? model_->node() : nullptr;
  const vq_sptr<zi_array> children = node ? node->_children() : nullptr;
  if (!handle || !library || !children)
    return nullptr;
  for (uint64_t i = 0, n = children->_count(); i < n; ++i) {
    // The children are stored as ids, so each one has to be looked up in the library; an id that
    // leads to no node is passed over.
    const vq_sptr<zi_string> id = vq_query<zi_string>(children->_element(i));
    const vq_sptr<zi_storynode> child = id ? library->_node(id) : nullptr;
    if (child && child->_handle() && zi_handle::compare(child->_handle().get(), handle.get()) == 0)
      return VQObject::newWithObject(child);
  }
  return nullptr;
}

// Judged by the metadata of the asset the clip refers to, not by the clip. The level must be
// exactly "ArcClip", case included, and a "story-arc" entry must exist, whatever its value.
bool VQTimelineViewController::segmentHasArc(const VQSegmentModelPtr &segment) const {
  const vq_sptr<zi_clip> clip = segment ? engineClip(segment->pin()) : nullptr;
  const vq_sptr<zi_library> library = engineLibrary(libraryObject());
  const vq_sptr<zi_asset> asset = clip && library && clip->_handle() ? library->_asset(clip->_handle()) : nullptr;
  const vq_sptr<zi_dict> meta = asset ? asset->_meta() : nullptr;
  if (!meta)
    return false;
  const vq_sptr<zi_string> level = meta->value_as<zi_string>(VQEngineStringFrom(QStringLiteral("level")));
  return level && VQQString(level) == QLatin1String("ArcClip") &&
         meta->_value_for_key(VQEngineStringFrom(QStringLiteral("story-arc"))) != nullptr;
}

// Stops at the first video found. A segment that lacks a clip, handle, asset or type counts as not
// being video.
bool VQTimelineViewController::hasVideoClip() const {
  const vq_sptr<zi_library> library = model_ ? model_->library() : nullptr;
  if (!library)
    return false;
  for (const VQTrackModelPtr &track : model_->tracks())
    for (const VQSegmentModelPtr &segment : track->segments()) {
      const std::shared_ptr<VQObject> pin = segment->pin();
      const vq_sptr<zi_clip> clip = pin ? vq_query<zi_clip>(pin->base()) : nullptr;
      const vq_sptr<zi_asset> asset = clip && clip->_handle() ? library->_asset(clip->_handle()) : nullptr;
      const vq_sptr<zi_dict> meta = asset ? asset->_meta() : nullptr;
      const vq_sptr<zi_string> type = meta ? meta->value_as<zi_string>(VQEngineStringFrom(QStringLiteral("type"))) : nullptr;
      // Matches part of the type in any case, so "Video" and "video/mp4" both count.
      if (type && VQQString(type).toLower().contains(QLatin1String("video")))
        return true;
    }
  return false;
}

// A missing delegate, or one that is not a VQDocument, gives false. The scan of the tracks comes
// last, so it runs only when the document wants the update.
bool VQTimelineViewController::shouldUpdateProjectSettings() const {
  const auto *document = qobject_cast<const VQDocument *>(docDelegate_.data());
  return document && document->shouldUpdateProjectSettings() && !hasVideoClip();
}

// The document receives the settings in full, whether or not the frame rate in them can be used.
// The result is true in every case, so it does not tell whether the timeline was re-timed.
bool VQTimelineViewController::updateProjectSettings(const QVariantMap &settings) {
  if (docDelegate_)
    docDelegate_->updateProjectSettings(settings);
  const QString rateKey = QStringLiteral("project.video.frameRate");
  if (model_ && settings.contains(rateKey)) {
    bool ok = false;
    const double rate = settings.value(rateKey).toDouble(&ok);
    // Only a usable rate re-times the timeline.
    if (ok && std::isfinite(rate) && rate > 0) {
      // The rate is set before the timing, converter and playhead are refreshed, so that these
      // work with the new value.
      model_->setTimescale(rate);
      model_->updateContentTiming();
      updateConverterForModel();
      reflectMovedPlayhead();
    }
  }
  return true;
}

// Moves the tab to the library's root node when its own node is missing or deleted; a live node is
// left as it is.
void VQTimelineViewController::validateNode() {
  const vq_sptr<zi_storynode> node = model_ ? model_->node() : nullptr;
  if (node && !node->_is_deleted())
    return;
  const vq_sptr<zi_library> library = model_ ? model_->library() : nullptr;
  const vq_sptr<zi_storynode> root = library ? library->_root() : nullptr;
  // If the deleted node is the root itself, there is nothing else to fall back on and the tab
  // keeps its model.
  if (!root || root == node)
    return;
  setTimelineModelWithNode(VQObject::newWithObject(root));
}
