#pragma once
// The process-wide asset loader: here, the media files under a URL, with
// numbered image files collapsed into one sequence entry.

#include <QList>
#include <QStringList>
#include <QUrl>

class VQAssetLoader {
public:
  static VQAssetLoader &loader();

  // Extensions taken as images beyond what the MIME database says.
  const QStringList &imageFormats() const { return imageFormats_; }

  // A folder: its media files, recursively (hidden entries skipped), movies
  // and sounds in walk order, then the images with sequences collapsed. Any
  // other URL: itself. An empty URL: nothing.
  QList<QUrl> filesAtURL(const QUrl &url) const;
  // shot.0001.exr ... shot.0100.exr -> shot.[0001:0100].exr in the first
  // file's folder; names without a frame number pass unchanged, first.
  static QList<QUrl> _collapseSequences(const QList<QUrl> &urls);

private:
  VQAssetLoader() = default;
  bool _isImageFile(const QString &path) const;
  void walk(const QString &folder, QList<QUrl> &media, QList<QUrl> &images, int depth) const;

  const QStringList imageFormats_{"dpx", "cin", "ari", "r3d", "exr", "sxr", "png"};
};
