// The cloud exchange's media table: packages found in the project's folder,
// kept open while unchanged, offered for import and removed on request.

#include "browser/ZAModule.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonValue>
#include <QSet>
#include <QtDebug>

#include <sys/stat.h>

namespace {
// What changes when the companion rewrites a package or one of its files.
QByteArray packageSignature(const QString &path) {
  // Each of the four entries, the folder itself (the empty name) and its three files, adds 32
  // bytes: inode, size, and modification time in seconds and nanoseconds. openPackage compares the
  // whole array for equality, so the entries must keep a fixed order.
  QByteArray signature;
  for (const QString &name : {QString(), ZAMediaDocument::ImageFile, ZAMediaDocument::MetadataFile,
                              ZAMediaDocument::ThumbnailFile}) {
    struct stat info {};
    const QByteArray file = QFile::encodeName(name.isEmpty() ? path : path + QLatin1Char('/') + name);
    // An absent file counts as zeros, so its arrival or removal changes the signature too.
    if (::lstat(file.constData(), &info) != 0) info = {};
    const qint64 fields[] = {qint64(info.st_ino), qint64(info.st_size), qint64(info.st_mtim.tv_sec),
                             qint64(info.st_mtim.tv_nsec)};
    signature.append(reinterpret_cast<const char *>(fields), sizeof(fields));
  }
  return signature;
}

// Two paths name the same package when their last two components agree
// (compareAssetPathComponents); this key compares them in one step.
QString packageKeyOf(const QString &path) {
  // "/home/u/Tale/Clip.x" gives "Tale/Clip.x"; a path of one component gives an empty key.
  const QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  return components.size() < 2 ? QString() : components[components.size() - 2] + QLatin1Char('/') + components.last();
}
} // namespace

void ZAModule::startMediaQuery() {
  stopMediaQuery();
  // Set before the scan, which returns at once while the flag is false.
  querying_ = true;
  processiCloudMediaFiles();
}

// Scans asked for later do nothing until the next start. The tables keep what the last scan found,
// so itemsToImport still answers from them.
void ZAModule::stopMediaQuery() {
  querying_ = false;
  rescan_.stop();
  watchOnly({});
}

// One full scan: found_ is rebuilt, each package is loaded into assets_, documents of vanished
// packages are closed and the watches are renewed. Entries of vanished packages stay in assets_
// until syncAssetDictionary drops them.
void ZAModule::processiCloudMediaFiles() {
  if (!querying_) return;
  rescan_.stop();
  found_.clear();
  const QString folder = projectFolder();
  const QFileInfoList packages =
      QDir(folder).entryInfoList({QStringLiteral("*.") + ZAMediaDocument::packageExtension()},
                                 QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::CaseSensitive, QDir::Name);
  // Fetched once, so that all items of this scan are placed by the same tree.
  const std::shared_ptr<ProjectTree> tree = currentTree();
  for (const QFileInfo &package : packages) {
    // A link could lead the exchange to read, and later delete, files elsewhere.
    if (package.isSymLink()) continue;
    found_ << package.filePath();
    loadMediaAtURL(package.filePath(), tree);
  }
  // With A expected and A and B found, B is left over and gets logged; a package that went away
  // does not. expected_ may only be replaced after this comparison.
  const QSet<QString> present(found_.cbegin(), found_.cend());
  if (!(present - QSet<QString>(expected_.cbegin(), expected_.cend())).isEmpty()) qInfo("ZAModule detected new media!");
  expected_ = found_;
  for (auto it = openPackages_.begin(); it != openPackages_.end();)
    it = present.contains(it.key()) ? std::next(it) : openPackages_.erase(it);

  // The folder shows packages coming and going; a package's metadata file
  // shows it rewritten (a package still without one: its folder, until the
  // file arrives).
  QStringList wanted{folder};
  for (const QString &package : std::as_const(found_)) {
    const QString metadata = package + QLatin1Char('/') + ZAMediaDocument::MetadataFile;
    wanted << (QFileInfo::exists(metadata) ? metadata : package);
  }
  watchOnly(wanted);
}

void ZAModule::watchOnly(const QStringList &paths) {
  QSet<QString> wanted(paths.cbegin(), paths.cend());
  QStringList gone;
  // With F and A watched and F and B wanted, F is struck from wanted, A goes to gone, and B is
  // left to be added. QFileSystemWatcher forgets a file that was deleted or replaced by a rename,
  // so such a path is no longer listed here and is added anew.
  for (const QString &path : watcher_.files() + watcher_.directories())
    if (!wanted.remove(path)) gone << path;
  // QFileSystemWatcher warns when it is handed an empty list, hence the checks here and below.
  if (!gone.isEmpty()) watcher_.removePaths(gone);
  QStringList added;
  for (const QString &path : std::as_const(wanted))
    if (QFileInfo::exists(path)) added << path;
  if (!added.isEmpty()) watcher_.addPaths(added);
}

// The result points into openPackages_ and must not be kept across a change to that table. It is
// null when the package cannot be read.
const ZAModule::OpenPackage *ZAModule::openPackage(const QString &path) {
  // Taken before the files are read: if the package is rewritten during the read, the stored
  // signature is already out of date and the next call reads it again.
  const QByteArray signature = packageSignature(path);
  const auto open = openPackages_.constFind(path);
  if (open != openPackages_.constEnd() && open->signature == signature) return &*open;
  auto document = std::make_shared<ZAMediaDocument>();
  if (!document->readFromPath(path)) {
    openPackages_.remove(path);
    return nullptr;
  }
  // Fetched first because the document is moved away in the next statement.
  const QImage thumbnail = document->thumbnailImage();
  return &*openPackages_.insert(path, OpenPackage{std::move(document), signature, thumbnail});
}

void ZAModule::loadMediaAtURL(const QString &path, const std::shared_ptr<ProjectTree> &tree) {
  const OpenPackage *package = openPackage(path);
  if (!package || !package->document->metadata()) return;
  const QJsonObject &json = *package->document->metadata();
  const QJsonValue titleValue = json.value(QLatin1String("title"));
  const QString title = titleValue.toString();
  // Up to here assets_ is untouched, so a package without a usable title adds nothing and leaves
  // an earlier entry as it was.
  if (!titleValue.isString() || title.isEmpty()) return;

  QVariantMap metadata = json.toVariantMap();
  const std::optional<QStringList> wanted = package->document->getProjectPath();
  std::optional<QString> projPath;
  if (tree) {
    // A wanted path of "Tale", "Act 1" that exists in the tree becomes "/Tale/Act 1"; if it is
    // missing, empty or unknown to the tree, the item goes to the root as "/Tale".
    const bool found = wanted && !wanted->isEmpty() && tree->nodeWithPathComponents(*wanted);
    projPath = generateProjectPathWithComponents(found ? *wanted : QStringList{tree->title});
  }
  // Without a tree there is nothing to place the item by: it goes under the root.
  if (projPath)
    metadata.insert(QStringLiteral("projPath"), *projPath);
  else
    metadata.remove(QStringLiteral("projPath"));

  // A package whose title changed leaves its entry under the old title.
  const QString key = packageKeyOf(path);
  bool renamed = false;
  const auto previous = titleOfPackage_.constFind(key);
  if (previous != titleOfPackage_.constEnd() && *previous != title) {
    const auto stale = assets_.find(*previous);
    // Another package may have taken over the old title since then, and its entry must stay.
    if (stale != assets_.end() && stale->packageKey == key) {
      assets_.erase(stale);
      renamed = true;
    }
  }
  // Has to be read before the insert, which would make it true every time.
  const bool known = assets_.contains(title);
  // Titles are unique in the table: when two packages share one, the package loaded later, which
  // is the later by name in a scan, replaces the other's entry.
  assets_.insert(title, Entry{metadata, path, key, package->thumbnail, package->document->imageData()});
  titleOfPackage_.insert(key, title);
  // A package going from "Sea" to "Lake" is the same item under a new title, so it is not
  // announced as an addition.
  if (!renamed && !known && delegate_) delegate_->mediaWasAddedToProject();
}

// Keeps only what the last scan found. titleOfPackage_ is pruned as well, so a package that
// returns later is not taken for a renamed one.
void ZAModule::syncAssetDictionary() {
  QSet<QString> present;
  for (const QString &path : std::as_const(found_)) present.insert(packageKeyOf(path));
  for (auto it = assets_.begin(); it != assets_.end();)
    it = present.contains(it->packageKey) ? std::next(it) : assets_.erase(it);
  for (auto it = titleOfPackage_.begin(); it != titleOfPackage_.end();)
    it = present.contains(it.key()) ? std::next(it) : titleOfPackage_.erase(it);
}

void ZAModule::resolveAssetPathConflicts() {
  const std::shared_ptr<ProjectTree> tree = currentTree();
  if (!tree) return;
  const std::optional<QString> rootPath = generateProjectPathWithComponents({tree->title});
  for (Entry &entry : assets_) {
    // The tree may have changed since the scan placed the item. A missing projPath decodes to an
    // empty list and is sent to the root like a path whose node is gone.
    const QStringList titles = decodeProjectPath(entry.metadata.value(QStringLiteral("projPath")).toString());
    if (!titles.isEmpty() && tree->nodeWithPathComponents(titles)) continue;
    if (rootPath)
      entry.metadata.insert(QStringLiteral("projPath"), *rootPath);
    else
      entry.metadata.remove(QStringLiteral("projPath"));
  }
}

QVariantMap ZAModule::itemOf(const Entry &entry) const {
  QVariantMap item = entry.metadata;
  if (!entry.thumbnail.isNull()) item.insert(QStringLiteral("thumbnailData"), entry.thumbnail);
  return item;
}

QVariantList ZAModule::itemsToImport() {
  // Vanished packages go first, so that only the remaining entries are placed again.
  syncAssetDictionary();
  resolveAssetPathConflicts();
  QVariantList items;
  items.reserve(assets_.size());
  for (const Entry &entry : std::as_const(assets_)) items << itemOf(entry);
  return items;
}

void ZAModule::removeItemFromCloud(const QString &title) {
  const auto entry = assets_.constFind(title);
  if (entry == assets_.constEnd()) return;
  const QString path = entry->cloudURL;
  // Dropped even if the deletion then fails; the entry stays in assets_ in that case, and the next
  // scan reads the package from disk again.
  openPackages_.remove(path);
  // Links are never followed: only the package's own files go.
  const bool removed = QFileInfo(path).isSymLink() ? QFile::remove(path) : QDir(path).removeRecursively();
  if (!removed) {
    qWarning().noquote() << QStringLiteral("ZAModule failed to delete cloud asset file with error: %1")
                                .arg(QStringLiteral("\"%1\" could not be removed").arg(path));
    return;
  }
  assets_.remove(title);
}

void ZAModule::removeItemsFromCloud(const QVariantList &titles) {
  for (const QVariant &title : titles) removeItemFromCloud(title.toString());
}
