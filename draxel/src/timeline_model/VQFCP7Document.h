#pragma once
// Final Cut Pro 7 XML (xmeml version 5): the timeline as a sequence of video
// and audio tracks of clip items in whole frames; each media file is described
// once and referred to afterwards, nested timelines become nested sequences.

#include "timeline_model/VQXMLClip.h"

namespace VQFCP7Document {

// The whole document from a collected resource list. The context must be fresh.
QString documentString(VQXMLExportContext &context, const std::shared_ptr<VQXMLTimeline> &timeline,
                       const VQXMLResourceList &list, QSizeF size);

QString sequenceXml(VQXMLExportContext &context, double width, double height,
                    const std::shared_ptr<VQXMLTimeline> &timeline, const QString &indent);
QString rateXml(double rate, const QString &indent);
QString timecodeXml(double seconds, double rate, const QString &indent);
// The fragment with every line but a trailing empty one indented.
QString indentedXml(const QString &fragment, const QString &indent);

} // namespace VQFCP7Document
