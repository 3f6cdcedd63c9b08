#pragma once
// The state of one export call: counters, what has been written so far and the
// records by uid. Each call owns one, so exports never share state.

#include "timeline_model/VQXMLClip.h"

#include <QHash>
#include <QPair>
#include <QSet>

struct VQXMLExportContext {
  // Every clip record of the resource list, in list order; the first record of
  // each uid answers for its segment.
  void setExportClips(const VQXMLResourceList &list);
  std::shared_ptr<VQXMLClip> clipWithUid(const QString &uid) const;
  void warn(const QString &line);
  // False, after one warning per record, for a record with a time that is
  // no finite number of frames (a damaged clip): it is left out rather than
  // written where it does not belong.
  bool hasUsableTiming(const VQXMLClip &record);
  // A sequence's length and start as whole frames can say them: a damaged
  // length becomes the end of its last usable clip and a damaged start 0,
  // after a warning.
  double sequenceDuration(const VQXMLTimeline &timeline);
  double sequenceStart(const VQXMLTimeline &timeline);

  int textStyleCounter = 0;
  int clipItemCounter = 0;
  QString exportFormatId;
  QList<std::shared_ptr<VQXMLClip>> exportClips;
  QList<const VQXMLTimeline *> exportSequences;
  QStringList exportFiles;
  QHash<QString, qsizetype> fileIds; // path -> position in exportFiles
  QStringList warnings;
  // Collected offset and duration of each record a spine has arranged.
  QHash<const VQXMLClip *, QPair<double, double>> arrangedTiming;

private:
  QHash<QString, std::shared_ptr<VQXMLClip>> byUid_;
  QSet<const VQXMLClip *> leftOut_;
};
