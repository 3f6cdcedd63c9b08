#pragma once
// The stand-in asset for a file or web address while it is being imported.

#include "vqbase/vq_asset.h"

#include <QUrl>

// {"name": file name without extension, or the host of a web address; "url":
// the absolute address; "status": 1; "type": ""}, a handle of the name, and a
// graph whose output pin "out" holds 0.
vq_sptr<zi_asset> VQPlaceholderAssetFromURL(const QUrl &url);
