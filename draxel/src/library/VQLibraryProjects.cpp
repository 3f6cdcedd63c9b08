// New projects, opened projects, paths in the story tree, a parent's group
// kept in step with its children, and the debug dumps.

#include "library/VQLibrary.h"

#include "library/VQEngineBridge.h"
#include "library/VQLevelDefaults.h"
#include "story/VQStory.h"
#include "story/VQStoryNode.h"
#include "story/VQStoryStructure.h"
#include "timeline_model/VQNormalizedFrameRate.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_screenplay.h"

#include <QSet>
#include <QtDebug>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {
// The root test comes first, so a structure whose top level is the scene or the shot still takes
// the project title. A shot appends to its level text: "Shot" would become "Shot 1A". Levels not
// named here show their own text.
QString levelNodeName(const VQStoryStructure &structure, const QString &level, const QString &title) {
  if (level == structure.root()) return title;
  if (level == VQQString(zi_group::kLevelScene())) return VQQString(zi_screenplay::kDefaultSceneTitleKey());
  if (level == VQQString(zi_group::kLevelShot())) return QStringLiteral("%1 1A").arg(level);
  return level;
}

// The range test runs on the normalized rate, not on the raw setting, so the result is finite and
// at least 1 whatever the settings hold.
double projectFrameRate(const QVariantMap &settings) {
  const double r = VQNormalizedFrameRate(settings.value(QStringLiteral("project.video.frameRate")).toDouble());
  // Missing, below one, or not finite (which would pass "r < 1"): the NTSC rate.
  return std::isfinite(r) && r >= 1.0 ? r : 30000.0 / 1001.0;
}

// Gives an empty string when the asset or its metadata is missing, so the dumps can print
// incomplete assets.
QString metaText(const vq_sptr<zi_asset> &asset, const char *key) {
  const vq_sptr<zi_dict> meta = asset ? asset->_meta() : nullptr;
  return meta ? VQQString(vq_query<zi_string>(meta->_value_for_key(zi_string::create(key)))) : QString();
}

// Prints one node, then its children two columns further in, looking each child up in the library
// by its id. `path` holds the ids from the start node down to this one and is shared by the whole
// recursion.
void dumpTree(const vq_sptr<zi_storynode> &node, const vq_sptr<zi_library> &library, int indent,
              QSet<QString> &path) {
  if (!node || !library) return;
  const QString id = VQQString(node->_node_id());
  // A damaged library can list its nodes in a loop: print each once per path.
  if (path.contains(id)) return;
  // The id is in the set only while its subtree prints. With A listing B and B listing A, the
  // second A returns at once, while a node listed under two separate parents prints under both.
  path.insert(id);
  const vq_sptr<zi_array> children = node->_children();
  std::printf("%*s node:   %s asset: ", indent, " ", id.toUtf8().constData());
  VQDumpAsset(library->_asset(node->_handle()), false);
  std::printf("%*s parent: %s children: %zu\n\n", indent, " ", VQQString(node->_parent_id()).toUtf8().constData(),
              size_t(children ? children->_count() : 0));
  for (uint64_t i = 0; children && i < children->_count(); ++i)
    dumpTree(library->_node(vq_query<zi_string>(children->_element(i))), library, indent + 2, path);
  path.remove(id);
}
} // namespace

// Builds one asset and one node per level, each level the only child of the one before. A parent
// can be finished only when its child exists, so each pass stores the previous level and the last
// level is stored after the loop.
std::shared_ptr<VQLibrary> VQLibrary::libraryWithStructure(const VQStoryStructure &structure,
                                                           const QVariantMap &settings,
                                                           const std::shared_ptr<VQStory> &story) {
  const QString title = settings.value(QStringLiteral("project.title")).toString();
  std::vector<vq_sptr<zi_asset>> assets;
  std::vector<vq_sptr<zi_storynode>> nodes;
  vq_sptr<zi_asset> previousAsset;
  vq_sptr<zi_storynode> previousNode;
  for (const QString &level : structure.levels()) {
    const vq_sptr<zi_string> levelText = VQEngineString(level);
    vq_sptr<zi_asset> asset =
        VQCreateAssetWithLevel(levelNodeName(structure, level, title), level, zi_group::create(levelText));
    if (level == VQQString(zi_group::kLevelShow())) {
      // The rate is merged into the metadata before the asset is linked to anything, so the
      // rebuilt group's asset below carries it too.
      const vq_sptr<zi_dict> meta =
          asset->_meta()->_merge(vq_dict_of({{zi_string::create("timescale"), vq_value_of<double>({projectFrameRate(settings)})}}));
      asset = zi_asset::create(asset->_handle(), meta, asset->_object());
    }
    // The link is made from both ends: the new node is created with its parent's id, and the
    // parent then gets this node's id. The first level has no previous node and gets a null parent
    // id.
    const vq_sptr<zi_storynode> node =
        zi_storynode::create(previousNode ? previousNode->_node_id() : vq_sptr<zi_string>(), asset->_handle());
    if (previousNode) nodes.push_back(previousNode->_add_child(node->_node_id()));
    if (previousAsset)
      if (auto rebuilt = VQAssetWithRebuiltGroup(previousAsset, asset, 0)) assets.push_back(rebuilt);
    previousAsset = asset;
    previousNode = node;
  }
  if (previousAsset) assets.push_back(previousAsset);
  if (previousNode) nodes.push_back(previousNode);
  vq_sptr<zi_library> library = zi_library::create()->_replace_assets(vq_array_from(assets));
  library = library->_with_nodes(vq_array_from(nodes));
  // Levels are stored from the top down, so the front node is the first level, already holding its
  // child. With a single level it is the node pushed after the loop.
  if (!nodes.empty()) library = library->_with_root(nodes.front());
  return libraryWithLibrary(library, story);
}

// Walks down from the root, matching one name per component. "/Film/Scene" splits at "/" into
// "Film", which must be the root's name, and "Scene", looked up among its children. A name
// containing "/" can be reached by starting the path with another character.
VQStoryNodePtr VQLibrary::nodeAtPath(const QString &path) const {
  VQStoryNodePtr node = rootNode();
  // The first character is the separator, whatever it is.
  if (path.isEmpty() || !node) return nullptr;
  const QChar separator = path.front();
  const QString rest = path.size() > 1 ? path.mid(1) : path;
  const QStringList components = rest.split(separator);
  if (components.first() != node->name()) return nullptr;
  for (qsizetype i = 1; i < components.size(); ++i) {
    VQStoryNodePtr next;
    for (const VQStoryNodePtr &child : node->children())
      if (child->name() == components[i]) {
        // Among children of the same name the first one wins, and the walk does not come back to
        // try the others.
        next = child;
        break;
      }
    if (!next) return nullptr;
    node = next;
  }
  return node;
}

vq_sptr<zi_asset> VQAssetWithObject(const vq_sptr<zi_asset> &asset, const vq_sptr<zi_instance> &object) {
  return asset ? zi_asset::create(asset->_handle(), asset->_meta(), object) : nullptr;
}

// Returns the parent with its group updated for the child. A missing child, a parent whose object
// is no group, or a group that refuses the child gives the parent back unchanged, so null comes
// back only for a null parent.
vq_sptr<zi_asset> VQAssetWithRebuiltGroup(const vq_sptr<zi_asset> &parent, const vq_sptr<zi_asset> &child,
                                          int32_t index) {
  if (!parent) return nullptr;
  const auto group = vq_query<zi_group>(parent->_object());
  if (!child || !group) return parent;
  const vq_sptr<zi_group> taken =
      group->_take_child(child->_handle(), index, vq_query<zi_group>(child->_object()), child->_meta());
  if (!taken) {
    qWarning("no valid group object");
    return parent;
  }
  return VQAssetWithObject(parent, taken);
}

// Besides returning the new asset, this installs it, together with `parentNode`, in the parent.
// Call it while the node still has its parent and its old asset, because both are read here. When
// removals follow one another, each reads the group the last one left.
std::shared_ptr<VQAsset> VQParentAssetWithoutNode(const VQStoryNodePtr &node, const vq_sptr<zi_storynode> &parentNode,
                                                  VQStory *story) {
  const VQStoryNodePtr parent = node ? node->parent() : nullptr;
  if (!parent) return nullptr;
  const vq_sptr<zi_asset> parentAsset = parent->asset() ? parent->asset()->asset() : nullptr;
  const vq_sptr<zi_asset> childAsset = node->asset() ? node->asset()->asset() : nullptr;
  const vq_sptr<zi_instance> childObject = childAsset ? childAsset->_object() : nullptr;
  const auto group = parentAsset ? vq_query<zi_group>(parentAsset->_object()) : nullptr;
  // Nothing to drop: the parent is not touched here, so a caller that needs its new node stored
  // must do that itself.
  if (!childObject || !group) return nullptr;
  const vq_sptr<zi_group> dropped = group->_drop_child(node->handle(), childObject);
  auto asset = VQAsset::assetWithAsset(VQAssetWithObject(parentAsset, dropped));
  asset->updateMetadataWithStory(story);
  parent->updateNode(parentNode, asset);
  return asset;
}

void VQDumpAsset(const vq_sptr<zi_asset> &asset, bool verbose) {
  const void *handle = asset ? static_cast<const void *>(asset->_handle().get()) : nullptr;
  // The encoded texts are kept in locals because constData() points into them until printf has
  // run.
  const QByteArray name = metaText(asset, "name").toUtf8(), level = metaText(asset, "level").toUtf8();
  if (verbose)
    std::printf("%p %s, %s, \t%s\n", handle, name.constData(), level.constData(), metaText(asset, "url").toUtf8().constData());
  else
    std::printf("%p %s, %s \n", handle, name.constData(), level.constData());
}

void VQDumpNodeTree(const vq_sptr<zi_storynode> &node, const vq_sptr<zi_library> &library, int indent) {
  QSet<QString> path;
  dumpTree(node, library, indent, path);
}

// A null library still prints the header with a count of 0 and the closing rules, but no tree.
void VQDumpLibrary(const vq_sptr<zi_library> &library) {
  const vq_sptr<zi_array> assets = library ? library->_assets() : nullptr;
  std::printf("----------- library size = %zu assets -----------\n", size_t(assets ? assets->_count() : 0));
  for (uint64_t i = 0; assets && i < assets->_count(); ++i) VQDumpAsset(vq_query<zi_asset>(assets->_element(i)), true);
  std::printf("%s\n", QByteArray(40, '-').constData());
  if (library) VQDumpNodeTree(library->_root(), library, 0);
  std::printf("%s\n\n", QByteArray(40, '-').constData());
  std::fflush(stdout);
}
