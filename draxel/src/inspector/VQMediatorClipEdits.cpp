// Clip fields edited in the inspector: the segment's timing ("In", "Out",
// "Duration"), its flags and the clip's title, written into a copy of the
// clip's track and timeline.
#include "inspector/VQMediatorSelection.h"

#include "inspector/VQMediatorReaders.h"

#include "document/VQDocument.h"
#include "library/VQAsset.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "library/VQObject.h"
#include "library/VQTagNode.h"
#include "story/VQStory.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_library.h"
#include "vqbase/vq_time.h"
#include "vqtimeline/vq_mclip.h"
#include "vqtimeline/vq_mtimeline.h"
#include "vqtimeline/vq_mtrack.h"
#include "vqtimeline/vq_track.h"

namespace {
// Builds a new segment from the old one's dictionary merged with a single int32 entry, 1 for on
// and 0 for off. A segment that has no dictionary gives one made from the flag alone.
vq_sptr<zi_segment> withFlag(const vq_sptr<zi_segment> &segment, const vq_sptr<zi_string> &key, bool on) {
  const vq_sptr<zi_dict> flag = vq_dict_of({{key, vq_value_of<int32_t>({on ? 1 : 0})}});
  const vq_sptr<zi_dict> old = segment->_dict();
  return zi_segment::create(old ? old->_merge(flag) : flag);
}

struct SourceRange {
  double start = 0, end = 0;
  bool clamps = false; // a still image has no source range to respect
};

// Without a handle or a known asset the default result has clamps false, so retimed accepts source
// times it cannot check. An asset whose end does not lie after its start does not clamp either, as
// its empty range would leave no room for any edit.
SourceRange sourceRange(const vq_sptr<zi_library> &library, const vq_sptr<zi_clip> &clip) {
  const vq_sptr<zi_handle> handle = clip->_handle();
  const vq_sptr<zi_asset> asset = handle ? library->_asset(handle) : nullptr;
  if (!asset)
    return {};
  const std::shared_ptr<VQAsset> wrapped = VQAsset::assetWithAsset(asset);
  return {wrapped->start, wrapped->end,
          vq_time_compare(wrapped->end, wrapped->start) > 0 && wrapped->type != QLatin1String("image")};
}

// The segment after one timing edit; the old one when the edit would empty
// or invert it.
vq_sptr<zi_segment> retimed(const vq_sptr<zi_segment> &segment, const vq_sptr<zi_clip> &clip, const QString &key,
                            double v, const SourceRange &source) {
  const double b = segment->_begin(), e = segment->_end(), i = segment->_src_in(), o = segment->_src_out();
  double nb = b, ne = e, ni = i, no = o;
  if (key == QLatin1String("In")) {
    if (vq_time_compare(v, e) >= 0)
      return segment;
    // The begin and the source in move by the same d, so what stays visible keeps its place in
    // time. With begin 10, end 20, source in 2 and a source that starts at 0, v = 5 asks for d =
    // -5. That would put the source in at -3, so d becomes -2 and the segment begins at 8 with
    // source in 0.
    double d = v - b;
    if (source.clamps && vq_time_compare(i + d, source.start) < 0)
      d = source.start - i;
    nb = b + d;
    ni = i + d;
  } else if (key == QLatin1String("Out")) {
    if (vq_time_compare(v, b) <= 0)
      return segment;
    // Mirrors the In case at the other edge. With end 20, source out 12 and a source that ends at
    // 15, v = 25 asks for d = 5, which is cut to 3, giving end 23 and source out 15.
    double d = v - e;
    if (source.clamps && vq_time_compare(o + d, source.end) > 0)
      d = source.end - o;
    ne = e + d;
    no = o + d;
  } else {
    // A duration keeps the begin and the source in. It sets both lengths to v, whatever they were
    // before, while In and Out shift each edge by a difference.
    if (!(v > 0))
      return segment;
    if (source.clamps && vq_time_compare(i + v, source.end) > 0)
      v = source.end - i;
    ne = b + v;
    no = i + v;
  }
  // Checked after the clamps, since a clamp can itself invert the range: a source in of 16 with a
  // source end of 15 turns a duration into -1. Equal source in and out pass, an empty stretch of
  // the timeline does not.
  if (!(nb < ne) || ni > no)
    return segment;
  return zi_segment::create(clip, nb, ne, ni, no);
}
} // namespace

QVariantList VQParamMediator::modifyClip(const vq_sptr<zi_clip> &clip, const QString &key, const QVariant &value) const {
  return modifyClipIn(this->context(), clip, key, value);
}

// Takes the context as an argument so that retimeInParentTimeline can aim it at another timeline
// than the selected one. The result holds one wrapped timeline asset; an empty list tells the
// callers that nothing was edited.
QVariantList VQParamMediator::modifyClipIn(const QVariantMap &timelineContext, const vq_sptr<zi_clip> &clip,
                                           const QString &key, const QVariant &value) const {
  const QVariantMap context = contextWithCurrentLibrary(timelineContext);
  VQDocument *document = contextDocument(context);
  const vq_sptr<zi_library> library = currentLibrary(document);
  const vq_sptr<zi_timeline> timeline = timelineFromContext(context);
  const vq_sptr<zi_track> track = clip && timeline ? timeline->_track_for_clip(clip) : nullptr;
  if (!library || !track)
    return {};
  const vq_sptr<zi_mtrack> mtrack = zi_mtrack::create(track);
  const vq_sptr<zi_segment> segment = track->_segment_for_clip(clip);

  vq_sptr<zi_clip> edited = clip;
  if (key == QLatin1String("name")) {
    const vq_sptr<zi_mclip> title = zi_mclip::create(clip);
    title->_set_title(VQEngineString(value.toString()));
    edited = title->_clip();
  }
  if (segment) {
    vq_sptr<zi_segment> changed = segment;
    const bool timing = key == QLatin1String("In") || key == QLatin1String("Out") || key == QLatin1String("Duration");
    if (timing) {
      // Nothing finite to move to: the edit is dropped, not read as 0.
      const std::optional<double> v = finiteNumber(value);
      if (!v)
        return {};
      changed = retimed(segment, edited, key, *v, sourceRange(library, edited));
    } else if (key == QLatin1String("enabled") || key == QLatin1String("locked") || key == QLatin1String("muted")) {
      // Text that reads as a number is judged as a number, so "0.0" is off, where QVariant's own
      // toBool would take it for true. Other text, such as "false", is left to toBool.
      const QString text = value.toString().trimmed();
      bool ok = false;
      const double number = text.toDouble(&ok);
      const bool on = ok ? (std::isfinite(number) && number != 0) : value.toBool();
      // Two of the three are stored inverted: a checked "enabled" writes 0 under the disabled key
      // and a checked "muted" writes 0 under the muted key, because that box reports the sound as
      // on. "locked" is stored as sent.
      if (key == QLatin1String("enabled"))
        changed = withFlag(segment, zi_segment::kDisabledKey(), !on);
      else if (key == QLatin1String("locked"))
        changed = withFlag(segment, zi_segment::kLockedKey(), on);
      else
        changed = withFlag(segment, zi_segment::kMutedKey(), !on);
    }
    // Compares identity, not content: retimed hands back the very same segment when it refuses an
    // edit.
    if (changed != segment)
      mtrack->_replace_segment(segment, changed);
  }
  mtrack->_replace_clip_dict(clip, edited);
  // The track is read out of mtrack after both replacements above, so the new timeline gets the
  // segment and the clip together.
  const vq_sptr<zi_mtimeline> mtimeline = zi_mtimeline::create(timeline);
  mtimeline->_replace_track(track, mtrack->_track());

  const vq_sptr<zi_asset> asset = timelineAsset(context, library, mtimeline->_timeline());
  return {VQVariantFromObject(VQAsset::assetWithAsset(asset))};
}
