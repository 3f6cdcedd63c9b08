// Final Cut interchange ("xmeml") edit lists: the sequences directly under the
// root, their frame rate, and the clip and transition items of their tracks.
#include <tinyxml2.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "vq_edl_list.h"
#include "vq_edl_problems.h"
#include "vq_text_encoding.h"
#include "vqbase/vq_host.h"
#include "vqtimeline/vq_string_helpers.h"

using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

namespace {

using id_table = std::unordered_map<std::string, XMLElement*>;
using master_table = std::unordered_map<std::string, vq_sptr<zi_string>>;

// Frame counts past this are no times of any edit (about 1,000 years at 30 fps).
constexpr double kMaxFrames = 1e12;

// The first element met with an identifier stands for every later one.
XMLElement* resolve_id(id_table& ids, XMLElement* element) {
  if (!element) return nullptr;
  const char* id = element->Attribute("id");
  if (!id) return element;
  return ids.emplace(id, element).first->second;
}

// Character references can spell surrogates; what the list keeps is valid UTF-8.
vq_sptr<zi_string> child_text(const XMLElement* e, const char* name) {
  const XMLElement* c = e ? e->FirstChildElement(name) : nullptr;
  const char* text = c ? c->GetText() : nullptr;
  if (!text) return {};
  const std::string repaired = text_encoding::repaired_utf8(text);
  return zi_string::create(repaired.c_str(), repaired.size());
}

bool has_child(const XMLElement* e, const char* name) { return e && e->FirstChildElement(name); }

bool named(const XMLElement* e, const char* name) { return e && strcmp(e->Name(), name) == 0; }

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

  // The number of e's child `name`; 0 when the child is absent or empty, as atof reads.
  double of(const XMLElement* e, const char* name) {
    const XMLElement* c = e ? e->FirstChildElement(name) : nullptr;
    const char* text = c ? c->GetText() : nullptr;
    if (!text) return 0.0;
    const double value = xml_text_double(zi_string::create(text));
    if (std::isfinite(value) && std::fabs(value) <= kMaxFrames) return value;
    if (ok) {
      problems.add("frame count", c->GetLineNum(), true, [&] {
        return ": <" + std::string(name) + "> \"" + text_encoding::repaired_utf8(std::string_view(text).substr(0, 40)) +
               "\" is not a usable frame count; item skipped";
      });
    }
    ok = false;
    return 0.0;
  }
};

struct track_reader {
  edl_problems& problems;
  id_table& ids;
  master_table masters;
  edl_media_kind kind;
  double rate;
  zi_medl& list;

  vq_sptr<zi_string> file_name(XMLElement* r) {
    auto from_file = [&]() { return child_text(resolve_id(ids, r->FirstChildElement("file")), "name"); };
    vq_sptr<zi_string> master = child_text(r, "masterclipid");
    if (!master) return from_file();
    std::string key(master->_characters(), master->_length());
    auto found = masters.find(key);
    if (found == masters.end()) found = masters.emplace(key, from_file()).first;
    return found->second;
  }

  // An item whose numbers are usable and which does not end before it starts.
  bool usable(const number_reader& numbers, const zi_edl_clip& clip, const XMLElement* item) {
    if (!numbers.ok) return false;
    if (clip.end >= clip.start) return true;
    problems.add("ends first", item->GetLineNum(), true,
                 [&] { return ": <" + std::string(item->Name()) + "> ends before it starts; item skipped"; });
    return false;
  }

  vq_sptr<zi_edl_clip> clip_item(XMLElement* r) {
    number_reader n{problems};
    vq_sptr<zi_edl_clip> clip = edl_new<zi_edl_clip>();
    clip->line = r->GetLineNum();
    clip->type = edl_clip_kind::cut;
    clip->event_name = child_text(r, "name");
    clip->start = n.of(r, "start") / rate;
    clip->end = n.of(r, "end") / rate;
    double in = n.of(r, "in") / rate;
    double out = n.of(r, "out") / rate;
    if (clip->start < 0) {
      if (XMLElement* p = resolve_id(ids, r->PreviousSiblingElement())) {
        if (has_child(p, "end")) clip->start = n.of(p, "end") / rate;
        if (has_child(p, "start")) in += clip->start - n.of(p, "start") / rate;
      }
    }
    if (clip->end < 0) {
      if (XMLElement* next = resolve_id(ids, r->NextSiblingElement())) {
        clip->end = n.of(next, "start") / rate;
        if (has_child(next, "end")) out -= n.of(next, "end") / rate - clip->end;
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

  vq_sptr<zi_edl_clip> transition_item(XMLElement* e, XMLElement* r) {
    number_reader n{problems};
    vq_sptr<zi_edl_clip> clip = edl_new<zi_edl_clip>();
    clip->line = e->GetLineNum();
    clip->event_name = child_text(e, "name");
    if (!clip->event_name) clip->event_name = child_text(e->FirstChildElement("effect"), "name");
    if (!clip->event_name) clip->event_name = zi_string::create("NO NAME");
    clip->start = n.of(e, "start") / rate;
    clip->end = n.of(e, "end") / rate;
    double length = clip->end - clip->start;
    bool dissolve = strstr(clip->event_name->_characters(), "dissolve") != nullptr;
    clip->type = dissolve ? edl_clip_kind::dissolve : edl_clip_kind::unknown;
    clip->source = edl_new<zi_edl_source>();
    clip->source_b = edl_new<zi_edl_source>();
    clip->source->end = clip->source_b->end = length;
    if (dissolve) {
      XMLElement* p = resolve_id(ids, r->PreviousSiblingElement());
      if (named(p, "clipitem")) {
        clip->source->type = kind;
        clip->source->file = file_name(p);
        clip->source->start = n.of(p, "out") / rate - length;
        clip->source->end = clip->source->start + length;
      }
      XMLElement* next = resolve_id(ids, r->NextSiblingElement());
      if (named(next, "clipitem")) {
        clip->source_b->type = kind;
        clip->source_b->file = file_name(next);
        if (has_child(next, "in")) clip->source_b->start = n.of(next, "in") / rate;
        clip->source_b->end = clip->source_b->start + length;
      }
    }
    if (!usable(n, *clip, e)) return {};
    list._add_media(clip->source->file);
    list._add_media(clip->source_b->file);
    return clip;
  }

  void read(XMLElement* track, std::vector<vq_sptr<zi_edl_clip>>& clips) {
    for (XMLNode* node = track->FirstChild(); node && node->ToElement(); node = node->NextSibling()) {
      XMLElement* e = node->ToElement();
      XMLElement* r = resolve_id(ids, e);
      vq_sptr<zi_edl_clip> clip = named(r, "clipitem")         ? clip_item(r)
                                  : named(r, "transitionitem") ? transition_item(e, r)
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

// The list into the document: UTF-8 (Windows-1252 when it is not valid), or the
// declared Windows-1252 or ISO-8859-1. Anything else is refused with an error
// line, and so is a file that does not read; false then.
bool load_xml(const std::string& path, tinyxml2::XMLDocument& document) {
  using namespace text_encoding;
  const char* name = path.c_str();
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(name, "rb"), &std::fclose);
  std::string bytes;
  if (!file || !read_whole_file(file.get(), bytes)) {
    vq_error("%s: the edit list cannot be read\n", name);
    return false;
  }
  const bom mark = bom_of(bytes);
  if (mark == bom::utf16le || mark == bom::utf16be) {
    vq_error("%s: UTF-16 XML is not read; lists are read as UTF-8, Windows-1252 or ISO-8859-1\n", name);
    return false;
  }
  const bool had_nul = bytes.find('\0') != std::string::npos;
  drop_nul_bytes(bytes, name);
  std::string_view text = bytes;
  if (mark == bom::utf8) text.remove_prefix(3);
  const std::string_view encoding = declared_encoding(text);
  auto is = [&](std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
      if (equals_nocase(encoding, n)) return true;
    return false;
  };
  std::string decoded;
  if (encoding.empty() || is({"utf-8", "utf8", "us-ascii", "ascii"})) {
    const bool utf8 = is_utf8(text);
    // The parser reads the file again into its own buffer, and the bytes
    // checked here are gone by then: the list is held once while the document,
    // many times its size, is built. A pipe does not read twice.
    if (utf8 && !had_nul && std::fseek(file.get(), 0, SEEK_SET) == 0) {
      std::string().swap(bytes);
      document.LoadFile(file.get());
      return true;
    }
    if (utf8) {
      document.Parse(text.data(), text.size());
      return true;
    }
    vq_warning("%s: not UTF-8 text, read as Windows-1252\n", name);
    decoded = windows1252_to_utf8(text);
  } else if (is({"windows-1252", "cp1252", "x-cp1252"})) {
    decoded = windows1252_to_utf8(text);
  } else if (is({"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "latin-1", "l1"})) {
    decoded = latin1_to_utf8(text);
  } else {
    const std::string shown = repaired_utf8(encoding.substr(0, 40));
    vq_error("%s: XML encoding \"%s\" is not read; lists are read as UTF-8, Windows-1252 or ISO-8859-1\n", name,
             shown.c_str());
    return false;
  }
  std::string().swap(bytes);
  document.Parse(decoded.data(), decoded.size());
  return true;
}

// Frame rates of sequences: a timebase far outside video rates gives no usable times.
bool usable_timebase(double timebase) { return timebase >= 1 && timebase <= 10000; }

}  // namespace

int zi_medl::_read_xmeml() {
  const char* path = path_.c_str();
  tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  if (!load_xml(path_, document)) return -1;
  if (document.Error()) {
    vq_error("%s: damaged XML at line %d (%s); nothing read\n", path, document.ErrorLineNum(), document.ErrorName());
    return -1;
  }
  XMLElement* root = document.FirstChildElement("xmeml");
  if (!root) {
    vq_error("%s: no xmeml root element; nothing read\n", path);
    return -1;
  }
  id_table ids;
  edl_problems problems("line ");
  int sequences = 0;
  for (XMLNode* node = root->FirstChild(); node && node->ToElement(); node = node->NextSibling()) {
    XMLElement* sequence = node->ToElement();
    if (!named(sequence, "sequence")) continue;
    ++sequences;
    title = child_text(sequence, "name");
    const XMLElement* rate = sequence->FirstChildElement("rate");
    number_reader numbers{problems};
    const double timebase = numbers.of(rate, "timebase");
    // NTSC rates run 1000/1001 slower than their timebase: 30 is 30000/1001.
    const vq_sptr<zi_string> ntsc = _string_trim(child_text(rate, "ntsc"));
    const bool slowed = ntsc && equals_nocase(std::string_view(ntsc->_characters(), ntsc->_length()), "TRUE");
    frame_rate = slowed ? timebase * 1000.0 / 1001.0 : timebase;
    XMLElement* media = sequence->FirstChildElement("media");
    if (!media) continue;
    if (!usable_timebase(timebase)) {
      if (numbers.ok) vq_error("%s: line %d: sequence has no usable timebase; its tracks are not read\n", path, sequence->GetLineNum());
      continue;
    }
    struct { const char* name; edl_media_kind kind; } kinds[] = {{"video", edl_media_kind::video},
                                                                   {"audio", edl_media_kind::audio}};
    for (const auto& k : kinds) {
      XMLElement* group = media->FirstChildElement(k.name);
      if (!group) continue;
      int i = 0;
      for (XMLElement* track = group->FirstChildElement("track"); track && i < kEdlMaxTracks;
           track = track->NextSiblingElement("track"), ++i) {
        bool video = k.kind == edl_media_kind::video;
        if (video) _add_video_track(); else _add_audio_track();
        track_reader reader{problems, ids, {}, k.kind, frame_rate, *this};
        reader.read(track, video ? this->video[i] : audio[i]);
      }
    }
  }
  problems.report(path);
  if (sequences == 0) vq_error("%s: no sequence directly under the xmeml root; nothing read\n", path);
  return 0;
}
