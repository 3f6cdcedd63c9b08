// The edit list record: format by suffix, media names, track placement.
#include "vq_edl_list.h"

#include <malloc.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vq_text_encoding.h"
#include "vqbase/vq_host.h"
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

// The sources are copied too because a merge in _add_clip rewrites the source's start; the shared
// file object keeps the identity test there working.
vq_sptr<zi_edl_clip> zi_edl_clip::deep_copy() const {
  vq_sptr<zi_edl_clip> c = edl_new<zi_edl_clip>();
  c->start = start;
  c->end = end;
  c->type = type;
  c->event_name = event_name;
  c->line = line;
  if (source) c->source = source->copy();
  if (source_b) c->source_b = source_b->copy();
  return c;
}

zi_medl::zi_medl(const char* path) : path_(path ? path : "") {
  if (ends_with_nocase(path_, ".edl")) format = edl_format::text;
  else if (ends_with_nocase(path_, ".xmeml") || ends_with_nocase(path_, ".xml")) format = edl_format::xml;
}

// Keeps the order in which names first appear; empty names and repeats after trimming are dropped.
void zi_medl::_add_media(const vq_sptr<zi_string>& name) {
  vq_sptr<zi_string> trimmed = _string_trim(name);
  if (!trimmed || trimmed->_length() == 0) return;
  if (!media_seen_.emplace(trimmed->_characters(), trimmed->_length()).second) return;
  media_.push_back(trimmed);
}

const std::vector<vq_sptr<zi_string>>& zi_medl::_media() {
  if (!media_.empty()) return media_;
  if (format == edl_format::xml) {
    // For XML the names come out of the full read, so read is set here and _read has nothing left
    // to do.
    if (!read) {
      _read_xmeml();
      read = true;
      // The document, many times the file's size, is gone: its pages go back to
      // the system rather than staying resident beside the timeline made next.
      malloc_trim(0);
    }
  } else if (format == edl_format::text) {
    collect_text_media();
  }
  return media_;
}

const std::string* zi_medl::text() {
  using namespace text_encoding;
  if (text_loaded_) return text_ok_ ? &text_ : nullptr;
  // Set before the attempt, so a failed read is remembered and neither repeated nor reported
  // twice.
  text_loaded_ = true;
  std::string bytes;
  if (!read_whole_file(path_.c_str(), bytes)) {
    vq_error("%s: the edit list cannot be read\n", path_.c_str());
    return nullptr;
  }
  const bom mark = bom_of(bytes);
  if (mark == bom::utf16le || mark == bom::utf16be) {
    vq_error("%s: the edit list is UTF-16 text; lists are read as UTF-8 or Windows-1252\n", path_.c_str());
    return nullptr;
  }
  // Follows the UTF-16 test because NUL bytes are an ordinary part of such text.
  drop_nul_bytes(bytes, path_.c_str());
  std::string_view view = bytes;
  if (mark == bom::utf8) view.remove_prefix(3);
  if (is_utf8(view)) {
    text_.assign(view);
  } else {
    vq_warning("%s: not UTF-8 text, read as Windows-1252\n", path_.c_str());
    text_ = windows1252_to_utf8(view);
  }
  text_ok_ = true;
  return &text_;
}

// Clip-name comments name the media, with or without a blank after the "*";
// the name is what follows the marker.
void zi_medl::collect_text_media() {
  const std::string* all = text();
  if (!all) return;
  static const std::string_view kMarkers[] = {"FROM CLIP NAME:", "TO CLIP NAME:", "KEY CLIP NAME:"};
  std::string_view rest = *all;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    for (std::string_view marker : kMarkers) {
      size_t at = line.find(marker);
      while (at != std::string_view::npos) {
        // "*" right before the marker or one blank before it.
        if ((at >= 1 && line[at - 1] == '*') || (at >= 2 && line[at - 1] == ' ' && line[at - 2] == '*')) break;
        // A marker inside other text does not count; the search goes on behind it. In "* FROM CLIP
        // NAME: A" the marker is at 2, with the blank at 1 and "*" at 0.
        at = line.find(marker, at + 1);
      }
      if (at == std::string_view::npos) continue;
      std::string_view name = line.substr(at + marker.size());
      _add_media(zi_string::create(name.data(), name.size()));
      break;
    }
  }
}

void zi_medl::_forget_text() {
  // Swapping with an empty object frees the memory, which clear() need not do. text_loaded_ stays
  // true, so text() gives null from here on instead of reading the file again.
  std::string().swap(text_);
  std::unordered_set<std::string>().swap(media_seen_);
  text_ok_ = false;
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
  // The highest nibble is video 1, the lowest audio 4; any bit set in a nibble selects its track.
  // 0xF0F000 puts the clip on video 1 and audio 1.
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
      // Merges a clip that continues the last one in both record and source time: record 0-2 over
      // source 10-12, then 2-5 over 12-15, become 0-5 over 10-15. Files match by identity, so
      // equal text in separate string objects does not merge.
      if (p.type == copy->type && pf == cf && p.end == copy->start && p.source && copy->source &&
          p.source->end == copy->source->start) {
        // p refers to the clip that pop_back releases, so both starts are taken over first.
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
  // Moves the filled tracks down over the empty ones, order kept: with clips just on video 2, they
  // end up at index 0 and the count is 1.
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
