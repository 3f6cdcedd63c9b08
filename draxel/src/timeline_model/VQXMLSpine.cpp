/*
 * Arranges the collected clips of a timeline as one contiguous run of clips and gaps, then hangs
 * the clips of the other tracks on it. The records belong to the export context and are changed in
 * place: offsets, durations, lanes and links. The context's arrangedTiming remembers the collected
 * timing, so a second arrangement can start afresh. The spine has to be complete, trailing gap
 * included, before parents are looked up.
 */
#include "timeline_model/VQXMLSpine.h"

#include "timeline_model/VQXMLExportContext.h"

#include <algorithm>

namespace {
// A timeline arranged twice (a nested timeline used twice) starts again from
// the collected values, not from the first arrangement's.
void resetArrangement(VQXMLExportContext &context, VQXMLClip &record) {
  // The first call for a record stores its collected timing; later calls restore it and drop the
  // earlier lane and links. The key is the record's address, so the record must stay the same
  // object for the whole export.
  auto found = context.arrangedTiming.constFind(&record);
  if (found == context.arrangedTiming.constEnd()) {
    context.arrangedTiming.insert(&record, {record.clipOffset, record.clipDuration});
    return;
  }
  record.clipOffset = found->first;
  record.clipDuration = found->second;
  record.linkedClips.clear();
  record.lane = 0;
}

// The first spine record whose range holds the offset, ends included. The
// spine is contiguous from 0, so its ends never decrease: the first record
// ending at or after the offset is the only candidate.
std::shared_ptr<VQXMLClip> spineParentForClip(const QList<std::shared_ptr<VQXMLClip>> &spine, double offset) {
  // The test reads "this record ends before the offset". With records covering 0 to 5 and 5 to 8,
  // offset 5 finds the first one, because its end is not before 5.
  auto found = std::partition_point(spine.begin(), spine.end(), [offset](const std::shared_ptr<VQXMLClip> &q) {
    return q->clipDuration < offset - q->clipOffset;
  });
  if (found == spine.end()) return nullptr;
  const double d = offset - (*found)->clipOffset;
  // An offset before 0 also lands on the first record; the negative d turns it down.
  return d >= 0 && d <= (*found)->clipDuration ? *found : nullptr;
}

std::shared_ptr<VQXMLGapClip> gap(double start, double duration, double rate) {
  auto gap = VQXMLGapClip::gapWithStart(start, duration);
  gap->lane = 0;
  gap->projFPS = rate;
  return gap;
}
} // namespace

int findSpineTrack(const VQXMLExportContext &context, const VQXMLTimeline &timeline) {
  int anyRecord = -1;
  // A track with video or a nested timeline ends the search at once. Otherwise anyRecord holds the
  // first track met with a record, which is the one with the highest index.
  for (int track = int(timeline.tracks.size()) - 1; track >= 0; --track) {
    for (const QString &uid : timeline.tracks.at(track)) {
      auto record = context.clipWithUid(uid);
      if (!record) continue;
      if (record->hasVideo || record->hasTimeline) return track;
      if (anyRecord < 0) anyRecord = track;
    }
  }
  return anyRecord;
}

QList<std::shared_ptr<VQXMLClip>> buildSpine(VQXMLExportContext &context, const VQXMLTimeline &timeline, int spineTrack) {
  QList<std::shared_ptr<VQXMLClip>> spine;
  if (spineTrack < 0 || spineTrack >= timeline.tracks.size()) return spine;
  // p is the end of the spine built so far; each record must start exactly there for the spine to
  // stay contiguous.
  double p = 0;
  for (const QString &uid : timeline.tracks.at(spineTrack)) {
    auto record = context.clipWithUid(uid);
    if (!record) continue;
    // Restored before the timing test, so the test sees the collected values and not ones
    // shortened by an earlier arrangement.
    resetArrangement(context, *record);
    if (!context.hasUsableTiming(*record)) continue;
    record->lane = 0;
    const double d = record->clipOffset - p;
    if (d > 0) {
      spine.append(gap(p, d, timeline.timescale));
      p += d;
    } else if (d < 0) {
      // Covered by its predecessor: it starts where that one ends, shortened,
      // and never runs backwards.
      record->clipOffset = p;
      // With p at 10, a record at 8 lasting 5 gives d = -2: it moves to 10 and lasts 3, and p
      // becomes 13. If it lasted only 1, its duration becomes 0 and p stays at 10.
      record->clipDuration = std::max(0.0, record->clipDuration + d);
    }
    spine.append(record);
    p += record->clipDuration;
  }
  return spine;
}

void attachClipsToSpine(VQXMLExportContext &context, const VQXMLTimeline &timeline,
                        QList<std::shared_ptr<VQXMLClip>> &spine, int spineTrack) {
  if (spineTrack < 0 || spine.isEmpty()) return;
  const double spineEnd = spine.last()->clipOffset + spine.last()->clipDuration;

  struct Connected {
    std::shared_ptr<VQXMLClip> record;
    int lane;
  };
  QList<Connected> connected;
  // The other tracks are gathered first and linked afterwards, because the length of the closing
  // gap depends on the farthest end among them.
  double farthestEnd = spineEnd;
  for (int track = int(timeline.tracks.size()) - 1; track >= 0; --track) {
    if (track == spineTrack) continue;
    for (const QString &uid : timeline.tracks.at(track)) {
      auto record = context.clipWithUid(uid);
      if (!record) continue;
      resetArrangement(context, *record);
      if (!context.hasUsableTiming(*record)) continue;
      // Lanes count away from the spine track: with the spine on track 2, track 0 gets lane 2 and
      // track 3 gets lane -1.
      connected.append({record, spineTrack - track});
      if (record->clipOffset > spineEnd)
        farthestEnd = std::max(farthestEnd, record->clipOffset + std::max(0.0, record->clipDuration));
    }
  }
  // With the spine ending at 10 and a clip at 12 lasting 3, the gap runs from 10 to 15. A clip
  // starting exactly at 10 needs no gap, as it connects to the last spine record.
  if (farthestEnd > spineEnd) spine.append(gap(spineEnd, farthestEnd - spineEnd, timeline.timescale));

  for (const Connected &entry : connected) {
    auto parent = spineParentForClip(spine, entry.record->clipOffset);
    if (!parent) {
      context.warn(QStringLiteral("interchange export: \"%1\" starts before the timeline and is left out")
                       .arg(entry.record->name));
      continue;
    }
    if (std::dynamic_pointer_cast<VQXMLTextClip>(parent))
      context.warn(QStringLiteral("interchange export: \"%1\" lies under the title \"%2\" and is left out")
                       .arg(entry.record->name, parent->name));
    // From timeline time to the parent's media time: a clip at 12 on a parent at 10 whose
    // clipStart is 100 gets offset 102. The parent lookup above needs the timeline offset, so it
    // has to come first.
    entry.record->clipOffset = entry.record->clipOffset - parent->clipOffset + parent->clipStart;
    entry.record->lane = entry.lane;
    parent->addLink(entry.record);
  }
}

QList<std::shared_ptr<VQXMLClip>> spineClips(VQXMLExportContext &context, const VQXMLTimeline &timeline) {
  const int track = findSpineTrack(context, timeline);
  auto spine = buildSpine(context, timeline, track);
  attachClipsToSpine(context, timeline, spine, track);
  return spine;
}
