#include "timeline_editor/VQTransitionTrimNotice.h"

#include "vqbase/vq_time.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
QString moveSentence(const VQSegmentModel &clip, qint64 frames, qsizetype others, bool before) {
  if (frames == 0)
    return {};
  const QString direction = frames > 0 ? QStringLiteral("later") : QStringLiteral("earlier");
  const qint64 count = std::llabs(frames);
  const QString unit = count == 1 ? QStringLiteral("frame") : QStringLiteral("frames");
  QString sentence = QStringLiteral("%1 moves %2 %3 %4").arg(clip.title()).arg(count).arg(unit, direction);
  if (others > 0)
    sentence += before ? QStringLiteral(", with the clips before it") : QStringLiteral(", with the clips after it");
  return sentence + QLatin1Char('.');
}
} // namespace

QString VQTransitionTrimMoves(const VQTrackModel &track, double cut, qint32 type, double frameRate) {
  const std::shared_ptr<VQSegmentPair> pair = track.segmentsAtCutPoint(cut);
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
    const qint64 frames = frameOf(twin->bgn()) - frameOf(clip->bgn());
    const qsizetype others = afterCut ? qsizetype(before.size()) - 1 - index : index;
    if (const QString sentence = moveSentence(*clip, frames, others, !afterCut); !sentence.isEmpty())
      lines << sentence;
  }
  return lines.join(QLatin1Char('\n'));
}
