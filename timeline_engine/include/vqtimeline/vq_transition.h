// Transitions: the output node of a transition clip's graph. On a track it reads
// its neighbours' pins and times from the context, evaluates each neighbour once
// and mixes their pictures (dissolve, dip through a colour, fades) and sounds.
#pragma once
#include "vqbase/vq_effect.h"

class VQ_EXPORT zi_transition : public zi_imgfx_node {
 public:
  static constexpr vq_v2lu kId{0xad4c6166bde055bbull, 0x324ef0b47dee1f23ull};
  // Type codes of "transition-type"; any other code mixes like a cross dissolve.
  enum type : int32_t { kCrossDissolve = 0, kDipToColor = 1, kFadeIn = 2, kFadeOut = 3 };
  // Ease codes of "speed".
  enum ease : int32_t { kConstant = 0, kEaseIn = 1, kEaseOut = 2, kEaseInOut = 3 };

  static const vq_sptr<zi_string>& kClassNameValue();     // "zi_transition"
  static const vq_sptr<zi_string>& kInfoKey();            // "info"
  static const vq_sptr<zi_string>& kInputsKey();          // "inputs"
  static const vq_sptr<zi_string>& kPrevPinKey();         // "prev-pin"
  static const vq_sptr<zi_string>& kNextPinKey();         // "next-pin"
  static const vq_sptr<zi_string>& kPrevBeginKey();       // "prev-start"
  static const vq_sptr<zi_string>& kPrevSrcInKey();       // "prev-srcIn"
  static const vq_sptr<zi_string>& kNextSrcInKey();       // "next-srcIn"
  static const vq_sptr<zi_string>& kSampleInKey();        // "sample-in"
  static const vq_sptr<zi_string>& kSampleOutKey();       // "sample-out"
  static const vq_sptr<zi_string>& kTransitionTypeKey();  // "transition-type"
  static const vq_sptr<zi_string>& kEaseTypeKey();        // "speed"
  static const vq_sptr<zi_string>& kEaseCurveKey();       // "curve"
  static const vq_sptr<zi_string>& kColorActiveKey();     // "color-active"
  static const vq_sptr<zi_string>& kColorKey();           // "color"
  static const vq_sptr<zi_string>& kCutPointKey();        // "cut-point"

  // The name shown for a type code ("Transition" for unknown codes) and an ease code ("" when unknown).
  static const char* type_name(int32_t code);
  static const char* ease_name(int32_t code);
  // The ease shape of a raw mix value r for an ease code and a curve in percent.
  static double eased(double r, int32_t ease, double curve);

  // The class defaults merged under {"info": dict}: the inputs keep their defaults.
  static vq_sptr<zi_transition> create(const vq_sptr<zi_dict>& dict);
  // previous -> transform -> "sample-in", next -> transform -> "sample-out"; the
  // transition is the output. "transition-type" and "cut-point" of dict feed constant pins.
  static vq_sptr<zi_graph> create_transition_graph(const vq_sptr<zi_pin>& previous, const vq_sptr<zi_pin>& next,
                                                   const vq_sptr<zi_dict>& dict);

  explicit zi_transition(const vq_sptr<zi_dict>& state) : zi_imgfx_node(state) {}

  virtual vq_sptr<zi_vpin> sample_in_pin() const = 0;
  virtual vq_sptr<zi_vpin> sample_out_pin() const = 0;
  virtual vq_sptr<zi_vpin> type_pin() const = 0;
  virtual vq_sptr<zi_vpin> speed_pin() const = 0;
  virtual vq_sptr<zi_vpin> curve_pin() const = 0;
  virtual vq_sptr<zi_vpin> color_active_pin() const = 0;
  virtual vq_sptr<zi_vpin> color_pin() const = 0;
  virtual vq_sptr<zi_vpin> cut_point_pin() const = 0;
  // {"transition-type", "speed", "curve", "color-active", "color", "cut-point": each
  // pin's value in the context (null without one), "info"}.
  virtual vq_sptr<zi_dict> params(const vq_sptr<zi_context>& context) const = 0;

  vq_sptr<zi_object> _query(vq_v2lu id) override;
};
