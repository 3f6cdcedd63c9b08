/*
 * Names unfinished files so they can be recognised later, and removes those that were never
 * finished. Files in progress are tracked in memory for removal by this process, while their
 * folders are noted in a small state file so that a later run can sweep them. One mutex guards
 * both the tracked set and the state file's path.
 */
#include "kit/VQPartialFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

#include <mutex>

namespace {
struct PartialFileState {
  std::mutex lock;
  QSet<QString> tracked;
  QString stateFile; // empty: the default under the application's data folder
};

PartialFileState &partialState() {
  static PartialFileState state;
  return state;
}

QString partialStatePath(const PartialFileState &state) {
  if (!state.stateFile.isEmpty())
    return state.stateFile;
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
      .filePath(QStringLiteral("partial-file-folders"));
}

// An unreadable state file, or one over 1 MiB, counts as having no folders noted.
QStringList notedFolders(const PartialFileState &state) {
  QFile file(partialStatePath(state));
  if (!file.open(QIODevice::ReadOnly) || file.size() > (1 << 20))
    return {};
  return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The caller holds the lock, as the list is read, extended and written back. QSaveFile replaces
// the old list only on commit, so an interrupted write does not lose it.
void noteFolder(const PartialFileState &state, const QString &folder) {
  QStringList folders = notedFolders(state);
  if (folders.contains(folder))
    return;
  folders << folder;
  const QString path = partialStatePath(state);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly)) {
    file.write(folders.join(QLatin1Char('\n')).toUtf8() + '\n');
    file.commit();
  }
}
} // namespace

namespace VQPartialFiles {

// For "A.wav" and a random value of 255 the name is ".A.wav.00000000000000ff.part". The padding to
// 16 digits is what isPartialName() relies on.
QString siblingFor(const QString &path) {
  const QFileInfo info(path);
  const QString name = QStringLiteral(".%1.%2.part")
                           .arg(info.fileName())
                           .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
  return info.dir().filePath(name);
}

bool isPartialName(const QString &fileName) {
  static const QRegularExpression pattern(QStringLiteral("^\\..+\\.[0-9a-f]{16}\\.part$"));
  return pattern.match(fileName).hasMatch();
}

void track(const QString &path) {
  PartialFileState &state = partialState();
  std::lock_guard guard(state.lock);
  state.tracked.insert(path);
  noteFolder(state, QFileInfo(path).absolutePath());
}

// The folder stays noted, since other partial files may still lie in it.
void untrack(const QString &path) {
  PartialFileState &state = partialState();
  std::lock_guard guard(state.lock);
  state.tracked.remove(path);
}

void removeTracked() {
  PartialFileState &state = partialState();
  std::lock_guard guard(state.lock);
  for (const QString &path : std::as_const(state.tracked))
    QFile::remove(path);
  state.tracked.clear();
}

int removeLeftovers(const QStringList &extraFolders) {
  PartialFileState &state = partialState();
  std::lock_guard guard(state.lock);
  QStringList folders = notedFolders(state) + extraFolders;
  folders.removeDuplicates();
  // Files changed within the last 60 seconds are left alone: another process may still be writing
  // them, and its tracked set is not visible here.
  const QDateTime recent = QDateTime::currentDateTimeUtc().addSecs(-60);
  int removed = 0;
  for (const QString &folder : folders) {
    const QDir dir(folder);
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
      if (!isPartialName(file.fileName()) || state.tracked.contains(file.absoluteFilePath()) ||
          file.lastModified().toUTC() > recent)
        continue;
      if (QFile::remove(file.absoluteFilePath()))
        ++removed;
    }
  }
  return removed;
}

// An empty path goes back to the default location. Folders noted in the previous state file are
// not carried over.
void setStateFile(const QString &path) {
  PartialFileState &state = partialState();
  std::lock_guard guard(state.lock);
  state.stateFile = path;
}

} // namespace VQPartialFiles
