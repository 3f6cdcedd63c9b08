// Scene assets of the screenplay import: name, location, characters, synopsis and
// the scene record of metadata.
#include "vq_fountain_story.h"
#include "vq_fountain_text.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_fountain.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_fountain_structure.h"

using element = zi_screenplay_element;

namespace fountain {
namespace {

// Builds one scene asset from a run of screenplay elements. build_scene walks the run once to
// gather the name, location, speaking characters and synopsis, then puts them into a story group
// and a metadata dictionary and creates the asset from both. The functions at the end lead into
// it: read_screenplay_scene first turns lines into elements, _screenplay_scene_from_elements
// passes on the whole array, and _screenplay_scene_library adds a node under the given parent and
// packs both into a library.
#define SCENE_KEY(function, literal) \
  const vq_sptr<zi_string>& function() { VQ_KEY_STRING(literal); }
SCENE_KEY(timescale_key, "timescale")
SCENE_KEY(tags_key, "tags")
SCENE_KEY(rating_key, "rating")
SCENE_KEY(enabled_key, "enabled")
SCENE_KEY(muted_key, "muted")
SCENE_KEY(locked_key, "locked")
SCENE_KEY(omitted_key, "omitted")
SCENE_KEY(volume_key, "volume")
SCENE_KEY(url_key, "url")
SCENE_KEY(version_key, "version")
SCENE_KEY(used_key, "used")
SCENE_KEY(width_key, "width")
SCENE_KEY(height_key, "height")
SCENE_KEY(type_key, "type")
SCENE_KEY(notes_key, "notes")
#undef SCENE_KEY

}  // namespace

// Reads items from first up to, but not including, end; entries that are not elements are passed
// over.
scene_result build_scene(zi_object* const* items, uint64_t first, uint64_t end) {
  scene_result out;
  vq_sptr<zi_string> name, synopsis;
  for (uint64_t i = first; i < end;) {
    const zi_screenplay_element* e = element_at(items, i++);
    if (!e) continue;
    const bool cue = has_type(e, element::kCharacterValue());
    if (cue) {
      vq_sptr<zi_string> who = element::read_character(borrowed(e->text()));
      // An empty cue name ("@(V.O.)") names nobody.
      if (who && who->_length() > 0) out.characters.add(who);
    }
    if (cue || has_type(e, element::kActionValue())) {
      // Skips the speech or whatever else follows a cue or action. A scene heading in that stretch
      // is skipped too, so it cannot rename the scene unless a synopsis or label comes before it.
      while (i < end) {
        const zi_screenplay_element* next = element_at(items, i);
        if (has_type(next, element::kCharacterValue()) || has_type(next, element::kActionValue()) ||
            has_type(next, element::kSynopsisValue()) || has_type(next, element::kSceneLabelValue()))
          break;
        ++i;
      }
    } else if (has_type(e, element::kSceneValue())) {
      std::string_view heading = trim(view(e->text()));
      // The forcing dot is a mark and not part of the name: ".ROOFTOP" becomes "ROOFTOP".
      if (heading.starts_with('.')) heading.remove_prefix(1);
      name = make_string(heading);
      // The default title still serves as the name but gives no location, and neither does a
      // heading whose location is the literal word "LOCATION".
      if (zi_string::compare(name.get(), zi_screenplay::kDefaultSceneTitleKey().get()) != 0) {
        vq_sptr<zi_string> location = screenplay_scene_location(name);
        if (view(location) != "LOCATION") out.location = location;
      }
    } else if (has_type(e, element::kSynopsisValue())) {
      // The first synopsis wins; later ones are ignored.
      if (!synopsis) synopsis = synopsis_of(e);
    } else if (has_type(e, element::kSceneLabelValue())) {
      // A label replaces the name taken from an earlier heading, while the location from that
      // heading stays.
      name = _fountain_scene_label_text(borrowed(e->text()));
    }
  }

  std::vector<vq_sptr<zi_string>> locations;
  if (out.location) locations.push_back(out.location);
  // All fields at once: the same story group as setting them one by one, made once.
  vq_sptr<zi_storygroup> group = zi_storygroup::create(
      vq_dict_of({{name_key(), name},
                  {zi_group::kLevelKey(), zi_group::kLevelScene()},
                  {zi_storygroup::kCharactersKey(), vq_array_from(out.characters.list())},
                  {zi_storygroup::kLocationsKey(), out.location ? vq_array_from(locations) : nullptr},
                  {zi_storygroup::kTextKey(), combined(items, first, end)}}));
  // Values every scene's record holds alike: immutable, so made once and shared.
  static const vq_sptr<zi_string>& zero_text = *new vq_sptr<zi_string>(zi_string::create("0"));
  // Allocated with new and never deleted, so these shared values are not destroyed during program
  // exit while something may still use them.
  static const vq_sptr<zi_string>& one_text = *new vq_sptr<zi_string>(zi_string::create("1"));
  static const vq_sptr<zi_string>& first_version = *new vq_sptr<zi_string>(zi_string::create("001"));
  static const vq_sptr<zi_string>& empty = *new vq_sptr<zi_string>(zi_string::create(""));
  static const vq_sptr<zi_value>& zero = *new vq_sptr<zi_value>(number(0.0));
  static const vq_sptr<zi_value>& no_size = *new vq_sptr<zi_value>(vq_value_of<uint32_t>({0u}));
  static const vq_sptr<zi_array>& no_tags = *new vq_sptr<zi_array>(zi_array::create());
  // The name is stored twice, as the title in the nested screenplay dictionary and under the plain
  // name key. Start is 0 and end is the number of items in the run, so items 4 up to 9 give 5.
  vq_sptr<zi_dict> meta = vq_dict_of({
      {zi_screenplay::kScreenplayKey(), vq_dict_of({{zi_screenplay::kTitleKey(), name}})},
      {name_key(), name},
      {start_key(), zero},
      {end_key(), number(static_cast<double>(end - first))},
      {timescale_key(), zero},
      {tags_key(), no_tags},
      {rating_key(), zero_text},
      {enabled_key(), one_text},
      {muted_key(), zero_text},
      {locked_key(), zero_text},
      {omitted_key(), zero_text},
      {volume_key(), zero},
      {url_key(), empty},
      {level_key(), zi_group::kLevelScene()},
      {version_key(), first_version},
      {used_key(), zero_text},
      {width_key(), no_size},
      {height_key(), no_size},
      {type_key(), empty},
      {notes_key(), empty},
      {zi_screenplay::kSynopsisKey(), synopsis},
  });
  // Each call creates a handle for its asset, and _screenplay_scene_library links its node to the
  // asset through it.
  out.asset = zi_asset::create(zi_handle::create(), meta, group);
  return out;
}

}  // namespace fountain

using namespace fountain;

vq_sptr<zi_dict> _screenplay_scene_library(const vq_sptr<zi_array>& elements, const vq_sptr<zi_string>& parent_id) {
  vq_sptr<zi_asset> asset = _screenplay_scene_from_elements(elements);
  if (!asset) return {};
  vq_sptr<zi_storynode> node = zi_storynode::create(parent_id, asset->_handle());
  return result(library_of({asset}, {node}), node);
}

vq_sptr<zi_asset> _screenplay_scene_from_elements(const vq_sptr<zi_array>& elements) {
  // Null elements give an empty range, so no item is read.
  return build_scene(items_of(elements), 0, elements ? elements->_count() : 0).asset;
}

// Null lines still reach build_scene, because the element reader answers them with an empty array.
vq_sptr<zi_asset> read_screenplay_scene(const vq_sptr<zi_array>& lines) {
  return _screenplay_scene_from_elements(__screenplay_elements_fountain(lines));
}

