// Decodes arbitrary archive bytes with the timeline classes registered and
// evaluates any timeline, track or clip found at a few times, asking for no
// media type so that no file is ever opened.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "vqbase/vq_coder.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_library.h"
#include "vqbase/vq_media_keys.h"
#include "timeline_invariants.h"
#include "vqtimeline/vq_mtrack.h"
#include "vqtimeline/vq_timeline.h"

namespace {

// Edits of a well-formed track (finite times, in begin order) keep it so; a
// reversed extraction and edits by times that are not finite change nothing.
// Every entry a segment (an empty entry is edited as a segment of no length)
// and every time within a week or so, every span at least a nanosecond.
bool plain_and_short(const zi_track* track) {
  const vq_sptr<zi_array> segments = track->_segments();
  for (uint64_t i = 0, n = segments ? segments->_count() : 0; i < n; ++i) {
    const vq_sptr<zi_segment> s = timeline_invariants::segment_at(segments.get(), i);
    if (!s) return false;
    for (double t : {s->_begin(), s->_end(), s->_src_in(), s->_src_out()})
      if (!(std::fabs(t) < 1e6)) return false;
    // A span shorter than the spacing of doubles where the shifts below put
    // it collapses to nothing; at least a nanosecond survives them.
    if (!(s->_end() - s->_begin() >= 1e-9)) return false;
  }
  return true;
}

void edit(const vq_sptr<zi_track>& track) {
  using timeline_invariants::check_track;
  if (!track || !check_track(track.get(), false, {false}) || !plain_and_short(track.get())) return;
  const vq_sptr<zi_array> before = track->_segments();
  vq_sptr<zi_mtrack> m = zi_mtrack::create(track);
  m->_extract_range(1.0, 0.25);
  m->_shift_all(double(NAN));
  m->_insert_cut(double(INFINITY));
  const vq_sptr<zi_array> unchanged = m->_track()->_segments();
  if ((before ? before->_count() : 0) != (unchanged ? unchanged->_count() : 0)) {
    std::fprintf(stderr, "timeline invariant broken: an edit that should change nothing changed the track\n");
    std::abort();
  }
  m->_insert_cut(0.5);
  m->_insert_cut(1.25);
  m->_shift_all(2.0);
  check_track(m->_track().get(), false);
  if (const vq_sptr<zi_track> taken = m->_extract_range(2.25, 3.0)) check_track(taken.get(), false);
  check_track(m->_track().get(), false);
}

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
    const vq_sptr<zi_array> tracks = timeline->_tracks();
    for (uint64_t i = 0, n = tracks ? tracks->_count() : 0; i < n && i < 8; ++i) edit(vq_query<zi_track>(tracks->_items()[i]));
  }
  edit(vq_query<zi_track>(object));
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
