/*
 * Flattens a timeline and the timelines nested in it into one resource list, then hands that list
 * to the writer of either dialect. exportDocument drives the order: timelineResources appends the
 * root's clips, then those of the timelines found by nestedTimelines, and xmlTimeline supplies the
 * root's heading and tracks. One context and one list serve the whole call. Since a list position
 * is a resource id, entries are appended and not moved or removed.
 */
#include "timeline_model/VQXMLCollect.h"

#include "timeline_model/VQFCP7Document.h"
#include "timeline_model/VQFCPXMLDocument.h"
#include "timeline_model/VQXMLClipMaker.h"
#include "timeline_model/VQXMLExportContext.h"
#include "library/VQAsset.h"
#include "library/VQTagNode.h"

#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_group.h"

#include <cmath>

namespace VQXMLCollect {

namespace {
// NaN, infinity, zero and negative rates give way to the export's rate: a source rate of 0 in an
// export at 25 yields 25.
double rateOf(const VQXMLTimelineSource &source, double exportRate) {
  const double rate = source.timescale();
  return std::isfinite(rate) && rate > 0 ? rate : exportRate;
}

// Treats a null array as empty and passes over elements that are not of the wanted type, so
// visitors get a non-null element.
template <class Element, class Visit> void forEach(const vq_sptr<zi_array> &array, Visit visit) {
  for (uint64_t i = 0, n = array ? array->_count() : 0; i < n; ++i)
    if (auto element = vq_query<Element>(array->_element(i))) visit(element);
}

// A segment without a clip gets an empty uid instead of being dropped, which keeps its place in
// the track list built by xmlTimeline.
QString clipUid(const vq_sptr<zi_clip> &clip) { return clip ? VQQString(clip->_uid()) : QString(); }

// A segment counts as enabled when it has no dictionary or no value under the key; a nonzero
// number there disables it.
bool segmentDisabled(const vq_sptr<zi_segment> &segment) {
  vq_sptr<zi_dict> dict = segment->_dict();
  auto value = dict ? vq_query<zi_value>(dict->_value_for_key(zi_segment::kDisabledKey())) : nullptr;
  if (!value) return false;
  int32_t flag = 0;
  zi_value::copy_values(value.get(), vq_type_int32, 0, &flag, 1);
  return flag != 0;
}

// path holds the identity keys from the root down to the timeline being read, and out collects the
// finds. If A holds B and then C, and B holds C too, out becomes B, C, C.
void appendNested(const VQXMLTimelineSource &source, QStringList &path,
                  QList<std::shared_ptr<VQXMLTimelineSource>> &out) {
  vq_sptr<zi_timeline> timeline = source.timelineObject();
  if (!timeline) return;
  forEach<zi_track>(timeline->_tracks(), [&](const vq_sptr<zi_track> &track) {
    forEach<zi_segment>(track->_segments(), [&](const vq_sptr<zi_segment> &segment) {
      vq_sptr<zi_clip> clip = segment->_clip();
      vq_sptr<zi_library> library = source.libraryObject();
      vq_sptr<zi_asset> asset = clip && library ? library->_asset(clip->_handle()) : nullptr;
      // An asset whose object is a group stands for a nested timeline. timelineResources uses the
      // same test to set hasTimeline, so the two should change together.
      if (!asset || !vq_query<zi_group>(asset->_object())) return;
      auto nested = source.timelineForHandle(clip->_handle());
      if (!nested || path.contains(nested->identityKey())) return;
      out.append(nested);
      path.append(nested->identityKey());
      appendNested(*nested, path, out);
      // Taking the key off again lets a sibling use the same timeline; left on, a second use would
      // be mistaken for a cycle.
      path.removeLast();
    });
  });
}

QString exportDocument(const VQXMLTimelineSource &source, QSizeF size, bool fcpx) {
  VQXMLExportContext context;
  VQXMLResourceList list;
  const double rate = source.timescale();
  // Done while the list is still empty, so the format of the export frame gets position 0 and the
  // id "r0".
  if (fcpx) formatForSize(int(size.width()), int(size.height()), list, rate);
  timelineResources(context, source, list, size, fcpx, rate);
  for (const auto &nested : nestedTimelines(source)) timelineResources(context, *nested, list, size, fcpx, rate);
  auto timeline = xmlTimeline(source, rate);
  return fcpx ? VQFCPXMLDocument::documentString(context, *timeline, list)
              : VQFCP7Document::documentString(context, timeline, list, size);
}
} // namespace

QList<std::shared_ptr<VQXMLTimelineSource>> nestedTimelines(const VQXMLTimelineSource &source) {
  QList<std::shared_ptr<VQXMLTimelineSource>> out;
  // Starting with the root's own key keeps a nested use of the root from being entered.
  QStringList path{source.identityKey()};
  appendNested(source, path, out);
  return out;
}

std::shared_ptr<VQXMLTimeline> xmlTimeline(const VQXMLTimelineSource &source, double exportRate) {
  auto timeline = std::make_shared<VQXMLTimeline>();
  timeline->title = source.title();
  timeline->timescale = rateOf(source, exportRate);
  timeline->duration = source.duration();
  timeline->bgn = source.bgn();
  if (vq_sptr<zi_timeline> engine = source.timelineObject())
    forEach<zi_track>(engine->_tracks(), [&](const vq_sptr<zi_track> &track) {
      QStringList uids;
      forEach<zi_segment>(track->_segments(),
                          [&](const vq_sptr<zi_segment> &segment) { uids.append(clipUid(segment->_clip())); });
      timeline->tracks.append(uids);
    });
  return timeline;
}

void timelineResources(VQXMLExportContext &context, const VQXMLTimelineSource &source, VQXMLResourceList &list,
                       QSizeF size, bool fcpx, double exportRate) {
  vq_sptr<zi_library> library = source.libraryObject();
  vq_sptr<zi_timeline> timeline = source.timelineObject();
  if (!library || !timeline) return;
  const double rate = rateOf(source, exportRate);
  // Made when the first clip that is no nested timeline needs it, then shared by the other such
  // clips of this call, so they point to one object.
  std::shared_ptr<VQXMLTimeline> self;

  forEach<zi_handle>(timeline->_handles(), [&](const vq_sptr<zi_handle> &handle) {
    forEach<zi_clip>(timeline->_clips_for_handle(handle), [&](const vq_sptr<zi_clip> &clip) {
      vq_sptr<zi_segment> segment = timeline->_segment_for_clip(clip);
      if (!segment) return;
      vq_sptr<zi_asset> engineAsset = library->_asset(handle);
      if (!engineAsset) return;
      auto asset = VQAsset::assetWithAsset(engineAsset);
      auto record = makeXmlClip(context, *asset, clip->_graph(), library, size, fcpx);
      if (!record) return;
      // In FCPXML, media times count from the media's timecode: with a timecode start of 3600 and
      // a source in point of 5, clipStart is 3605. For Final Cut Pro 7 it stays 5, and
      // timecodeStart carries the 3600 separately.
      const double offset = fcpx ? asset->timecodeStart() : 0;
      record->enabled = !segmentDisabled(segment);
      // This may append a new format, so it has to come before the clip's id is taken. With three
      // entries in the list, a new format becomes "r3" and the clip "r4"; a known format adds
      // nothing and the clip is "r3".
      record->format = formatForSize(asset->width, asset->height, list, asset->fps);
      // The id is right only if the record is the next entry appended, so nothing may be added to
      // the list between here and the append at the end.
      record->clipId = nextResourceId(list);
      record->path = asset->url.toString(QUrl::FullyEncoded);
      record->hasVideo = asset->hasVideo();
      record->hasAudio = asset->hasAudio();
      record->audioChannels = asset->audioChannels();
      record->audioSources = record->hasAudio ? QStringLiteral("1") : QStringLiteral("0");
      record->assetStart = asset->start + offset;
      record->assetDuration = asset->duration;
      record->clipStart = offset + segment->_src_in();
      record->clipDuration = segment->_end() - segment->_begin();
      record->clipOffset = segment->_begin();
      record->timecodeStart = asset->timecodeStart();
      record->lane = 0;
      record->uid = clipUid(clip);
      record->projFPS = rate;
      record->projSize = size;
      // Set from the asset alone. If the nested timeline is not found, timeline stays null and
      // showsTimeline() answers false.
      record->hasTimeline = vq_query<zi_group>(engineAsset->_object()) != nullptr;
      if (record->hasTimeline) {
        // One object per use: each use is its own sequence.
        if (auto nested = source.timelineForHandle(handle)) record->timeline = xmlTimeline(*nested, rate);
      } else {
        if (!self) self = xmlTimeline(source, exportRate);
        record->timeline = self;
      }
      list.append(record);
    });
  });
}

QString fcpxXmlString(const VQXMLTimelineSource &source, QSizeF size) { return exportDocument(source, size, true); }
QString fcp7XmlString(const VQXMLTimelineSource &source, QSizeF size) { return exportDocument(source, size, false); }

} // namespace VQXMLCollect
