#include "timeline_editor/VQTransitionTrimNotice.h"

#include "vqbase/vq_time.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// The clip's place in the copy: the same clip order, one transition more
// after the first clip of the cut.
VQSegmentModelPtr counterpart(const VQSegmentList &rehearsed, qsizetype index, bool afterCut) {
  const qsizetype at = index + (afterCut ? 1 : 0);
  return at >= 0 && at < qsizetype(rehearsed.size()) ? rehearsed[size_t(at)] : nullptr;
}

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
  if (!copy->insertTransitionOfType(type, cut).transition)
    return {};
  const VQSegmentList after = copy->segments();
  QStringList lines;
  const auto frameOf = [frameRate](double t) { return qint64(vq_time_to_frames(t, frameRate)); };
  for (const auto &[clip, afterCut] : {std::pair{pair->first, false}, std::pair{pair->second, true}}) {
    if (!clip)
      continue;
    const auto found = std::find(before.begin(), before.end(), clip);
    const qsizetype index = found == before.end() ? -1 : qsizetype(found - before.begin());
    const VQSegmentModelPtr moved = counterpart(after, index, afterCut);
    if (index < 0 || !moved)
      continue;
    const qint64 frames = frameOf(moved->bgn()) - frameOf(clip->bgn());
    const qsizetype others = afterCut ? qsizetype(before.size()) - 1 - index : index;
    if (const QString sentence = moveSentence(*clip, frames, others, !afterCut); !sentence.isEmpty())
      lines << sentence;
  }
  return lines.join(QLatin1Char('\n'));
}
