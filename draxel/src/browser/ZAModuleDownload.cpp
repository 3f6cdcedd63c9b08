// Downloading cloud items: each item's movie is moved, or its picture
// written, into the folder under the item's title; the packages of the items
// that arrived are then deleted.

#include "browser/ZAModule.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QtDebug>

namespace {
struct DownloadJob {
  QString title;
  QVariantMap metadata;
  QByteArray imageData;
  QImage thumbnail;
  bool known = false;
};

// Whether the path, links resolved, lies inside the folder.
bool liesWithin(const QString &path, const QString &folder) {
  const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
  return !path.isEmpty() && !canonicalFolder.isEmpty() && path.startsWith(canonicalFolder + QLatin1Char('/'));
}

// The downloaded file's path, or empty when the item could not be brought over.
QString download(const DownloadJob &job, const QString &root, const QString &folder) {
  if (!job.known || !ZAModule::isSafeFileTitle(job.title)) return {};
  const QString movie = job.metadata.value(QStringLiteral("movieFilePath")).toString();
  if (!movie.isEmpty()) {
    // The path is taken from the container's root whatever it looks like, and
    // must not lead out of it.
    const QString named = root + QLatin1Char('/') + movie;
    const QFileInfo source(QFileInfo(named).canonicalFilePath());
    if (!liesWithin(source.filePath(), root) || !source.isFile()) return {};
    const QString suffix = QFileInfo(named).suffix();
    const QString target = folder + QLatin1Char('/') + job.title + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    return QFile::rename(source.filePath(), target) ? target : QString();
  }
  if (job.imageData.isNull()) return {};
  const QString target = folder + QLatin1Char('/') + job.title + QStringLiteral(".png");
  QSaveFile file(target);
  const bool written = file.open(QIODevice::WriteOnly) && file.write(job.imageData) == job.imageData.size() && file.commit();
  return written ? target : QString();
}
} // namespace

void ZAModule::downloadItems(const QVariantList &titles, const QUrl &folderURL, Completion completion) {
  const QString folder = folderURL.isLocalFile() ? QDir::cleanPath(folderURL.toLocalFile()) : QString();
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
    qWarning("ZAModule failed to create target directory for asset download.");
    onMainThread([completion] {
      if (completion) completion(false, {});
    });
    return;
  }
  QList<DownloadJob> jobs;
  for (const QVariant &title : titles) {
    DownloadJob job{title.toString(), {}, {}, {}, false};
    const auto entry = assets_.constFind(job.title);
    if (entry != assets_.constEnd()) job = DownloadJob{entry.key(), entry->metadata, entry->imageData, entry->thumbnail, true};
    jobs << job;
  }
  work_.addOperation([this, jobs, root = root_, folder, completion] {
    bool success = true;
    QVariantList downloaded;
    QStringList arrived;
    for (const DownloadJob &job : jobs) {
      const QString path = download(job, root, folder);
      if (path.isEmpty()) {
        success = false; // the item stays in the container and in the table
        continue;
      }
      QVariantMap item = job.metadata;
      item.insert(QStringLiteral("localFilePath"), path);
      if (!job.thumbnail.isNull()) item.insert(QStringLiteral("thumbnailData"), job.thumbnail);
      downloaded << item;
      arrived << job.title;
    }
    // The table is only touched on the main thread.
    onMainThread([this, success, downloaded, arrived, completion] {
      for (const QString &title : arrived) removeItemFromCloud(title);
      if (completion) completion(success, downloaded);
    });
  });
}

QString ZAModule::createDownloadSubdirectoryAtURL(const QString &folder) {
  const QString path = folder + QStringLiteral("/ZADownload-") + QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy"));
  return QDir().mkpath(path) && QFileInfo(path).isDir() ? path : QString();
}
