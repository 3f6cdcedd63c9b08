/*
 * Turns addresses, folders and drags into stub assets, and stubs into read ones. filesAtURL
 * expands a folder and folds numbered pictures into one address per sequence; assetsAtURL and
 * drags with a URI list wrap each resulting address in a stub. A drag without such a list takes
 * its assets from the drag stash instead. readAssets is the separate, blocking step that runs an
 * importer over stubs.
 */
#include "browser/VQAssetLoader.h"

#include "browser/VQAssetImporter.h"
#include "browser/VQLoaderContext.h"
#include "kit/VQDragInfo.h"
#include "library/VQDragDropStash.h"
#include "library/VQMediaAssets.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMimeDatabase>

#include <vector>

namespace {
const QString kUriList = QStringLiteral("text/uri-list");
const QString kPlainText = QStringLiteral("text/plain");

// Every address of a URI list, files and web addresses alike.
QList<QUrl> urlsOfList(const QByteArray &list) {
  QList<QUrl> urls;
  for (QByteArray line : list.split('\n')) {
    // Lines of a URI list end in CR LF, so trimming removes the CR left by the split. Lines
    // starting with # are comments in that format.
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const QUrl url = QUrl::fromEncoded(line);
    if (url.isValid()) urls << url;
  }
  return urls;
}

// Deeper than any real media tree; a bound against pathological folders.
constexpr int kMaxDepth = 64;

// The platform number formatter's reading: a whole text that is a number.
bool isFrameNumber(const QString &text) {
  bool ok = false;
  QLocale::c().toDouble(text, &ok);
  return ok;
}
} // namespace

// Created on first use and never destroyed, so it stays usable while other static objects are torn
// down at exit.
VQAssetLoader &VQAssetLoader::loader() {
  static VQAssetLoader *const shared = new VQAssetLoader;
  return *shared;
}

bool VQAssetLoader::_isImageFile(const QString &path) const {
  return imageFormats_.contains(QFileInfo(path).suffix().toLower());
}

void VQAssetLoader::walk(const QString &folder, QList<QUrl> &media, QList<QUrl> &images, int depth) const {
  // The starting folder has depth 0, so folders down to depth 64 are read.
  if (depth > kMaxDepth) return;
  // Name order keeps the walk the same on every run; links to folders are not
  // followed, so a link back up cannot loop.
  const QFileInfoList entries =
      QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
  for (const QFileInfo &entry : entries) {
    // A hidden folder is skipped with everything in it.
    if (entry.isHidden() || entry.fileName().startsWith(QLatin1Char('.'))) continue;
    if (entry.isDir()) {
      // isDir() follows links, so a link to a folder arrives here and is dropped. A link to a file
      // goes on to the check below.
      if (!entry.isSymLink()) walk(entry.filePath(), media, images, depth + 1);
      continue;
    }
    switch (mediaKind(entry)) {
    case MediaKind::Timed: media.append(QUrl::fromLocalFile(entry.filePath())); break;
    case MediaKind::Image: images.append(QUrl::fromLocalFile(entry.filePath())); break;
    case MediaKind::None: break;
    }
  }
}

VQAssetLoader::MediaKind VQAssetLoader::mediaKind(const QFileInfo &file) const {
  static const QMimeDatabase types;
  const QString name = types.mimeTypeForFile(file).name();
  if (name.startsWith(QLatin1String("video/")) || name.startsWith(QLatin1String("audio/"))) return MediaKind::Timed;
  // The suffix list catches picture formats that the MIME database does not report as image types.
  if (name.startsWith(QLatin1String("image/")) || _isImageFile(file.filePath())) return MediaKind::Image;
  return MediaKind::None;
}

// Only folders are searched and filtered. Any other address comes back as it is, without a look at
// its type or whether it exists. For a folder, movies and sounds come first, then the pictures.
QList<QUrl> VQAssetLoader::filesAtURL(const QUrl &url) const {
  if (url.isEmpty()) return {};
  if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isDir()) return {url};
  QList<QUrl> media, images;
  walk(url.toLocalFile(), media, images, 0);
  return media + _collapseSequences(images);
}

QList<QUrl> VQAssetLoader::_collapseSequences(const QList<QUrl> &urls) {
  struct Sequence {
    QStringList parts; // the name's parts without the frame number
    QString first, last;
    QUrl url;
  };
  QList<QUrl> result;
  std::vector<Sequence> sequences;
  // Holds positions and not pointers, because the vector may move its elements as it grows.
  QHash<QString, size_t> byKey;
  for (const QUrl &url : urls) {
    QStringList parts = url.fileName().split(QLatin1Char('.'));
    if (parts.size() < 2 || !isFrameNumber(parts[parts.size() - 2])) {
      result.append(url);
      continue;
    }
    const QString frame = parts.takeAt(parts.size() - 2);
    // Frames of the same name in two folders are two sequences.
    const QString key = QFileInfo(url.toLocalFile()).path() + QLatin1Char('/') + parts.join(QLatin1Char('.'));
    const auto found = byKey.constFind(key);
    if (found == byKey.constEnd()) {
      // The size before push_back is the index the new sequence will have.
      byKey.insert(key, sequences.size());
      sequences.push_back({parts, frame, frame, url});
      continue;
    }
    Sequence &sequence = sequences[*found];
    // Compared as numbers, so 9 comes before 10, but kept as text, so leading zeros survive. Gaps
    // are not recorded: frames 1, 2 and 5 give [1:5].
    if (frame.toLongLong() < sequence.first.toLongLong()) sequence.first = frame;
    if (frame.toLongLong() > sequence.last.toLongLong()) sequence.last = frame;
  }
  for (const Sequence &sequence : sequences) {
    // A single frame is no sequence and keeps its own address.
    if (sequence.last.toLongLong() <= sequence.first.toLongLong()) {
      result.append(sequence.url);
      continue;
    }
    QStringList parts = sequence.parts;
    parts.insert(parts.size() - 1, QStringLiteral("[%1:%2]").arg(sequence.first, sequence.last));
    const QString folder = QFileInfo(sequence.url.toLocalFile()).path();
    result.append(QUrl::fromLocalFile(folder + QLatin1Char('/') + parts.join(QLatin1Char('.'))));
  }
  return result;
}

VQAssetLoader::Assets VQAssetLoader::assetsFromDraggingInfo(const VQDragInfo &drag, const VQLoaderContext &context) const {
  // The URI list wins when a drag offers both forms.
  if (drag.hasFormat(kUriList)) return assetsFromPathsInDraggingInfo(drag, context);
  return assetsFromReferencesInDraggingInfo(drag, context);
}

VQAssetLoader::Assets VQAssetLoader::assetsFromPathsInDraggingInfo(const VQDragInfo &drag, const VQLoaderContext &) const {
  QList<QUrl> files;
  for (const QUrl &url : urlsOfList(drag.dataForFormat(kUriList))) files += filesAtURL(url);
  // A drag that names its address only as text.
  if (files.isEmpty()) {
    const QString text = QString::fromUtf8(drag.dataForFormat(kPlainText)).trimmed();
    if (!text.isEmpty()) files += filesAtURL(QUrl(text));
  }
  Assets stubs;
  for (const QUrl &url : files) stubs << VQAsset::assetWithAsset(VQStubAssetFromURL(url));
  return stubs;
}

VQAssetLoader::Assets VQAssetLoader::assetsFromReferencesInDraggingInfo(const VQDragInfo &drag,
                                                                        const VQLoaderContext &) const {
  Assets assets;
  for (const QVariant &entry : VQDragDropStash::stash().entries(drag, VQAssetRefType)) {
    // Entries that carry no asset are skipped.
    const auto asset = entry.toMap().value(QStringLiteral("VQAsset")).value<std::shared_ptr<VQAsset>>();
    if (asset) assets << asset;
  }
  return assets;
}

VQAssetLoader::Assets VQAssetLoader::assetsAtURL(const QUrl &url) const {
  Assets stubs;
  for (const QUrl &file : filesAtURL(url)) stubs << VQAsset::assetWithAsset(VQStubAssetFromURL(file));
  return stubs;
}

VQAssetLoader::Assets VQAssetLoader::readAssets(const Assets &stubs,
                                                const std::shared_ptr<const VQLoaderContext> &context) const {
  VQAssetImporter importer;
  // The context has to be set before the import starts. The wait blocks the calling thread, and
  // the result is read only after it; it also keeps the local importer alive until the work is
  // done.
  importer.setContext(context);
  importer.importAssets(stubs);
  importer.isFinished()->waitUntilFinished();
  return importer.assets();
}
