/*
 * Writes a timeline as FCPXML in two texts, the resources and the sequence, which documentString
 * then joins under one library, event and project. Both parts read the context, so the clips and
 * the sequence format's id must be set there before either is made and are cleared afterwards.
 */
#include "timeline_model/VQFCPXMLDocument.h"

#include "timeline_model/VQRationalTime.h"
#include "timeline_model/VQXMLExportContext.h"
#include "timeline_model/VQXMLSpine.h"
#include "timeline_model/VQXMLText.h"

namespace VQFCPXMLDocument {

// Two passes over one list put every format before every clip, whatever their order in the list.
// An entry that is neither kind is written by neither pass.
QString resourcesXmlString(VQXMLExportContext &context, const VQXMLResourceList &list) {
  // Room for a typical element each up front: growing a long text in small
  // steps copies it again and again.
  QString out;
  out.reserve(list.size() * 256);
  const auto append = [&](const VQXMLResource &entry) {
    out += QLatin1String("\t\t");
    out += entry.resourceString(context);
    out += QLatin1Char('\n');
  };
  for (const auto &entry : list)
    if (dynamic_cast<const VQXMLClipFormat *>(entry.get())) append(*entry);
  // A clip left out of the sequence brings no resource of its own either.
  for (const auto &entry : list)
    if (auto clip = dynamic_cast<const VQXMLClip *>(entry.get()); clip && context.hasUsableTiming(*clip)) append(*entry);
  return out;
}

QString timelineXmlString(VQXMLExportContext &context, const VQXMLTimeline &timeline) {
  const auto spine = spineClips(context, timeline);
  QString out = QStringLiteral("\t\t\t\t<sequence duration=\"") +
                rationalTimeString(timeline.duration, timeline.timescale) + QStringLiteral("\" format=\"") +
                context.exportFormatId + QStringLiteral("\" tcStart=\"0s\" tcFormat=\"NDF\">\n");
  out += QStringLiteral("\t\t\t\t\t<spine>\n");
  // One level deeper than the spine tag, which stands at five tabs.
  const QString indent(6, QLatin1Char('\t'));
  qsizetype elements = spine.size();
  // Linked clips count towards the estimate as well; it only sizes the buffer and changes nothing
  // in the text.
  for (const auto &record : spine) elements += record->linkedClips.size();
  out.reserve(out.size() + elements * 256);
  for (const auto &record : spine) out += record->clipString(indent);
  out += QStringLiteral("\t\t\t\t\t</spine>\n\t\t\t\t</sequence>\n");
  return out;
}

QString documentString(VQXMLExportContext &context, const VQXMLTimeline &timeline, const VQXMLResourceList &list) {
  context.setExportClips(list);
  // An empty list, or a first entry that is not a format, leaves the id empty.
  auto sequenceFormat = list.isEmpty() ? nullptr : std::dynamic_pointer_cast<VQXMLClipFormat>(list.first());
  context.exportFormatId = sequenceFormat ? sequenceFormat->formatId : QString();

  // Nested sequences inside the resources arrange their spines before the main one.
  const QString resources = resourcesXmlString(context, list);
  const QString sequence = timelineXmlString(context, timeline);
  // One name serves both the event and the project; slashes go before escaping.
  const QString name = VQXMLText::escaped(QString(timeline.title).remove(QLatin1Char('/')));

  QString out;
  out.reserve(resources.size() + sequence.size() + 512);
  out += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n\n<fcpxml version=\"1.8\">\n");
  out += QStringLiteral("\t<resources>\n") + resources + QStringLiteral("\t</resources>\n");
  out += QStringLiteral("\t<library>\n\t\t<event name=\"") + name + QStringLiteral("\">\n\t\t\t<project name=\"") + name +
         QStringLiteral("\">\n");
  out += sequence;
  out += QStringLiteral("\t\t\t</project>\n\t\t</event>\n\t</library>\n</fcpxml>\n");

  // The sequence text is complete by now, so the id it took from the context can go.
  context.setExportClips({});
  context.exportFormatId.clear();
  return VQXMLText::expandTabs(out);
}

} // namespace VQFCPXMLDocument
