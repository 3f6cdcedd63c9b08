/*
 * Gathers replaced assets and story nodes in a pending library, local_, and looks there before the
 * installed one, lib_. Library values are not edited in place: an edit stores the value the engine
 * returns back into local_. Edits call local_ without a null check, so it must stay set; the
 * constructor and each reset put an empty library there. Posting turns the pending content into an
 * "AssetList" entry and passes it to the document delegate, which has to be set first for anything
 * to arrive. Installing stays with the document, and setLibrary then brings the result back.
 */
#include "library/VQLibraryFacade.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_storynode.h"

#include <vector>

namespace {
template <class T> vq_sptr<T> engineOf(const std::shared_ptr<VQObject> &object) {
  return object ? vq_query<T>(object->base()) : nullptr;
}

QVariant wrap(const vq_sptr<zi_object> &object) { return VQVariantFromObject(VQObject::newWithObject(object)); }
} // namespace

VQLibraryFacade::VQLibraryFacade() : local_(zi_library::create()) {}

std::shared_ptr<VQLibraryFacade> VQLibraryFacade::newWithLibrary(const ObjectPtr &library) {
  auto facade = std::make_shared<VQLibraryFacade>();
  facade->setLibrary(library);
  return facade;
}

void VQLibraryFacade::setLibrary(const ObjectPtr &library) { lib_ = engineOf<zi_library>(library); }

void VQLibraryFacade::replaceAsset(const ObjectPtr &asset) {
  if (const auto engine = engineOf<zi_asset>(asset)) local_ = local_->_add_asset(engine);
}

void VQLibraryFacade::replaceAssets(const QList<ObjectPtr> &assets) {
  if (assets.isEmpty()) return;
  // The smart pointers here keep the engine objects referenced while items holds bare addresses,
  // so this vector has to outlive the array's creation.
  std::vector<vq_sptr<zi_asset>> entries;
  for (const ObjectPtr &asset : assets) entries.push_back(engineOf<zi_asset>(asset));
  std::vector<zi_object *> items;
  for (const auto &entry : entries) items.push_back(entry.get());
  local_ = local_->_replace_assets(zi_array::create(items.data(), items.size()));
}

void VQLibraryFacade::replaceNodes(const QList<ObjectPtr> &nodes) {
  std::vector<vq_sptr<zi_storynode>> found;
  for (const ObjectPtr &node : nodes)
    if (auto engine = engineOf<zi_storynode>(node)) found.push_back(engine);
  // When no wrapper held a story node, the pending library stays the same value.
  if (found.empty()) return;
  std::vector<zi_object *> items;
  for (const auto &node : found) items.push_back(node.get());
  local_ = local_->_with_nodes(zi_array::create(items.data(), items.size()));
}

void VQLibraryFacade::updateWithInfo(const ObjectPtr &assets) {
  local_ = local_->_replace_assets(engineOf<zi_array>(assets));
}

vq_sptr<zi_asset> VQLibraryFacade::pendingOrInstalled(const std::shared_ptr<VQHandle> &handle) const {
  const vq_sptr<zi_handle> engine = handle ? handle->handle() : nullptr;
  if (!engine) return nullptr;
  // A pending asset wins as a whole: if it has no metadata, metaForHandle gives an empty wrapper
  // even when the installed asset has some.
  if (auto pending = local_ ? local_->_asset(engine) : nullptr) return pending;
  return lib_ ? lib_->_asset(engine) : nullptr;
}

void VQLibraryFacade::setObject(const ObjectPtr &object, const std::shared_ptr<VQHandle> &handle) {
  // An asset is built whole from handle, metadata and object, so the metadata seen now must be
  // passed on or the edit would drop it.
  const vq_sptr<zi_asset> seen = pendingOrInstalled(handle);
  local_ = local_->_add_asset(zi_asset::create(handle ? handle->handle() : nullptr, seen ? seen->_meta() : nullptr,
                                               engineOf<zi_instance>(object)));
}

void VQLibraryFacade::setObject(const ObjectPtr &object, const ObjectPtr &meta, const std::shared_ptr<VQHandle> &handle) {
  local_ = local_->_add_asset(
      zi_asset::create(handle ? handle->handle() : nullptr, engineOf<zi_dict>(meta), engineOf<zi_instance>(object)));
}

void VQLibraryFacade::updateHandle(const std::shared_ptr<VQHandle> &handle, const ObjectPtr &meta,
                                   const ObjectPtr &object) {
  // The two arguments trade places here. Both have the same type, so the compiler would not notice
  // a swap.
  setObject(object, meta, handle);
}

VQLibraryFacade::ObjectPtr VQLibraryFacade::objectForHandle(const std::shared_ptr<VQHandle> &handle) const {
  const vq_sptr<zi_asset> asset = pendingOrInstalled(handle);
  return VQObject::newWithObject(asset ? vq_sptr<zi_object>(asset->_object()) : nullptr);
}

VQLibraryFacade::ObjectPtr VQLibraryFacade::metaForHandle(const std::shared_ptr<VQHandle> &handle) const {
  const vq_sptr<zi_asset> asset = pendingOrInstalled(handle);
  return VQObject::newWithObject(asset ? vq_sptr<zi_object>(asset->_meta()) : nullptr);
}

VQLibraryFacade::ObjectPtr VQLibraryFacade::localLibrary() const {
  // With no installed library the pending one is returned itself, its story nodes included.
  if (lib_ && local_) return VQObject::newWithObject(lib_->_replace_assets(local_->_assets()));
  return VQObject::newWithObject(local_ ? local_ : lib_);
}

VQLibraryFacade::ObjectPtr VQLibraryFacade::lastValidLibrary() const { return VQObject::newWithObject(lib_); }

QVariantList VQLibraryFacade::takePending() {
  // Keeps the old library referenced while local_ is reset. Assets are listed before nodes in one
  // flat list: two assets and one node give three entries.
  const vq_sptr<zi_library> taken = local_;
  local_ = zi_library::create();
  QVariantList list;
  for (const auto &all : {taken->_assets(), taken->_nodes()})
    for (uint64_t i = 0; all && i < all->_count(); ++i) list.append(wrap(all->_element(i)));
  return list;
}

void VQLibraryFacade::send(const QVariantMap &change) const {
  // The QPointer becomes null once the document is destroyed; the change is then dropped.
  if (docDelegate_) docDelegate_->updateAssets(change);
}

void VQLibraryFacade::postUpdatesWithInfo(const QVariantMap *info) {
  if (!local_) return;
  QVariantMap change = info ? *info : QVariantMap();
  change.insert(QStringLiteral("AssetList"), takePending());
  send(change);
}

void VQLibraryFacade::postPendingUpdates() {
  if (!local_) return;
  send({{QStringLiteral("AssetList"), takePending()}, {QStringLiteral("updateMedia"), false}});
}

void VQLibraryFacade::postLiveUpdate(const QVariantMap *info) {
  if (!local_) return;
  QVariantMap change = info ? *info : QVariantMap();
  // One entry holding the whole asset array, unlike takePending, which lists the assets one by
  // one. Pending story nodes are left out. These inserts follow the copy of info, so they override
  // entries of the same name.
  change.insert(QStringLiteral("AssetList"), QVariantList{wrap(local_->_assets())});
  change.insert(QStringLiteral("changeType"), QStringLiteral("pinChanged"));
  change.insert(QStringLiteral("updateType"), QStringLiteral("dragEvent"));
  change.insert(QStringLiteral("updateMedia"), false);
  send(change);
}

void VQLibraryFacade::clearPendingUpdates() { local_ = zi_library::create(); }
