/*
 * Builds the library from the inside out: clips in segments, segments in tracks, tracks in a
 * timeline, and the timeline in the asset that the root node points to. The node comes back beside
 * the library, so a caller needs no lookup. The segment count is trackCount times clips, so 4
 * tracks of 500 clips give 2,000.
 */
#pragma once
// A library for the timeline benchmarks: one scene whose timeline holds the
// given number of tracks of back-to-back clips of one take, at 25 fps.

#include "library/VQEngineBridge.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_library.h"
#include "vqbase/vq_storynode.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_timeline.h"
#include "vqtimeline/vq_track.h"

#include <array>
#include <utility>
#include <vector>

inline std::pair<vq_sptr<zi_library>, vq_sptr<zi_storynode>> makeTimelineBenchLibrary(int trackCount, int clips,
                                                                                      double clipSeconds) {
  const auto media = zi_handle::create(VQEngineString("Take"));
  const auto rate = zi_value::create(vq_type_float64, std::array<double, 1>{25}.data(), 1);
  std::vector<vq_sptr<zi_object>> tracks;
  for (int t = 0; t < trackCount; ++t) {
    std::vector<vq_sptr<zi_object>> segments;
    // Each end is computed by the same expression as the next start, so neighbours meet exactly
    // with no summed rounding: at 2 seconds a clip, clip 3 runs from 6 to 8.
    for (int i = 0; i < clips; ++i)
      segments.push_back(zi_segment::create(zi_clip::create(media, 0, 1000), i * clipSeconds, (i + 1) * clipSeconds));
    tracks.push_back(zi_track::create(
        vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(segments)}, {zi_track::kTimescaleKey(), rate}})));
  }
  const auto timeline = zi_timeline::create(
      vq_dict_of({{zi_timeline::kTracksKey(), vq_array_from(tracks)}, {zi_timeline::kTimescaleKey(), rate}}));
  const auto handle = zi_handle::create(VQEngineString("Scene"));
  const auto asset = zi_asset::create(handle,
                                      vq_dict_of({{zi_string::create("name"), zi_string::create("Scene")},
                                                  {zi_string::create("level"), zi_string::create("Scene")}}),
                                      timeline);
  // Sharing the handle is what ties this node to the asset above.
  const auto node = zi_storynode::create(nullptr, handle);
  auto library = zi_library::create()->_replace_assets(vq_array_of({asset}))->_with_nodes(vq_array_of({node}));
  return {library->_with_root(node), node};
}
