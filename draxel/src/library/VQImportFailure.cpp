/*
 * Keeps an import's state in the asset's own metadata, as a status number and a reason text, and
 * reads it back from there.
 */
#include "library/VQImportFailure.h"

#include "library/VQEngineBridge.h"
#include "library/VQEngineDictBuilder.h"

#include "vqbase/vq_string.h"

namespace {
const char *const kImportErrorKey = "import-error";
}

bool VQIsFailedImport(const std::shared_ptr<VQAsset> &asset) {
  return asset && asset->status == VQImportFailedStatus;
}

QString VQImportErrorOf(const std::shared_ptr<VQAsset> &asset) {
  const vq_sptr<zi_asset> engine = asset ? asset->asset() : nullptr;
  const vq_sptr<zi_dict> meta = engine ? engine->_meta() : nullptr;
  // The query gives null when the key is absent or holds something other than a string, and both
  // cases read as no reason.
  const auto reason = meta ? vq_query<zi_string>(meta->_value_for_key(zi_string::create(kImportErrorKey))) : nullptr;
  return reason ? VQQString(reason) : QString();
}

vq_sptr<zi_asset> VQStubAssetWithImportState(const vq_sptr<zi_asset> &stub, int32_t status, const QString &reason) {
  if (!stub) return stub;
  const vq_sptr<zi_dict> state = VQEngineDictBuilder().i32("status", status).text(kImportErrorKey, reason).dict();
  // Merging puts the two state keys over the stub's metadata; a stub without metadata gets these
  // two keys alone.
  const vq_sptr<zi_dict> meta = stub->_meta() ? stub->_meta()->_merge(state) : state;
  return zi_asset::create(stub->_handle(), meta, stub->_object());
}
