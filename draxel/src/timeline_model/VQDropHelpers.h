#pragma once
// What is dropped on a timeline, as engine assets: files and web addresses
// become new assets; library references (keys of the drag stash) become the
// stashed asset or story node. Safe on the drop-import worker threads.

#include "library/VQObject.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

using VQObjectList = QList<std::shared_ptr<VQObject>>;

// A new asset of the file or web address; null when none can be made.
std::shared_ptr<VQObject> VQObjectAssetFromURL(const QUrl &url);
// The assets of the addresses that gave one, in order.
VQObjectList VQObjectAssetsFromURLs(const QList<QUrl> &urls);
// The engine asset stashed under the key; null for no entry and for
// "external" assets (files and web links outside the project).
std::shared_ptr<VQObject> VQStashedAsset(const QString &key);
VQObjectList VQStashedAssets(const QStringList &keys);
// The engine story node stashed under the key; null for no entry.
std::shared_ptr<VQObject> VQStashedStoryNode(const QString &key);
