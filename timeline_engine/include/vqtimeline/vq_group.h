// Groups: timelines with a story level. A group whose level is a story level is a
// story group, which also carries screenplay data (characters, locations, its
// Fountain text) and a storyline track with one clip per child story node.
#pragma once
#include "vqtimeline/vq_timeline.h"

class VQ_EXPORT zi_group : public zi_timeline {
 public:
  static constexpr vq_v2lu kId{0x1de9d65e84b3107aull, 0xbd0a87b55edbf6edull};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_group"
  static const vq_sptr<zi_string>& kLevelKey();        // "level"
  static const vq_sptr<zi_string>& kStorylineKey();    // "storyline" (the storyline track's marker)
  // Key names offered to callers; the timeline library neither reads nor writes them.
  static const vq_sptr<zi_string>& kInfoObjectKey();    // "object"
  static const vq_sptr<zi_string>& kInfoMetadataKey();  // "metadata"

  // Levels; the story levels are Project, Show, Story Group, Scene, Shot, Series, Season, Episode, Act.
  static const vq_sptr<zi_string>& kLevelGroup();      // "Group"
  static const vq_sptr<zi_string>& kLevelSubEdit();    // "Sub-Edit"
  static const vq_sptr<zi_string>& kLevelArc();        // "ArcClip"
  static const vq_sptr<zi_string>& kLevelProject();    // "Project"
  static const vq_sptr<zi_string>& kLevelShow();       // "Show"
  static const vq_sptr<zi_string>& kLevelSequence();   // "Story Group"
  static const vq_sptr<zi_string>& kLevelScene();      // "Scene"
  static const vq_sptr<zi_string>& kLevelShot();       // "Shot"
  static const vq_sptr<zi_string>& kLevelSeries();     // "Series"
  static const vq_sptr<zi_string>& kLevelSeason();     // "Season"
  static const vq_sptr<zi_string>& kLevelEpisode();    // "Episode"
  static const vq_sptr<zi_string>& kLevelAct();        // "Act"

  // The level "" and nothing else.
  static vq_sptr<zi_group> create();
  // The class defaults merged under dict; null only on no memory.
  static vq_sptr<zi_group> create(const vq_sptr<zi_dict>& dict);
  // create() set to level: a story group for a story level.
  static vq_sptr<zi_group> create(const vq_sptr<zi_string>& level);
  // A group over the timeline's content (no level unless its dictionary has one).
  static vq_sptr<zi_group> create(const vq_sptr<zi_timeline>& timeline);
  // A group of the chosen part of the timeline: the clips and whole tracks in
  // selection (by identity), empty tracks left out, moved so the earliest begins at 0.
  static vq_sptr<zi_group> create(const vq_sptr<zi_timeline>& timeline, const vq_sptr<zi_array>& selection);
  // The elements, in order, that are story groups.
  static vq_sptr<zi_array> filter_storygroup(const vq_sptr<zi_array>& objects);
  // Whether the group's level is a story level (false for null).
  static bool is_storygroup(const vq_sptr<zi_group>& group);
  static bool is_story_level(const zi_string* level);

  explicit zi_group(const vq_sptr<zi_dict>& state) : zi_timeline(state) {}

  // The level (null when the state has none) and the timeline inside.
  virtual vq_sptr<zi_string> _level() const = 0;
  virtual vq_sptr<zi_timeline> _timeline() const = 0;
  // This group for its own level; else a copy of that level (a story group for a story level).
  virtual vq_sptr<zi_group> _with_level(const vq_sptr<zi_string>& level) const = 0;
  // A group over the timeline's tracks, graph and keys, keeping this group's other state.
  virtual vq_sptr<zi_group> _with_timeline(const vq_sptr<zi_timeline>& timeline) const = 0;
  // The group to use after a child node (asset handle, its group, its metadata) was put at index.
  virtual vq_sptr<zi_group> _take_child(const vq_sptr<zi_handle>& handle, int32_t index,
                                        const vq_sptr<zi_group>& child, const vq_sptr<zi_dict>& meta) const = 0;
  // The group to use after the child node of handle (its object: child) left it;
  // always a new group.
  virtual vq_sptr<zi_group> _drop_child(const vq_sptr<zi_handle>& handle, const vq_sptr<zi_object>& child) const = 0;

  vq_sptr<zi_object> _query(vq_v2lu id) override;
};

class VQ_EXPORT zi_storygroup : public zi_group {
 public:
  static constexpr vq_v2lu kId{0xa73c3d913e68a9ceull, 0x730a865faa80155aull};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_storygroup"
  static const vq_sptr<zi_string>& kCharactersKey();   // "characters": array of names
  static const vq_sptr<zi_string>& kLocationsKey();    // "locations": array of names
  static const vq_sptr<zi_string>& kTextKey();         // "text": the node's own Fountain text

  static vq_sptr<zi_storygroup> create();
  static vq_sptr<zi_storygroup> create(const vq_sptr<zi_dict>& dict);
  static vq_sptr<zi_storygroup> create(const vq_sptr<zi_group>& group);
  // A story group whose only track is a copy of track marked as the storyline.
  static vq_sptr<zi_storygroup> create(const vq_sptr<zi_track>& track);

  explicit zi_storygroup(const vq_sptr<zi_dict>& state) : zi_group(state) {}

  // The handles of the storyline's clips in segment order (empty without storyline).
  virtual vq_sptr<zi_array> _storyline_handles() const = 0;
  virtual vq_sptr<zi_track> _storyline() const = 0;
  virtual vq_sptr<zi_array> _characters() const = 0;
  virtual vq_sptr<zi_array> _locations() const = 0;
  virtual vq_sptr<zi_string> _text() const = 0;
  // New story groups with one thing replaced.
  virtual vq_sptr<zi_storygroup> _with_storyline(const vq_sptr<zi_track>& track) const = 0;
  virtual vq_sptr<zi_storygroup> _with_characters(const vq_sptr<zi_array>& characters) const = 0;
  virtual vq_sptr<zi_storygroup> _with_locations(const vq_sptr<zi_array>& locations) const = 0;
  virtual vq_sptr<zi_storygroup> _with_text(const vq_sptr<zi_string>& text) const = 0;

  vq_sptr<zi_object> _query(vq_v2lu id) override;
};
