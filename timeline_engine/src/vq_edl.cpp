// The edit-list importer object: options, reading, engine values, timeline, dump.
#include "vqtimeline/vq_edl.h"

#include <cinttypes>
#include <cstdio>
#include <string_view>

#include "vq_edl_list.h"
#include "vq_timeline_internal.h"
#include "vqbase/vq_asset.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_graph.h"
#include "vqbase/vq_media_keys.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_mtimeline.h"
#include "vqtimeline/vq_mtrack.h"
#include "vqtimeline/vq_string_helpers.h"
#include "vqtimeline/vq_track.h"

namespace {

const vq_sptr<zi_string>& key_extension() { VQ_KEY_STRING("edl.info.extension"); }
const vq_sptr<zi_string>& key_framerate() { VQ_KEY_STRING("edl.info.framerate"); }
const vq_sptr<zi_string>& key_dropframe() { VQ_KEY_STRING("edl.info.dropframe"); }
const vq_sptr<zi_string>& key_clip_type() { VQ_KEY_STRING("edl.clip.type"); }
const vq_sptr<zi_string>& key_clip_eventname() { VQ_KEY_STRING("edl.clip.eventname"); }
const vq_sptr<zi_string>& key_clip_source() { VQ_KEY_STRING("edl.clip.source"); }
const vq_sptr<zi_string>& key_clip_sourceb() { VQ_KEY_STRING("edl.clip.sourceb"); }
const vq_sptr<zi_string>& key_clip_start() { VQ_KEY_STRING("edl.clip.start"); }
const vq_sptr<zi_string>& key_clip_end() { VQ_KEY_STRING("edl.clip.end"); }
const vq_sptr<zi_string>& key_source_file() { VQ_KEY_STRING("edl.source.file"); }
const vq_sptr<zi_string>& key_source_reelid() { VQ_KEY_STRING("edl.source.reelid"); }
const vq_sptr<zi_string>& key_source_type() { VQ_KEY_STRING("edl.source.type"); }
const vq_sptr<zi_string>& key_source_start() { VQ_KEY_STRING("edl.source.start"); }
const vq_sptr<zi_string>& key_source_end() { VQ_KEY_STRING("edl.source.end"); }
const vq_sptr<zi_string>& key_owner() { VQ_KEY_STRING("zi_edl"); }
const vq_sptr<zi_string>& key_path() { VQ_KEY_STRING("path"); }

// Compares plain endings without a dot and returns the matching literal, not the path's own
// spelling; null when none fits. "cut.xmeml" ends in "eml", so it passes over "xml" and matches
// the third entry.
vq_sptr<zi_string> extension_by_suffix(const vq_sptr<zi_string>& path) {
  for (const char* ext : {"edl", "xml", "xmeml"})
    if (_string_has_suffix_cstr(path, ext, false)) return zi_string::create(ext);
  return {};
}

// Names every clip of a kind shares: one string each, not one per clip.
const vq_sptr<zi_string>& kind_clip() { VQ_KEY_STRING("clip"); }
const vq_sptr<zi_string>& kind_dissolve() { VQ_KEY_STRING("effect.dissolve"); }
const vq_sptr<zi_string>& kind_unknown() { VQ_KEY_STRING("unknown"); }
const vq_sptr<zi_string>& media_black() { VQ_KEY_STRING("black"); }

// Hands out a reference, so a new case has to return a string that outlives the call, as the kind
// functions above do.
const vq_sptr<zi_string>& clip_kind_name(edl_clip_kind kind) {
  switch (kind) {
    case edl_clip_kind::cut: return kind_clip();
    case edl_clip_kind::dissolve: return kind_dissolve();
    default: return kind_unknown();
  }
}

vq_sptr<zi_string> media_kind_name(edl_media_kind kind) {
  switch (kind) {
    case edl_media_kind::video: return MediaTypeVideo();
    case edl_media_kind::audio: return MediaTypeAudio();
    default: return media_black();
  }
}

// A lasting null string: _timeline binds a reference either to a source's file or to this one, so
// neither choice makes a temporary copy.
const vq_sptr<zi_string> kNoFile;

vq_sptr<zi_value> double_value(double v) { return vq_value_of<double>({v}); }

// A clip without a source gives a null dictionary rather than one of empty fields. The source
// record holds no reel id, so that key is set to null.
vq_sptr<zi_dict> source_dict(const vq_sptr<zi_edl_source>& s) {
  if (!s) return {};
  return vq_dict_of({{key_source_file(), s->file},
                     {key_source_reelid(), nullptr},
                     {key_source_type(), media_kind_name(s->type)},
                     {key_source_start(), double_value(s->start)},
                     {key_source_end(), double_value(s->end)}});
}

vq_sptr<zi_dict> clip_dict(const zi_edl_clip& c) {
  return vq_dict_of({{key_clip_type(), clip_kind_name(c.type)},
                     {key_clip_eventname(), c.event_name},
                     {key_clip_source(), source_dict(c.source)},
                     {key_clip_sourceb(), source_dict(c.source_b)},
                     {key_clip_start(), double_value(c.start)},
                     {key_clip_end(), double_value(c.end)}});
}

// Makes new dictionaries on each call, so a caller never holds the records themselves. Entries
// must not be null; _add_clip drops a null clip before it reaches a track.
vq_sptr<zi_array> clip_dicts(const std::vector<vq_sptr<zi_edl_clip>>& clips) {
  std::vector<vq_sptr<zi_object>> dicts;
  dicts.reserve(clips.size());
  for (const auto& clip : clips) dicts.push_back(clip_dict(*clip));
  return vq_array_from(dicts);
}

// A null result marks the end of the tracks, which is what stops the loops in dump_tracks and
// _timeline; a null list ends them at once. The pointer reaches into the list and is good only
// while the list lives and its tracks stay unchanged.
const std::vector<vq_sptr<zi_edl_clip>>* track_records(const zi_medl* list, bool video, unsigned long index) {
  if (!list) return nullptr;
  const int32_t count = video ? list->video_count : list->audio_count;
  if (index >= static_cast<unsigned long>(count)) return nullptr;
  return &(video ? list->video : list->audio)[index];
}

// A missing dictionary or key reads as 0.0, so the dump prints zero times for a clip that has no
// source.
double number_at(const vq_sptr<zi_dict>& dict, const vq_sptr<zi_string>& key) {
  vq_sptr<zi_value> v = dict ? dict->value_as<zi_value>(key) : vq_sptr<zi_value>();
  return v ? v->element_as<double>(0) : 0.0;
}

const char* text_or_none(const vq_sptr<zi_string>& s) { return s ? s->_characters() : "(none)"; }

// Two clips of one track with the same record span and the same media over
// the same source span (file names compared by content).
bool same_placed_clip(const zi_edl_clip* a, const zi_edl_clip* b) {
  // The caller's previous clip is null at the start of a track, so the first clip is never taken
  // for a repeat.
  if (!a || !b || a->start != b->start || a->end != b->end) return false;
  const zi_edl_source *sa = a->source.get(), *sb = b->source.get();
  if (!sa || !sb) return !sa && !sb;
  const zi_string *fa = sa->file.get(), *fb = sb->file.get();
  // Names from different events are separate string objects even when their text is equal, so a
  // pointer test would miss repeats across events. Two absent names count as equal.
  const bool same_file = fa && fb ? std::string_view(fa->_characters(), fa->_length()) ==
                                        std::string_view(fb->_characters(), fb->_length())
                                  : !fa && !fb;
  // Exact comparison works on these doubles because equal frame counts put through the same
  // arithmetic give the same value.
  return same_file && sa->start == sb->start && sa->end == sb->end;
}

void dump_source(const vq_sptr<zi_dict>& s) {
  fprintf(stderr, "\t\tedl.source.file:\t%s\n", text_or_none(s ? s->value_as<zi_string>(key_source_file()) : nullptr));
  fprintf(stderr, "\t\tedl.source.reelid:\t%s\n",
          text_or_none(s ? s->value_as<zi_string>(key_source_reelid()) : nullptr));
  fprintf(stderr, "\t\tedl.source.type:\t%s\n", text_or_none(s ? s->value_as<zi_string>(key_source_type()) : nullptr));
  fprintf(stderr, "\t\tedl.source.start:\t%s\n",
          _string_from_double(6, number_at(s, key_source_start()))->_characters());
  fprintf(stderr, "\t\tedl.source.end:\t\t%s\n", _string_from_double(6, number_at(s, key_source_end()))->_characters());
}

void dump_tracks(const zi_medl* list, bool video) {
  for (unsigned long t = 0; const auto* records = track_records(list, video, t); ++t) {
    fprintf(stderr, "Track #%lu\n", t);
    for (size_t c = 0; c < records->size(); ++c) {
      vq_sptr<zi_dict> d = clip_dict(*(*records)[c]);
      fprintf(stderr, "Clip #%zu\n", c);
      fprintf(stderr, "\tedl.clip.type:\t%s\n", text_or_none(d->value_as<zi_string>(key_clip_type())));
      fprintf(stderr, "\tedl.clip.eventname:\t%s\n", text_or_none(d->value_as<zi_string>(key_clip_eventname())));
      fprintf(stderr, "\tedl.clip.source:\n");
      dump_source(d->value_as<zi_dict>(key_clip_source()));
      fprintf(stderr, "\tedl.clip.sourceb:\n");
      dump_source(d->value_as<zi_dict>(key_clip_sourceb()));
      fprintf(stderr, "\tedl.clip.start:\t%s\n", _string_from_double(6, number_at(d, key_clip_start()))->_characters());
      fprintf(stderr, "\tedl.clip.end:\t%s\n", _string_from_double(6, number_at(d, key_clip_end()))->_characters());
      fprintf(stderr, "\n");
    }
  }
}

}  // namespace

// With no known suffix extension_ stays null and _init returns before making a list; the
// constructor with options stores "unknown" instead, which _init turns away after its format
// tests.
zi_edl::zi_edl(const vq_sptr<zi_string>& path) : path_(path), extension_(extension_by_suffix(path)) {}

zi_edl::zi_edl(const vq_sptr<zi_string>& path, const vq_sptr<zi_dict>& options) : path_(path) {
  extension_ = options ? options->value_as<zi_string>(key_extension()) : vq_sptr<zi_string>();
  if (!extension_) {
    extension_ = extension_by_suffix(path);
    if (!extension_) extension_ = zi_string::create("unknown");
  }
  if (options) {
    if (auto rate = options->value_as<zi_value>(key_framerate())) frame_rate_ = rate->element_as<double>(0);
    if (auto drop = options->value_as<zi_value>(key_dropframe())) drop_frame_ = drop->element_as<int32_t>(0);
  }
}

zi_edl::~zi_edl() = default;

// Reads the list and fills title_, media_, assets_ and list_. An early return leaves them as they
// were, and the getters cope with a null list_ by giving no tracks.
void zi_edl::_init() {
  if (!extension_) return;
  // zi_medl picks its parser from the path, while the branches below go by extension_. If the
  // options say "edl" for a path ending in ".txt", the list's format stays none and no records are
  // read.
  vq_sptr<zi_medl> list = vq_new<zi_medl>(path_ ? path_->_characters() : "");
  if (!list) return;
  if (_string_equals_cstr(extension_, "edl")) {
    // Has to be set before _read, which turns timecodes into seconds with it. With a rate of 0 no
    // times can be worked out, so just the media names are gathered.
    list->frame_rate = frame_rate_;
    if (frame_rate_ != 0) list->_read();
    else list->_media();
  } else if (_string_equals_cstr(extension_, "xml") || _string_equals_cstr(extension_, "xmeml")) {
    list->_read();
  } else {
    return;
  }
  title_ = list->title;
  // Must run before _forget_text: a text list that has no names yet is searched again here, and
  // the text is gone afterwards.
  const auto& names = list->_media();
  media_ = vq_array_from(names);
  std::vector<vq_sptr<zi_object>> assets;
  for (const auto& name : names) {
    vq_sptr<zi_dict> meta = vq_dict_of({{key_owner(), vq_dict_of({{key_path(), name}})}});
    assets.push_back(zi_asset::create(zi_handle::create(), meta, zi_vpin::create(name, nullptr)));
  }
  // Keys and values pair by position, as both follow the order of names. _timeline finds a clip's
  // asset here by its file name.
  assets_ = zi_dict::create(media_, vq_array_from(assets));
  // The records are kept and the clip dictionaries made from them when asked for.
  list->_forget_text();
  list_ = list;
}

// The drop-frame flag is handed back as given; the text reader counts its frames without it.
vq_sptr<zi_dict> zi_edl::_info() const {
  return vq_dict_of({{key_extension(), extension_},
                     {key_framerate(), double_value(frame_rate_)},
                     {key_dropframe(), vq_value_of<int32_t>({drop_frame_})}});
}

// Null means there is no such track; an existing track gives an array built afresh for the call.
vq_sptr<zi_array> zi_edl::_video(unsigned long index) const {
  const auto* records = track_records(list_.get(), true, index);
  return records ? clip_dicts(*records) : vq_sptr<zi_array>();
}

vq_sptr<zi_array> zi_edl::_audio(unsigned long index) const {
  const auto* records = track_records(list_.get(), false, index);
  return records ? clip_dicts(*records) : vq_sptr<zi_array>();
}

// Builds a new timeline from the kept records on each call, video tracks before audio. Without a
// list both passes end at once and no track is added.
vq_sptr<zi_timeline> zi_edl::_timeline() const {
  vq_sptr<zi_mtimeline> timeline = zi_mtimeline::create(zi_timeline::create(vq_sptr<zi_dict>()));
  // Said once for the list: how many clips have no media, and the first.
  size_t without_handle = 0;
  long first_line = 0;
  auto add_tracks = [&](bool video, const vq_sptr<zi_string>& type) {
    for (unsigned long t = 0; const auto* records = track_records(list_.get(), video, t); ++t) {
      if (records->empty()) continue;
      vq_sptr<zi_mtrack> track = zi_mtrack::create(vq_dict_of({{zi_track::kMediaTypeKey(), type}}));
      // Starts over for each track, so equal clips on two tracks are both kept. The raw pointer
      // stays good because list_ holds the records throughout.
      const zi_edl_clip* previous = nullptr;
      for (const auto& record : *records) {
        const zi_edl_source* source = record->source.get();
        const vq_sptr<zi_string>& file = source ? source->file : kNoFile;
        // A clip with no file name, such as black, finds no asset and goes on the track with a
        // null handle.
        vq_sptr<zi_asset> asset = file && assets_ ? assets_->value_as<zi_asset>(file) : vq_sptr<zi_asset>();
        vq_sptr<zi_handle> handle = asset ? asset->_handle() : vq_sptr<zi_handle>();
        // Counted before the repeat test below, so skipped repeats are in the total. The old count
        // is 0 just for the first such clip, whose line is kept for the message.
        if (!handle && without_handle++ == 0) first_line = record->line;
        // The same clip again over the same span shows nothing new; piled up,
        // every pair of them would be recorded as a transition.
        if (same_placed_clip(previous, record.get())) continue;
        previous = record.get();
        vq_sptr<zi_dict> clip_state =
            vq_dict_of({{zi_instance::kClassNameKey(), zi_clip::kClassNameValue()},
                        {zi_clip::kHandleKey(), handle},
                        {zi_clip::kGraphKey(), nullptr},
                        {zi_clip::kBeginKey(), source ? double_value(source->start) : nullptr},
                        {zi_clip::kEndKey(), source ? double_value(source->end) : nullptr},
                        {zi_clip::kTitleKey(), file},
                        {zi_clip::kMediaTypeKey(), source ? media_kind_name(source->type) : nullptr}});
        // The segment is made from its fields alone: the track keeps its own copy
        // of the clip, and nothing else of what is made here stays alive.
        const double start = record->start, end = record->end;
        // Record span first, then a span starting at 0 with the same length: a clip from 10 to 12
        // seconds gives 10, 12, 0 and 2.
        track->_add_segment(vq_timeline::segment_rebuilt(
            nullptr, {zi_clip::create(clip_state), start, end, 0.0, vq_time_add(0.0, vq_time_sub(end, start)), nullptr}));
      }
      timeline->_add_track(track->_track());
    }
  };
  add_tracks(true, MediaTypeVideo());
  add_tracks(false, MediaTypeAudio());
  if (without_handle == 1) fprintf(stderr, "Error: Couldn't find source's handle\n");
  else if (without_handle > 1)
    fprintf(stderr, "Error: Couldn't find source's handle (%zu clips, the first from line %ld)\n", without_handle,
            first_line);
  return timeline->_timeline();
}

// Works on an object whose _init read nothing: counts fall back to 0 and texts to "(none)".
void zi_edl::_dump() const {
  fprintf(stderr, "Path: %s\n", text_or_none(path_));
  fprintf(stderr, "Title: %s\n", text_or_none(title_));
  fprintf(stderr, "Video count: %" PRId32 "\n", list_ ? list_->video_count : 0);
  fprintf(stderr, "Audio count: %" PRId32 "\n", list_ ? list_->audio_count : 0);
  uint64_t media_count = media_ ? media_->_count() : 0;
  fprintf(stderr, "Media count: %" PRIu64 "\n", media_count);
  fprintf(stderr, "Dumping Medias...\n");
  for (uint64_t i = 0; i < media_count; ++i)
    fprintf(stderr, "\t%" PRIu64 " - %s\n", i, text_or_none(vq_query<zi_string>(media_->_element(i))));
  fprintf(stderr, "Dumping video...\n");
  dump_tracks(list_.get(), true);
  fprintf(stderr, "Dumping audio...\n");
  dump_tracks(list_.get(), false);
}
