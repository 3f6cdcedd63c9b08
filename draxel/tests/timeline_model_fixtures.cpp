/*
 * Shortens the making of engine values for tests: each builder fills a dictionary under the
 * engine's keys, merges in optional entries and hands it to the type's create function. The
 * builders nest, a clip going into a segment and segments into a track. The recorder stands apart
 * and logs a model's key changes as text.
 */
#include "timeline_model_fixtures.h"

#include "vqbase/vq_dict_builder.h"

namespace tmfix {

vq_sptr<zi_value> num(double v) { return zi_value::create(vq_type_float64, &v, 1); }
vq_sptr<zi_value> i32(int v) { return zi_value::create(vq_type_int32, &v, 1); }
vq_sptr<zi_string> str(const char *text) { return zi_string::create(text); }
std::shared_ptr<VQObject> wrap(const vq_sptr<zi_object> &object) { return VQObject::newWithObject(object); }

vq_sptr<zi_clip> clip(const vq_sptr<zi_handle> &handle, double bgn, double end, const char *title) {
  // Without a handle a new one is made on each call, so two such clips do not share a handle.
  vq_sptr<zi_dict> dict = vq_dict_of({{zi_clip::kHandleKey(), handle ? handle : zi_handle::create()},
                                      {zi_clip::kBeginKey(), num(bgn)},
                                      {zi_clip::kEndKey(), num(end)}});
  if (title)
    dict = dict->_merge(vq_dict_of({{zi_clip::kTitleKey(), str(title)}}));
  return zi_clip::create(dict);
}

vq_sptr<zi_segment> segment(double bgn, double end, double in, double out, const vq_sptr<zi_dict> &extra,
                            const vq_sptr<zi_clip> &given) {
  vq_sptr<zi_clip> c = given ? given : clip(nullptr, 0, 100, "clip");
  vq_sptr<zi_dict> dict = vq_dict_of({{zi_segment::kClipKey(), c},
                                      {zi_segment::kBeginKey(), num(bgn)},
                                      {zi_segment::kEndKey(), num(end)},
                                      {zi_segment::kSrcInKey(), num(in)},
                                      {zi_segment::kSrcOutKey(), num(out)}});
  if (extra)
    dict = dict->_merge(extra);
  return zi_segment::create(dict);
}

vq_sptr<zi_track> track(const std::vector<vq_sptr<zi_segment>> &segments, const vq_sptr<zi_dict> &extra) {
  vq_sptr<zi_dict> dict = vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(segments)}});
  if (extra)
    dict = dict->_merge(extra);
  return zi_track::create(dict);
}

vq_sptr<zi_library> library(const std::vector<vq_sptr<zi_asset>> &assets) {
  vq_sptr<zi_library> lib = zi_library::create();
  for (const auto &asset : assets)
    lib = lib->_add_asset(asset);
  return lib;
}

Recorder::Recorder(VQObservable &model, const QStringList &keys) {
  for (const QString &key : keys)
    tokens_.push_back(model.observe(key, VQObservable::Prior, [this](const VQKeyChange &change) {
      calls << change.key + (change.prior ? QStringLiteral("+") : QStringLiteral("-"));
    }));
}

} // namespace tmfix
