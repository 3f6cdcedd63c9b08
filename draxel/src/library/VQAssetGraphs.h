#pragma once
// Graphs of assets and clips: the clip graph of a library asset, the graphs
// of generated clips, a clip's graph without its media source, and assets
// re-read from their (relinked) media files.

#include "vqbase/vq_asset.h"
#include "vqbase/vq_graph.h"

vq_sptr<zi_graph> VQAssetGraph(const vq_sptr<zi_asset> &asset);
vq_sptr<zi_graph> VQCreateTextGraph(const vq_sptr<zi_dict> &parameters);
vq_sptr<zi_graph> VQCreateColorGraph(const vq_sptr<zi_dict> &parameters);
vq_sptr<zi_graph> VQCreateTransitionGraph(const vq_sptr<zi_pin> &previous, const vq_sptr<zi_pin> &next,
                                          const vq_sptr<zi_dict> &parameters);

// The asset loader feeding the graph, or null.
vq_sptr<zi_pin> VQMediaSourceOfGraph(const vq_sptr<zi_graph> &graph);
// The graph with every input the old node fed fed by the new pin instead,
// and the old node gone.
vq_sptr<zi_graph> VQGraphReplacingSource(const vq_sptr<zi_graph> &graph, const vq_sptr<zi_pin> &oldNode,
                                         const vq_sptr<zi_pin> &newPin);
// The graph without its media source (the graph itself when it has none).
vq_sptr<zi_graph> VQEditableGraph(const vq_sptr<zi_graph> &graph);

// The asset (same handle) with its media facts read again from its "url".
vq_sptr<zi_asset> VQRefreshAssetFromMedia(const vq_sptr<zi_asset> &asset);
// Every asset of the array refreshed; other elements are left out.
vq_sptr<zi_array> VQRefreshAssetsFromMedia(const vq_sptr<zi_array> &assets);
