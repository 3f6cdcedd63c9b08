/*
 * Records imports in a list of slots and uses the full assets, once they arrive, to replace stubs
 * in library values. An import is added with its stubs, is completed once with its full assets,
 * and can then be used to patch a library. While it runs, its slot owns the entry; afterwards the
 * slot has just a weak pointer, and the entry lives as long as a holder from holdRunning does.
 * Slots are not removed, so an id stays a valid index.
 */
#include "library/VQImportLog.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_library.h"

#include <QtDebug>

#include <vector>

namespace {
constexpr const char *kUpdateMethod = "-[VQImportLog updateWithFullAssets:importId:]";
}

qint64 VQImportLog::addPartialAssets(const QList<std::shared_ptr<VQAsset>> &stubs) {
  ++importCount_;
  const auto entry = std::make_shared<Entry>(Entry{stubs, nullptr});
  // Both pointers name the same entry: the strong one keeps it alive until completion, the weak
  // one finds it later if a snapshot still holds it.
  slots_.append(Slot{entry, entry});
  return slots_.size() - 1;
}

std::shared_ptr<const void> VQImportLog::holdRunning() const {
  // The vector shares ownership of the running entries. Handing it out as a pointer to void keeps
  // its deleter, so dropping the last holder frees the vector and its shares.
  auto running = std::make_shared<std::vector<std::shared_ptr<Entry>>>();
  for (const Slot &slot : slots_)
    if (slot.running) running->push_back(slot.running);
  return running->empty() ? nullptr : std::shared_ptr<const void>(running);
}

QList<VQImportLog::Entry> VQImportLog::assets() const {
  QList<Entry> entries;
  for (const Slot &slot : slots_) {
    const std::shared_ptr<Entry> entry = slot.entry.lock();
    // An expired entry becomes an empty one instead of being skipped, so the position in the list
    // remains the import id.
    entries.append(entry ? *entry : Entry{});
  }
  return entries;
}

void VQImportLog::updateWithFullAssets(const QList<std::shared_ptr<VQAsset>> &full, qint64 importId) {
  QVariantList values;
  for (const auto &asset : full) values.append(VQVariantFromObject(asset));
  updateWithFullAssets(values, importId);
}

void VQImportLog::updateWithFullAssets(const QVariantList &full, qint64 importId) {
  // A completion naming no import must not end a running one.
  if (importId < 0 || importId >= slots_.size()) {
    qWarning("%s warning: invalid importId %lld (%llu import jobs)", kUpdateMethod, static_cast<long long>(importId),
             static_cast<unsigned long long>(slots_.size()));
    return;
  }
  --importCount_;
  std::vector<vq_sptr<zi_object>> cells;
  for (const QVariant &value : full) {
    const auto asset = std::dynamic_pointer_cast<VQAsset>(VQObjectFromVariant(value));
    vq_sptr<zi_asset> engine = asset ? asset->asset() : vq_sptr<zi_asset>();
    if (!engine) qWarning("warning: non-asset object found in asset array: %s", qPrintable(value.toString()));
    // A null goes in for an element that is no asset, so the array keeps the length and order of
    // the input.
    cells.push_back(vq_sptr<zi_object>(engine));
  }
  std::vector<zi_object *> items;
  // These are bare pointers; the references that keep the objects alive are in cells, which must
  // outlast the array's creation.
  for (const auto &slot : cells) items.push_back(slot.get());
  Slot &slot = slots_[importId];
  // Locked before the slot's strong pointer is dropped, since that may be the last owner and the
  // entry would be gone before it is filled.
  const std::shared_ptr<Entry> entry = slot.entry.lock();
  slot.running.reset();
  if (!entry) return; // completed before, and nothing holds it any more
  // Snapshots share this entry, so they see the full assets without being told.
  entry->full = VQObject::newWithObject(zi_array::create(items.data(), items.size()));
  if (full.size() != entry->stub.size())
    qWarning("%s warning: import updated %llu assets for %llu existing assets", kUpdateMethod,
             static_cast<unsigned long long>(full.size()), static_cast<unsigned long long>(entry->stub.size()));
}

std::shared_ptr<VQObject> VQImportLog::replacePartialAssets(const std::shared_ptr<VQObject> &library,
                                                            qint64 importId) const {
  if (!library || importId < 0 || importId >= slots_.size()) return library;
  const vq_sptr<zi_library> engine = vq_query<zi_library>(library->base());
  const std::shared_ptr<Entry> entry = slots_[importId].entry.lock();
  const std::shared_ptr<VQObject> full = entry ? entry->full : nullptr;
  const vq_sptr<zi_array> fullAssets = full ? vq_query<zi_array>(full->base()) : vq_sptr<zi_array>();
  if (!engine || !fullAssets) return library;
  // The whole array goes to the engine, without the check of repairPartialAssets for which stubs
  // are still in the library.
  return VQObject::newWithObject(engine->_replace_assets(fullAssets));
}

std::shared_ptr<VQObject> VQImportLog::repairPartialAssets(const std::shared_ptr<VQObject> &library) const {
  const vq_sptr<zi_library> engine = vq_query<zi_library>(library ? library->base() : nullptr);
  if (!engine) return library;
  // Overlapping imports each leave their stubs in the other's snapshots, so
  // every completed import is looked at; only stubs still in the snapshot are
  // replaced, never an asset the user removed.
  std::vector<vq_sptr<zi_asset>> replacements;
  for (const Slot &slot : slots_) {
    const std::shared_ptr<Entry> entry = slot.entry.lock();
    // An import still running has no full array yet, so its loop below does not run.
    const vq_sptr<zi_array> full = entry && entry->full ? vq_query<zi_array>(entry->full->base()) : vq_sptr<zi_array>();
    for (uint64_t i = 0; full && i < full->_count(); ++i) {
      const vq_sptr<zi_asset> asset = vq_query<zi_asset>(full->_element(i));
      if (!asset) continue;
      const vq_sptr<zi_asset> held = engine->_asset(asset->_handle());
      // A held asset with status 1 or 3 is replaced; one with status 0 is already complete and
      // stays, as does the very same object.
      if (held && held != asset && VQAsset::assetWithAsset(held)->status != 0) replacements.push_back(asset);
    }
  }
  if (replacements.empty()) return library;
  std::vector<zi_object *> items;
  for (const auto &asset : replacements) items.push_back(asset.get());
  return VQObject::newWithObject(engine->_replace_assets(zi_array::create(items.data(), items.size())));
}
