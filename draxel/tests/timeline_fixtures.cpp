/*
 * Builds a small story out of engine objects, from the bottom up: segments go into tracks, tracks
 * into timelines, timelines into groups, groups into assets, and the assets into a library whose
 * nodes name them. The handles tie the levels together, since a scene's segment refers to a shot
 * by the same handle under which the shot's asset is stored. The finished library is kept in the
 * returned struct, and its lookups by node id or handle read from there, so they work only once
 * the library has been set.
 */
#include "timeline_fixtures.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_group.h"

using namespace tmfix;

namespace tlfix {

vq_sptr<zi_track> rateTrack(const std::vector<vq_sptr<zi_segment>> &segments, double rate) {
  // A rate of 0 passes no extra dictionary, so the track gets no timescale key at all rather than
  // one holding 0.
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


namespace {

vq_sptr<zi_asset> storyAsset(const vq_sptr<zi_handle> &handle, const char *name, const vq_sptr<zi_string> &level,
                             const vq_sptr<zi_timeline> &t) {
  // The level is written twice, into the asset's metadata and onto the group itself, so a change
  // to one has to be made to the other.
  return zi_asset::create(handle, vq_dict_of({{str("name"), str(name)}, {str("level"), level}}),
                          zi_group::create(t)->_with_level(level));
}

vq_sptr<zi_segment> shows(const vq_sptr<zi_handle> &handle, double bgn, double end, double in) {
  // The source range is as long as the place on the timeline: 20 to 27 with in 0 reads 0 to 7 of
  // the source. The clip spans 0 to 1000, well beyond the ranges used here.
  return segment(bgn, end, in, in + (end - bgn), {}, clip(handle, 0, 1000));
}

} // namespace

double StoryLibrary::mediaLength(size_t i) const {
  vq_sptr<zi_dict> meta = media[i]->_meta();
  // Metadata, media info and time range may each be absent; a gap at any step leads to the default
  // length of 100.
  vq_sptr<zi_dict> info = meta ? meta->value_as<zi_dict>(zi_asset_loader::kMediaInfoKey()) : nullptr;
  vq_sptr<zi_value> range = info ? info->value_as<zi_value>(MediaTimeRangeKey()) : nullptr;
  if (!range)
    return 100;
  double r[2] = {0, 0};
  zi_value::copy_values(range.get(), vq_type_float64, 0, r, 2);
  return r[1];
}

vq_sptr<zi_storynode> StoryLibrary::node(const char *id) const { return lib->_node(str(id)); }

vq_sptr<zi_timeline> StoryLibrary::timelineOf(const vq_sptr<zi_handle> &handle) const {
  vq_sptr<zi_asset> asset = lib->_asset(handle);
  return asset ? vq_query<zi_timeline>(asset->_object()) : nullptr;
}

StoryLibrary storyLibrary(std::vector<vq_sptr<zi_asset>> media) {
  StoryLibrary s;
  // Tops the list up to two assets. With none given it adds "a-roll" and "b-roll"; with one given
  // it runs once and adds only "a-roll", at index 1.
  for (int i = 0; media.size() < 2; ++i)
    media.push_back(zi_asset::create(zi_handle::create(), vq_dict_of({{str("name"), str(i ? "b-roll" : "a-roll")}}),
                                     zi_asset_loader::default_graph()));
  // Must be set before the loop below, because mediaLength() reads this member.
  s.media = media;
  s.project = zi_handle::create();
  s.scene = zi_handle::create();
  std::vector<vq_sptr<zi_asset>> assets = media;
  const char *shotNames[] = {"shot0", "shot1", "shot2"};
  for (int i = 0; i < 3; ++i) {
    s.shots[i] = zi_handle::create();
    // Shots 0, 1 and 2 want 3, 4 and 5 seconds, cut down to the media's length: over media 2
    // seconds long each would last 2. The scene's times further down are constants and do not
    // follow this cut.
    const double length = std::min(3.0 + i, s.mediaLength(size_t(i % 2)));
    assets.push_back(storyAsset(s.shots[i], shotNames[i], zi_group::kLevelShot(),
                                timeline({{shows(media[i % 2]->_handle(), 0, length, 0)}})));
  }
  // The scene ends at 7, where shot 1 ends, which is why the project gives it the 7 seconds from
  // 20 to 27.
  assets.push_back(storyAsset(s.scene, "scene", zi_group::kLevelScene(),
                              timeline({{shows(s.shots[0], 0, 3, 0), shows(s.shots[1], 3, 7, 0)},
                                        {shows(s.shots[2], 1, 6, 0)}})));
  assets.push_back(storyAsset(s.project, "project", zi_group::kLevelProject(),
                              timeline({{shows(media[0]->_handle(), 0, 20, 0), shows(s.scene, 20, 27, 0)}})));
  vq_sptr<zi_library> lib = library(assets);
  // Nodes refer to each other by id, in both directions: a parent id and a list of child ids.
  // Renaming one means changing both ends, and shotNames too.
  std::vector<vq_sptr<zi_storynode>> nodes{
      zi_storynode::create(str("project"), nullptr, vq_array_of({str("scene")}), s.project),
      zi_storynode::create(str("scene"), str("project"), vq_array_of({str("shot0"), str("shot1"), str("shot2")}),
                           s.scene)};
  for (int i = 0; i < 3; ++i)
    nodes.push_back(zi_storynode::create(str(shotNames[i]), str("scene"), zi_array::create(), s.shots[i]));
  lib = lib->_with_nodes(vq_array_from(nodes));
  // The root is looked up in the library that already has the nodes, so this has to come after
  // _with_nodes.
  s.lib = lib->_with_root(lib->_node(str("project")));
  return s;
}

vq_sptr<zi_asset> withObject(const vq_sptr<zi_library> &lib, const vq_sptr<zi_handle> &handle,
                             const vq_sptr<zi_instance> &object) {
  // The handle must belong to an asset of the library, as its metadata is read without a check.
  // The library itself is not updated; the caller gets a separate asset under the same handle.
  vq_sptr<zi_asset> asset = lib->_asset(handle);
  return zi_asset::create(handle, asset->_meta(), object);
}

} // namespace tlfix
