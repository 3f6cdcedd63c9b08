/*
 * Answers look-ups of records by uid and checks times before they are written, replacing or
 * rejecting those that whole frames cannot express. setExportClips has to run first: until then
 * clipWithUid finds nothing, and sequenceDuration has no clips to fall back on. Rejections and
 * replacements go through warn, which logs the line and keeps it in warnings.
 */
#include "timeline_model/VQXMLExportContext.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <QtDebug>

// Formats in the list fail the cast and are passed over. Clearing first lets a second call replace
// the earlier index.
void VQXMLExportContext::setExportClips(const VQXMLResourceList &list) {
  exportClips.clear();
  byUid_.clear();
  for (const auto &entry : list) {
    auto clip = std::dynamic_pointer_cast<VQXMLClip>(entry);
    if (!clip) continue;
    exportClips.append(clip);
    // QHash::insert replaces an existing value, so without this test the last record of a uid
    // would win.
    if (!byUid_.contains(clip->uid)) byUid_.insert(clip->uid, clip);
  }
}

// An unknown uid gives a null pointer and adds no entry.
std::shared_ptr<VQXMLClip> VQXMLExportContext::clipWithUid(const QString &uid) const {
  return byUid_.value(uid);
}

namespace {
// A time that whole frames can say: finite, and small enough that a start
// plus a length still fits the 32-bit numbers the documents are read into.
bool fitsInFrames(double seconds, double rate) {
  if (!std::isfinite(seconds)) return false;
  const double perSecond = std::isfinite(rate) && rate > 0 ? rate : 1;
  // The limit is 1073741823 frames, so two such values add up to 2147483646, just within int32_t.
  return std::fabs(seconds * perSecond) <= double(std::numeric_limits<int32_t>::max() / 2);
}
} // namespace

// Positions on the timeline are measured at the project's rate, the media's own times at the
// media's rate.
bool VQXMLExportContext::hasUsableTiming(const VQXMLClip &record) {
  const double media = record.mediaRate();
  if (fitsInFrames(record.clipOffset, record.projFPS) && fitsInFrames(record.clipDuration, record.projFPS) &&
      fitsInFrames(record.clipStart, record.projFPS) && fitsInFrames(record.assetStart, media) &&
      fitsInFrames(record.assetDuration, media) && fitsInFrames(record.timecodeStart, media))
    return true;
  // Asked again for each track pass; said once.
  if (!leftOut_.contains(&record)) {
    leftOut_.insert(&record);
    warn(QStringLiteral("interchange export: \"%1\" has no valid position in time and is left out").arg(record.name));
  }
  return false;
}

// The fallback is the latest end, not the end of the last entry: clips spanning 0 to 9 and 4 to 6
// give 9. Uids without a record and unusable records are passed over, and with none left the
// length is 0.
double VQXMLExportContext::sequenceDuration(const VQXMLTimeline &timeline) {
  if (fitsInFrames(timeline.duration, timeline.timescale)) return timeline.duration;
  double end = 0;
  for (const QStringList &track : timeline.tracks)
    for (const QString &uid : track)
      if (auto record = clipWithUid(uid); record && hasUsableTiming(*record))
        end = std::max(end, record->clipOffset + record->clipDuration);
  warn(QStringLiteral("interchange export: sequence \"%1\" has no valid length; it ends with its last clip").arg(timeline.title));
  return end;
}

double VQXMLExportContext::sequenceStart(const VQXMLTimeline &timeline) {
  if (fitsInFrames(timeline.bgn, timeline.timescale)) return timeline.bgn;
  warn(QStringLiteral("interchange export: sequence \"%1\" has no valid start; it starts at 0").arg(timeline.title));
  return 0;
}

void VQXMLExportContext::warn(const QString &line) {
  qWarning().noquote() << line;
  warnings.append(line);
}
