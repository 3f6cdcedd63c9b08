#pragma once
// FCPXML arranges a timeline as one spine of clips and gaps, with the clips of
// the other tracks connected to the spine clip they start on, on lanes
// counted from the spine track.

#include "timeline_model/VQXMLClip.h"

// The track whose records make the spine: from the last track to the first,
// the first holding video or a nested timeline; failing that, the first
// holding any record, so an audio-only timeline keeps its clips. -1: none.
int findSpineTrack(const VQXMLExportContext &context, const VQXMLTimeline &timeline);

// The spine track's records in order, with gaps where the track is empty.
QList<std::shared_ptr<VQXMLClip>> buildSpine(VQXMLExportContext &context, const VQXMLTimeline &timeline, int spineTrack);

// Connects the other tracks' records to the spine (lane, offset in the parent's
// media time); a final gap carries records that start past the spine's end.
void attachClipsToSpine(VQXMLExportContext &context, const VQXMLTimeline &timeline,
                        QList<std::shared_ptr<VQXMLClip>> &spine, int spineTrack);

// All three in order.
QList<std::shared_ptr<VQXMLClip>> spineClips(VQXMLExportContext &context, const VQXMLTimeline &timeline);
