/*
 * Story trees are assembled in maps keyed by node id and become an engine library only in build().
 * Nodes and assets are not edited in place: a change makes a new object from the old one's parts
 * and stores it under the same id. Nodes name their assets by handle, so an asset can be replaced
 * as long as its handle is carried over. Parents must be added before their children, and ids
 * passed to the other methods must come from add().
 */
#include "story_test_support.h"

#include "library/VQEngineBridge.h"
#include "vqtimeline/vq_clip.h"
#include "library/VQTagNode.h"

#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_group.h"

#include <vector>

QString LibraryBuilder::add(const QString &parentId, const QString &name, const QString &level, const QString &type,
                            const vq_sptr<zi_instance> &object) {
  vq_sptr<zi_instance> made = object;
  const vq_sptr<zi_string> levelText = VQEngineString(level);
  // An object passed in wins; without one, only a story level gets a group, and other levels leave
  // the asset without an object.
  if (!made && zi_group::is_story_level(levelText.get())) made = zi_group::create(levelText);
  vq_sptr<zi_dict> meta = vq_dict_of({{zi_string::create("name"), VQEngineString(name)},
                                      {zi_string::create("level"), levelText},
                                      {zi_string::create("type"), VQEngineString(type)}});
  vq_sptr<zi_asset> asset = zi_asset::create(zi_handle::create(VQEngineString(name)), meta, made);
  vq_sptr<zi_storynode> node =
      zi_storynode::create(parentId.isEmpty() ? vq_sptr<zi_string>() : VQEngineString(parentId), asset->_handle());
  const QString id = VQQString(node->_node_id());
  if (!parentId.isEmpty()) nodes_[parentId] = nodes_[parentId]->_add_child(node->_node_id());
  if (root_.isEmpty()) root_ = id;
  order_.append(id);
  nodes_.insert(id, node);
  assets_.insert(id, asset);
  return id;
}

void LibraryBuilder::setChildren(const QString &id, const QStringList &children) {
  std::vector<vq_sptr<zi_string>> ids;
  for (const QString &child : children) ids.push_back(VQEngineString(child));
  const vq_sptr<zi_storynode> old = nodes_.value(id);
  // Id, parent and asset handle are kept. The children are not looked up, so the list may name
  // absent nodes or one node twice.
  nodes_[id] = zi_storynode::create(old->_node_id(), old->_parent_id(), vq_array_from(ids), old->_handle());
}

void LibraryBuilder::setMeta(const QString &id, const char *key, const vq_sptr<zi_object> &value) {
  const vq_sptr<zi_asset> old = assets_.value(id);
  vq_sptr<zi_dict> meta = old->_meta()->_merge(vq_dict_of({{zi_string::create(key), value}}));
  assets_[id] = zi_asset::create(old->_handle(), meta, old->_object());
}

void LibraryBuilder::setObject(const QString &id, const vq_sptr<zi_instance> &object) {
  const vq_sptr<zi_asset> old = assets_.value(id);
  assets_[id] = zi_asset::create(old->_handle(), old->_meta(), object);
}

void LibraryBuilder::use(const QString &parentId, const QString &childId, double seconds) {
  // The list grows with each call and the whole timeline is rebuilt from it, replacing the
  // parent's former object. Using a child twice gives two clips.
  used_[parentId].append({assets_.value(childId)->_handle(), seconds});
  setObject(parentId, timelineOfHandles(used_.value(parentId)));
}

vq_sptr<zi_timeline> timelineOfHandles(const QList<std::pair<vq_sptr<zi_handle>, double>> &handles) {
  std::vector<vq_sptr<zi_object>> segments;
  double t = 0;
  for (const auto &[handle, seconds] : handles) {
    // Lengths of 10 and 5 seconds give segments from 0 to 10 and from 10 to 15: each end is the
    // next start, so no gap arises.
    segments.push_back(zi_segment::create(zi_clip::create(handle, 0, seconds), t, t + seconds));
    t += seconds;
  }
  const auto track = zi_track::create(vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(segments)}}));
  return zi_timeline::create(vq_dict_of({{zi_timeline::kTracksKey(), vq_array_from(std::vector<vq_sptr<zi_object>>{track})}}));
}

vq_sptr<zi_library> LibraryBuilder::build() const {
  std::vector<vq_sptr<zi_asset>> assets;
  std::vector<vq_sptr<zi_storynode>> nodes;
  for (const QString &id : order_) {
    // Only the asset is left out; its node still goes in, with a handle that leads to no asset.
    if (!dropped_.contains(id)) assets.push_back(assets_.value(id));
    nodes.push_back(nodes_.value(id));
  }
  vq_sptr<zi_library> library = zi_library::create()->_replace_assets(vq_array_from(assets));
  library = library->_with_nodes(vq_array_from(nodes));
  // The root is read from the map here because its node is replaced whenever it gains a child; one
  // kept from add() would lack them.
  return root_.isEmpty() ? library : library->_with_root(nodes_.value(root_));
}

vq_sptr<zi_array> engineArray(const QList<vq_sptr<zi_object>> &objects) { return vq_array_from(objects); }
