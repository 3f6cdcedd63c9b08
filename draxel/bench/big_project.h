/*
 * Assets, nodes and child ids are gathered in vectors and handed to a new library in bulk; the
 * second function then wraps that library for a story. Both functions spell node ids the same way,
 * "node-" and a number, so the pattern must change in both together. The story passed in must
 * already be owned by a shared pointer, because shared_from_this is called on it.
 */
#pragma once
// A large project for the package and document benchmarks: 10,000 clip
// assets under one root (about 50,000 engine objects) and 1,000 collapsed
// nodes in the library pane's settings.

#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"
#include "story/VQStoryNode.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_graph.h"

#include <vector>

inline vq_sptr<zi_library> bigProjectLibrary() {
  std::vector<vq_sptr<zi_asset>> assets;
  std::vector<vq_sptr<zi_storynode>> nodes;
  std::vector<vq_sptr<zi_string>> childIds;
  const vq_sptr<zi_string> rootId = VQEngineString("root");
  for (int i = 0; i < 10000; ++i) {
    const QString name = QStringLiteral("Clip %1").arg(i);
    const auto asset = zi_asset::create(
        zi_handle::create(VQEngineString(name)),
        vq_dict_of({{zi_string::create("name"), VQEngineString(name)},
                    {zi_string::create("level"), zi_string::create("Clip")},
                    {zi_string::create("url"), VQEngineString("file:///media/" + name + ".mov")}}),
        zi_vpin::create(zi_string::create("out"), nullptr));
    assets.push_back(asset);
    const vq_sptr<zi_string> id = VQEngineString(QStringLiteral("node-%1").arg(i));
    // The node names its parent by rootId and its asset by handle, so the children can be made
    // before the root node exists.
    nodes.push_back(zi_storynode::create(id, rootId, zi_array::create(), asset->_handle()));
    childIds.push_back(id);
  }
  const auto rootAsset = zi_asset::create(zi_handle::create(VQEngineString("Film")),
                                          vq_dict_of({{zi_string::create("name"), zi_string::create("Film")},
                                                      {zi_string::create("level"), zi_string::create("Project")}}),
                                          zi_vpin::create(zi_string::create("out"), nullptr));
  assets.push_back(rootAsset);
  // The root has no parent, and its child ids keep the loop's order, node-0 to node-9999.
  const auto root = zi_storynode::create(rootId, nullptr, vq_array_from(childIds), rootAsset->_handle());
  nodes.push_back(root);
  return zi_library::create()->_replace_assets(vq_array_from(assets))->_with_nodes(vq_array_from(nodes))->_with_root(root);
}

// Installs the library in the story and collapses its first 1,000 nodes.
inline void fillBigProject(VQStory &story) {
  story.setLibrary(VQLibrary::libraryWithLibrary(bigProjectLibrary(), story.shared_from_this()));
  QVariantList collapsed;
  // The lookups need the library set above. They cover node-0 to node-999, a tenth of the root's
  // children.
  for (int i = 0; i < 1000; ++i)
    collapsed.append(QVariant::fromValue(story.nodeCache().value(QStringLiteral("node-%1").arg(i))));
  story.setUiSettings({{"collapsed.storyNodes", collapsed}});
}
