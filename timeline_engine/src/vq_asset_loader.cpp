// The asset loader (the source node of a media file) and the default clip graph.
#include "vqtimeline/vq_asset_loader.h"

#include "vq_timeline_internal.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_image_blend.h"
#include "vqbase/vq_media_keys.h"

using namespace vq_timeline;

// Builds the effect graphs that clips play through, and answers samples read from a media file.
// effect_chain links five effect nodes in a fixed order; chain_graph and audio_graph put a source
// pin in front of that chain or of a lone gain node. The public create functions choose the
// source: a loader holding media info, or an input node holding an asset's handle. When a graph is
// evaluated, the loader's _value takes time and options from the context, falls back on its media
// info for the rate, and packs sound and picture into one zi_sample.
vq_sptr<zi_imgfx_node> vq_timeline::effect_node(const char* class_name) {
  return vq_query<zi_imgfx_node>(zi_node::create(zi_string::create(class_name)));
}

// Returns the graph still open for editing, so a caller can go on changing it before taking
// _graph(). head may be null, which leaves the first node's sample pin unconnected. nodes is
// filled before the checks, so after a null result it can hold a mix of made and null nodes.
vq_sptr<zi_mgraph> vq_timeline::effect_chain(const vq_sptr<zi_pin>& head, vq_sptr<zi_imgfx_node> (&nodes)[5]) {
  vq_sptr<zi_mgraph> editing = zi_mgraph::create(vq_sptr<zi_graph>());
  // This order is the order in which a sample passes through the effects. The list must have as
  // many names as nodes has slots, because the loop below indexes both with the same i.
  const char* classes[] = {"zi_orientation_node", "zi_framing_node", "zi_xform_node", "zi_color_node",
                           "zi_audio_gain_node"};
  for (size_t i = 0; i < std::size(nodes); ++i) nodes[i] = effect_node(classes[i]);
  if (!editing) return {};
  for (const vq_sptr<zi_imgfx_node>& node : nodes)
    if (!node) return {};
  if (head) editing->_add_pin(head);
  for (const vq_sptr<zi_imgfx_node>& node : nodes) editing->_add_pin(node);
  // Registered with or without a head: chain_graph relies on it when it later looks up _input(0)
  // to attach a source.
  editing->_add_input(nodes[0]->_sample_pin());
  if (head) editing->_connect(head, nodes[0]->_sample_pin());
  // Starts at 1 because nodes[0] is fed by head or by the graph input. The last round, i = 4,
  // joins the colour node to the gain node, so the output set below carries all five effects.
  for (size_t i = 1; i < std::size(nodes); ++i) editing->_connect(nodes[i - 1], nodes[i]->_sample_pin());
  editing->_set_output(nodes[4]);
  return editing;
}

const vq_sptr<zi_string>& zi_asset_loader::kClassNameValue() { VQ_KEY_STRING("zi_asset_loader"); }
const vq_sptr<zi_string>& zi_asset_loader::kMediaInfoKey() { VQ_KEY_STRING("media-info"); }

namespace {

// About 29.97 frames a second, which makes the default sound range in _value about 33 ms long.
constexpr double kFallbackRate = 30000.0 / 1001.0;

// Made on the first call and never destroyed, so it can serve static initialisers in whatever
// order they run, including the class declaration at the end.
const vq_sptr<zi_dict>& loader_defaults() {
  static const vq_sptr<zi_dict>& defaults = *new vq_sptr<zi_dict>(
      vq_dict_of({{zi_instance::kClassNameKey(), zi_asset_loader::kClassNameValue()},
                  {zi_pin::kNameKey(), zi_string::create("(zi_sample)output")},
                  {zi_pin::kValueKey(), object_value(zi_sample::empty_sample())}}));
  return defaults;
}

// The default graph's nodes linked in a chain; source (may be null) feeds its input.
vq_sptr<zi_graph> chain_graph(const vq_sptr<zi_pin>& source) {
  vq_sptr<zi_imgfx_node> nodes[5];
  vq_sptr<zi_mgraph> editing = effect_chain(nullptr, nodes);
  if (!editing) return {};
  if (!source) return editing->_graph();
  // The source goes in as a second step, as into any graph built without one.
  vq_sptr<zi_graph> plain = editing->_graph();
  // Input 0 is the sample pin of the orientation node, registered by effect_chain. A null plain
  // ends up as a null fed, so the one check below covers both failures.
  vq_sptr<zi_mgraph> fed = plain ? zi_mgraph::create(plain) : nullptr;
  if (!fed) return {};
  fed->_connect(source, plain->_input(0));
  return fed->_graph();
}

// Connects source without testing it, so callers must pass a pin that is not null; both of them
// check first.
vq_sptr<zi_graph> audio_graph(const vq_sptr<zi_pin>& source) {
  vq_sptr<zi_mgraph> editing = zi_mgraph::create(vq_sptr<zi_graph>());
  vq_sptr<zi_imgfx_node> gain = effect_node("zi_audio_gain_node");
  if (!editing || !gain) return {};
  editing->_add_pin(gain);
  editing->_add_input(gain->_sample_pin());
  editing->_set_output(gain);
  editing->_connect(source, gain->_sample_pin());
  return editing->_graph();
}

bool same_text(const zi_object* element, const vq_sptr<zi_string>& name) {
  vq_sptr<zi_string> s = vq_query<zi_string>(const_cast<zi_object*>(element));
  return s && zi_string::compare(s.get(), name.get()) == 0;
}

}  // namespace

zi_asset_loader::zi_asset_loader(const vq_sptr<zi_dict>& state)
    : zi_node(state), media_info_(state ? state->value_as<zi_dict>(kMediaInfoKey()) : nullptr) {}

vq_sptr<zi_object> zi_asset_loader::_query(vq_v2lu id) { return vq_query_as<zi_asset_loader, zi_node>(this, id); }

vq_sptr<zi_asset_loader> zi_asset_loader::create(const vq_sptr<zi_dict>& media_info) {
  return vq_new<zi_asset_loader>(loader_defaults()->_merge(vq_dict_of({{kMediaInfoKey(), media_info}})));
}

vq_sptr<zi_graph> zi_asset_loader::default_graph() { return chain_graph(nullptr); }

// This loader itself becomes the head of the chain, so the graph shares its media info instead of
// building a second loader.
vq_sptr<zi_graph> zi_asset_loader::create_graph() const {
  return chain_graph(vq_sptr<zi_pin>::borrow(const_cast<zi_asset_loader*>(this)));
}

vq_sptr<zi_graph> zi_asset_loader::create_wgraph(const vq_sptr<zi_dict>& media_info) {
  vq_sptr<zi_asset_loader> loader = create(media_info);
  return loader ? loader->create_graph() : nullptr;
}

vq_sptr<zi_graph> zi_asset_loader::create_audio_graph(const vq_sptr<zi_dict>& media_info) {
  vq_sptr<zi_asset_loader> loader = create(media_info);
  return loader ? audio_graph(loader) : nullptr;
}

// The source knows the asset by its handle only. A null asset still gives a graph, whose input
// node has a null handle.
vq_sptr<zi_graph> zi_asset_loader::create_asset_graph(const vq_sptr<zi_asset>& asset, bool audio_only) {
  vq_sptr<zi_inode> source = zi_inode::create(asset ? asset->_handle() : nullptr, 0);
  if (!source) return {};
  return audio_only ? audio_graph(source) : chain_graph(source);
}

vq_sptr<zi_value> zi_asset_loader::_value(const vq_sptr<zi_context>& context) const {
  if (!context) return zi_pin::_value(context);
  const zi_dict* info = media_info_.get();
  vq_sptr<zi_dict> dict = context->_dict();
  double rate = rate_of(dict.get());
  // The first rate found wins: the context's own, then the video timescale, then the audio one.
  // With none in the context, a video timescale of 25 is taken and the audio timescale is not
  // looked at.
  for (const vq_sptr<zi_string>* key : {&MediaVideoTimeScaleKey(), &MediaAudioTimeScaleKey()})
    if (!rate && usable_rate(double_of(info, *key))) rate = double_of(info, *key);
  if (!rate) {
    vq_message("zi_asset_loader: No timescale found\n");
    rate = kFallbackRate;
  }
  vq_sptr<zi_string> path = info ? info->value_as<zi_string>(MediaPathKey()) : nullptr;
  vq_sptr<zi_array> types = dict ? dict->value_as<zi_array>(MediaTypesKey()) : nullptr;
  if (!types) types = vq_media_types_default();

  std::vector<vq_sptr<zi_string>> keys;
  std::vector<vq_sptr<zi_object>> media;
  // A stream counts as present when its timescale key exists, even if the value was refused as a
  // rate above.
  const bool has_audio = info && info->_value_for_key(MediaAudioTimeScaleKey());
  const bool has_video = info && info->_value_for_key(MediaVideoTimeScaleKey());
  // Entries follow the order of the requested types. A type the media lacks, or one other than
  // audio and video, adds no entry.
  for (uint64_t i = 0, n = types->_count(); i < n; ++i) {
    const zi_object* type = types->_items()[i];
    if (has_audio && same_text(type, MediaTypeAudio())) {
      // Start and length, one frame long unless the context asks for a range. At 2 s and a rate of
      // 25 this is {2, 0.04}.
      vq_v2d range{context->_time(), vq_time_from_frames(1, rate)};
      if (vq_sptr<zi_value> asked = dict ? dict->value_as<zi_value>(MediaTimeRangeKey()) : nullptr)
        zi_value::copy_values(asked.get(), vq_type_float64, 0, &range, 2);
      keys.push_back(MediaTypeAudio());
      media.push_back(zi_sound::create(path, range, dict));
    } else if (has_video && same_text(type, MediaTypeVideo())) {
      // The picture reader gets the caller's options with the media types narrowed to video.
      vq_sptr<zi_dict> only_video = vq_dict_of({{MediaTypesKey(), MediaTypeVideo()}});
      keys.push_back(MediaTypeVideo());
      media.push_back(vq_image_from_media(path, dict ? dict->_merge(only_video) : only_video, context->_time()));
    }
  }
  // These arrays hold bare pointers, so keys and media must stay alive and unchanged until
  // zi_dict::create has run.
  vq_borrowed_items<zi_string> key_items(keys.size());
  vq_borrowed_items<zi_object> media_items(media.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    key_items[i] = keys[i].get();
    media_items[i] = media[i].get();
  }
  vq_sptr<zi_sample> sample = zi_sample::create(zi_dict::create(key_items.data(), media_items.data(), keys.size()));
  return sample ? object_value(sample) : nullptr;
}

vq_rectd zi_asset_loader::_output_rect(vq_rectd rect, const vq_sptr<zi_context>&) const {
  uint32_t size[2] = {0, 0};
  vq_sptr<zi_value> dimensions = media_info_ ? media_info_->value_as<zi_value>(MediaVideoDimensionsKey()) : nullptr;
  zi_value::copy_values(dimensions.get(), vq_type_uint32, 0, size, 2);
  if (size[0] == 0 || size[1] == 0) return rect;  // no shape to keep: the caller's rectangle stands
  const double a = static_cast<double>(size[0]) / size[1];
  vq_rectd out;
  vq_rectd_make(&out, -a, -1.0, 2 * a, 2.0);
  return out;
}

namespace {
// Runs during static initialisation, so the class can be created by name without a call from
// elsewhere. It shares its defaults with create().
[[maybe_unused]] zi_class* const declared = vq_class_declare<zi_asset_loader>(
    "zi_asset_loader", "zi_pin", loader_defaults());
}  // namespace
