#pragma once
// A timeline tab's overlay on the document's library: the changes of one
// editing gesture collect in a pending library that the timeline reads
// through, then go to the document in one update. The facade never installs,
// registers undo or posts notifications itself.

#include "library/VQDocumentProtocol.h"
#include "library/VQObject.h"

#include "vqbase/vq_library.h"

#include <QList>
#include <QPointer>
#include <QVariantMap>

#include <memory>

class VQLibraryFacade {
public:
  using ObjectPtr = std::shared_ptr<VQObject>;

  VQLibraryFacade();
  static std::shared_ptr<VQLibraryFacade> newWithLibrary(const ObjectPtr &library);

  // The last installed library; anything that is not a library clears it.
  void setLibrary(const ObjectPtr &library);
  void replaceAsset(const ObjectPtr &asset);
  void replaceAssets(const QList<ObjectPtr> &assets);
  void replaceNodes(const QList<ObjectPtr> &nodes);
  // An engine array of assets.
  void updateWithInfo(const ObjectPtr &assets);
  // A new object for the handle, keeping the metadata the timeline sees
  // (pending first, then installed).
  void setObject(const ObjectPtr &object, const std::shared_ptr<VQHandle> &handle);
  void setObject(const ObjectPtr &object, const ObjectPtr &meta, const std::shared_ptr<VQHandle> &handle);
  void updateHandle(const std::shared_ptr<VQHandle> &handle, const ObjectPtr &meta, const ObjectPtr &object);

  // Wrappers holding the pending, else installed, asset's object or
  // metadata; holding nothing (never null) when neither knows the handle.
  ObjectPtr objectForHandle(const std::shared_ptr<VQHandle> &handle) const;
  ObjectPtr metaForHandle(const std::shared_ptr<VQHandle> &handle) const;
  // The installed library with the pending assets in place (pending story
  // nodes are not shown); a new value on every call.
  ObjectPtr localLibrary() const;
  ObjectPtr lastValidLibrary() const;

  // Sends the pending changes under "AssetList" (the caller's other entries
  // pass through) and starts clean again. Sent even when nothing is pending.
  void postUpdatesWithInfo(const QVariantMap *info);
  void postPendingUpdates();
  // The pending assets as a drag update; they stay pending.
  void postLiveUpdate(const QVariantMap *info);
  void clearPendingUpdates();

  VQDocumentProtocol *docDelegate() const { return docDelegate_; }
  void setDocDelegate(VQDocumentProtocol *document) { docDelegate_ = document; }

private:
  vq_sptr<zi_asset> pendingOrInstalled(const std::shared_ptr<VQHandle> &handle) const;
  // Takes the pending library, leaving a clean one, as an "AssetList".
  QVariantList takePending();
  void send(const QVariantMap &change) const;

  vq_sptr<zi_library> lib_;
  vq_sptr<zi_library> local_;
  QPointer<VQDocumentProtocol> docDelegate_;
};
