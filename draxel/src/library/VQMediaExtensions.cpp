#include "library/VQMediaExtensions.h"

#include <QFileInfo>
#include <QSet>

namespace {
QString extension(const QUrl &url) { return QFileInfo(url.path()).suffix().toLower(); }
} // namespace

bool VQIsMovieURL(const QUrl &url) {
  static const QSet<QString> movies{"mov", "mp4", "m4v"};
  return movies.contains(extension(url));
}

bool VQIsImageURL(const QUrl &url) {
  static const QSet<QString> images{"bmp", "dng", "exr", "jpg", "jpeg", "jp2", "png", "psd", "sgi", "tga", "tif", "tiff"};
  return images.contains(extension(url));
}

bool VQIsAudioURL(const QUrl &url) {
  static const QSet<QString> audio{"3g2", "3gp", "aac", "ac3",  "adts", "aif", "aifc", "aiff", "amr", "au",  "caf", "ec3",
                                   "m4a", "m4b", "m4r", "mp1", "mp2",  "mp3", "mpa",  "mpeg", "qt",  "sd2", "snd", "wav"};
  return audio.contains(extension(url));
}
