// Text edit decision lists: a line pass builds a small tree of events, a
// conversion pass puts clip records on video 1-2 and audio 1-4.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vq_edl_list.h"
#include "vqtimeline/vq_string_helpers.h"

namespace {

// One node of the tree the line pass builds; children are owned by their parent.
class zi_edl_node final : public zi_object {
 public:
  zi_edl_node(std::string n, std::string v) : name(std::move(n)), value(std::move(v)) {}

  std::string name;
  std::string value;
  std::vector<vq_sptr<zi_edl_node>> children;

  zi_edl_node* add_child(std::string n, std::string v) {
    children.push_back(edl_new<zi_edl_node>(std::move(n), std::move(v)));
    return children.back().get();
  }
  zi_edl_node* child(std::string_view n, size_t index = 0) const {
    for (const auto& c : children)
      if (c->name == n && index-- == 0) return c.get();
    return nullptr;
  }
  const zi_edl_node* comment(std::string_view key) const {
    const zi_edl_node* comments = child("comments");
    return comments ? comments->child(key) : nullptr;
  }
};

constexpr const char* kSpace = " \t\n\v\f\r";

std::string trimmed(std::string_view s) {
  size_t a = s.find_first_not_of(kSpace);
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(kSpace);
  return std::string(s.substr(a, b - a + 1));
}

// Whether the line starts as "%d" would scan it: blanks, a sign, a digit.
bool starts_with_integer(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && isspace(static_cast<unsigned char>(line[i]))) ++i;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) ++i;
  return i < line.size() && isdigit(static_cast<unsigned char>(line[i]));
}

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (true) {
    i = line.find_first_not_of(kSpace, i);
    if (i == std::string_view::npos) break;
    size_t j = line.find_first_of(kSpace, i);
    if (j == std::string_view::npos) j = line.size();
    fields.push_back(line.substr(i, j - i));
    i = j;
  }
  return fields;
}

bool scan_int32(std::string_view s, size_t& i, long& out) {
  size_t start = i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  size_t digits = i;
  long value = 0;
  while (i < s.size() && isdigit(static_cast<unsigned char>(s[i]))) {
    value = value * 10 + (s[i++] - '0');
    if (value > 2147483648L) return false;
  }
  if (i == digits) {
    i = start;
    return false;
  }
  if (negative) value = -value;
  if (value > 2147483647L) return false;
  out = value;
  return true;
}

// Hours, minutes, seconds and frames, any one separator between them.
bool parse_timecode(std::string_view s, long parts[4]) {
  size_t i = 0;
  for (int k = 0; k < 4; ++k) {
    if (!scan_int32(s, i, parts[k])) return false;
    if (k < 3) {
      if (i >= s.size()) return false;
      ++i;
    }
  }
  return i == s.size();
}

double timecode_seconds(const std::string& text, long rate) {
  long p[4] = {0, 0, 0, 0};
  parse_timecode(text, p);
  return static_cast<double>((p[0] * 60 + p[1]) * 60 + p[2]) + static_cast<double>(p[3]) / static_cast<double>(rate);
}

uint32_t channel_mask(const zi_edl_node* editmode) {
  if (!editmode) return 0;
  const std::string& f = editmode->value;
  if (f == "V") return 0xF00000;
  if (f == "A") return 0x00F000;
  if (f == "A2") return 0x000F00;
  if (f == "AA") return 0x00FF00;
  if (f == "B") return 0xF0F000;
  if (f == "A2/V") return 0xF00F00;
  if (f == "AA/V") return 0xF0FF00;
  if (f == "NONE") {
    const zi_edl_node* aud = editmode->child("AUD");
    if (!aud) return 0;
    uint32_t mask = 0;
    if (aud->value.find('3') != std::string::npos) mask |= 0x0000F0;
    if (aud->value.find('4') != std::string::npos) mask |= 0x00000F;
    return mask;
  }
  return 0;
}

size_t fields_needed(char code) {
  switch (code) {
    case 'C': case 'c': return 8;
    case 'D': case 'd': case 'K': case 'k': return 9;
    default: return 4;
  }
}

struct line_pass {
  vq_sptr<zi_edl_node> tree = edl_new<zi_edl_node>("EDL", "");
  zi_edl_node& root = *tree;
  zi_edl_node* current = &root;
  zi_edl_node* edit = nullptr;
  std::vector<zi_edl_node*> events;
  std::unordered_map<std::string, zi_edl_node*> event_by_number;

  void comment(const std::string& line) {
    zi_edl_node* comments = current->child("comments");
    if (!comments) comments = current->add_child("comments", "");
    size_t i = line.find(": ");
    if (i == std::string::npos) {
      comments->add_child("other", trimmed(line));
      return;
    }
    std::string name = i > 2 ? trimmed(std::string_view(line).substr(2, i - 2)) : std::string();
    comments->add_child(std::move(name), trimmed(std::string_view(line).substr(i + 2)));
  }

  void note(const std::string& line) {
    size_t t = line.find("TITLE:");
    if (t != std::string::npos) {
      root.add_child("title", trimmed(std::string_view(line).substr(t + 6)));
      return;
    }
    size_t a = line.find("AUD");
    if (a == std::string::npos) return;
    if (zi_edl_node* editmode = current->child("editmode"))
      editmode->add_child("AUD", trimmed(std::string_view(line).substr(a + 3)));
  }

  // False when the line is skipped as malformed.
  bool event(const std::string& line) {
    std::vector<std::string_view> f = fields_of(line);
    if (f.size() < 4 || f.size() < fields_needed(f[3][0])) return false;
    char code = f[3][0];
    size_t first_time = (code == 'C' || code == 'c') ? 4 : (fields_needed(code) == 9 ? 5 : f.size());
    long parts[4];
    for (size_t k = first_time; k < first_time + 4 && k < f.size(); ++k)
      if (!parse_timecode(f[k], parts)) return false;

    if (!edit) edit = root.add_child("edit", "");
    std::string number(f[0]);
    auto found = event_by_number.find(number);
    if (found == event_by_number.end()) {
      zi_edl_node* e = edit->add_child("eventitem", number);
      events.push_back(e);
      found = event_by_number.emplace(number, e).first;
    }
    current = found->second;
    current->add_child("editmode", std::string(f[2]));
    zi_edl_node* source = nullptr;
    if (code == 'C' || code == 'c') {
      source = current->add_child("sourceitem", "background");
    } else if (code == 'D' || code == 'd') {
      current->add_child("transitionitem", "dissolve")->add_child("duration", std::string(f[4]));
      source = current->add_child("sourceitem", "background");
    } else if (code == 'K' || code == 'k') {
      source = current->add_child("sourceitem", f[4] == "B" ? "background" : "foreground");
    }
    if (source) {
      static const char* kTimes[] = {"in", "out", "start", "end"};
      for (int k = 0; k < 4; ++k) source->add_child(kTimes[k], std::string(f[first_time + k]));
    }
    return true;
  }
};

vq_sptr<zi_string> text_of(const zi_edl_node* node) {
  return node ? zi_string::create(node->value.c_str(), node->value.size()) : vq_sptr<zi_string>();
}

}  // namespace

int zi_medl::_read_edl() {
  _add_video_track();
  _add_video_track();
  for (int i = 0; i < 4; ++i) _add_audio_track();
  FILE* file = fopen(path_.c_str(), "r");
  if (!file) return -1;

  line_pass pass;
  char* buffer = nullptr;
  size_t capacity = 0;
  ssize_t length;
  long line_number = 0;
  while ((length = getline(&buffer, &capacity, file)) >= 0) {
    ++line_number;
    std::string line(buffer, static_cast<size_t>(length));
    if (!starts_with_integer(line)) {
      if (!line.empty() && line[0] == '*') pass.comment(line);
      else pass.note(line);
    } else if (!pass.event(line)) {
      fprintf(stderr, "error: edit list line %ld is not a complete event line; skipped\n", line_number);
    }
  }
  free(buffer);
  fclose(file);
  event_count = static_cast<int32_t>(pass.events.size());
  if (pass.edit) pass.edit->value = std::to_string(event_count);

  title = text_of(pass.root.child("title"));
  long rate = std::isfinite(frame_rate) ? lrint(frame_rate) : 0;
  // Without a usable rate no time can be computed: names only, no tracks.
  if (rate < 1) {
    video_count = audio_count = 0;
    return -1;
  }
  int index = 0;
  for (const zi_edl_node* event : pass.events) {
    ++index;
    uint32_t mask = channel_mask(event->child("editmode"));
    edl_media_kind kind = (mask & 0x00FFFF) ? edl_media_kind::audio
                          : (mask & 0xFF0000) ? edl_media_kind::video : edl_media_kind::black;
    auto seconds = [&](const zi_edl_node* s, const char* key) {
      const zi_edl_node* n = s->child(key);
      return timecode_seconds(n ? n->value : std::string(), rate);
    };
    auto name_from = [&](const char* key, zi_edl_source& src, edl_media_kind type) {
      if (const zi_edl_node* c = event->comment(key)) {
        src.file = text_of(c);
        src.type = type;
      }
    };
    const zi_edl_node* t = event->child("transitionitem");
    if (!t) {
      for (size_t k = 0; const zi_edl_node* s = event->child("sourceitem", k); ++k) {
        vq_sptr<zi_edl_clip> clip = edl_new<zi_edl_clip>();
        clip->type = edl_clip_kind::cut;
        clip->start = seconds(s, "start");
        clip->end = seconds(s, "end");
        clip->source = edl_new<zi_edl_source>();
        clip->source->start = seconds(s, "in");
        clip->source->end = seconds(s, "out");
        if (s->value == "background") {
          name_from("FROM CLIP NAME", *clip->source, kind);
          _add_clip(clip, mask);
        } else {
          const zi_edl_node* p = k > 0 ? event->child("sourceitem", k - 1) : nullptr;
          if (clip->source->end - clip->source->start == 0 && p) {
            clip->start = seconds(p, "start");
            clip->end = seconds(p, "end");
            clip->source->end += clip->end - clip->start;
          }
          name_from("KEY CLIP NAME", *clip->source, edl_media_kind::video);
          _add_clip(clip, 0x0F0000);
        }
      }
      continue;
    }
    const zi_edl_node* a = event->child("sourceitem", 0);
    const zi_edl_node* b = event->child("sourceitem", 1);
    if (!a || !b) {
      fprintf(stderr, "error: dissolve event %d has no incoming source; skipped\n", index);
      continue;
    }
    auto A = edl_new<zi_edl_source>();
    A->start = seconds(a, "in");
    A->end = seconds(a, "out");
    name_from("FROM CLIP NAME", *A, kind);
    auto B = edl_new<zi_edl_source>();
    B->start = seconds(b, "in");
    B->end = seconds(b, "out");
    name_from("TO CLIP NAME", *B, kind);

    vq_sptr<zi_edl_clip> transition = edl_new<zi_edl_clip>();
    transition->type = edl_clip_kind::dissolve;
    transition->event_name = text_of(event->comment("EFFECT NAME"));
    transition->start = seconds(b, "start");
    const zi_edl_node* duration = t->child("duration");
    double frames = xml_text_double(text_of(duration));
    transition->end = transition->start + frames / frame_rate;
    double length = transition->end - transition->start;

    auto A2 = A;
    if (A->end - A->start > 0) {
      vq_sptr<zi_edl_clip> out = edl_new<zi_edl_clip>();
      out->type = edl_clip_kind::cut;
      out->start = seconds(a, "start");
      out->end = seconds(a, "end");
      out->source = A;
      _add_clip(out, mask);
      A2 = A->copy();
      A2->start = A->end;
    }
    A2->end += length;
    transition->source = A2;
    transition->source_b = B;
    double rest = (B->end - B->start) - length;
    B->end -= rest;
    _add_clip(transition, mask);
    if (rest != 0) {
      vq_sptr<zi_edl_clip> in = edl_new<zi_edl_clip>();
      in->type = edl_clip_kind::cut;
      in->start = transition->end;
      in->end = transition->end + rest;
      in->source = edl_new<zi_edl_source>();
      in->source->type = B->type;
      in->source->file = B->file;
      in->source->start = B->start + length;
      in->source->end = in->source->start + rest;
      _add_clip(in, mask);
    }
  }
  return _remove_empty_tracks();
}
