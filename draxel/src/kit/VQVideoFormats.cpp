/*
 * Fixed tables of the frame rates and resolutions a project can have. Each table is built on its
 * first call and handed out by reference, while the sorted label list is made anew on each call.
 */
#include "kit/VQVideoFormats.h"

#include <QCollator>
#include <QVariantList>

#include <algorithm>

const QVariantMap &VQVideoFrameRateTable() {
  // The fractional rates are quotients over 1001, so 29.97 stands for 30000 / 1001 = 29.97003; the
  // label is only the rounded form.
  static const QVariantMap table{
      {QStringLiteral("60"), 60},         {QStringLiteral("59.94"), 60000.0 / 1001.0},
      {QStringLiteral("48"), 48},         {QStringLiteral("47.952"), 48000.0 / 1001.0},
      {QStringLiteral("30"), 30},         {QStringLiteral("29.97"), 30000.0 / 1001.0},
      {QStringLiteral("25"), 25},         {QStringLiteral("24"), 24},
      {QStringLiteral("23.976"), 24000.0 / 1001.0},
  };
  return table;
}

QStringList VQVideoFrameRateStrings() {
  QStringList labels = VQVideoFrameRateTable().keys();
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  collator.setNumericMode(false);
  // Labels compare as text. That matches numeric order only because each has two digits before the
  // point; "120" would land before "23.976".
  std::sort(labels.begin(), labels.end(), collator);
  return labels;
}

// The map iterates by label, not by size: "Huge" comes first and "Ultra" last.
const QVariantMap &VQVideoResolutionTable() {
  static const QVariantMap table{
      {QStringLiteral("Ultra (2160p - UHD 4k)"), QVariantList{3840, 2160}},
      {QStringLiteral("Huge (1440p - QHD 2k)"), QVariantList{2560, 1440}},
      {QStringLiteral("Larger (1080p - HD)"), QVariantList{1920, 1080}},
      {QStringLiteral("Large (720p - HD)"), QVariantList{1280, 720}},
      {QStringLiteral("Medium (480p - SD)"), QVariantList{854, 480}},
      {QStringLiteral("Small (360p - SD)"), QVariantList{640, 360}},
      {QStringLiteral("Tiny (240p)"), QVariantList{426, 240}},
  };
  return table;
}
