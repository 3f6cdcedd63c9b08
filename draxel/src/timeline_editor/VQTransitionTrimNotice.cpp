/*
 * Words the moves that inserting a transition at a cut would cause, by making the insertion on a
 * copy of the track and comparing the copy with the original. Segments are paired by index before
 * the edit and followed by identity after it, so one that has left the copy's list counts as
 * trimmed away. The text is empty when there is no pair at the cut, the rate is unusable, or the
 * insertion yields no transition.
 */
#include "timeline_editor/VQTransitionTrimNotice.h"

#include "vqbase/vq_time.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// The sign picks the word and the size is printed without it: -1 gives "1 frame earlier". Callers
// leave out 0, which would read as "earlier".
QString frameCount(qint64 frames) {
  const qint64 count = std::llabs(frames);
  return QStringLiteral("%1 %2 %3")
      .arg(count)
      .arg(count == 1 ? QStringLiteral("frame") : QStringLiteral("frames"),
           frames > 0 ? QStringLiteral("later") : QStringLiteral("earlier"));
}
} // namespace

QString VQTransitionTrimMoves(const VQTrackModel &track, double cut, qint32 type, double frameRate) {
  const std::shared_ptr<VQSegmentPair> pair = track.segmentsAtCutPoint(cut);
  // Written as a negated comparison so that a NaN rate is turned away too.
  if (!pair || !(frameRate > 0))
    return {};
  const VQTrackModelPtr copy = track.copy();
  if (!copy || copy->segments().size() != track.segments().size())
    return {};
  copy->setTimescale(track.timescale());
  const VQSegmentList before = track.segments();
  // The media ranges, and so the trims, come from the library.
  for (size_t i = 0; i < before.size(); ++i)
    copy->segments()[i]->setLibrary(before[i]->libraryObject());
  // Held as a list of its own, taken before the insertion: indexes into it still match the
  // original's even when the edit adds or removes segments.
  const VQSegmentList twins = copy->segments();
  if (!copy->insertTransitionOfType(type, cut).transition)
    return {};
  QStringList lines;
  const auto frameOf = [frameRate](double t) { return qint64(vq_time_to_frames(t, frameRate)); };
  for (const auto &[clip, afterCut] : {std::pair{pair->first, false}, std::pair{pair->second, true}}) {
    const auto found = clip ? std::find(before.begin(), before.end(), clip) : before.end();
    if (found == before.end())
      continue;
    const qsizetype index = qsizetype(found - before.begin());
    // The copy's own model of the clip: the edit moves it in place.
    const VQSegmentModelPtr twin = twins[size_t(index)];
    const VQSegmentList &after = copy->segments();
    if (std::find(after.begin(), after.end(), twin) == after.end()) {
      lines << QStringLiteral("%1 is trimmed away.").arg(clip->title());
      continue;
    }
    // Both times become whole frames before the subtraction, so a shift that stays within the same
    // frame gives no line.
    if (const qint64 frames = frameOf(twin->bgn()) - frameOf(clip->bgn()); frames != 0)
      lines << QStringLiteral("%1 moves %2.").arg(clip->title(), frameCount(frames));
    // Its neighbours away from the cut move together, by what the nearest one moves.
    const qsizetype neighbour = afterCut ? index + 1 : index - 1;
    if (neighbour < 0 || neighbour >= qsizetype(before.size()))
      continue;
    const VQSegmentModelPtr &next = twins[size_t(neighbour)];
    if (std::find(after.begin(), after.end(), next) == after.end())
      continue;
    if (const qint64 frames = frameOf(next->bgn()) - frameOf(before[size_t(neighbour)]->bgn()); frames != 0)
      lines << QStringLiteral("The clips %1 it move %2.")
                   .arg(afterCut ? QStringLiteral("after") : QStringLiteral("before"), frameCount(frames));
  }
  return lines.join(QLatin1Char('\n'));
}
