// The asset loader: the source node of one media file. Asked for its value in a
// context it requests the frame at the context's time and the sound of the
// requested stretch from the media layer. Also builds the default clip graph
// (orientation, framing, transform, colour, audio gain) and the audio graph.
#pragma once
#include "vqbase/vq_effect.h"

class VQ_EXPORT zi_asset_loader final : public zi_node {
 public:
  static constexpr vq_v2lu kId{0xfe7ccb56618426ccull, 0xb0d170a2fe43077full};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_asset_loader"
  static const vq_sptr<zi_string>& kMediaInfoKey();    // "media-info": the media description

  // A loader over the class defaults with {"media-info": media_info}; null on no memory.
  static vq_sptr<zi_asset_loader> create(const vq_sptr<zi_dict>& media_info);
  // A new loader for media_info as the source of a new default graph.
  static vq_sptr<zi_graph> create_wgraph(const vq_sptr<zi_dict>& media_info);
  // A new loader for media_info as the source of a one-node audio graph.
  static vq_sptr<zi_graph> create_audio_graph(const vq_sptr<zi_dict>& media_info);
  // The default graph (or, audio_only, the audio graph) fed by an input node on asset's handle.
  static vq_sptr<zi_graph> create_asset_graph(const vq_sptr<zi_asset>& asset, bool audio_only);
  // The default clip graph without a source (a new graph at every call).
  static vq_sptr<zi_graph> default_graph();

  explicit zi_asset_loader(const vq_sptr<zi_dict>& state);

  // The default graph with this loader as its source.
  vq_sptr<zi_graph> create_graph() const;
  virtual vq_sptr<zi_dict> _media_info() const { return media_info_; }

  vq_sptr<zi_value> _value(const vq_sptr<zi_context>& context) const override;
  // The picture's rectangle: height 2 around the origin, keeping the file's aspect.
  vq_rectd _output_rect(vq_rectd rect, const vq_sptr<zi_context>& context) const override;
  vq_sptr<zi_object> _query(vq_v2lu id) override;

 private:
  vq_sptr<zi_dict> media_info_;
};
