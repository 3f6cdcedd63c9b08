/*
 * Turns a screenplay's engine library into one list of assets and nodes to update in the project.
 * Both entry points start with partsOf(), which checks the input, dates the assets and finds the
 * node to attach; they then settle its name, rebuild the root's group and end with
 * appendAttachment(). The caller gets the list and the attached node's id, or none when a needed
 * part is absent, and has to apply the list itself.
 */
#include "document/VQScreenplayMerge.h"

#include "document/VQDocument.h"

#include "library/VQAsset.h"
#include "library/VQEngineDictBuilder.h"
#include "library/VQLibrary.h"
#include "library/VQMediaAssets.h"
#include "library/VQTagNode.h"
#include "story/VQScreenplayTitlePage.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_storynode.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_screenplay.h"

#include <QFileInfo>

#include <vector>

namespace {
QVariant wrapped(const vq_sptr<zi_object> &object) { return VQVariantFromObject(VQObject::newWithObject(object)); }

// Makes a new asset with the same handle and object; one without meta takes the entries as its
// whole meta.
vq_sptr<zi_asset> withMeta(const vq_sptr<zi_asset> &asset, const vq_sptr<zi_dict> &entries) {
  const vq_sptr<zi_dict> meta = asset->_meta();
  return zi_asset::create(asset->_handle(), meta ? meta->_merge(entries) : entries, asset->_object());
}

// Filled by partsOf(), which gives none unless each pointer is set. childCount is the root's count
// before the new child is added.
struct Parts {
  vq_sptr<zi_library> library; // its assets dated
  vq_sptr<zi_storynode> node;
  vq_sptr<zi_asset> asset; // the node's
  vq_sptr<zi_storynode> rootNode;
  vq_sptr<zi_asset> rootAsset;
  int32_t childCount = 0;
};

std::optional<Parts> partsOf(const VQStoryNodePtr &root, const vq_sptr<zi_dict> &result) {
  if (!root || !result) return std::nullopt;
  Parts parts;
  parts.library = vq_query<zi_library>(result->_value_for_key(zi_screenplay::kLibraryKey()));
  parts.node = vq_query<zi_storynode>(result->_value_for_key(zi_screenplay::kNodeKey()));
  parts.rootNode = root->baseNode();
  const auto rootAsset = root->asset();
  parts.rootAsset = rootAsset ? rootAsset->asset() : nullptr;
  if (!parts.library || !parts.node || !parts.rootNode || !parts.rootAsset) return std::nullopt;
  // Dating comes before the lookup below, so that parts.asset is the dated asset.
  parts.library = parts.library->_replace_assets(assetsWithCreationDate(parts.library->_assets()));
  parts.asset = parts.library->_asset(parts.node->_handle());
  if (!parts.asset) return std::nullopt;
  const vq_sptr<zi_array> children = parts.rootNode->_children();
  parts.childCount = int32_t(children ? children->_count() : 0);
  return parts;
}

// The attached node under the root, then the root with its new child.
void appendAttachment(const Parts &parts, QVariantList &list) {
  // The link is kept at both ends, the child naming its parent's id and the root listing the
  // child's, so both nodes go into the same update.
  list << wrapped(parts.node->_with_parent(parts.rootNode->_node_id()));
  list << wrapped(parts.rootNode->_add_child(parts.node->_node_id()));
}
} // namespace

// The level right under the root is left out when "Scene" lies deeper. Project, Show, Act, Scene:
// below is Show, Act, Scene, "Scene" is at 2, and mid(1, 2) gives Act, Scene. For Project, Scene
// it is at 0 and mid(0, 0) gives nothing.
QStringList VQNewScreenplayLevels(const QStringList &structureLevels) {
  const QStringList below = structureLevels.mid(1);
  const qsizetype scene = below.indexOf(QStringLiteral("Scene"));
  if (scene < 0) return {QStringLiteral("Scene")};
  return below.mid(scene > 0 ? 1 : 0, scene);
}

// Numbers go on the original name, not on the last candidate: "Film" with "Film" and "Film 2"
// taken gives "Film 3". Case counts in the comparison.
QString VQUniqueName(const QString &name, const QStringList &taken) {
  QString candidate = name;
  for (qint64 n = 2; taken.contains(candidate); ++n) candidate = QStringLiteral("%1 %2").arg(name).arg(n);
  return candidate;
}

std::optional<VQScreenplayUpdate> VQNewScreenplayUpdate(const VQStoryNodePtr &root, const vq_sptr<zi_dict> &boilerplate) {
  const auto parts = partsOf(root, boilerplate);
  if (!parts) return std::nullopt;
  VQScreenplayUpdate update;
  update.nodeId = parts->node->_node_id();
  const vq_sptr<zi_array> assets = parts->library->_assets();
  for (uint64_t i = 0; i < assets->_count(); ++i) update.assetList << wrapped(assets->_element(i));
  // The count from before the attachment is the index of a child added last: 3 under a root that
  // has three.
  update.assetList << wrapped(VQAssetWithRebuiltGroup(parts->rootAsset, parts->asset, parts->childCount));

  const QString name = VQAsset(parts->asset).name;
  QStringList taken;
  for (const VQStoryNodePtr &child : root->children()) taken << child->name();
  const QString unique = VQUniqueName(name, taken);
  // The renamed asset keeps its handle and follows the library's own copy in the list; a free name
  // adds nothing.
  if (unique != name) update.assetList << wrapped(withMeta(parts->asset, VQEngineDictBuilder().text("name", unique).dict()));
  appendAttachment(*parts, update.assetList);
  return update;
}

std::optional<VQScreenplayUpdate> VQImportedScreenplayUpdate(const VQStoryNodePtr &root, const vq_sptr<zi_dict> &imported,
                                                             const QUrl &url, double frameRate) {
  const auto parts = partsOf(root, imported);
  if (!parts) return std::nullopt;
  const QString path = url.toLocalFile();
  // The screenplay's own title names it; the file's name stands in without one.
  const auto show = vq_query<zi_storygroup>(parts->asset->_object());
  QString name = show ? VQScreenplayTitlePage::read(VQQString(show->_text())).titleName() : QString();
  // Only the last suffix is cut: "My.Film.fountain" gives "My.Film".
  if (name.isEmpty()) name = QFileInfo(path).completeBaseName();
  // Each call builds on the asset before it, so the last one carries name, url and timescale
  // together.
  vq_sptr<zi_asset> asset = withMeta(parts->asset, VQEngineDictBuilder().text("name", name).dict());
  asset = withMeta(asset, VQEngineDictBuilder().text("url", VQURLText(QUrl::fromLocalFile(path))).dict());
  asset = withMeta(asset, VQEngineDictBuilder().f64("timescale", frameRate).dict());
  const vq_sptr<zi_asset> rootAsset = VQAssetWithRebuiltGroup(parts->rootAsset, asset, parts->childCount);
  // The rebuilt root and the named asset go into the library first, so the loop below lists them
  // with the rest.
  const vq_sptr<zi_library> library = parts->library->_add_asset(rootAsset)->_add_asset(asset);

  VQScreenplayUpdate update;
  update.nodeId = parts->node->_node_id();
  const vq_sptr<zi_array> assets = library->_assets();
  for (uint64_t i = 0; i < assets->_count(); ++i) update.assetList << wrapped(assets->_element(i));
  const vq_sptr<zi_array> nodes = library->_nodes();
  for (uint64_t i = 0, n = nodes ? nodes->_count() : 0; i < n; ++i) {
    const auto node = vq_query<zi_storynode>(nodes->_element(i));
    // The attached node is skipped here because appendAttachment() adds it with its new parent,
    // which this copy lacks.
    if (node && zi_string::compare(node->_node_id().get(), update.nodeId.get()) != 0) update.assetList << wrapped(node);
  }
  appendAttachment(*parts, update.assetList);
  return update;
}
