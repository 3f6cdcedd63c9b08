/*
 * Writes a timeline as xmeml text by joining strings, with the current indent handed down from
 * call to call. documentString gives the clips to the context and starts sequenceXml, which runs
 * tracksXml once for video and once for audio. Each record then writes its own clip item, holding
 * either a file or, through sequenceXml again, a nested sequence. The context remembers the
 * sequences and files already written, so a second meeting yields only a reference by id. That
 * makes the order of writing matter: the full description stands where an item is met first.
 */
#include "timeline_model/VQFCP7Document.h"

#include "timeline_model/VQXMLExportContext.h"
#include "timeline_model/VQXMLText.h"
#include "theme/VQStringAdditions.h"

#include <cmath>

using VQXMLText::escaped;
using VQXMLText::frames;

namespace {
QString line(const QString &indent, const QString &text) { return indent + text + QLatin1Char('\n'); }
QString deeper(const QString &indent, int levels = 1) { return indent + QString(levels, QLatin1Char('\t')); }
QString number(int32_t value) { return QString::number(value); }
QString element(const char *name, const QString &value) {
  const QString tag = QLatin1String(name);
  return QLatin1Char('<') + tag + QLatin1Char('>') + value + QStringLiteral("</") + tag + QLatin1Char('>');
}

// The tracks of one kind: a track element for every track holding such a record.
QString tracksXml(VQXMLExportContext &context, const VQXMLTimeline &timeline, const QString &indent, bool videoPass) {
  QString out;
  // An upper bound, as records skipped below are counted too.
  qsizetype items = 0;
  for (const QStringList &track : timeline.tracks) items += track.size();
  out.reserve(items * 1024); // a clip item with its file; growing in small steps copies the text again and again
  const QString inner = deeper(indent);
  // Tracks are visited from the last to the first, so a timeline with tracks 0, 1 and 2 is written
  // as 2, 1, 0. The clips inside a track keep their order.
  for (qsizetype track = timeline.tracks.size() - 1; track >= 0; --track) {
    bool opened = false;
    for (const QString &uid : timeline.tracks.at(track)) {
      auto record = context.clipWithUid(uid);
      if (!record) continue;
      const bool kind = videoPass ? record->hasVideo : record->hasAudio;
      // A record holding a timeline is kept in both passes whatever its own flags say, since the
      // nested sequence carries video and audio tracks of its own.
      if (!kind && !record->hasTimeline) continue;
      if (!context.hasUsableTiming(*record)) continue;
      // The opening tag waits for the first record that passes the tests, so a track without one
      // leaves no empty element behind.
      if (!opened) out += line(indent, QStringLiteral("<track>"));
      opened = true;
      out += record->fcp7Xml(context, inner, videoPass);
    }
    // Mirrors the late opening: the closing tag is written only if the opening one was.
    if (opened)
      out += line(inner, QStringLiteral("<enabled>TRUE</enabled>")) + line(inner, QStringLiteral("<locked>FALSE</locked>")) +
             line(indent, QStringLiteral("</track>"));
  }
  return out;
}
} // namespace

namespace VQFCP7Document {

// The timebase is the rate rounded up, and the ntsc flag says whether rounding changed it.
// 30000/1001 gives 30 with TRUE, while 25 gives 25 with FALSE.
QString rateXml(double rate, const QString &indent) {
  const double timebase = std::ceil(rate);
  return line(indent, QStringLiteral("<rate>")) +
         line(indent, QStringLiteral("\t") + element("timebase", VQXMLText::g(timebase))) +
         line(indent, QStringLiteral("\t") +
                          element("ntsc", timebase != rate ? QStringLiteral("TRUE") : QStringLiteral("FALSE"))) +
         line(indent, QStringLiteral("</rate>"));
}

// The same instant is given twice, as text and as a frame count. Both come from the same seconds
// and rate, so a change to one must be made to the other.
QString timecodeXml(double seconds, double rate, const QString &indent) {
  return line(indent, QStringLiteral("<timecode>")) + rateXml(rate, deeper(indent)) +
         line(indent, QStringLiteral("\t") + element("string", VQAdditions::timecodeWithTimeInSeconds(seconds, rate))) +
         line(indent, QStringLiteral("\t") + element("frame", number(frames(seconds, rate)))) +
         line(indent, QStringLiteral("\t<displayformat>NDF</displayformat>")) + line(indent, QStringLiteral("</timecode>"));
}

QString indentedXml(const QString &fragment, const QString &indent) {
  QString out = indent;
  // Room for the indents of about 32 lines; a longer fragment still works, the string just grows.
  out.reserve(fragment.size() + indent.size() * 32);
  const qsizetype last = fragment.size() - 1;
  for (qsizetype i = 0; i <= last; ++i) {
    out += fragment.at(i);
    // The indent follows each line break except one that ends the fragment, so with one tab
    // "a\nb\n" becomes "\ta\n\tb\n". The first line got its indent before the loop.
    if (fragment.at(i) == QLatin1Char('\n') && i != last) out += indent;
  }
  return out;
}

QString sequenceXml(VQXMLExportContext &context, double width, double height,
                    const std::shared_ptr<VQXMLTimeline> &timeline, const QString &indent) {
  // A timeline is recognised by its address, not by its title or content. For a known one the
  // width and height passed in have no effect, as only the reference is written.
  const qsizetype known = context.exportSequences.indexOf(timeline.get());
  if (known >= 0) return line(indent, QStringLiteral("<sequence id=\"sequence-%1\"/>").arg(known + 1));
  // Must come before the tracks are written, because their clip items can call back into this
  // function. A timeline met again inside itself then ends in a reference instead of endless
  // recursion. The first one appended has index 0 and id sequence-1, which is why the reference
  // above adds 1.
  context.exportSequences.append(timeline.get());
  const QString id = QStringLiteral("sequence-%1").arg(context.exportSequences.size());
  const double f = timeline->timescale;
  const QString i1 = deeper(indent), i2 = deeper(indent, 2), i3 = deeper(indent, 3), i4 = deeper(indent, 4),
                i5 = deeper(indent, 5);

  QString out = line(indent, QStringLiteral("<sequence id=\"%1\">").arg(id));
  // Slashes are taken out before escaping, so the escaped text itself is left whole.
  out += line(i1, element("name", escaped(QString(timeline->title).remove(QLatin1Char('/')))));
  out += line(i1, element("duration", number(frames(context.sequenceDuration(*timeline), f))));
  out += rateXml(f, i1);
  out += timecodeXml(context.sequenceStart(*timeline), f, i1);
  out += line(i1, QStringLiteral("<media>"));

  out += line(i2, QStringLiteral("<video>"));
  // The video pass runs first, so a file used by both passes is described there and the audio pass
  // below only refers to it.
  out += tracksXml(context, *timeline, i3, true);
  out += line(i3, QStringLiteral("<format>")) + line(i4, QStringLiteral("<samplecharacteristics>"));
  out += line(i5, element("width", VQXMLText::g(width))) + line(i5, element("height", VQXMLText::g(height)));
  out += line(i5, QStringLiteral("<pixelaspectratio>square</pixelaspectratio>"));
  out += rateXml(f, i5);
  out += line(i5, QStringLiteral("<codec>")) + line(i5, QStringLiteral("\t<appspecificdata>")) +
         line(i5, QStringLiteral("\t\t<appname>Final Cut Pro</appname>")) +
         line(i5, QStringLiteral("\t\t<appmanufacturer>Apple Inc.</appmanufacturer>")) +
         line(i5, QStringLiteral("\t\t<data>")) + line(i5, QStringLiteral("\t\t\t<qtcodec/>")) +
         line(i5, QStringLiteral("\t\t</data>")) + line(i5, QStringLiteral("\t</appspecificdata>")) +
         line(i5, QStringLiteral("</codec>"));
  out += line(i4, QStringLiteral("</samplecharacteristics>")) + line(i3, QStringLiteral("</format>"));
  out += line(i2, QStringLiteral("</video>"));

  out += line(i2, QStringLiteral("<audio>"));
  out += tracksXml(context, *timeline, i3, false);
  out += line(i3, QStringLiteral("<format>")) + line(i4, QStringLiteral("<samplecharacteristics>")) +
         line(i5, QStringLiteral("<depth>16</depth>")) + line(i5, QStringLiteral("<samplerate>48000</samplerate>")) +
         line(i4, QStringLiteral("</samplecharacteristics>")) + line(i3, QStringLiteral("</format>"));
  out += line(i2, QStringLiteral("</audio>"));

  out += line(i1, QStringLiteral("</media>")) + line(indent, QStringLiteral("</sequence>"));
  return out;
}

QString documentString(VQXMLExportContext &context, const std::shared_ptr<VQXMLTimeline> &timeline,
                       const VQXMLResourceList &list, QSizeF size) {
  // The clips are lent to the context for this one document and taken back at the end.
  context.setExportClips(list);
  QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"5\">\n");
  out += sequenceXml(context, size.width(), size.height(), timeline, QStringLiteral("\t"));
  out += QStringLiteral("</xmeml>\n");
  context.setExportClips({});
  // The list holds bare pointers to the timelines and keeps none of them alive, so it must not
  // outlast this call. The two file tables go together, as one holds indexes into the other.
  context.exportSequences.clear();
  context.exportFiles.clear();
  context.fileIds.clear();
  // The helpers all indent with tabs, so the conversion is done once, over the finished text.
  return VQXMLText::expandTabs(out);
}

} // namespace VQFCP7Document

// Clip items of this dialect.

QString VQXMLClip::fcp7Xml(VQXMLExportContext &context, const QString &indent, bool videoPass) const {
  // Counted up before use, so the first item is clipitem-1. A record written in both passes gets a
  // new id each time.
  const QString id = QStringLiteral("clipitem-%1").arg(++context.clipItemCounter);
  // Times of the clip item count in project frames; the file inside it counts at the media's own
  // rate.
  const double f = projFPS;
  const QString i1 = deeper(indent);
  QString out = line(indent, QStringLiteral("<clipitem id=\"%1\">").arg(id));
  out += line(i1, element("name", escaped(name)));
  out += line(i1, element("enabled", enabled ? QStringLiteral("TRUE") : QStringLiteral("FALSE")));
  out += line(i1, element("duration", number(frames(assetDuration, f))));
  out += VQFCP7Document::rateXml(f, i1);
  // The length is turned into frames once and added to both start and in, so the span on the track
  // and the span in the source cannot differ by a rounded frame. With start 48, length 24 and in
  // 12, end is 72 and out is 36. The sums are made in 64 bits, since two int32_t values could
  // overflow.
  const int32_t start = frames(clipOffset, f), length = frames(clipDuration, f), in = frames(clipStart, f);
  out += line(i1, element("start", number(start))) + line(i1, element("end", QString::number(qint64(start) + length)));
  out += line(i1, element("in", number(in))) + line(i1, element("out", QString::number(qint64(in) + length)));
  if (showsTimeline()) {
    // The clip's format sets the nested size only if neither side is 0; otherwise the project size
    // stands in for both.
    const bool sized = format && format->width != 0 && format->height != 0;
    out += VQFCP7Document::sequenceXml(context, sized ? format->width : projSize.width(),
                                       sized ? format->height : projSize.height(), timeline, i1);
  } else {
    out += fileXmlString(context, i1, videoPass);
  }
  // An empty fragment must be skipped, because indentedXml would return a lone indent for it.
  if (!cropXmlStr.isEmpty()) out += VQFCP7Document::indentedXml(cropXmlStr, i1);
  if (!transformXmlStr.isEmpty()) out += VQFCP7Document::indentedXml(transformXmlStr, i1);
  out += line(indent, QStringLiteral("</clipitem>"));
  return out;
}

// Files are told apart by path alone, so two clips of the same path share one element, named after
// the clip that came first.
QString VQXMLClip::fileXmlString(VQXMLExportContext &context, const QString &indent, bool videoPass) const {
  const auto known = context.fileIds.constFind(path);
  if (known != context.fileIds.constEnd())
    return line(indent, QStringLiteral("<file id=\"file-%1\"/>").arg(*known + 1));
  // List and map change together: the first path gets index 0 in the map and id file-1, and a
  // later lookup reads 0 and adds 1 to reach the same id.
  context.exportFiles.append(path);
  context.fileIds.insert(path, context.exportFiles.size() - 1);
  const QString id = QStringLiteral("file-%1").arg(context.exportFiles.size());
  const double r = mediaRate();
  const QString i1 = deeper(indent), i2 = deeper(indent, 2), i3 = deeper(indent, 3);
  const QString duration = line(i1, element("duration", number(frames(assetDuration, r))));

  QString out = line(indent, QStringLiteral("<file id=\"%1\">").arg(id));
  out += line(i1, element("name", escaped(name)));
  out += line(i1, element("pathurl", escaped(path)));
  out += VQFCP7Document::rateXml(r, i1);
  out += duration;
  if (videoPass && hasVideo) out += VQFCP7Document::timecodeXml(timecodeStart, r, i1);
  out += line(i1, QStringLiteral("<media>"));
  const QString audio = line(i2, QStringLiteral("<audio>")) +
                        line(i3, element("channelcount", QString::number(audioChannels))) +
                        line(i2, QStringLiteral("</audio>"));
  // The video pass describes the picture and the sound of a file at once. The audio pass adds
  // sound only for a file without video.
  if (videoPass) {
    if (hasVideo)
      out += line(i2, QStringLiteral("<video>")) + line(i3, element("duration", number(frames(assetDuration, r)))) +
             line(i3, QStringLiteral("<samplecharacteristics>")) +
             line(i3, QStringLiteral("\t") + element("width", QString::number(format ? format->width : 0))) +
             line(i3, QStringLiteral("\t") + element("height", QString::number(format ? format->height : 0))) +
             line(i3, QStringLiteral("</samplecharacteristics>")) + line(i2, QStringLiteral("</video>"));
    if (hasAudio) out += audio;
  } else if (hasAudio && !hasVideo) {
    out += audio;
  }
  out += line(i1, QStringLiteral("</media>")) + line(indent, QStringLiteral("</file>"));
  return out;
}
