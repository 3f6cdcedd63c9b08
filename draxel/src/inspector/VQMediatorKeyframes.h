#pragma once
// Helpers of the inspector's keyframe edits that the clip view shares.

#include "vqbase/vq_graph.h"
#include "vqtimeline/vq_timeline.h"

#include <QVariant>

class VQDocument;

// For an array its element at index, for any other instance a fresh copy of
// it; null unless the answer is a value pin.
vq_sptr<zi_vpin> valuePinAtIndex(const vq_sptr<zi_object> &object, uint64_t index);
// Moves the document to time, shown through the timeline when both timeline
// and its handle are given, else through graph, else the time alone.
void setDocumentTime(VQDocument *document, const vq_sptr<zi_graph> &graph, const vq_sptr<zi_timeline> &timeline,
                     const QVariant &timelineHandle, double time);
