/*
 * Finds the importable files in a dropped file or folder and folds numbered stills into sequence
 * entries. A folder is walked, each name is judged through the MIME database and the loader's own
 * still formats, the kept paths are sorted, and the list goes through collapseImageSequences.
 * Names settle the kind where they can, so that large folders need few file reads. The base-name
 * look-up is built on the same walk and therefore sees folded entries, not single frames.
 */
#include "library/VQMediaFiles.h"

#include "library/VQMediaExtensions.h"

#include <QDir>
#include <QDirIterator>
#include <QHash>
#include <QMimeDatabase>

#include <vector>

namespace {
const QMimeDatabase &mimeTypes() {
  static const QMimeDatabase types;
  return types;
}

// Accepts only ASCII digits and rejects empty text; compareFrames relies on both, since it
// compares digit characters directly.
bool isDecimal(QStringView text) {
  if (text.isEmpty()) return false;
  for (QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

// Frame numbers of any length, compared as whole numbers.
int compareFrames(QStringView a, QStringView b) {
  while (a.size() > 1 && a.front() == QLatin1Char('0')) a = a.mid(1);
  while (b.size() > 1 && b.front() == QLatin1Char('0')) b = b.mid(1);
  // Without leading zeros the longer number is the larger: "0099" and "100" become 2 and 3 digits,
  // giving -1. Equal lengths compare as text, so no number is converted and none can overflow.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

bool matchesKinds(const QString &mime, bool isDir, bool stillByName, const QStringList &types) {
  for (const QString &type : types) {
    if (type == VQTypeFolder && isDir) return true;
    // stillByName lets in formats whose MIME type does not start with "image/".
    if (type == VQTypeImage && !isDir && (mime.startsWith(QLatin1String("image/")) || stillByName)) return true;
    if (type == VQTypeAudiovisualContent && !isDir &&
        (mime.startsWith(QLatin1String("video/")) || mime.startsWith(QLatin1String("audio/"))))
      return true;
  }
  return false;
}
} // namespace

namespace {
bool inLoaderImageFormats(const QString &fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  return dot >= 0 && VQStillImageFormats().contains(fileName.mid(dot + 1).toLower());
}
} // namespace

bool isStillImageName(const QString &fileName) {
  if (inLoaderImageFormats(fileName)) return true;
  return mimeTypes().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name().startsWith(QLatin1String("image/"));
}

namespace {
// A file's kinds: its name decides when it can; only names the database
// does not know are read.
bool isMediaFileNamed(const QString &fileName, const QString &path, const QStringList &types) {
  QString mime = mimeTypes().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
  // This type is the database's answer for an unknown name. The second call gets the full path
  // because it may have to read the file's content.
  if (mime == QLatin1String("application/octet-stream")) mime = mimeTypes().mimeTypeForFile(path).name();
  return matchesKinds(mime, false, types.contains(VQTypeImage) && inLoaderImageFormats(fileName), types);
}
} // namespace

bool isMediaFile(const QFileInfo &file, const QStringList &types) {
  if (!file.exists()) return false;
  if (file.isDir()) return types.contains(VQTypeFolder);
  return isMediaFileNamed(file.fileName(), file.filePath(), types);
}

bool isMediaFile(const QUrl &url, const QStringList &types) {
  return url.isLocalFile() && isMediaFile(QFileInfo(url.toLocalFile()), types);
}

QList<QUrl> mediaFilesAtURL(const QUrl &url, const QStringList &types) {
  if (!url.isLocalFile()) return {};
  const QFileInfo info(url.toLocalFile());
  // A single file is returned as it stands, so dropping one frame does not turn it into a
  // sequence.
  if (!info.isDir()) return isMediaFile(info, types) ? QList<QUrl>{url} : QList<QUrl>{};
  // Hidden entries are neither listed nor entered; links to folders are not
  // followed, so a link back up cannot loop.
  QStringList kept;
  QDirIterator walk(info.filePath(), QDir::Files | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
  // Names are typed by their extension: one look-up per extension met.
  QHash<QString, bool> byExtension;
  while (walk.hasNext()) {
    const QString path = walk.next();
    const QString name = walk.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Without an extension there is no key to remember an answer under, so such a file is judged
    // alone.
    if (dot <= 0) {
      if (isMediaFileNamed(name, path, types)) kept << path;
      continue;
    }
    // Lower-casing lets "A.MOV" reuse the answer found for "b.mov".
    const QString extension = name.mid(dot).toLower();
    auto known = byExtension.constFind(extension);
    if (known == byExtension.constEnd()) {
      const bool named = mimeTypes().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name() !=
                         QLatin1String("application/octet-stream");
      // Extensions the database does not know are judged file by file.
      if (!named) {
        if (isMediaFileNamed(name, path, types)) kept << path;
        continue;
      }
      // The first file with a known extension decides for the rest of this walk; types stays the
      // same throughout, so the answer does too.
      known = byExtension.insert(extension, isMediaFileNamed(name, path, types));
    }
    if (*known) kept << path;
  }
  // One order on every run, whatever the file system gives.
  kept.sort();
  QList<QUrl> urls;
  urls.reserve(kept.size());
  for (const QString &path : std::as_const(kept)) urls << QUrl::fromLocalFile(path);
  // Sorting has to come first: the fold keeps the first URL it meets for each group.
  return collapseImageSequences(urls);
}

// Works in two passes: the first copies files that do not fold and gathers the rest by folder and
// name, the second writes one entry per group. Frames 1, 2 and 5 give [1:5]; gaps are not
// recorded.
QList<QUrl> collapseImageSequences(const QList<QUrl> &urls) {
  struct Sequence {
    QStringList parts; // the name's parts without the frame number
    QString first, last;
    QUrl url;
  };
  QList<QUrl> result;
  std::vector<Sequence> sequences;
  QHash<QString, size_t> byKey;
  QHash<QString, bool> stillByExtension;
  const auto isStill = [&](const QString &name, const QString &extension) {
    auto found = stillByExtension.constFind(extension);
    if (found == stillByExtension.constEnd()) found = stillByExtension.insert(extension, isStillImageName(name));
    return *found;
  };
  for (const QUrl &url : urls) {
    const QString name = url.fileName();
    // "shot.0001.exr" splits into three parts, and the one before the extension must be the
    // number. "7.exr" qualifies as well, with no name in front.
    QStringList parts = name.split(QLatin1Char('.'));
    // Only stills fold: numbered movies are separate takes, not frames.
    if (parts.size() < 2 || !isDecimal(parts[parts.size() - 2]) || !isStill(name, parts.last().toLower())) {
      result.append(url);
      continue;
    }
    const QString frame = parts.takeAt(parts.size() - 2);
    // Frames of the same name in two folders are two sequences.
    const QString folder = url.adjusted(QUrl::RemoveFilename).path();
    // For "/a/shot.0001.exr" the key is "/a/shot.exr", which all frames of that sequence share.
    const QString key = folder + parts.join(QLatin1Char('.'));
    const auto found = byKey.constFind(key);
    if (found == byKey.constEnd()) {
      // Stores an index rather than a pointer, because the vector may move its elements as it
      // grows. The size before push_back is the new element's index.
      byKey.insert(key, sequences.size());
      sequences.push_back({parts, frame, frame, url});
      continue;
    }
    Sequence &sequence = sequences[*found];
    // The strict comparisons keep the spelling met first when "1" and "001" both occur.
    if (compareFrames(frame, sequence.first) < 0) sequence.first = frame;
    if (compareFrames(frame, sequence.last) > 0) sequence.last = frame;
  }
  for (const Sequence &sequence : sequences) {
    // The two are equal when the group holds just one distinct number.
    if (compareFrames(sequence.last, sequence.first) <= 0) {
      result.append(sequence.url);
      continue;
    }
    QStringList parts = sequence.parts;
    // Parts "shot" and "exr" with frames 0001 to 0120 become "shot.[0001:0120].exr"; the frame
    // texts keep their zeros.
    parts.insert(parts.size() - 1, QStringLiteral("[%1:%2]").arg(sequence.first, sequence.last));
    QUrl folded = sequence.url;
    folded.setPath(sequence.url.adjusted(QUrl::RemoveFilename).path() + parts.join(QLatin1Char('.')));
    result.append(folded);
  }
  return result;
}

QHash<QString, QUrl> firstMediaFilesByBaseName(const QUrl &folder) {
  const QList<QUrl> files = mediaFilesAtURL(folder);
  QHash<QString, QUrl> first;
  first.reserve(files.size());
  for (const QUrl &file : files) {
    const QString fileName = file.fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString name = dot < 0 ? fileName : fileName.left(dot);
    // The first one met wins, so "a/take.mov" is kept over "b/take.mov".
    if (!first.contains(name)) first.insert(name, file);
  }
  return first;
}
