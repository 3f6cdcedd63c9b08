#pragma once
// Collecting a timeline for export: one record per clip of the timeline and of
// every timeline nested in it, formats interleaved, and the entry points that
// turn a timeline into either document.

#include "timeline_model/VQXMLClip.h"
#include "timeline_model/VQXMLTimelineSource.h"

#include <QSizeF>

namespace VQXMLCollect {

// Depth first; a timeline used twice is listed twice, but one already on the
// path being entered (a project whose nodes contain each other) is skipped.
QList<std::shared_ptr<VQXMLTimelineSource>> nestedTimelines(const VQXMLTimelineSource &source);

// What the documents read of a timeline; exportRate stands in for a rate that
// is not a finite number above 0.
std::shared_ptr<VQXMLTimeline> xmlTimeline(const VQXMLTimelineSource &source, double exportRate);

// Appends the records of the timeline's clips to the list.
void timelineResources(VQXMLExportContext &context, const VQXMLTimelineSource &source, VQXMLResourceList &list,
                       QSizeF size, bool fcpx, double exportRate);

QString fcpxXmlString(const VQXMLTimelineSource &source, QSizeF size);
QString fcp7XmlString(const VQXMLTimelineSource &source, QSizeF size);

} // namespace VQXMLCollect
