// File-name cleaning and the settings the export window starts from.

#include "document/VQExportSettings.h"
#include "kit/VQScriptedPresenter.h"

#include <gtest/gtest.h>

// Checks the pure data side of an export: cleaning a file name, choosing a video format and
// channel count, and building the settings dictionary. The later tests chain these steps, since
// the format chosen from the project goes into a request, and the titles that come out of the
// dictionary have been cleaned. A scripted presenter stands in for the user interface and records
// alerts, so a test can tell a silent result from a reported one.
TEST(ExportSettings, FileNameCleaning) {
  struct Case {
    QString in, out;
  } cases[] = {
      {"a/b\\c?d%e*f|g\"h<i>j:k", "abcdefghijk"},
      {"INT./EXT. KITCHEN - DAY", "INT.EXT. KITCHEN - DAY"},
      {"  Plain title.v2 ", "  Plain title.v2 "},
      {"/\\?%*|\"<>:", ""},
      {"", ""},
      // Control characters go too: a NUL would cut the name in C interfaces.
      {QString("ab") + QChar(0) + "cd", "abcd"},
      {"tab\there\nnew\x1f" + QString(QChar(0x7f)), "tabherenew"},
      {QString::fromUtf8("Café – 東京 🎬"), QString::fromUtf8("Café – 東京 🎬")},
  };
  for (const Case &c : cases) EXPECT_EQ(VQSanitizeFileNameString(c.in), c.out) << c.in.toStdString();
}

TEST(ExportSettings, FormatFromProjectAndShow) {
  const QVariantMap project{{"project.video.format", "Large (720p - HD)"}, {"project.audio.format", "Mono"}};
  VQExportFormat format = VQExportFormatFor(project, nullptr);
  EXPECT_EQ(format.videoFormatName, "Large (720p - HD)");
  EXPECT_EQ(format.audioChannels, 1);

  // The show's values win over the project's 720p and Mono. The fraction in 1080.7 must not stop
  // the height from matching the 1080p label.
  const QVariantMap show{{"height", 1080.7}, {"audio-format", "Stereo"}};
  format = VQExportFormatFor(project, &show);
  EXPECT_EQ(format.videoFormatName, "Larger (1080p - HD)");
  EXPECT_EQ(format.audioChannels, 2);

  // A height with no label leaves no format name; no audio format is stereo.
  const QVariantMap odd{{"height", 123}};
  format = VQExportFormatFor({}, &odd);
  EXPECT_TRUE(format.videoFormatName.isEmpty());
  // QString tells null from empty; the name has to be an empty string that is not null.
  EXPECT_FALSE(format.videoFormatName.isNull());
  EXPECT_EQ(format.audioChannels, 2);
  const QVariantMap zero{{"height", 0}};
  // A zero height counts as not set, so the project's format stands.
  EXPECT_EQ(VQExportFormatFor(project, &zero).videoFormatName, "Large (720p - HD)");
}

TEST(ExportSettings, DictionaryFromItemsTimelineAndName) {
  VQScriptedPresenter presenter;
  VQExportRequest request;
  request.displayName = "My: Film";
  request.frameRate = 24;
  request.format = VQExportFormatFor({{"project.video.format", "Larger (1080p - HD)"}}, nullptr);

  // Nothing selected and no timeline: the document's name, zero length.
  QVariantMap settings = VQExportSettingsDictionary(request, presenter);
  EXPECT_EQ(settings["title"], "My Film");
  EXPECT_EQ(settings["longtitle"], "My Film");
  EXPECT_EQ(settings["duration"], "00:00:00:00");
  EXPECT_EQ(settings["video.format.name"], "Larger (1080p - HD)");
  // The project map names no audio format, hence stereo.
  EXPECT_EQ(settings["audio.channels"], 2);
  EXPECT_EQ(settings["video.framerate"].toDouble(), 24.0);

  // An open timeline names an empty selection and lends its duration.
  request.hasTimeline = true;
  request.timelineTitle = "Cut <A>";
  request.timelineDuration = 2.5;
  settings = VQExportSettingsDictionary(request, presenter);
  EXPECT_EQ(settings["title"], "Cut A");
  EXPECT_EQ(settings["longtitle"], "Cut A");
  // 2.5 s at 24 fps is 60 frames: 2 seconds and 12 frames.
  EXPECT_EQ(settings["duration"], "00:00:02:12");

  // Two nodes: the first names the export, the durations add up.
  request.selectionEmpty = false;
  // The timeline set above is still in the request, but a selection takes precedence over its
  // title and 2.5 s. The item without a duration adds nothing: 1.0 + 2.0 = 3 s.
  request.items = {{"Scene/1", "Show-Scene/1", 1.0}, {"Scene 2", "Show-Scene 2", 2.0}, {"", "", std::nullopt}};
  settings = VQExportSettingsDictionary(request, presenter);
  EXPECT_EQ(settings["title"], "Scene1");
  EXPECT_EQ(settings["longtitle"], "Show-Scene1");
  EXPECT_EQ(settings["duration"], "00:00:03:00");
  EXPECT_TRUE(presenter.alerts.isEmpty());
}

TEST(ExportSettings, ZeroRateIsReportedAndNtscRatesSnap) {
  VQScriptedPresenter presenter;
  VQExportRequest request;
  request.displayName = "x";
  request.items = {{"a", "a", 1.0}};
  request.selectionEmpty = false;
  // The frame rate was never set on this request, which is what triggers the alert.
  QVariantMap settings = VQExportSettingsDictionary(request, presenter);
  ASSERT_EQ(presenter.alerts.size(), 1);
  EXPECT_EQ(presenter.alerts[0].windowTitle, "Error");
  EXPECT_EQ(presenter.alerts[0].message, "Bad Frame Rate");
  EXPECT_EQ(presenter.alerts[0].informativeText, "Frame rate of selection was 0. Using 29.97");
  EXPECT_EQ(settings["video.framerate"].toDouble(), 30000.0 / 1001.0);
  // One second at 30000/1001 is 29.97 frames, which must round to 30 to give 01;00. The semicolon
  // marks drop-frame timecode.
  EXPECT_EQ(settings["duration"], "00:00:01;00");

  request.frameRate = 23.976;
  settings = VQExportSettingsDictionary(request, presenter);
  // The comparison is exact, so 23.976 itself would fail; the rate has to become the true
  // fraction, 23.976023...
  EXPECT_EQ(settings["video.framerate"].toDouble(), 24000.0 / 1001.0);
  // Still the one alert from the first call: snapping a rate is silent.
  EXPECT_EQ(presenter.alerts.size(), 1);
}
