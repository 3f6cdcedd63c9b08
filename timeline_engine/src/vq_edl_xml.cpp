// Final Cut interchange ("xmeml") edit lists: the sequences directly under the
// root, their timebase, and the clip and transition items of their tracks.
#include <tinyxml2.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "vq_edl_list.h"
#include "vqtimeline/vq_string_helpers.h"

using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

namespace {

using id_table = std::unordered_map<std::string, XMLElement*>;
using master_table = std::unordered_map<std::string, vq_sptr<zi_string>>;

// The first element met with an identifier stands for every later one.
XMLElement* resolve_id(id_table& ids, XMLElement* element) {
  if (!element) return nullptr;
  const char* id = element->Attribute("id");
  if (!id) return element;
  return ids.emplace(id, element).first->second;
}

vq_sptr<zi_string> child_text(const XMLElement* e, const char* name) {
  const XMLElement* c = e ? e->FirstChildElement(name) : nullptr;
  const char* text = c ? c->GetText() : nullptr;
  return text ? zi_string::create(text) : vq_sptr<zi_string>();
}

bool has_child(const XMLElement* e, const char* name) { return e && e->FirstChildElement(name); }

// An absent or empty number reads 0, like atof.
double number(const XMLElement* e, const char* name) {
  const XMLElement* c = e ? e->FirstChildElement(name) : nullptr;
  const char* text = c ? c->GetText() : nullptr;
  return text ? xml_text_double(zi_string::create(text)) : 0.0;
}

bool named(const XMLElement* e, const char* name) { return e && strcmp(e->Name(), name) == 0; }

struct track_reader {
  id_table& ids;
  master_table masters;
  edl_media_kind kind;
  double timebase;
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

  vq_sptr<zi_edl_clip> clip_item(XMLElement* r) {
    vq_sptr<zi_edl_clip> clip = vq_new<zi_edl_clip>();
    if (!clip) return {};
    clip->type = edl_clip_kind::cut;
    clip->event_name = child_text(r, "name");
    clip->start = number(r, "start") / timebase;
    clip->end = number(r, "end") / timebase;
    double in = number(r, "in") / timebase;
    double out = number(r, "out") / timebase;
    if (clip->start < 0) {
      if (XMLElement* p = resolve_id(ids, r->PreviousSiblingElement())) {
        if (has_child(p, "end")) clip->start = number(p, "end") / timebase;
        if (has_child(p, "start")) in += clip->start - number(p, "start") / timebase;
      }
    }
    if (clip->end < 0) {
      if (XMLElement* n = resolve_id(ids, r->NextSiblingElement())) {
        clip->end = number(n, "start") / timebase;
        if (has_child(n, "end")) out -= number(n, "end") / timebase - clip->end;
      }
    }
    clip->source = vq_new<zi_edl_source>();
    if (!clip->source) return {};
    clip->source->type = kind;
    clip->source->file = file_name(r);
    clip->source->start = in;
    clip->source->end = out;
    list._add_media(clip->source->file);
    return clip;
  }

  vq_sptr<zi_edl_clip> transition_item(XMLElement* e, XMLElement* r) {
    vq_sptr<zi_edl_clip> clip = vq_new<zi_edl_clip>();
    if (!clip) return {};
    clip->event_name = child_text(e, "name");
    if (!clip->event_name) clip->event_name = child_text(e->FirstChildElement("effect"), "name");
    if (!clip->event_name) clip->event_name = zi_string::create("NO NAME");
    clip->start = number(e, "start") / timebase;
    clip->end = number(e, "end") / timebase;
    double length = clip->end - clip->start;
    bool dissolve = strstr(clip->event_name->_characters(), "dissolve") != nullptr;
    clip->type = dissolve ? edl_clip_kind::dissolve : edl_clip_kind::unknown;
    clip->source = vq_new<zi_edl_source>();
    clip->source_b = vq_new<zi_edl_source>();
    if (!clip->source || !clip->source_b) return {};
    clip->source->end = clip->source_b->end = length;
    if (dissolve) {
      XMLElement* p = resolve_id(ids, r->PreviousSiblingElement());
      if (named(p, "clipitem")) {
        clip->source->type = kind;
        clip->source->file = file_name(p);
        clip->source->start = number(p, "out") / timebase - length;
        clip->source->end = clip->source->start + length;
      }
      XMLElement* n = resolve_id(ids, r->NextSiblingElement());
      if (named(n, "clipitem")) {
        clip->source_b->type = kind;
        clip->source_b->file = file_name(n);
        if (has_child(n, "in")) clip->source_b->start = number(n, "in") / timebase;
        clip->source_b->end = clip->source_b->start + length;
      }
    }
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

}  // namespace

int zi_medl::_read_xmeml() {
  tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  document.LoadFile(path_.c_str());
  XMLElement* root = document.FirstChildElement("xmeml");
  if (!root) return -1;
  id_table ids;
  for (XMLNode* node = root->FirstChild(); node && node->ToElement(); node = node->NextSibling()) {
    XMLElement* sequence = node->ToElement();
    if (!named(sequence, "sequence")) continue;
    title = child_text(sequence, "name");
    frame_rate = number(sequence->FirstChildElement("rate"), "timebase");
    XMLElement* media = sequence->FirstChildElement("media");
    if (!media) continue;
    if (!std::isfinite(frame_rate) || frame_rate <= 0) {
      fprintf(stderr, "error: edit list sequence has no usable timebase; its tracks are not read\n");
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
        track_reader reader{ids, {}, k.kind, frame_rate, *this};
        reader.read(track, video ? this->video[i] : audio[i]);
      }
    }
  }
  return 0;
}
