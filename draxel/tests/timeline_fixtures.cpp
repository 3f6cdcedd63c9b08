#include "timeline_fixtures.h"

#include "vqbase/vq_dict_builder.h"

using namespace tmfix;

namespace tlfix {

vq_sptr<zi_track> rateTrack(const std::vector<vq_sptr<zi_segment>> &segments, double rate) {
  return track(segments, rate ? vq_dict_of({{zi_track::kTimescaleKey(), num(rate)}}) : nullptr);
}

vq_sptr<zi_timeline> timelineOfTracks(const std::vector<vq_sptr<zi_track>> &tracks, double rate) {
  vq_sptr<zi_dict> dict = vq_dict_of({{zi_timeline::kTracksKey(), vq_array_from(tracks)}});
  if (rate)
    dict = dict->_merge(vq_dict_of({{zi_timeline::kTimescaleKey(), num(rate)}}));
  return zi_timeline::create(dict);
}

vq_sptr<zi_timeline> timeline(const std::vector<std::vector<vq_sptr<zi_segment>>> &tracks, double rate) {
  std::vector<vq_sptr<zi_track>> built;
  for (const auto &segments : tracks)
    built.push_back(rateTrack(segments, rate));
  return timelineOfTracks(built, rate);
}

} // namespace tlfix
