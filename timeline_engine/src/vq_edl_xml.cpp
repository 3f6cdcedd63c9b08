// Final Cut interchange ("xmeml") edit lists: the sequences directly under the
// root, their frame rate, and the clip and transition items of their tracks.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "vq_edl_list.h"
#include "vq_edl_problems.h"
#include "vq_edl_xml_outline.h"
#include "vq_text_encoding.h"
#include "vqbase/vq_host.h"
#include "vqtimeline/vq_string_helpers.h"

namespace {

using id_table = std::unordered_map<std::string_view, const xml_item*>;
using master_table = std::unordered_map<std::string, vq_sptr<zi_string>>;

// Frame counts past this are no times of any edit (about 1,000 years at 30 fps).
constexpr double kMaxFrames = 1e12;

// The first element met with an identifier stands for every later one.
const xml_item* resolve_id(id_table& ids, const xml_item* item) {
  if (!item || !item->has_id()) return item;
  return ids.emplace(item->text(item->id), item).first->second;
}

// The text of a field, or false when it is absent or has no text.
template <class Owner>
bool text_of(const Owner& owner, const xml_field& f, std::string_view& text) {
  if (!f.present || !f.has_text) return false;
  text = owner.text(f);
  return true;
}

// Character references can spell surrogates; what the list keeps is valid UTF-8.
template <class Owner>
vq_sptr<zi_string> field_text(const Owner& owner, const xml_field& f) {
  std::string_view text;
  if (!text_of(owner, f, text)) return {};
  const std::string repaired = text_encoding::repaired_utf8(text);
  return zi_string::create(repaired.c_str(), repaired.size());
}

vq_sptr<zi_string> child_text(const xml_item* e, xml_child c) { return e ? field_text(*e, (*e)[c]) : nullptr; }

bool has_child(const xml_item* e, xml_child c) { return e && (*e)[c].present; }

bool named(const xml_item* e, xml_item::kind kind) { return e && e->element == kind; }

bool equals_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Numbers of one item: a number that is not finite or far out of range makes
// the item unusable, with one error line naming the element and its line.
struct number_reader {
  edl_problems& problems;
  bool ok = true;

  // The number of a field; 0 when it is absent or empty, as atof reads.
  template <class Owner>
  double of(const Owner& owner, const xml_field& f, const char* name) {
    std::string_view text;
    if (!text_of(owner, f, text)) return 0.0;
    const double value = xml_text_double(zi_string::create(text.data(), text.size()));
    if (std::isfinite(value) && std::fabs(value) <= kMaxFrames) return value;
    if (ok) {
      problems.add("frame count", f.line, true, [&] {
        return ": <" + std::string(name) + "> \"" + text_encoding::repaired_utf8(text.substr(0, 40)) +
               "\" is not a usable frame count; item skipped";
      });
    }
    ok = false;
    return 0.0;
  }

  double of(const xml_item* e, xml_child c) {
    return e ? of(*e, (*e)[c], xml_child_name(c)) : 0.0;
  }
};

struct track_reader {
  edl_problems& problems;
  id_table& ids;
  master_table masters;
  edl_media_kind kind;
  double rate;
  zi_medl& list;

  vq_sptr<zi_string> file_name(const xml_item* r) {
    auto from_file = [&]() { return child_text(resolve_id(ids, r->file.get()), xml_child::name); };
    vq_sptr<zi_string> master = child_text(r, xml_child::masterclipid);
    if (!master) return from_file();
    std::string key(master->_characters(), master->_length());
    auto found = masters.find(key);
    if (found == masters.end()) found = masters.emplace(key, from_file()).first;
    return found->second;
  }

  // An item whose numbers are usable and which does not end before it starts.
  bool usable(const number_reader& numbers, const zi_edl_clip& clip, const xml_item* item) {
    if (!numbers.ok) return false;
    if (clip.end >= clip.start) return true;
    problems.add("ends first", item->line, true,
                 [&] { return ": <" + std::string(item->name()) + "> ends before it starts; item skipped"; });
    return false;
  }

  vq_sptr<zi_edl_clip> clip_item(const xml_item* r) {
    number_reader n{problems};
    vq_sptr<zi_edl_clip> clip = edl_new<zi_edl_clip>();
    clip->line = r->line;
    clip->type = edl_clip_kind::cut;
    clip->event_name = child_text(r, xml_child::name);
    clip->start = n.of(r, xml_child::start) / rate;
    clip->end = n.of(r, xml_child::end) / rate;
    double in = n.of(r, xml_child::in) / rate;
    double out = n.of(r, xml_child::out) / rate;
    if (clip->start < 0) {
      if (const xml_item* p = resolve_id(ids, r->previous)) {
        if (has_child(p, xml_child::end)) clip->start = n.of(p, xml_child::end) / rate;
        if (has_child(p, xml_child::start)) in += clip->start - n.of(p, xml_child::start) / rate;
      }
    }
    if (clip->end < 0) {
      if (const xml_item* next = resolve_id(ids, r->next)) {
        clip->end = n.of(next, xml_child::start) / rate;
        if (has_child(next, xml_child::end)) out -= n.of(next, xml_child::end) / rate - clip->end;
      }
    }
    if (!usable(n, *clip, r)) return {};
    clip->source = edl_new<zi_edl_source>();
    clip->source->type = kind;
    clip->source->file = file_name(r);
    clip->source->start = in;
    clip->source->end = out;
    list._add_media(clip->source->file);
    return clip;
  }

  vq_sptr<zi_edl_clip> transition_item(const xml_item* e, const xml_item* r) {
    number_reader n{problems};
    vq_sptr<zi_edl_clip> clip = edl_new<zi_edl_clip>();
    clip->line = e->line;
    clip->event_name = child_text(e, xml_child::name);
    if (!clip->event_name) clip->event_name = child_text(e, xml_child::effect_name);
    if (!clip->event_name) clip->event_name = zi_string::create("NO NAME");
    clip->start = n.of(e, xml_child::start) / rate;
    clip->end = n.of(e, xml_child::end) / rate;
    double length = clip->end - clip->start;
    bool dissolve = strstr(clip->event_name->_characters(), "dissolve") != nullptr;
    clip->type = dissolve ? edl_clip_kind::dissolve : edl_clip_kind::unknown;
    clip->source = edl_new<zi_edl_source>();
    clip->source_b = edl_new<zi_edl_source>();
    clip->source->end = clip->source_b->end = length;
    if (dissolve) {
      const xml_item* p = resolve_id(ids, r->previous);
      if (named(p, xml_item::kind::clipitem)) {
        clip->source->type = kind;
        clip->source->file = file_name(p);
        clip->source->start = n.of(p, xml_child::out) / rate - length;
        clip->source->end = clip->source->start + length;
      }
      const xml_item* next = resolve_id(ids, r->next);
      if (named(next, xml_item::kind::clipitem)) {
        clip->source_b->type = kind;
        clip->source_b->file = file_name(next);
        if (has_child(next, xml_child::in)) clip->source_b->start = n.of(next, xml_child::in) / rate;
        clip->source_b->end = clip->source_b->start + length;
      }
    }
    if (!usable(n, *clip, e)) return {};
    list._add_media(clip->source->file);
    list._add_media(clip->source_b->file);
    return clip;
  }

  // The items up to the first node that is not an element.
  void read(const xml_track& track, std::vector<vq_sptr<zi_edl_clip>>& clips) {
    for (size_t k = 0; k < track.walked; ++k) {
      const xml_item* e = &track.items[k];
      const xml_item* r = resolve_id(ids, e);
      vq_sptr<zi_edl_clip> clip = named(r, xml_item::kind::clipitem)         ? clip_item(r)
                                  : named(r, xml_item::kind::transitionitem) ? transition_item(e, r)
                                                                             : nullptr;
      if (clip) clips.push_back(std::move(clip));
    }
  }
};

// The encoding named by the XML declaration, or empty without one.
std::string_view declared_encoding(std::string_view text) {
  size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos || text.substr(start, 5) != "<?xml") return {};
  std::string_view declaration = text.substr(start, text.find("?>", start) - start);
  size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return {};
  at = declaration.find_first_of("\"'", at);
  if (at == std::string_view::npos) return {};
  size_t end = declaration.find(declaration[at], at + 1);
  if (end == std::string_view::npos) return {};
  return declaration.substr(at + 1, end - at - 1);
}

// The list as UTF-8 text without a byte-order mark: UTF-8 (Windows-1252 when
// it is not valid), or the declared Windows-1252 or ISO-8859-1. Anything else
// is refused with an error line, and so is a file that does not read; false then.
bool load_xml(const std::string& path, std::string& text) {
  using namespace text_encoding;
  const char* name = path.c_str();
  std::string bytes;
  if (!read_whole_file(name, bytes)) {
    vq_error("%s: the edit list cannot be read\n", name);
    return false;
  }
  const bom mark = bom_of(bytes);
  if (mark == bom::utf16le || mark == bom::utf16be) {
    vq_error("%s: UTF-16 XML is not read; lists are read as UTF-8, Windows-1252 or ISO-8859-1\n", name);
    return false;
  }
  drop_nul_bytes(bytes, name);
  if (mark == bom::utf8) bytes.erase(0, 3);
  const std::string_view encoding = declared_encoding(bytes);
  auto is = [&](std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
      if (equals_nocase(encoding, n)) return true;
    return false;
  };
  if (encoding.empty() || is({"utf-8", "utf8", "us-ascii", "ascii"})) {
    if (is_utf8(bytes)) {
      text.swap(bytes);
      return true;
    }
    vq_warning("%s: not UTF-8 text, read as Windows-1252\n", name);
    text = windows1252_to_utf8(bytes);
  } else if (is({"windows-1252", "cp1252", "x-cp1252"})) {
    text = windows1252_to_utf8(bytes);
  } else if (is({"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "latin-1", "l1"})) {
    text = latin1_to_utf8(bytes);
  } else {
    const std::string shown = repaired_utf8(encoding.substr(0, 40));
    vq_error("%s: XML encoding \"%s\" is not read; lists are read as UTF-8, Windows-1252 or ISO-8859-1\n", name,
             shown.c_str());
    return false;
  }
  return true;
}

// The outline of the list, its text let go of once read; false after an
// error line.
bool read_outline(const std::string& path, xml_outline& outline) {
  int line = 0;
  std::string error;
  bool read = false;
  {
    std::string text;
    if (!load_xml(path, text)) return false;
    read = read_xml_outline(text, kEdlMaxTracks, outline, line, error);
  }
  if (!read) {
    vq_error("%s: damaged XML at line %d (%s); nothing read\n", path.c_str(), line, error.c_str());
    return false;
  }
  if (!outline.xmeml_root) {
    vq_error("%s: no xmeml root element; nothing read\n", path.c_str());
    return false;
  }
  return true;
}

// Frame rates of sequences: a timebase far outside video rates gives no usable times.
bool usable_timebase(double timebase) { return timebase >= 1 && timebase <= 10000; }

}  // namespace

int zi_medl::_read_xmeml() {
  const char* path = path_.c_str();
  xml_outline outline;
  if (!read_outline(path_, outline)) return -1;
  id_table ids;
  edl_problems problems("line ");
  for (const xml_sequence& sequence : outline.sequences) {
    title = field_text(sequence, sequence.name);
    number_reader numbers{problems};
    const double timebase = numbers.of(sequence, sequence.timebase, "timebase");
    // NTSC rates run 1000/1001 slower than their timebase: 30 is 30000/1001.
    const vq_sptr<zi_string> ntsc = _string_trim(field_text(sequence, sequence.ntsc));
    const bool slowed = ntsc && equals_nocase(std::string_view(ntsc->_characters(), ntsc->_length()), "TRUE");
    frame_rate = slowed ? timebase * 1000.0 / 1001.0 : timebase;
    if (!sequence.has_media) continue;
    if (!usable_timebase(timebase)) {
      if (numbers.ok) vq_error("%s: line %d: sequence has no usable timebase; its tracks are not read\n", path, sequence.line);
      continue;
    }
    struct { bool present; const std::deque<xml_track>& tracks; edl_media_kind kind; } kinds[] = {
        {sequence.has_video, sequence.video, edl_media_kind::video},
        {sequence.has_audio, sequence.audio, edl_media_kind::audio}};
    for (const auto& k : kinds) {
      if (!k.present) continue;
      for (size_t i = 0; i < k.tracks.size(); ++i) {
        bool video = k.kind == edl_media_kind::video;
        if (video) _add_video_track(); else _add_audio_track();
        track_reader reader{problems, ids, {}, k.kind, frame_rate, *this};
        reader.read(k.tracks[i], video ? this->video[i] : audio[i]);
      }
    }
  }
  problems.report(path);
  if (outline.sequences.empty()) vq_error("%s: no sequence directly under the xmeml root; nothing read\n", path);
  return 0;
}
