// Bytes after the first 1 + n (n = the first byte) decoded as a library; a
// timeline model of its first story node with a timeline, then the n script
// bytes drive gestures and structural edits on it, four bytes a command.
// Every command must leave the model and its committed timeline whole
// (requireInvariants).
#include "timeline_model/VQEditingOperations.h"
#include "timeline_model/VQTimelineModel.h"

#include "vqbase/vq_coder.h"
#include "vqbase/vq_data.h"
#include "vqbase/vq_library.h"
#include "vqtimeline/vq_timeline.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>
#include <vector>

namespace {

vq_sptr<zi_storynode> firstTimelineNode(const vq_sptr<zi_library> &library) {
  vq_sptr<zi_array> nodes = library->_nodes();
  for (uint64_t i = 0, n = nodes ? nodes->_count() : 0; i < n; ++i) {
    vq_sptr<zi_storynode> node = vq_query<zi_storynode>(nodes->_element(i));
    vq_sptr<zi_asset> asset = node && node->_handle() ? library->_asset(node->_handle()) : nullptr;
    if (asset && vq_query<zi_timeline>(asset->_object()))
      return node;
  }
  return nullptr;
}

const QString *const kOperations[] = {
    &VQTimelineEditingOperationOverwriteIn,     &VQTimelineEditingOperationOverwriteOut,
    &VQTimelineEditingOperationRippleIn,        &VQTimelineEditingOperationRippleOut,
    &VQTimelineEditingOperationRollIn,          &VQTimelineEditingOperationRollOut,
    &VQTimelineEditingOperationSlide,           &VQTimelineEditingOperationSlip,
    &VQTimelineEditingOperationTransitionIn,    &VQTimelineEditingOperationTransitionOut,
    &VQTimelineEditingOperationTransitionInSolo, &VQTimelineEditingOperationTransitionOutSolo,
    &VQTimelineEditingOperationTransitionCut};
constexpr int kOperationCount = int(sizeof kOperations / sizeof kOperations[0]);

double valueFrom(uint8_t byte, double edge, double rate) {
  switch (byte) {
  case 0x7f: return 1e12;
  case 0x80: return -1e12;
  case 0x81: return std::numeric_limits<double>::quiet_NaN();
  case 0x82: return std::numeric_limits<double>::infinity();
  default: return edge + double(int8_t(byte)) / (rate > 0 ? rate : 30);
  }
}

[[noreturn]] void broken(const char *what) {
  std::fprintf(stderr, "track edit fuzz: %s\n", what);
  std::abort();
}

bool finiteSegment(const zi_segment &s) {
  return std::isfinite(s._begin()) && std::isfinite(s._end()) && std::isfinite(s._src_in()) &&
         std::isfinite(s._src_out());
}

// The entries of an engine array that read as T. A damaged archive can leave
// an entry absent; the engine and the models skip such entries, and the first
// commit of their track or timeline drops them.
template <class T> std::vector<vq_sptr<T>> readable(const vq_sptr<zi_array> &array) {
  std::vector<vq_sptr<T>> items;
  for (uint64_t i = 0, n = array ? array->_count() : 0; i < n; ++i)
    if (vq_sptr<T> item = vq_query<T>(array->_element(i)))
      items.push_back(std::move(item));
  return items;
}

// What every command must leave behind once concluded: the committed engine
// timeline and the models agree, times are numbers, each track's segments
// are sorted, have length, belong to one track once, and its span is theirs.
void requireInvariants(VQTimelineModel &model) {
  vq_sptr<zi_timeline> timeline = model._timeline();
  const auto tracks = readable<zi_track>(timeline ? timeline->_tracks() : nullptr);
  const VQTrackList &trackModels = model.tracks();
  if (tracks.size() != trackModels.size())
    broken("track count differs from the committed timeline");
  std::set<const VQSegmentModel *> seen;
  for (size_t i = 0; i < trackModels.size(); ++i) {
    const VQTrackModel &track = *trackModels[i];
    const vq_sptr<zi_track> &committed = tracks[i];
    const auto segments = readable<zi_segment>(committed->_segments());
    const VQSegmentList &models = track.segments();
    if (track._track() != committed || segments.size() != models.size())
      broken("a track differs from its committed track");
    for (size_t k = 0; k < models.size(); ++k) {
      const VQSegmentModel &m = *models[k];
      const vq_sptr<zi_segment> &s = segments[k];
      if (!finiteSegment(*s))
        broken("a committed segment has no finite times");
      if (m._segment() != s)
        broken("a segment model is not its committed segment");
      if (!(m.bgn() < m.end()))
        broken("a segment has no length");
      if (!seen.insert(&m).second)
        broken("a segment model is listed twice");
      if (k > 0 && vq_time_compare(models[k - 1]->bgn(), m.bgn()) > 0) // the order the track sorts by
        broken("segments are out of order");
    }
    double end = models.empty() ? 0 : models.front()->end();
    for (const VQSegmentModelPtr &m : models)
      end = std::max(end, m->end());
    if (!models.empty() && (track.bgn() != models.front()->bgn() || track.end() != end))
      broken("a track's span is not its segments'");
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  qSetMessagePattern(QStringLiteral("%{if-critical}%{message}%{endif}"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  if (size < 1 || size < 1 + size_t(bytes[0]))
    return 0;
  const size_t scriptSize = bytes[0];
  const uint8_t *script = bytes + 1;
  vq_sptr<zi_library> library = vq_query<zi_library>(
      zi_coder::decode_object(vq_data_create(bytes + 1 + scriptSize, size - 1 - scriptSize, nullptr)));
  if (!library)
    return 0;
  vq_sptr<zi_storynode> node = firstTimelineNode(library);
  if (!node)
    return 0;
  VQTimelineModelPtr model = VQTimelineModel::newWithNode(VQObject::newWithObject(node), VQObject::newWithObject(library));
  if (!model)
    return 0;
  for (size_t at = 0; at + 4 <= scriptSize; at += 4) {
    const uint8_t *c = script + at;
    const VQTrackList &tracks = model->tracks();
    if (tracks.empty())
      break;
    const VQTrackModelPtr track = tracks[c[1] % tracks.size()];
    const VQSegmentList &segments = track->segments();
    const VQSegmentModelPtr segment = segments.empty() ? nullptr : segments[c[2] % segments.size()];
    const double rate = track->timescale();
    const int command = c[0] % (kOperationCount + 5);
    model->setCheckMediaTimerange(c[0] & 0x80);
    if (command < kOperationCount) {
      if (!segment)
        continue;
      auto record = VQTimelineEditingInfoObj::newWithName(*kOperations[command], segment, 0);
      model->prepareEditingOperation(record);
      // A drag of a few steps around the edge, the last byte choosing each.
      for (int step = 0; step < 1 + (c[3] & 3); ++step) {
        const uint8_t b = uint8_t(c[3] + step * 37);
        record->setEditingOperationValue(valueFrom(b, command == 7 ? segment->srcIn() : segment->bgn(), rate));
        model->performEditingOperation(record);
      }
      model->concludeEditingOperation(record);
    } else {
      // Structural edits run inside an edit half the time, else the model
      // commits them by itself as they happen.
      if (c[1] & 0x80)
        model->setEditing(true);
      const double t = valueFrom(c[3], segment ? segment->end() : 0, rate);
      switch (command - kOperationCount) {
      case 0: track->insertCutAt(t); break;
      case 1: if (segment) track->removeSegment(segment, c[3] & 1); break;
      case 2: track->deleteRangeBgn(t, t + double(c[2]) / 10); break;
      case 3: track->insertTransitionOfType(c[3] & 3, t); break;
      case 4: if (segment) track->insertSegments({segment->copy()}, t); break;
      }
      model->concludeEditingOperation(nullptr);
    }
    requireInvariants(*model);
  }
  return 0;
}
