// The clip an asset becomes when it is put on a timeline.
#include "timeline_model/VQEngineReading.h"
#include "timeline_model/VQSegmentModel.h"
#include "timeline_model/VQStillDuration.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_time.h"
#include "vqtimeline/vq_asset_loader.h"

#include <optional>

namespace {

// A metadata time: a number value, or numeric text (C locale); missing otherwise.
std::optional<double> timeEntry(const vq_sptr<zi_dict> &meta, const char *key) {
  // A value of objects or strings is not read as a number. Text must be numeric as a whole once
  // trimmed: " 12.5 " gives 12.5, while "12.5 s" counts as missing.
  vq_sptr<zi_object> object = meta ? meta->_value_for_key(VQKey(key)) : nullptr;
  if (vq_sptr<zi_value> value = vq_query<zi_value>(object); value && value->_count() > 0 &&
                                                              value->_type() != vq_type_objects &&
                                                              value->_type() != vq_type_strings)
    return value->element_as<double>(0);
  if (vq_sptr<zi_string> text = vq_query<zi_string>(object)) {
    bool ok = false;
    const double d = QByteArray(text->_characters(), qsizetype(text->_length())).trimmed().toDouble(&ok);
    if (ok)
      return d;
  }
  return std::nullopt;
}

// The asset loader's default graph of the asset (the audio graph for sound).
vq_sptr<zi_graph> assetGraph(const vq_sptr<zi_asset> &asset) {
  if (!asset)
    return nullptr;
  return zi_asset_loader::create_asset_graph(asset, VQEntryIsString(asset->_meta(), VQKey("type"), "audio"));
}

} // namespace

// Settles the range in steps, each filling what the one before left open: the asset's own start
// and end, the media info, the still length for images, then the defaults. Without an asset the
// range is 0 to 10.
vq_sptr<zi_clip> VQClipFromAsset(const vq_sptr<zi_asset> &asset) {
  vq_sptr<zi_dict> meta = asset ? asset->_meta() : nullptr;
  vq_sptr<zi_dict> info = meta ? meta->value_as<zi_dict>(zi_asset_loader::kMediaInfoKey()) : nullptr;
  vq_sptr<zi_string> title = meta ? meta->value_as<zi_string>(VQKey("name")) : nullptr;
  std::optional<double> b = timeEntry(meta, "start");
  std::optional<double> e = timeEntry(meta, "end");

  // The media's range is used only when neither time is given; a single given time is kept and the
  // other is left to the steps below.
  if (info && !b && !e) {
    // Single precision, as the range is stored for clips.
    float range[2] = {0, 0};
    // Without this entry the range stays 0 to 0, and the zero end is replaced further down.
    if (vq_sptr<zi_value> value = info->value_as<zi_value>(MediaTimeRangeKey()))
      zi_value::copy_values(value.get(), vq_type_float32, 0, range, 2);
    b = double(range[0]);
    e = double(range[1]);
  }

  // An image of at most one frame gets the default still length; a longer one, such as an
  // animation, keeps its range. A missing end counts as 0 here, so an image with only a start of 5
  // also passes the test.
  if (info && VQEntryIsString(info, MediaTypesKey(), "image")) {
    const double rate = VQDoubleForKey(info, MediaVideoTimeScaleKey());
    if (VQFramesOfTime(e.value_or(0), rate) - VQFramesOfTime(b.value_or(0), rate) <= 1) {
      const VQStillDuration still = VQStillDuration::fromDefaults();
      b = b.value_or(0);
      // The count is in seconds or in frames at the image's rate: start 2 with a count of 5
      // seconds ends at 7. A rate of 0 is handled by the frame conversion, which falls back to the
      // default rate.
      e = still.inSeconds ? *b + double(still.count) : *b + VQTimeOfFrames(still.count, rate);
    }
  }

  if (!b)
    b = 0;
  // An end of 0 is taken as unknown, like a missing one: start 3 then ends at 13.
  if (!e || *e == 0)
    e = *b + 10.0;

  vq_sptr<zi_dict> dict = vq_dict_of({{zi_clip::kHandleKey(), asset ? asset->_handle() : nullptr}});
  dict = dict->_merge(vq_dict_of({{zi_clip::kBeginKey(), VQDoubleValue(*b)}}));
  dict = dict->_merge(vq_dict_of({{zi_clip::kEndKey(), VQDoubleValue(*e)}}));
  // The graph and the title are entered only when there is one, so the dictionary never holds a
  // null for them.
  if (vq_sptr<zi_graph> graph = assetGraph(asset))
    dict = dict->_merge(vq_dict_of({{zi_clip::kGraphKey(), graph}}));
  if (title)
    dict = dict->_merge(vq_dict_of({{zi_clip::kTitleKey(), title}}));
  return zi_clip::create(dict);
}
