#pragma once
// What the export window starts from: titles, duration text, rate and format
// of the exported items, and the cleaning of a proposed file name.

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class VQPresenter;

// The name without the characters that cannot stand in a file name here or
// for the editors the file goes to: / \ ? % * | " < > :, and the control
// characters U+0000-U+001F and U+007F (a NUL would cut the name short in the
// C interfaces the writers use). Nothing else changes.
QString VQSanitizeFileNameString(const QString &name);

// One exported item's contribution.
struct VQExportTitleEntry {
  QString title, longTitle;
  std::optional<double> duration;
};

// The show's format, with the project's as the fallback.
struct VQExportFormat {
  QString videoFormatName; // "" when no resolution label fits
  QVariant audioFormat;    // null when there is none
  int audioChannels = 2;
};
// Project settings ("project.video.format", "project.audio.format"); the show
// node's data may override both ("height" > 0, "audio-format").
VQExportFormat VQExportFormatFor(const QVariantMap &projectSettings, const QVariantMap *showData);

struct VQExportRequest {
  QList<VQExportTitleEntry> items;
  double frameRate = 0;
  VQExportFormat format;
  QString displayName; // the document's
  bool selectionEmpty = true;
  // The current tab's timeline, when there is one.
  bool hasTimeline = false;
  QString timelineTitle;
  double timelineDuration = 0;
  // What the export will write, when it writes anything: its length rules
  // over the items' own durations, and the part of it that is story
  // placeholders after the last picture is announced.
  std::optional<double> writtenDuration;
  double placeholderSeconds = 0;
};

// The settings dictionary of the export window: "title", "longtitle",
// "duration", "video.framerate", "video.format.name", "audio.channels", and
// "duration.placeholders" (seconds) when the movie ends in story placeholders.
// A rate of 0 is reported through the presenter and replaced by 29.97.
QVariantMap VQExportSettingsDictionary(const VQExportRequest &request, VQPresenter &presenter);
