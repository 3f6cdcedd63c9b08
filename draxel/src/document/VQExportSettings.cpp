/*
 * Turns the project's settings, a show's overrides and the exported items into the plain
 * dictionary the export window opens with. VQExportFormatFor settles the picture and sound format,
 * which travels inside the request to VQExportSettingsDictionary. That function then chooses
 * titles, length and rate, and cleans both titles through VQSanitizeFileNameString.
 */
#include "document/VQExportSettings.h"

#include "kit/VQPresenter.h"
#include "theme/VQStringAdditions.h"
#include "timeline_model/VQNormalizedFrameRate.h"

#include <cmath>

namespace {
bool isForbidden(QChar c) {
  // Tests single UTF-16 units. Surrogate halves pass, so characters outside the basic plane, such
  // as emoji, survive intact.
  const char16_t u = c.unicode();
  if (u < 0x20 || u == 0x7f) return true;
  switch (u) {
  case u'/': case u'\\': case u'?': case u'%': case u'*': case u'|': case u'"': case u'<': case u'>': case u':':
    return true;
  default:
    return false;
  }
}
} // namespace

// A name made only of forbidden characters comes back empty; "a/b: c" becomes "ab c".
QString VQSanitizeFileNameString(const QString &name) {
  QString clean;
  clean.reserve(name.size());
  for (QChar c : name)
    if (!isForbidden(c)) clean.append(c);
  return clean;
}

VQExportFormat VQExportFormatFor(const QVariantMap &projectSettings, const QVariantMap *showData) {
  VQExportFormat format;
  format.videoFormatName = projectSettings.value(QStringLiteral("project.video.format")).toString();
  format.audioFormat = projectSettings.value(QStringLiteral("project.audio.format"));
  if (showData) {
    const double height = showData->value(QStringLiteral("height")).toDouble();
    // The height is cut, not rounded: 1080.9 looks up the label for 1080. A missing height reads
    // as 0 and keeps the project's format.
    if (height > 0) format.videoFormatName = VQAdditions::videoResolutionWithHeight(quint32(std::trunc(height)));
    if (showData->contains(QStringLiteral("audio-format")))
      format.audioFormat = showData->value(QStringLiteral("audio-format"));
  }
  // Turns a null name into an empty, non-null one.
  if (format.videoFormatName.isNull()) format.videoFormatName = QLatin1String("");
  // "Mono" in any letter case gives 1 channel; anything else, a missing format included, gives 2.
  format.audioChannels = format.audioFormat.toString().toLower() == QLatin1String("mono") ? 1 : 2;
  return format;
}

QVariantMap VQExportSettingsDictionary(const VQExportRequest &request, VQPresenter &presenter) {
  QStringList titles, longTitles;
  double total = 0;
  for (const VQExportTitleEntry &item : request.items) {
    titles << item.title;
    longTitles << item.longTitle;
    if (item.duration) total += *item.duration;
  }
  QString defaultName = request.displayName;
  // The timeline stands in only when nothing is selected, and its length only when the items add
  // up to 0.
  if (request.selectionEmpty && request.hasTimeline) {
    defaultName = request.timelineTitle;
    if (total == 0) total = request.timelineDuration;
  }
  // Has the last word on length, even when it is 0: items of 10 and 5 seconds with a written
  // duration of 12 give 12, not 15.
  if (request.writtenDuration) total = *request.writtenDuration;
  // Only the first item names the export; the default name is used when there are no items at all.
  const QString title = VQSanitizeFileNameString(titles.isEmpty() ? defaultName : titles.first());
  const QString longTitle = VQSanitizeFileNameString(longTitles.isEmpty() ? defaultName : longTitles.first());
  double rate = request.frameRate;
  if (rate == 0) {
    presenter.displayError(QStringLiteral("Bad Frame Rate"), QStringLiteral("Frame rate of selection was 0. Using 29.97"));
    rate = 30000.0 / 1001.0;
  }
  // Normalized before use, so the duration's timecode and the stored frame rate agree.
  rate = VQNormalizedFrameRate(rate);
  QVariantMap settings{
      {QStringLiteral("title"), title},
      {QStringLiteral("longtitle"), longTitle},
      {QStringLiteral("duration"), VQAdditions::timecodeWithTimeInSeconds(total, rate)},
      {QStringLiteral("video.framerate"), rate},
      {QStringLiteral("video.format.name"), request.format.videoFormatName},
      {QStringLiteral("audio.channels"), request.format.audioChannels},
  };
  if (request.placeholderSeconds > 0)
    settings.insert(QStringLiteral("duration.placeholders"), request.placeholderSeconds);
  return settings;
}
