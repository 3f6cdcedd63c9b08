/*
 * Serves one shared table from label to [width, height], filled on the first call and only read
 * after that.
 */
#include "theme/VQVideoResolutions.h"

#include <QVariantList>

namespace VQVideoResolutions {

const QVariantMap &table() {
  // The map sorts by label, so iteration runs Huge, Large, Larger, Medium, Small, Tiny, Ultra and
  // not by size.
  static const QVariantMap resolutions{
      {QStringLiteral("Ultra (2160p - UHD 4k)"), QVariantList{3840, 2160}},
      {QStringLiteral("Huge (1440p - QHD 2k)"), QVariantList{2560, 1440}},
      {QStringLiteral("Larger (1080p - HD)"), QVariantList{1920, 1080}},
      {QStringLiteral("Large (720p - HD)"), QVariantList{1280, 720}},
      {QStringLiteral("Medium (480p - SD)"), QVariantList{854, 480}},
      {QStringLiteral("Small (360p - SD)"), QVariantList{640, 360}},
      {QStringLiteral("Tiny (240p)"), QVariantList{426, 240}},
  };
  return resolutions;
}

} // namespace VQVideoResolutions
