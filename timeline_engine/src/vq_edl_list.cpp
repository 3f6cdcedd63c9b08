// The edit list record: format by suffix, media names, track placement.
#include "vq_edl_list.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vqtimeline/vq_string_helpers.h"

namespace {

bool ends_with_nocase(const std::string& s, const char* suffix) {
  size_t n = strlen(suffix);
  return s.size() >= n && strncasecmp(s.c_str() + s.size() - n, suffix, n) == 0;
}

}  // namespace

vq_sptr<zi_edl_source> zi_edl_source::copy() const {
  vq_sptr<zi_edl_source> c = edl_new<zi_edl_source>();
  c->file = file;
  c->type = type;
  c->start = start;
  c->end = end;
  return c;
}

vq_sptr<zi_edl_clip> zi_edl_clip::deep_copy() const {
  vq_sptr<zi_edl_clip> c = edl_new<zi_edl_clip>();
  c->start = start;
  c->end = end;
  c->type = type;
  c->event_name = event_name;
  if (source) c->source = source->copy();
  if (source_b) c->source_b = source_b->copy();
  return c;
}

zi_medl::zi_medl(const char* path) : path_(path ? path : "") {
  if (ends_with_nocase(path_, ".edl")) format = edl_format::text;
  else if (ends_with_nocase(path_, ".xmeml") || ends_with_nocase(path_, ".xml")) format = edl_format::xml;
}

void zi_medl::_add_media(const vq_sptr<zi_string>& name) {
  vq_sptr<zi_string> trimmed = _string_trim(name);
  if (!trimmed || trimmed->_length() == 0) return;
  if (!media_seen_.emplace(trimmed->_characters(), trimmed->_length()).second) return;
  media_.push_back(trimmed);
}

const std::vector<vq_sptr<zi_string>>& zi_medl::_media() {
  if (!media_.empty()) return media_;
  if (format == edl_format::xml) {
    if (!read) {
      _read_xmeml();
      read = true;
    }
  } else if (format == edl_format::text) {
    collect_text_media();
  }
  return media_;
}

// Clip-name comments name the media; the name starts at the marker's length
// counted from the line's start.
void zi_medl::collect_text_media() {
  FILE* file = fopen(path_.c_str(), "r");
  if (!file) return;
  static const struct { const char* marker; size_t from; } kMarkers[] = {
      {"* FROM CLIP NAME:", 17}, {"* TO CLIP NAME:", 15}, {"* KEY CLIP NAME:", 16}};
  char* line = nullptr;
  size_t capacity = 0;
  ssize_t length;
  while ((length = getline(&line, &capacity, file)) >= 0) {
    std::string text(line, static_cast<size_t>(length));
    for (const auto& m : kMarkers) {
      if (text.find(m.marker) == std::string::npos) continue;
      std::string name = text.substr(std::min(m.from, text.size()));
      _add_media(zi_string::create(name.c_str(), name.size()));
      break;
    }
  }
  free(line);
  fclose(file);
}

void zi_medl::_read() {
  _media();
  if (read) return;
  if (format == edl_format::text) _read_edl();
  read = true;
}

void zi_medl::_add_clip(const vq_sptr<zi_edl_clip>& clip, uint32_t mask) {
  if (!clip) return;
  struct slot { uint32_t bits; std::vector<vq_sptr<zi_edl_clip>>* track; };
  const slot slots[] = {{0xF00000, &video[0]}, {0x0F0000, &video[1]}, {0x00F000, &audio[0]},
                        {0x000F00, &audio[1]}, {0x0000F0, &audio[2]}, {0x00000F, &audio[3]}};
  for (const auto& s : slots) {
    if (!(mask & s.bits)) continue;
    // Each track gets its own copy, so a merge on one track leaves the others alone.
    vq_sptr<zi_edl_clip> copy = clip->deep_copy();
    auto& track = *s.track;
    if (!track.empty()) {
      const zi_edl_clip& p = *track.back();
      const zi_string* pf = p.source ? p.source->file.get() : nullptr;
      const zi_string* cf = copy->source ? copy->source->file.get() : nullptr;
      if (p.type == copy->type && pf == cf && p.end == copy->start && p.source && copy->source &&
          p.source->end == copy->source->start) {
        copy->start = p.start;
        copy->source->start = p.source->start;
        track.pop_back();
      }
    }
    track.push_back(std::move(copy));
  }
}

int zi_medl::_remove_empty_tracks() {
  if (format == edl_format::none) return -1;
  auto squeeze = [](std::vector<vq_sptr<zi_edl_clip>>* tracks, int32_t& count) {
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
      if (tracks[i].empty()) continue;
      if (kept != i) tracks[kept] = std::move(tracks[i]);
      ++kept;
    }
    for (int32_t i = kept; i < count; ++i) tracks[i].clear();
    count = kept;
  };
  squeeze(video, video_count);
  squeeze(audio, audio_count);
  return video_count + audio_count > 0 ? 0 : -1;
}
