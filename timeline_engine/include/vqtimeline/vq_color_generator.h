// The colour generator: the head node of a colour clip's graph. Its one input is
// the colour; its sample has an empty picture entry (the colour is read through
// _params), so a colour clip fills a gap without a picture of its own.
#pragma once
#include "vqbase/vq_effect.h"

class VQ_EXPORT zi_color_generator : public zi_node {
 public:
  static constexpr vq_v2lu kId{0x776f498de2f1924eull, 0x1ab3cd0ba1df80b6ull};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_color_generator"
  static const vq_sptr<zi_string>& kInfoKey();         // "info"
  static const vq_sptr<zi_string>& kInputsKey();       // "inputs"
  static const vq_sptr<zi_string>& kColorKey();        // "color": four doubles, default opaque black
  static const vq_sptr<zi_string>& kProjectSizeKey();  // "project size": width and height in pixels

  // The class defaults merged under dict (its entries stay at the top level).
  static vq_sptr<zi_color_generator> create(const vq_sptr<zi_dict>& dict);
  // Generator, orientation, framing, transform, colour and audio gain in a chain.
  static vq_sptr<zi_graph> create_color_graph(const vq_sptr<zi_dict>& dict);

  explicit zi_color_generator(const vq_sptr<zi_dict>& state) : zi_node(state) {}

  // {"color": the colour pin's value in the context (null without one), "info"}.
  virtual vq_sptr<zi_dict> _params(const vq_sptr<zi_context>& context) const = 0;
  virtual vq_sptr<zi_vpin> _color_pin() const = 0;

  vq_sptr<zi_object> _query(vq_v2lu id) override;
};
