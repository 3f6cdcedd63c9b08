// The edit-list importer object: options, reading, engine values, timeline, dump.
#include "vqtimeline/vq_edl.h"

#include <cinttypes>
#include <cstdio>
#include <string_view>

#include "vq_edl_list.h"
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

vq_sptr<zi_value> double_value(double v) { return vq_value_of<double>({v}); }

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

vq_sptr<zi_array> tracks_array(const std::vector<vq_sptr<zi_edl_clip>>* tracks, int32_t count,
                               std::vector<std::vector<long>>& lines) {
  std::vector<vq_sptr<zi_object>> arrays;
  lines.assign(size_t(count), {});
  for (int32_t i = 0; i < count; ++i) {
    std::vector<vq_sptr<zi_object>> dicts;
    dicts.reserve(tracks[i].size());
    lines[size_t(i)].reserve(tracks[i].size());
    for (const auto& clip : tracks[i]) {
      dicts.push_back(clip_dict(*clip));
      lines[size_t(i)].push_back(clip->line);
    }
    arrays.push_back(vq_array_from(dicts));
  }
  return vq_array_from(arrays);
}

double number_at(const vq_sptr<zi_dict>& dict, const vq_sptr<zi_string>& key) {
  vq_sptr<zi_value> v = dict ? dict->value_as<zi_value>(key) : vq_sptr<zi_value>();
  return v ? v->element_as<double>(0) : 0.0;
}

const char* text_or_none(const vq_sptr<zi_string>& s) { return s ? s->_characters() : "(none)"; }

// Two clip dictionaries of one track with the same record span and the same
// media over the same source span (file names compared by content).
bool same_placed_clip(const vq_sptr<zi_dict>& a, const vq_sptr<zi_dict>& b) {
  if (!a || !b || number_at(a, key_clip_start()) != number_at(b, key_clip_start()) ||
      number_at(a, key_clip_end()) != number_at(b, key_clip_end()))
    return false;
  const vq_sptr<zi_dict> sa = a->value_as<zi_dict>(key_clip_source()), sb = b->value_as<zi_dict>(key_clip_source());
  if (!sa || !sb) return !sa && !sb;
  const vq_sptr<zi_string> fa = sa->value_as<zi_string>(key_source_file()), fb = sb->value_as<zi_string>(key_source_file());
  const bool same_file = fa && fb ? std::string_view(fa->_characters(), fa->_length()) ==
                                        std::string_view(fb->_characters(), fb->_length())
                                  : !fa && !fb;
  return same_file && number_at(sa, key_source_start()) == number_at(sb, key_source_start()) &&
         number_at(sa, key_source_end()) == number_at(sb, key_source_end());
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

void dump_tracks(const vq_sptr<zi_array>& tracks) {
  uint64_t n = tracks ? tracks->_count() : 0;
  for (uint64_t t = 0; t < n; ++t) {
    fprintf(stderr, "Track #%" PRIu64 "\n", t);
    vq_sptr<zi_array> clips = vq_query<zi_array>(tracks->_element(t));
    uint64_t m = clips ? clips->_count() : 0;
    for (uint64_t c = 0; c < m; ++c) {
      vq_sptr<zi_dict> d = vq_query<zi_dict>(clips->_element(c));
      fprintf(stderr, "Clip #%" PRIu64 "\n", c);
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

void zi_edl::_init() {
  if (!extension_) return;
  vq_sptr<zi_medl> list = vq_new<zi_medl>(path_ ? path_->_characters() : "");
  if (!list) return;
  if (_string_equals_cstr(extension_, "edl")) {
    list->frame_rate = frame_rate_;
    if (frame_rate_ != 0) list->_read();
    else list->_media();
  } else if (_string_equals_cstr(extension_, "xml") || _string_equals_cstr(extension_, "xmeml")) {
    list->_read();
  } else {
    return;
  }
  title_ = list->title;
  const auto& names = list->_media();
  media_ = vq_array_from(names);
  std::vector<vq_sptr<zi_object>> assets;
  for (const auto& name : names) {
    vq_sptr<zi_dict> meta = vq_dict_of({{key_owner(), vq_dict_of({{key_path(), name}})}});
    assets.push_back(zi_asset::create(zi_handle::create(), meta, zi_vpin::create(name, nullptr)));
  }
  assets_ = zi_dict::create(media_, vq_array_from(assets));
  video_ = tracks_array(list->video, list->video_count, video_lines_);
  audio_ = tracks_array(list->audio, list->audio_count, audio_lines_);
}

vq_sptr<zi_dict> zi_edl::_info() const {
  return vq_dict_of({{key_extension(), extension_},
                     {key_framerate(), double_value(frame_rate_)},
                     {key_dropframe(), vq_value_of<int32_t>({drop_frame_})}});
}

vq_sptr<zi_array> zi_edl::_video(unsigned long index) const {
  return video_ && index < video_->_count() ? vq_query<zi_array>(video_->_element(index)) : vq_sptr<zi_array>();
}

vq_sptr<zi_array> zi_edl::_audio(unsigned long index) const {
  return audio_ && index < audio_->_count() ? vq_query<zi_array>(audio_->_element(index)) : vq_sptr<zi_array>();
}

vq_sptr<zi_timeline> zi_edl::_timeline() const {
  vq_sptr<zi_mtimeline> timeline = zi_mtimeline::create(zi_timeline::create(vq_sptr<zi_dict>()));
  // Said once for the list: how many clips have no media, and the first.
  size_t without_handle = 0;
  long first_line = 0;
  auto add_tracks = [&](const vq_sptr<zi_array>& tracks, const std::vector<std::vector<long>>& lines,
                        const vq_sptr<zi_string>& type) {
    uint64_t n = tracks ? tracks->_count() : 0;
    for (uint64_t t = 0; t < n; ++t) {
      vq_sptr<zi_array> clips = vq_query<zi_array>(tracks->_element(t));
      if (!clips || clips->_count() == 0) continue;
      vq_sptr<zi_mtrack> track = zi_mtrack::create(vq_dict_of({{zi_track::kMediaTypeKey(), type}}));
      vq_sptr<zi_dict> previous;
      for (uint64_t c = 0; c < clips->_count(); ++c) {
        vq_sptr<zi_dict> d = vq_query<zi_dict>(clips->_element(c));
        vq_sptr<zi_dict> source = d->value_as<zi_dict>(key_clip_source());
        vq_sptr<zi_string> file = source ? source->value_as<zi_string>(key_source_file()) : nullptr;
        vq_sptr<zi_asset> asset = file && assets_ ? assets_->value_as<zi_asset>(file) : vq_sptr<zi_asset>();
        vq_sptr<zi_handle> handle = asset ? asset->_handle() : vq_sptr<zi_handle>();
        if (!handle && without_handle++ == 0)
          first_line = t < lines.size() && c < lines[t].size() ? lines[t][c] : 0;
        // The same clip again over the same span shows nothing new; piled up,
        // every pair of them would be recorded as a transition.
        if (same_placed_clip(previous, d)) continue;
        previous = d;
        vq_sptr<zi_dict> clip_state = vq_dict_of(
            {{zi_instance::kClassNameKey(), zi_clip::kClassNameValue()},
             {zi_clip::kHandleKey(), handle},
             {zi_clip::kGraphKey(), nullptr},
             {zi_clip::kBeginKey(), source ? source->_value_for_key(key_source_start()) : nullptr},
             {zi_clip::kEndKey(), source ? source->_value_for_key(key_source_end()) : nullptr},
             {zi_clip::kTitleKey(), file},
             {zi_clip::kMediaTypeKey(), source ? source->_value_for_key(key_source_type()) : nullptr}});
        vq_sptr<zi_clip> clip = zi_clip::create(clip_state);
        track->_add_segment(zi_segment::create(clip, number_at(d, key_clip_start()), number_at(d, key_clip_end())));
      }
      timeline->_add_track(track->_track());
    }
  };
  add_tracks(video_, video_lines_, MediaTypeVideo());
  add_tracks(audio_, audio_lines_, MediaTypeAudio());
  if (without_handle == 1) fprintf(stderr, "Error: Couldn't find source's handle\n");
  else if (without_handle > 1)
    fprintf(stderr, "Error: Couldn't find source's handle (%zu clips, the first from line %ld)\n", without_handle,
            first_line);
  return timeline->_timeline();
}

void zi_edl::_dump() const {
  fprintf(stderr, "Path: %s\n", text_or_none(path_));
  fprintf(stderr, "Title: %s\n", text_or_none(title_));
  fprintf(stderr, "Video count: %" PRIu64 "\n", video_ ? video_->_count() : uint64_t{0});
  fprintf(stderr, "Audio count: %" PRIu64 "\n", audio_ ? audio_->_count() : uint64_t{0});
  uint64_t media_count = media_ ? media_->_count() : 0;
  fprintf(stderr, "Media count: %" PRIu64 "\n", media_count);
  fprintf(stderr, "Dumping Medias...\n");
  for (uint64_t i = 0; i < media_count; ++i)
    fprintf(stderr, "\t%" PRIu64 " - %s\n", i, text_or_none(vq_query<zi_string>(media_->_element(i))));
  fprintf(stderr, "Dumping video...\n");
  dump_tracks(video_);
  fprintf(stderr, "Dumping audio...\n");
  dump_tracks(audio_);
}
