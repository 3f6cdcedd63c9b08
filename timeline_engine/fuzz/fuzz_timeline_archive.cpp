// Decodes arbitrary archive bytes with the timeline classes registered and
// evaluates any timeline, track or clip found at a few times, asking for no
// media type so that no file is ever opened.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "vqbase/vq_coder.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_library.h"
#include "vqbase/vq_media_keys.h"
#include "vqtimeline/vq_timeline.h"

namespace {

void evaluate(const vq_sptr<zi_object>& object, const vq_sptr<zi_catalog>& catalog) {
  vq_sptr<zi_pin> pin = vq_query<zi_pin>(object);
  if (!pin || !(vq_query<zi_timeline>(object) || vq_query<zi_track>(object) || vq_query<zi_clip>(object))) return;
  static const vq_sptr<zi_dict>& nothing =
      *new vq_sptr<zi_dict>(vq_dict_of({{MediaTypesKey(), zi_array::create()}, {zi_sample::kTimescaleKey(), vq_value_of<double>({24.0})}}));
  for (double t : {0.0, 0.5, 1.5, 1e9, -1.0, double(NAN)}) {
    vq_sptr<zi_context> context = zi_context::create(catalog, vq_timestamp(t), nothing);
    pin->_value(context);
    pin->_output_rect({0, 0, 1, 1}, context);
  }
  if (vq_sptr<zi_timeline> timeline = vq_query<zi_timeline>(object)) {
    timeline->_handles();
    timeline->_begin();
    timeline->_end();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const vq_sptr<zi_object> object = zi_coder::decode_object(vq_data_create(bytes, size, nullptr));
  if (!object) return 0;
  vq_sptr<zi_library> library = vq_query<zi_library>(object);
  if (!library) {
    evaluate(object, nullptr);
    if (vq_sptr<zi_array> items = vq_query<zi_array>(object))
      for (uint64_t i = 0; i < items->_count() && i < 16; ++i) evaluate(items->_element(i), nullptr);
    return 0;
  }
  vq_sptr<zi_array> assets = library->_assets();
  for (uint64_t i = 0, n = assets ? assets->_count() : 0; i < n && i < 16; ++i)
    if (vq_sptr<zi_asset> asset = vq_query<zi_asset>(assets->_items()[i])) evaluate(asset->_object(), library);
  return 0;
}
