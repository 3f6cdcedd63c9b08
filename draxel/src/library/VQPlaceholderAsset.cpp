/*
 * Builds a small but complete asset, with metadata, handle and graph, from the URL text alone,
 * without opening the file.
 */
#include "library/VQPlaceholderAsset.h"

#include "library/VQEngineBridge.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_graph.h"

#include <QFileInfo>

vq_sptr<zi_asset> VQPlaceholderAssetFromURL(const QUrl &url) {
  // completeBaseName cuts only at the last dot: "shot.0001.exr" gives "shot.0001".
  const QString name = url.isLocalFile() ? QFileInfo(url.toLocalFile()).completeBaseName() : url.host();
  const vq_sptr<zi_string> nameText = VQEngineString(name);
  vq_sptr<zi_dict> meta = vq_dict_of({{zi_string::create("name"), nameText},
                                      {zi_string::create("url"), VQEngineString(url.toString(QUrl::FullyEncoded))},
                                      {zi_string::create("status"), vq_value_of<int32_t>({1})},
                                      {zi_string::create("type"), zi_string::create("")}});
  // The constant 0 gives the graph an output although no media has been read yet.
  vq_sptr<zi_vpin> out = zi_vpin::create(zi_string::create("out"), vq_value_of<double>({0.0}));
  vq_sptr<zi_graph> graph = zi_graph::create(vq_dict_of({{zi_graph::kOutputKey(), out}}));
  return zi_asset::create(zi_handle::create(nameText), meta, graph);
}
