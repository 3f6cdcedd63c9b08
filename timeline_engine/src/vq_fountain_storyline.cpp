// Storylines of the screenplay import: text clips back to back from 0.
#include "vq_fountain_storyline.h"

#include "vq_timeline_internal.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"

namespace fountain {

// Lays one text clip per child end to end from 0, wraps the track in a story group, and lets a
// second function lay level, characters, locations and text over such a group in one merge. Child
// lengths 2 and 3 give segments 0 to 2 and 2 to 5.
vq_sptr<zi_storygroup> storygroup_from_clips(const std::vector<storyline_clip>& clips) {
  std::vector<vq_sptr<zi_segment>> segments;
  segments.reserve(clips.size());
  const vq_sptr<zi_value> zero = vq_value_of<double>({0.0});
  double at = 0.0;
  for (const storyline_clip& child : clips) {
    vq_sptr<zi_clip> clip = zi_clip::create(vq_dict_of({{zi_clip::kHandleKey(), child.handle},
                                                        {zi_clip::kMediaTypeKey(), MediaTypeText()},
                                                        {zi_clip::kBeginKey(), zero},
                                                        {zi_clip::kEndKey(), vq_value_of<double>({child.end})},
                                                        {zi_clip::kTitleKey(), child.title}}));
    // The clip's own range starts at 0, while its segment starts where the previous child ended.
    const double next = vq_time_add(at, child.end);
    // Made from its fields: its dictionary only when someone asks for it.
    if (vq_sptr<zi_segment> segment =
            vq_timeline::segment_rebuilt(nullptr, {clip, at, next, 0.0, vq_time_add(0.0, vq_time_sub(next, at)), nullptr}))
      segments.push_back(std::move(segment));
    // Advances even when no segment was made, so later children keep their times.
    at = next;
  }
  // The track has no storyline marker yet; creating the story group from it adds one through
  // _with_storyline.
  vq_sptr<zi_track> track = zi_track::create(vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(segments)}}));
  return zi_storygroup::create(track);
}

vq_sptr<zi_storygroup> storygroup_with(const vq_sptr<zi_storygroup>& group, const vq_sptr<zi_string>& level,
                                       const vq_sptr<zi_array>& characters, const vq_sptr<zi_array>& locations,
                                       const vq_sptr<zi_string>& text) {
  if (!group) return {};
  // One merge gives what setting each field in turn gives, with one story group made.
  std::vector<vq_dict_entry> entries;
  // A null argument gets no entry, so the merge leaves the group's own value under that key.
  if (level) entries.emplace_back(zi_group::kLevelKey(), level);
  if (characters) entries.emplace_back(zi_storygroup::kCharactersKey(), characters);
  if (locations) entries.emplace_back(zi_storygroup::kLocationsKey(), locations);
  if (text) entries.emplace_back(zi_storygroup::kTextKey(), text);
  // These hold bare pointers; entries owns the references and must stay unchanged until the
  // dictionary is made.
  vq_borrowed_items<zi_string> keys(entries.size());
  vq_borrowed_items<zi_object> values(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    keys[i] = entries[i].first.get();
    values[i] = entries[i].second.get();
  }
  vq_sptr<zi_dict> changes = zi_dict::create(keys.data(), values.data(), entries.size());
  vq_sptr<zi_dict> state = group->_state();
  return zi_storygroup::create(state ? state->_merge(changes) : changes);
}

}  // namespace fountain
