/*
 * Writes clips, titles, gaps and formats as FCPXML text. A clip appears in two places:
 * resourceString gives the entry that carries its id, and clipString gives the timeline element
 * whose ref names that id, so clipId and formatId must be set before writing. clipString wraps the
 * start tag from clipXmlString around the crop, the transform and any linked clips, which are
 * written by the same method in turn. Times on the timeline are expressed at projFPS, those of an
 * asset at the rate of its media.
 */
#include "timeline_model/VQXMLClip.h"

#include "timeline_model/VQFCPXMLDocument.h"
#include "timeline_model/VQRationalTime.h"
#include "timeline_model/VQXMLExportContext.h"
#include "timeline_model/VQXMLText.h"

#include <cmath>

using VQXMLText::escaped;

namespace {
// The tolerance takes in rounded rates but keeps whole ones apart: 23.98 is 0.004 from 23.976 and
// matches, 24 is 0.024 away and does not.
bool near(double value, double target) { return std::fabs(value - target) <= 0.01; }

// Builds the format name from a fixed set of sizes; other sizes get the undefined name. The dot is
// dropped from the rate, so 1920 by 1080 with a rate text of 23.98 gives FFVideoFormat1080p2398.
QString formatName(int width, int height, double fps) {
  QString rate = VQXMLText::g4(fps);
  rate.remove(QLatin1Char('.'));
  const auto named = [&](const QString &size) { return QStringLiteral("FFVideoFormat") + size + QLatin1Char('p') + rate; };
  const QString undefined = QStringLiteral("FFVideoFormatRateUndefined");
  const auto sizeText = [](int w, int h) { return QString::number(w) + QLatin1Char('x') + QString::number(h); };
  // Checked before the width, so 2048 by 1080 is named here and does not reach the 2048 branch,
  // which would call it undefined.
  if (height == 1080) {
    if (width == 1920) return named(QStringLiteral("1080"));
    if (width == 1280 || width == 1440 || width == 2048) return named(sizeText(width, 1080));
    return undefined;
  }
  if (width == 2048) {
    if (height == 1024 || height == 1152 || height == 1536 || height == 1556) return named(sizeText(2048, height));
    return undefined;
  }
  if (height == 720) return width == 1280 ? named(QStringLiteral("720")) : undefined;
  if (width == 640 && (height == 480 || height == 360)) return named(sizeText(640, height));
  if (width == 720 && height == 480) return named(QStringLiteral("DV720x480"));
  if (width == 720 && (height == 576 || height == 486)) return named(sizeText(720, height));
  if (width == 960 && height == 540) return named(sizeText(960, 540));
  if (width == 3840 && height == 2160) return named(sizeText(3840, 2160));
  if (width == 4096 && (height == 2048 || height == 2160 || height == 2304 || height == 3112))
    return named(sizeText(4096, height));
  if (width == 5120 && (height == 2160 || height == 2560 || height == 2700)) return named(sizeText(5120, height));
  return undefined;
}

QString laneText(int lane) { return lane == 0 ? QString() : QStringLiteral(" lane=\"%1\"").arg(lane); }
} // namespace

// Formats.

std::shared_ptr<VQXMLClipFormat> VQXMLClipFormat::formatWithWidth(int width, int height, double fps) {
  auto format = std::make_shared<VQXMLClipFormat>();
  format->width = width;
  format->height = height;
  format->fps = fps;
  format->name = formatName(width, height, fps);
  return format;
}

QString VQXMLClipFormat::keyFor(int width, int height, double fps) {
  return QString::number(width) + QLatin1Char('.') + QString::number(height) + QLatin1Char('.') + VQXMLText::g4(fps);
}

// Formats are compared by key text, so two rates that g4 prints alike count as the same format.
bool VQXMLClipFormat::matchesFormat(const QString &key) const { return key == keyFor(width, height, fps); }

QString VQXMLClipFormat::frameDuration() const {
  // These rates are exact multiples of 1000/1001, so the frame length is written as that fraction;
  // a decimal rate would drift over a long timeline.
  if (near(fps, 23.976)) return QStringLiteral("1001/24000s");
  if (near(fps, 29.97)) return QStringLiteral("1001/30000s");
  if (near(fps, 47.952)) return QStringLiteral("1001/48000s");
  if (near(fps, 59.94)) return QStringLiteral("1001/60000s");
  if (fps == 60 || fps == 50 || fps == 48 || fps == 30 || fps == 24 || fps == 25)
    return QStringLiteral("1/%1s").arg(int(fps));
  return rationalTimeString(1 / fps, fps);
}

QString VQXMLClipFormat::resourceString(VQXMLExportContext &) const {
  return QStringLiteral("<format id=\"%1\" frameDuration=\"%2\" name=\"%3\" height=\"%4\" width=\"%5\"/>")
      .arg(formatId, frameDuration(), name, QString::number(height), QString::number(width));
}

// Returns the entry already in the list for this size and rate, or appends a new one, so clips
// that match share one format resource.
std::shared_ptr<VQXMLClipFormat> formatForSize(int width, int height, VQXMLResourceList &list, double fps) {
  const QString key = VQXMLClipFormat::keyFor(width, height, fps);
  for (const auto &entry : list) {
    auto format = std::dynamic_pointer_cast<VQXMLClipFormat>(entry);
    if (format && format->matchesFormat(key)) return format;
  }
  auto format = VQXMLClipFormat::formatWithWidth(width, height, fps);
  // The id comes from the list's size, so the entry has to be appended before another id is asked
  // for; otherwise two resources would get the same one.
  format->formatId = nextResourceId(list);
  list.append(format);
  return format;
}

// Ids start at r0: a list of three entries gives r3. They stay unique as long as entries are just
// appended.
QString nextResourceId(const VQXMLResourceList &list) { return QStringLiteral("r%1").arg(list.size()); }

std::shared_ptr<VQXMLClip> xmlClipWithUid(const QList<std::shared_ptr<VQXMLClip>> &clips, const QString &uid) {
  for (const auto &clip : clips)
    if (clip->uid == uid) return clip;
  return nullptr;
}

// Clips.

std::shared_ptr<VQXMLClip> VQXMLClip::clipWithName(const QString &name) {
  auto clip = std::make_shared<VQXMLClip>();
  // Slashes are dropped, so a/b becomes ab.
  clip->name = QString(name).remove(QLatin1Char('/'));
  return clip;
}

// Falls back to the project rate when there is no format or its rate is not a positive finite
// number.
double VQXMLClip::mediaRate() const {
  if (format && std::isfinite(format->fps) && format->fps > 0) return format->fps;
  return projFPS;
}

QString VQXMLClip::clipType() const {
  return showsTimeline() ? QStringLiteral("ref-clip") : QStringLiteral("asset-clip");
}

// Attributes shared by clips and titles, without the closing bracket, which the caller adds
// according to whether the element has content. The enabled attribute is written just for a
// disabled clip, and only if the caller asks for it.
QString VQXMLClip::headAttributes(bool withEnabled) const {
  QString head = QStringLiteral(" name=\"") + escaped(name) + QStringLiteral("\" ref=\"") + clipId + QLatin1Char('"') +
                 laneText(lane);
  if (withEnabled && !enabled) head += QStringLiteral(" enabled=\"0\"");
  head += QStringLiteral(" offset=\"") + rationalTimeString(clipOffset, projFPS) + QStringLiteral("\" duration=\"") +
          rationalTimeString(clipDuration, projFPS) + QStringLiteral("\" start=\"") +
          rationalTimeString(clipStart, projFPS) + QLatin1Char('"');
  return head;
}

QString VQXMLClip::clipXmlString() const {
  // A nested timeline's clip has no enabled attribute in this dialect.
  return QLatin1Char('<') + clipType() + headAttributes(!showsTimeline());
}

QString VQXMLClip::clipString(const QString &indent) const {
  // With nothing to nest, the element closes itself.
  if (linkedClips.isEmpty() && transformXmlStr.isEmpty() && cropXmlStr.isEmpty())
    return indent + clipXmlString() + QStringLiteral("/>\n");
  QString out = indent + clipXmlString() + QStringLiteral(">\n");
  out += cropXmlStr;
  out += transformXmlStr;
  // Linked clips get the same indent as their parent; the extra tab goes in front of the first
  // line of each.
  for (const auto &linked : linkedClips) out += QLatin1Char('\t') + linked->clipString(indent);
  out += indent + QStringLiteral("</") + clipType() + QStringLiteral(">\n");
  return out;
}

QString VQXMLClip::resourceString(VQXMLExportContext &context) const {
  // A nested timeline becomes a media resource that contains the whole timeline, while other clips
  // become an asset pointing at a file path.
  if (showsTimeline())
    return QStringLiteral("<media id=\"%1\" name=\"%2\">\n").arg(clipId, escaped(name)) +
           VQFCPXMLDocument::timelineXmlString(context, *timeline) + QStringLiteral("\t\t</media>");
  // Asset start and duration are in the media's own rate, which may differ from that of the
  // project.
  const double rate = mediaRate();
  QString audio;
  if (hasAudio)
    audio = QStringLiteral(" hasAudio=\"1\" audioSources=\"%1\" audioChannels=\"%2\"").arg(audioSources).arg(audioChannels);
  return QStringLiteral("<asset id=\"") + clipId + QStringLiteral("\" format=\"") +
         (format ? format->formatId : QString()) + QStringLiteral("\" name=\"") + escaped(name) +
         QStringLiteral("\" src=\"") + escaped(path) + QStringLiteral("\" hasVideo=\"") +
         QLatin1Char(hasVideo ? '1' : '0') + QLatin1Char('"') + audio + QStringLiteral(" duration=\"") +
         rationalTimeString(assetDuration, rate) + QStringLiteral("\" start=\"") +
         rationalTimeString(assetStart, rate) + QStringLiteral("\"/>");
}

// Titles.

std::shared_ptr<VQXMLTextClip> VQXMLTextClip::textClipWithName(const QString &name) {
  auto clip = std::make_shared<VQXMLTextClip>();
  // Unlike clipWithName, this keeps slashes in the name.
  clip->name = name;
  return clip;
}

QString VQXMLTextClip::clipType() const { return QStringLiteral("title"); }

QString VQXMLTextClip::clipXmlString() const { return QStringLiteral("<title") + headAttributes(true); }

// A title is written with separate start and end tags in every case, because its text in xmlString
// goes between them.
QString VQXMLTextClip::clipString(const QString &indent) const {
  return indent + clipXmlString() + QStringLiteral(">\n") + xmlString + transformXmlStr + indent +
         QStringLiteral("\t</title>\n");
}

// Declares the title effect under clipId, the same id that the title element puts in its ref.
QString VQXMLTextClip::resourceString(VQXMLExportContext &) const {
  return QStringLiteral("<effect name=\"Basic Title\" id=\"%1\" uid=\".../Titles.localized/Bumper:Opener.localized/"
                        "Basic Title.localized/Basic Title.moti\"/>")
      .arg(clipId);
}

// Gaps.

std::shared_ptr<VQXMLGapClip> VQXMLGapClip::gapWithStart(double start, double duration) {
  // Sets no projFPS, yet both times are written at that rate, so it has to be set on the gap
  // before writing if the default does not fit.
  auto gap = std::make_shared<VQXMLGapClip>();
  gap->name = QStringLiteral("Gap");
  gap->clipOffset = start;
  gap->clipDuration = duration;
  return gap;
}

QString VQXMLGapClip::clipType() const { return QStringLiteral("gap"); }

// A gap refers to no resource, so it has no ref, and its own start is fixed at zero. The name is
// still escaped, as it can be changed after creation.
QString VQXMLGapClip::clipXmlString() const {
  return QStringLiteral("<gap name=\"") + escaped(name) + QStringLiteral("\" offset=\"") +
         rationalTimeString(clipOffset, projFPS) + QStringLiteral("\" duration=\"") +
         rationalTimeString(clipDuration, projFPS) + QStringLiteral("\" start=\"0s\"");
}
