#pragma once
// FCPXML 1.8: resources (formats, then assets, nested sequences and title
// effects) and one project whose sequence is the timeline's spine.

#include "timeline_model/VQXMLClip.h"

namespace VQFCPXMLDocument {

// The whole document from a collected resource list whose first entry is the
// sequence format. The context must be fresh.
QString documentString(VQXMLExportContext &context, const VQXMLTimeline &timeline, const VQXMLResourceList &list);

QString resourcesXmlString(VQXMLExportContext &context, const VQXMLResourceList &list);
// The <sequence> of a timeline, its spine arranged first.
QString timelineXmlString(VQXMLExportContext &context, const VQXMLTimeline &timeline);

} // namespace VQFCPXMLDocument
