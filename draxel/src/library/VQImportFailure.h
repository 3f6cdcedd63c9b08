#pragma once
// Imports whose file could not be read. The stub stays in the library, and
// is saved with the project, marked as failed with why, so that opening the
// project does not read it again; the user retries or removes it.

#include "library/VQAsset.h"

#include "vqbase/vq_asset.h"

#include <QString>

#include <memory>

// The "status" of a failed import (0 complete, 1 being read).
constexpr qint32 VQImportFailedStatus = 3;

bool VQIsFailedImport(const std::shared_ptr<VQAsset> &asset);
// Why its file could not be read; empty unless it failed.
QString VQImportErrorOf(const std::shared_ptr<VQAsset> &asset);
// The stub marked as failed with why, or, with status 1 and no reason, as
// waiting to be read again.
vq_sptr<zi_asset> VQStubAssetWithImportState(const vq_sptr<zi_asset> &stub, int32_t status, const QString &reason);
