/*
 * Sorts URLs into sounds, movies and stills by looking up the extension of their last path
 * component in fixed lists. The lists hold lower-case text and the look-up is case-sensitive, so
 * VQPathExtension lower-cases what it returns. No file is opened; only the missing-file test
 * touches the disk.
 */
#include "library/VQMediaExtensions.h"

#include <QFileInfo>

// A 3gp, mpeg or qt file counts as sound here and is in no movie list.
const QStringList &VQAudioExtensions() {
  static const QStringList list{"3g2", "3gp", "aac", "ac3",  "adts", "aif", "aifc", "aiff",
                                "amr", "au",  "caf", "ec3",  "m4a",  "m4b", "m4r",  "mp1",
                                "mp2", "mp3", "mpa", "mpeg", "qt",   "sd2", "snd",  "wav"};
  return list;
}

const QStringList &VQImageExtensions() {
  static const QStringList list{"bmp", "dng", "exr", "jpg", "jpeg", "jp2",
                                "png", "psd", "sgi", "tga", "tif",  "tiff"};
  return list;
}

const QStringList &VQMovieExtensions() {
  static const QStringList list{"mov", "mp4", "m4v"};
  return list;
}

const QStringList &VQVisualExtensions() {
  // Calling the two functions builds their lists first, whatever order callers come in.
  static const QStringList list = VQMovieExtensions() + VQImageExtensions();
  return list;
}

const QStringList &VQStillImageFormats() {
  static const QStringList list{"dpx", "cin", "ari", "r3d", "exr", "sxr", "png"};
  return list;
}

QString VQPathExtension(const QUrl &url) {
  const QString name = url.fileName();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // "a.tar.GZ" gives "gz"; ".png" has its dot at 0 and gives nothing.
  return dot > 0 ? name.mid(dot + 1).toLower() : QString();
}

bool VQIsAudioURL(const QUrl &url) { return VQAudioExtensions().contains(VQPathExtension(url)); }
bool VQIsMissingLocalFile(const QUrl &url) {
  // A link whose target is gone counts as missing too.
  return url.isValid() && url.isLocalFile() && !QFileInfo::exists(url.toLocalFile());
}

bool VQIsMovieURL(const QUrl &url) { return VQMovieExtensions().contains(VQPathExtension(url)); }
bool VQIsImageURL(const QUrl &url) { return VQImageExtensions().contains(VQPathExtension(url)); }
bool VQIsVisualURL(const QUrl &url) { return VQIsMovieURL(url) || VQIsImageURL(url); }
bool VQIsMediaURL(const QUrl &url) { return VQIsAudioURL(url) || VQIsVisualURL(url); }
