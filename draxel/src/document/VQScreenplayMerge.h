#pragma once
// A screenplay made by the timeline library (a new boilerplate or an imported
// Fountain file) joined to the project: its assets dated, its top node hung
// last under the library root, and everything as one update list.

#include "story/VQStoryNode.h"

#include "vqbase/vq_dict.h"
#include "vqbase/vq_library.h"

#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <optional>

struct VQScreenplayUpdate {
  QVariantList assetList; // VQObjects of engine assets and story nodes, for "AssetList"
  vq_sptr<zi_string> nodeId; // the attached node's id
};

// The levels a new screenplay is made of, from the structure's levels (root
// first): those after the root up to and including "Scene"; just "Scene" when
// the structure has none; empty when "Scene" comes right after the root.
QStringList VQNewScreenplayLevels(const QStringList &structureLevels);
// The name, or the name followed by a blank and 2, 3, ... until no taken name equals it.
QString VQUniqueName(const QString &name, const QStringList &taken);

// From the {"library", "node"} of the screenplay boilerplate; the node is
// renamed when a child of the root already has its name. None without a node.
std::optional<VQScreenplayUpdate> VQNewScreenplayUpdate(const VQStoryNodePtr &root, const vq_sptr<zi_dict> &boilerplate);
// From the {"library", "node"} of a Fountain import of the file at url: the
// node is named after the file and carries its "url" and the frame rate.
std::optional<VQScreenplayUpdate> VQImportedScreenplayUpdate(const VQStoryNodePtr &root, const vq_sptr<zi_dict> &imported,
                                                             const QUrl &url, double frameRate);
