/*
 * Makes the graphs for library assets and generated clips, and swaps or removes the media source
 * inside an existing graph. Graph edits go through a zi_mgraph created from the graph and read
 * back with _graph(). A refresh takes the address from the asset's metadata, describes the media
 * there, rebuilds the metadata from those facts and then puts a new loader where the old one was
 * found, using the same source search and replacement that the other functions offer.
 */
#include "library/VQAssetGraphs.h"

#include "library/VQEngineDictBuilder.h"
#include "library/VQMediaAssets.h"
#include "library/VQTagNode.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_media.h"
#include "vqbase/vq_media_keys.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_color_generator.h"
#include "vqtimeline/vq_text_generator.h"
#include "vqtimeline/vq_transition.h"

#include <array>

namespace {
// Gives null for null metadata, so callers can look up a key without first checking that the asset
// has any.
vq_sptr<zi_object> metaEntry(const vq_sptr<zi_dict> &meta, const char *key) {
  return meta ? meta->_value_for_key(zi_string::create(key)) : nullptr;
}

// A null pin matches only another null pin. Two different pointers still count as the same pin
// when _compare returns 0.
bool sameObject(const vq_sptr<zi_pin> &a, const vq_sptr<zi_pin> &b) {
  if (!a || !b) return !a && !b;
  return a.get() == b.get() || a->_compare(b) == 0;
}
} // namespace

vq_sptr<zi_graph> VQAssetGraph(const vq_sptr<zi_asset> &asset) {
  const vq_sptr<zi_dict> meta = asset ? asset->_meta() : nullptr;
  const auto type = vq_query<zi_string>(metaEntry(meta, "type"));
  const auto description = vq_query<zi_dict>(metaEntry(meta, "media-info"));
  // Both entries are needed: an asset typed "audio" but without a "media-info" dictionary is not
  // treated as audio only.
  const bool audioOnly = type && description && VQQString(type) == QLatin1String("audio");
  return zi_asset_loader::create_asset_graph(asset, audioOnly);
}

vq_sptr<zi_graph> VQCreateTextGraph(const vq_sptr<zi_dict> &parameters) {
  return zi_text_generator::create_text_graph(parameters);
}

vq_sptr<zi_graph> VQCreateColorGraph(const vq_sptr<zi_dict> &parameters) {
  return zi_color_generator::create_color_graph(parameters);
}

vq_sptr<zi_graph> VQCreateTransitionGraph(const vq_sptr<zi_pin> &previous, const vq_sptr<zi_pin> &next,
                                          const vq_sptr<zi_dict> &parameters) {
  return zi_transition::create_transition_graph(previous, next, parameters);
}

// Searches the links, not the nodes, so a loader that feeds nothing is not found. With several
// linked loaders, the one in the earliest link is returned.
vq_sptr<zi_pin> VQMediaSourceOfGraph(const vq_sptr<zi_graph> &graph) {
  const vq_sptr<zi_array> links = graph ? graph->_links() : nullptr;
  for (uint64_t i = 0; links && i < links->_count(); ++i) {
    const auto link = vq_query<zi_link>(links->_element(i));
    if (!link) continue;
    const vq_sptr<zi_pin> source = link->_source();
    if (vq_query<zi_asset_loader>(source)) return source;
  }
  return nullptr;
}

vq_sptr<zi_graph> VQGraphReplacingSource(const vq_sptr<zi_graph> &graph, const vq_sptr<zi_pin> &oldNode,
                                         const vq_sptr<zi_pin> &newPin) {
  if (!graph) return nullptr;
  const vq_sptr<zi_mgraph> m = zi_mgraph::create(graph);
  const vq_sptr<zi_array> links = graph->_links();
  // The loop walks the links of the original graph while the changes go to m. If oldNode is null,
  // the links without a source are the ones connected to newPin, and no pin is deleted below.
  for (uint64_t i = 0; links && i < links->_count(); ++i) {
    const auto link = vq_query<zi_link>(links->_element(i));
    if (link && sameObject(link->_source(), oldNode)) m->_connect(newPin, link->_destination());
  }
  if (oldNode) m->_del_pin(oldNode);
  return m->_graph();
}

vq_sptr<zi_graph> VQEditableGraph(const vq_sptr<zi_graph> &graph) {
  const vq_sptr<zi_pin> source = VQMediaSourceOfGraph(graph);
  if (!source) return graph;
  const vq_sptr<zi_mgraph> m = zi_mgraph::create(graph);
  // Unlike VQGraphReplacingSource, nothing is connected in place of the deleted loader.
  m->_del_pin(source);
  return m->_graph();
}

vq_sptr<zi_asset> VQRefreshAssetFromMedia(const vq_sptr<zi_asset> &asset) {
  if (!asset) return nullptr;
  const vq_sptr<zi_dict> oldMeta = asset->_meta();
  const auto urlEntry = vq_query<zi_string>(metaEntry(oldMeta, "url"));
  const QString urlText = VQQString(urlEntry);
  // StrictMode turns a malformed address into an invalid URL, which is not a local file, so
  // description stays null and the asset is handled as external below.
  const QUrl url = urlEntry ? QUrl(urlText, QUrl::StrictMode) : QUrl();
  const QVariantMap fileInfo = VQFileInfo(url);

  vq_sptr<zi_dict> description;
  // Only local files are read: a web address never reaches the media layer.
  if (url.isLocalFile())
    if (vq_sptr<zi_media> media = vq_media_info_create(VQEngineString(url.toLocalFile())))
      description = media->_info();

  auto [start, end, fps, width, height, type] = VQMediaFactsOf(description, 24.0);
  // The order of these two checks matters: an audio address without a description ends as
  // "external", not "audio". Its end becomes one frame, so at 24 fps it is 1.0 / 24, about 0.042.
  if (VQIsAudioURL(url)) type = zi_string::create("audio");
  if (!description) {
    type = zi_string::create("external");
    end = 1.0 / fps;
  }

  vq_sptr<zi_dict> meta = oldMeta;
  // An empty or reversed range writes none of the new facts, and the asset keeps its old metadata,
  // even if that is null.
  if (start < end) {
    VQEngineDictBuilder values;
    values.f64("start", start)
        .f64("end", end)
        .f64("file-duration", end - start)
        .text("file-size", fileInfo.value("file-size").toString())
        .text("file-created", fileInfo.value("file-created").toString())
        .text("file-modified", fileInfo.value("file-modified").toString())
        .f64("timescale", fps)
        .f64("scrub-time", 0.0)
        .set("url", urlEntry)
        .u32("width", width)
        .u32("height", height)
        .set("type", type)
        .i32("status", 0)
        .set("media-info", description);
    const vq_sptr<zi_dict> fresh = values.dict();
    meta = oldMeta ? oldMeta->_merge(fresh) : fresh;
  }

  // The loader is made even when description is null, so an asset whose media could not be
  // described still gets a new one.
  const vq_sptr<zi_asset_loader> loader = zi_asset_loader::create(description);
  const auto graph = vq_query<zi_graph>(asset->_object());
  // Replacing only the loader keeps the rest of the asset's graph. When the object is not a graph,
  // or has no linked loader, the new loader itself becomes the asset's object.
  if (const vq_sptr<zi_pin> source = graph ? VQMediaSourceOfGraph(graph) : nullptr)
    if (const vq_sptr<zi_graph> replaced = VQGraphReplacingSource(graph, source, loader))
      return zi_asset::create(asset->_handle(), meta, replaced);
  return zi_asset::create(asset->_handle(), meta, loader);
}

vq_sptr<zi_array> VQRefreshAssetsFromMedia(const vq_sptr<zi_array> &assets) {
  // A null input gives an empty array, not null. The result is reassigned on each pass because
  // insert hands back the array that holds the new element.
  vq_sptr<zi_array> result = zi_array::create();
  for (uint64_t i = 0; assets && i < assets->_count(); ++i)
    if (const auto asset = vq_query<zi_asset>(assets->_element(i)))
      result = zi_array::insert(result.get(), VQRefreshAssetFromMedia(asset).get(), ~0ul);
  return result;
}
