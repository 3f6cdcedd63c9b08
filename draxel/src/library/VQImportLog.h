#pragma once
// One document's record of its imports: the stub assets of each import and,
// once read, its full assets, so an undo that restores a library snapshot
// taken mid-import can put the full assets in place of the stubs. An import id
// (the entry's index) stays valid, but a completed entry's assets are let go
// once no snapshot holds it: deleted media then leave nothing behind. Main thread.

#include "library/VQAsset.h"

#include <QList>
#include <QVariant>

#include <memory>

class VQImportLog {
public:
  struct Entry {
    QList<std::shared_ptr<VQAsset>> stub;
    std::shared_ptr<VQObject> full; // an engine array once the import completed
  };

  // Starts an import; its id.
  qint64 addPartialAssets(const QList<std::shared_ptr<VQAsset>> &stubs);
  // Completes an import. Elements that are not assets leave an empty slot.
  void updateWithFullAssets(const QVariantList &full, qint64 importId);
  void updateWithFullAssets(const QList<std::shared_ptr<VQAsset>> &full, qint64 importId);
  // What a library snapshot taken now may need later: the entries of the
  // imports still running, kept while the snapshot keeps this; null when none.
  std::shared_ptr<const void> holdRunning() const;
  // The latest import while any import is unfinished, else -1.
  qint64 importId() const { return importCount_ < 1 ? -1 : slots_.size() - 1; }
  // The library with that import's full assets in place of their stubs; the
  // argument itself when there is nothing to put in.
  std::shared_ptr<VQObject> replacePartialAssets(const std::shared_ptr<VQObject> &library, qint64 importId) const;
  // The library with the full assets of every completed import in place of
  // the stubs it still holds; handles it lacks are not added.
  std::shared_ptr<VQObject> repairPartialAssets(const std::shared_ptr<VQObject> &library) const;

  // Every import by id; an empty entry for one let go.
  QList<Entry> assets() const;
  int importCount() const { return importCount_; }

private:
  struct Slot {
    std::shared_ptr<Entry> running; // until the import completes
    std::weak_ptr<Entry> entry;
  };
  int importCount_ = 0;
  QList<Slot> slots_;
};
