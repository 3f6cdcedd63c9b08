#pragma once
// Metadata of the assets the program makes itself (story levels, clips,
// arcs, text, transitions, folders), picked by level.

#include "library/VQEngineDictBuilder.h"

#include "vqbase/vq_asset.h"

#include <QString>

// The name of the logged-in user: the account's full name, else the login.
QString VQUserFullName();

// The state every new asset starts in: untagged, unrated, enabled, unmuted,
// unlocked, not omitted, volume 0.
VQEngineDictBuilder &VQDefaultClipState(VQEngineDictBuilder &meta);

vq_sptr<zi_dict> VQDefaultProjectMeta(const QString &name);
vq_sptr<zi_dict> VQDefaultArcMeta(const QString &name, double duration);
vq_sptr<zi_dict> VQDefaultTextClipMeta(const QString &name, double duration);
vq_sptr<zi_dict> VQDefaultTransitionClipMeta(const QString &name, double duration);
vq_sptr<zi_dict> VQDefaultClipMeta(const QString &name, const QString &level);

// A new asset (fresh handle named after the node) over object, with the
// level's default metadata.
vq_sptr<zi_asset> VQCreateAssetWithLevel(const QString &name, const QString &level,
                                         const vq_sptr<zi_instance> &object);
vq_sptr<zi_asset> VQCreateArcAsset(const QString &name, const vq_sptr<zi_instance> &object, double duration);
