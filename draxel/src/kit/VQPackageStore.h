#pragma once
// Document packages: a directory of named files, always written whole.
//
// A save writes every file into a sibling temporary directory, syncs it and
// then exchanges it with the package atomically (renameat2 RENAME_EXCHANGE).
// Where the file system cannot exchange, the old package is renamed aside to
// a fixed sibling name first, and the next read or save puts it back if the
// new one never arrived. A save that fails or is killed at any point leaves
// the previous package as it was.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class VQPackageStore {
public:
  using Entries = QMap<QString, QByteArray>;

  // The points between the steps of a save, for failure injection in tests.
  enum class Step { TemporaryCreated, EntryWritten, EntriesSynced, OldMovedAside, Swapped, OldRemoved };
  // Fail: the save reports failure and cleans up. Kill: it stops dead, as if
  // the process had been killed there (nothing is cleaned up).
  enum class Fault { None, Fail, Kill };
  using FaultHook = std::function<Fault(Step step, const QString &entry)>;

  // No entry is read past this size: a larger one is refused before reading.
  static constexpr qint64 DefaultEntryLimit = qint64(512) << 20;

  // Reads the named regular files of the package; names it lacks are left out
  // of the result and other entries of the directory are ignored. An entry
  // larger than entryLimit fails the read without being read.
  static bool read(const QString &packagePath, const QStringList &names, Entries *out, QString *error = nullptr,
                   qint64 entryLimit = DefaultEntryLimit);

  bool write(const QString &packagePath, const Entries &entries, QString *error = nullptr);

  // Packages being written right now, in this process (safe to ask from a
  // signal handler).
  static int writesInProgress() { return writesInProgress_.load(); }
  // Counts as a write for as long as it lives.
  class WriteInProgress {
  public:
    WriteInProgress() { ++writesInProgress_; }
    ~WriteInProgress() { --writesInProgress_; }
    WriteInProgress(const WriteInProgress &) = delete;
    WriteInProgress &operator=(const WriteInProgress &) = delete;
  };

  void setFaultHook(FaultHook hook) { hook_ = std::move(hook); }
  void setExchangeAvailable(bool available) { exchangeAvailable_ = available; }

  static QString asideName(const QString &packagePath);     // where the old package waits
  static QString temporaryPrefix(const QString &packagePath); // prefix of save directories
  // Puts an old package renamed aside back in place when the package is missing.
  static void recover(const QString &packagePath);
  // Copies the package's regular files into a new sibling package named
  // "<name> <word>" (numbered when taken, unless one of that name already
  // holds the same files); the copy's path, or empty with the error.
  static QString keepCopyBeside(const QString &packagePath, const QString &word, QString *error = nullptr);
  // Removes the save directories a killed save left beside the package.
  static void removeTemporaries(const QString &packagePath);

private:
  Fault fault(Step step, const QString &entry = {}) const { return hook_ ? hook_(step, entry) : Fault::None; }

  static std::atomic<int> writesInProgress_; // one in the process, defined with the store
  static_assert(std::atomic<int>::is_always_lock_free);

  FaultHook hook_;
  bool exchangeAvailable_ = true;
};
