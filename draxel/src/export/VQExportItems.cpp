/*
 * Turns a selection, or the open timeline when nothing is selected, into a list of time ranges to
 * export, and measures those ranges. VQCollectExportItems fills two lists in step: the items, and
 * for each item the timeline it spans whole, or null. duration() needs the items alone, while
 * placeholderTail() pairs both lists by index and searches the spanned timelines for their last
 * real content. Story groups are followed through the library, from a clip's handle to its asset
 * and on to the group.
 */
#include "export/VQExportItems.h"

#include "library/VQAsset.h"
#include "library/VQObject.h"
#include "library/VQTagNode.h"
#include "story/VQStoryNode.h"
#include "timeline_model/VQTimelineModel.h"

#include "vqbase/vq_graph.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_track.h"

#include <QDebug>

#include <algorithm>
#include <optional>

namespace {
// A missing model, or a model without a timeline object, ends up as a null base pointer here, so
// callers have to test the result.
vq_sptr<zi_timeline> engineTimeline(const std::shared_ptr<VQTimelineModel> &model) {
  const std::shared_ptr<VQObject> object = model ? model->timelineObject() : nullptr;
  return vq_query<zi_timeline>(object ? object->base() : nullptr);
}

// Story groups nest; a damaged library could make them nest forever.
constexpr int kMaxNesting = 16;

// The end of the last clip that shows anything: media, titles, generators,
// or a nested story group that holds such a clip. Nothing when every clip is
// an empty story group.
std::optional<double> contentEnd(const vq_sptr<zi_timeline> &timeline, const vq_sptr<zi_library> &library, int depth) {
  // Left empty until a clip counts as content, so that "nothing found" differs from "content that
  // ends at 0".
  std::optional<double> end;
  const vq_sptr<zi_array> tracks = timeline ? timeline->_tracks() : nullptr;
  for (uint64_t t = 0; tracks && t < tracks->_count(); ++t) {
    const vq_sptr<zi_track> track = vq_query<zi_track>(tracks->_element(t));
    const vq_sptr<zi_array> segments = track ? track->_segments() : nullptr;
    for (uint64_t s = 0; segments && s < segments->_count(); ++s) {
      const vq_sptr<zi_segment> segment = vq_query<zi_segment>(segments->_element(s));
      const vq_sptr<zi_clip> clip = segment ? segment->_clip() : nullptr;
      if (!clip) continue;
      const vq_sptr<zi_handle> handle = clip->_handle();
      const vq_sptr<zi_asset> asset = library && handle ? library->_asset(handle) : nullptr;
      // A nested group is only asked whether it holds content. The end that counts is the one of
      // its segment in this timeline, not a time inside the group. At depth 16 a further group is
      // taken as empty, which ends the recursion.
      if (const vq_sptr<zi_group> group = vq_query<zi_group>(asset ? asset->_object() : nullptr))
        if (depth >= kMaxNesting || !contentEnd(group, library, depth + 1)) continue;
      // The first content clip is compared with its own end, so no made-up starting value can win
      // over it.
      end = std::max(end.value_or(segment->_end()), segment->_end());
    }
  }
  return end;
}
} // namespace

double VQExportItems::duration() const {
  double total = 0;
  // An item whose end lies before its start adds nothing instead of shortening the movie. Ranges 0
  // to 4 and 10 to 12 give 6 seconds, as gaps between items don't count.
  for (const VQExportItem &item : items) total += std::max(0.0, item.end - item.start);
  return total;
}

double VQExportItems::placeholderTail(const vq_sptr<zi_library> &library) const {
  double tail = 0;
  for (size_t i = 0; i < spanned.size() && qsizetype(i) < items.size(); ++i) {
    if (!spanned[i]) continue;
    const VQExportItem &item = items[qsizetype(i)];
    // With no content at all the last picture is put at the item's start, so the whole item counts
    // as tail. For an item from 0 to 10 whose last content clip ends at 7, the tail is 3. The
    // clamp keeps clips beyond the item's range from giving a negative tail.
    const double last = std::clamp(contentEnd(spanned[i], library, 0).value_or(item.start), item.start, item.end);
    tail += item.end - last;
  }
  return tail;
}

VQExportItems VQCollectExportItems(const QVariantList &selection, const std::shared_ptr<VQTimelineModel> &timeline) {
  VQExportItems out;
  // Both lists grow here together. An item added past this helper would shift the pairing that
  // placeholderTail relies on.
  const auto add = [&](const VQExportItem &item, const vq_sptr<zi_timeline> &spanned) {
    out.items << item;
    out.spanned.push_back(spanned);
  };
  if (selection.isEmpty()) {
    if (!timeline) {
      qWarning().noquote() << "export error: nothing selected and no timeline.";
    } else if (const vq_sptr<zi_timeline> engine = engineTimeline(timeline)) {
      add(VQExportItem{timeline->timelineObject(), engine->_begin(), engine->_end()}, engine);
      out.titles = QStringLiteral("Timeline: %1").arg(timeline->title());
    }
  }
  for (const QVariant &value : selection) {
    if (const VQStoryNodePtr node = value.value<VQStoryNodePtr>()) {
      const vq_sptr<zi_handle> handle = node->handle();
      if (!handle) continue;
      VQExportItem item{VQObject::newWithObject(zi_inode::create(handle, 0)), node->start().toDouble(),
                        node->end().toDouble()};
      vq_sptr<zi_timeline> spanned;
      // A node with children but no duration of its own takes its range from the timeline behind
      // its asset. If that timeline can't be reached, the node's own start and end stay and the
      // item counts as spanning nothing.
      if (node->duration() == 0.0 && !node->children().isEmpty()) {
        const std::shared_ptr<VQAsset> asset = node->asset();
        const vq_sptr<zi_asset> engineAsset = asset ? asset->asset() : nullptr;
        if (const auto engine = vq_query<zi_timeline>(engineAsset ? engineAsset->_object() : nullptr)) {
          item.start = engine->_begin();
          item.end = engine->_end();
          spanned = engine;
        }
      }
      add(item, spanned);
      out.titles += node->name() + QLatin1Char(' ');
    } else if (const std::shared_ptr<VQObject> object = VQObjectFromVariant(value)) {
      const vq_sptr<zi_clip> clip = vq_query<zi_clip>(object->base());
      if (!clip) continue;
      const vq_sptr<zi_timeline> engine = engineTimeline(timeline);
      if (!engine) {
        qWarning().noquote() << "export error: no timeline";
        continue;
      }
      // A clip is exported over its source range, not its place on the timeline. It passes null as
      // its spanned timeline, which keeps it out of the placeholder tail.
      if (const vq_sptr<zi_segment> segment = engine->_segment_for_clip(clip))
        add(VQExportItem{object, segment->_src_in(), segment->_src_out()}, nullptr);
      if (const vq_sptr<zi_string> title = clip->_title()) out.titles += VQQString(title) + QLatin1Char(' ');
    }
  }
  return out;
}
