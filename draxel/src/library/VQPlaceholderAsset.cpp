#include "library/VQPlaceholderAsset.h"

#include "library/VQMediaAssets.h"

vq_sptr<zi_asset> VQPlaceholderAssetFromURL(const QUrl &url) { return VQStubAssetFromURL(url); }
