// Text edit decision lists: a line pass builds a small tree of events, a
// conversion pass puts clip records on video 1-2 and audio 1-4. Times are
// whole frames of the timecode until they become seconds.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vq_edl_list.h"
#include "vq_edl_problems.h"
#include "vqbase/vq_host.h"
#include "vqtimeline/vq_string_helpers.h"

namespace {

// One node of the tree the line pass builds. Names and values are views into
// the list's text (or literals), which outlives the tree.
struct edl_node {
  edl_node(std::string_view n, std::string_view v, long l) : name(n), value(v), line(l) {}

  std::string_view name;
  std::string_view value;
  long line;  // where it was read

  // The n-th child of that name, counted from 0.
  const edl_node* child(std::string_view n, size_t index = 0) const {
    if (by_name_) {
      auto found = by_name_->find(n);
      return found != by_name_->end() && index < found->second.size() ? found->second[index] : nullptr;
    }
    for (edl_node* c : children_)
      if (c->name == n && index-- == 0) return c;
    return nullptr;
  }
  edl_node* child(std::string_view n, size_t index = 0) {
    return const_cast<edl_node*>(static_cast<const edl_node*>(this)->child(n, index));
  }
  std::vector<const edl_node*> children_named(std::string_view n) const {
    if (by_name_) {
      auto found = by_name_->find(n);
      return found != by_name_->end() ? std::vector<const edl_node*>(found->second.begin(), found->second.end())
                                      : std::vector<const edl_node*>();
    }
    std::vector<const edl_node*> named;
    for (const edl_node* c : children_)
      if (c->name == n) named.push_back(c);
    return named;
  }
  const edl_node* comment(std::string_view key) const {
    const edl_node* comments = child("comments");
    return comments ? comments->child(key) : nullptr;
  }

  void adopt(edl_node* child) {
    children_.push_back(child);
    // The 17th child triggers the index over the children so far; from then on a new child goes
    // into both the list and the index.
    if (by_name_) {
      (*by_name_)[child->name].push_back(child);
    } else if (children_.size() > kScannedChildren) {
      by_name_ = std::make_unique<std::unordered_map<std::string_view, std::vector<edl_node*>>>();
      for (edl_node* c : children_) (*by_name_)[c->name].push_back(c);
    }
  }

 private:
  // Past this many children they are indexed by name, so an event of many lines
  // is searched in constant time; most nodes have a few and no index.
  static constexpr size_t kScannedChildren = 16;
  // Not owned: the nodes belong to edl_tree.
  std::vector<edl_node*> children_;
  std::unique_ptr<std::unordered_map<std::string_view, std::vector<edl_node*>>> by_name_;
};

// The nodes of one tree, all kept until the tree goes.
class edl_tree {
 public:
  edl_tree() { nodes_.emplace_back("EDL", "", 0); }
  edl_node& root() { return nodes_.front(); }
  edl_node* add_child(edl_node& parent, std::string_view name, std::string_view value, long line) {
    // A deque does not move its elements when it grows at the end, so the node pointers held by
    // parents, events and event_by_number stay valid.
    edl_node* child = &nodes_.emplace_back(name, value, line);
    parent.adopt(child);
    return child;
  }

 private:
  std::deque<edl_node> nodes_;
};

// Holds \r as well, so CRLF line ends vanish when lines are split or trimmed.
constexpr const char* kSpace = " \t\n\v\f\r";

std::string_view trimmed(std::string_view s) {
  size_t a = s.find_first_not_of(kSpace);
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(kSpace);
  return s.substr(a, b - a + 1);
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

// Reads at i and leaves i after the digits; with no digits i goes back to where it was.
bool scan_int32(std::string_view s, size_t& i, long& out) {
  size_t start = i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  size_t digits = i;
  long value = 0;
  while (i < s.size() && isdigit(static_cast<unsigned char>(s[i]))) {
    value = value * 10 + (s[i++] - '0');
    // Tested after each digit so value cannot run over on a long digit string. 2147483648 is let
    // through here for the negative end of the range and turned away below when positive.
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
  // Takes "01:00:10;05" as 1, 0, 10, 5: one character of any kind is skipped between numbers, and
  // text left after the fourth makes it fail.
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

// A timecode as a count of frames at the rounded rate (no drop-frame correction).
int64_t timecode_frames(std::string_view text, long rate) {
  long p[4] = {0, 0, 0, 0};
  // The result can be ignored: the line pass has already refused event lines whose timecodes do
  // not parse, and an empty text leaves zeros.
  parse_timecode(text, p);
  // At rate 25, 00:01:10:12 is 70 * 25 + 12 = 1762. The first factor is widened, so the whole
  // product is computed in 64 bits.
  return ((int64_t{p[0]} * 60 + p[1]) * 60 + p[2]) * rate + p[3];
}

uint32_t channel_mask(const edl_node* editmode) {
  if (!editmode) return 0;
  const std::string_view f = editmode->value;
  if (f == "V") return 0xF00000;
  if (f == "A") return 0x00F000;
  if (f == "A2") return 0x000F00;
  if (f == "AA") return 0x00FF00;
  if (f == "B") return 0xF0F000;
  if (f == "A2/V") return 0xF00F00;
  if (f == "AA/V") return 0xF0FF00;
  if (f == "NONE") {
    // NONE relies on an AUD note: one naming 3 and 4 gives 0x0000FF, audio 3 and 4.
    const edl_node* aud = editmode->child("AUD");
    if (!aud) return 0;
    uint32_t mask = 0;
    if (aud->value.find('3') != std::string_view::npos) mask |= 0x0000F0;
    if (aud->value.find('4') != std::string_view::npos) mask |= 0x00000F;
    return mask;
  }
  return 0;
}

bool is_cut(char code) { return code == 'C' || code == 'c'; }
bool is_dissolve(char code) { return code == 'D' || code == 'd'; }
bool is_wipe(char code) { return code == 'W' || code == 'w'; }
bool is_key(char code) { return code == 'K' || code == 'k'; }

// A cut line is four leading fields and four timecodes; dissolves, wipes and keys have one more
// field before the timecodes. Other codes need the four leading fields alone, and event() gives
// them no source item, so they make no clips.
size_t fields_needed(char code) {
  if (is_cut(code)) return 8;
  if (is_dissolve(code) || is_wipe(code) || is_key(code)) return 9;
  return 4;
}

// A transition length in frames, beyond which no edit list goes.
constexpr double kMaxTransitionFrames = 1e7;

struct line_pass {
  line_pass(const char* file, edl_problems& said) : path(file), problems(said) {}

  const char* path;
  edl_problems& problems;
  edl_tree tree;
  // Refers into tree, which therefore has to be declared before it.
  edl_node& root = tree.root();
  // The event that following comments and notes go to; the root until the first event line.
  edl_node* current = &root;
  edl_node* edit = nullptr;
  std::vector<const edl_node*> events;
  std::unordered_map<std::string_view, edl_node*> event_by_number;

  // "* NAME: value", with or without the blank after the "*".
  void comment(std::string_view line, long number) {
    edl_node* comments = current->child("comments");
    if (!comments) comments = tree.add_child(*current, "comments", "", number);
    size_t i = line.find(": ");
    if (i == std::string_view::npos) {
      tree.add_child(*comments, "other", trimmed(line), number);
      return;
    }
    // The "*" at position 0 is cut off: "* FROM CLIP NAME: A.MOV" gives the name FROM CLIP NAME
    // and the value A.MOV. The converter looks comments up by these names.
    tree.add_child(*comments, trimmed(line.substr(1, i - 1)), trimmed(line.substr(i + 2)), number);
  }

  void note(std::string_view line, long number) {
    size_t t = line.find("TITLE:");
    if (t != std::string_view::npos) {
      tree.add_child(root, "title", trimmed(line.substr(t + 6)), number);
      return;
    }
    size_t a = line.find("AUD");
    if (a == std::string_view::npos) return;
    // Before the first event current is the root, which has no editmode, so the note is dropped.
    if (edl_node* editmode = current->child("editmode")) tree.add_child(*editmode, "AUD", trimmed(line.substr(a + 3)), number);
  }

  // False when the line is skipped as malformed (with its error line).
  bool event(std::string_view line, long number) {
    std::vector<std::string_view> f = fields_of(line);
    // The size test comes first so that f[3] exists; a field is never empty, so it has a first
    // character.
    if (f.size() < 4 || f.size() < fields_needed(f[3][0])) {
      problems.add("incomplete event line", number, true, [] { return std::string(" is not a complete event line; skipped"); });
      return false;
    }
    const char code = f[3][0];
    const bool transition = is_dissolve(code) || is_wipe(code);
    // Index of the first timecode, with four sure to follow for the codes fields_needed knows. For
    // other codes f.size() makes the loop below check nothing.
    const size_t first_time = is_cut(code) ? 4 : (fields_needed(code) == 9 ? 5 : f.size());
    long parts[4];
    for (size_t k = first_time; k < first_time + 4 && k < f.size(); ++k) {
      if (!parse_timecode(f[k], parts)) {
        problems.add("no timecode", number, true,
                     [&] { return ": \"" + std::string(f[k]) + "\" is not a timecode; line skipped"; });
        return false;
      }
    }
    if (transition) {
      const std::string length(f[4]);
      const double frames = xml_text_double(zi_string::create(length.c_str()));
      // Written as a negated range so that NaN is refused too. The checks come before the first
      // change to the tree, so a skipped line leaves current on the preceding event.
      if (!(frames >= 0 && frames <= kMaxTransitionFrames)) {
        problems.add("transition length", number, true, [&] {
          return ": transition length \"" + length + "\" is not a usable number of frames; line skipped";
        });
        return false;
      }
    }
    // The timeline has no wipe: its incoming clip comes in as a dissolve of the same length.
    if (is_wipe(code))
      problems.add("wipe", number, false, [] { return std::string(": wipe read as a dissolve of the same length"); });

    if (!edit) edit = tree.add_child(root, "edit", "", number);
    const std::string_view event_number = f[0];
    // Lines with the same number join one event, wherever they stand. Numbers compare as text, so
    // "001" and "1" are two events.
    auto found = event_by_number.find(event_number);
    if (found == event_by_number.end()) {
      edl_node* e = tree.add_child(*edit, "eventitem", event_number, number);
      events.push_back(e);
      found = event_by_number.emplace(event_number, e).first;
    }
    current = found->second;
    // One is added per line, but channel_mask gets the first, so an event's first line sets its
    // channels.
    tree.add_child(*current, "editmode", f[2], number);
    edl_node* source = nullptr;
    if (is_cut(code)) {
      source = tree.add_child(*current, "sourceitem", "background", number);
    } else if (transition) {
      // Marks the event as a dissolve; its source lines stay in reading order, and the converter
      // takes the first as outgoing and the second as incoming.
      tree.add_child(*tree.add_child(*current, "transitionitem", "dissolve", number), "duration", f[4], number);
      source = tree.add_child(*current, "sourceitem", "background", number);
    } else if (is_key(code)) {
      source = tree.add_child(*current, "sourceitem", f[4] == "B" ? "background" : "foreground", number);
    }
    if (source) {
      static const char* kTimes[] = {"in", "out", "start", "end"};
      for (int k = 0; k < 4; ++k) tree.add_child(*source, kTimes[k], f[first_time + k], number);
    }
    return true;
  }
};

// Makes a new string object on each call; null stands for a missing node.
vq_sptr<zi_string> text_of(const edl_node* node) {
  return node ? zi_string::create(node->value.data(), node->value.size()) : vq_sptr<zi_string>();
}

// The four timecodes of a source line, in frames.
struct source_frames {
  int64_t in, out, start, end;
};

// Turns the events of the tree into clip records; every clip of an event shares
// the event's name strings, which is what lets its cut lines merge.
class event_converter {
 public:
  event_converter(zi_medl& list, edl_problems& problems, long rate) : list_(list), problems_(problems), rate_(rate) {}

  void convert(const edl_node& event) {
    const uint32_t mask = channel_mask(event.child("editmode"));
    // Audio bits are tested first, so mode B, 0xF0F000, counts as audio; a mask of 0 is black.
    kind_ = (mask & 0x00FFFF) ? edl_media_kind::audio : (mask & 0xFF0000) ? edl_media_kind::video : edl_media_kind::black;
    from_ = text_of(event.comment("FROM CLIP NAME"));
    const std::vector<const edl_node*> sources = event.children_named("sourceitem");
    // One transition line makes the whole event a dissolve, built from its first two source lines.
    if (const edl_node* t = event.child("transitionitem")) {
      dissolve(event, *t, sources, mask);
      return;
    }
    key_ = text_of(event.comment("KEY CLIP NAME"));
    for (size_t k = 0; k < sources.size(); ++k) cut_or_key(*sources[k], k > 0 ? sources[k - 1] : nullptr, mask);
  }

 private:
  source_frames frames_of(const edl_node& s) const {
    auto at = [&](const char* key) {
      const edl_node* n = s.child(key);
      return timecode_frames(n ? n->value : std::string_view(), rate_);
    };
    return {at("in"), at("out"), at("start"), at("end")};
  }
  // Uses the rounded rate, matching timecode_frames: at 29.97 rate_ is 30 and 45 frames are 1.5
  // seconds.
  double seconds(int64_t frames) const { return static_cast<double>(frames) / static_cast<double>(rate_); }

  vq_sptr<zi_edl_source> source(edl_media_kind kind, const vq_sptr<zi_string>& file, double start, double end) {
    vq_sptr<zi_edl_source> s = edl_new<zi_edl_source>();
    // Without a file name the type stays black, whatever kind says.
    if (file) {
      s->file = file;
      s->type = kind;
    }
    s->start = start;
    s->end = end;
    return s;
  }

  // A cut of [start, end) on the record; none of zero frames, an error for a negative length.
  void add_cut(int64_t start, int64_t end, const vq_sptr<zi_edl_source>& src, uint32_t mask, long line) {
    if (end <= start) {
      if (end < start)
        problems_.add("record out first", line, true, [] { return std::string(": record out before record in; clip skipped"); });
      return;
    }
    vq_sptr<zi_edl_clip> clip = edl_new<zi_edl_clip>();
    clip->type = edl_clip_kind::cut;
    clip->start = seconds(start);
    clip->end = seconds(end);
    clip->source = src;
    clip->line = line;
    list_._add_clip(clip, mask);
  }

  void cut_or_key(const edl_node& s, const edl_node* previous, uint32_t mask) {
    source_frames f = frames_of(s);
    if (s.value == "background") {
      add_cut(f.start, f.end, source(kind_, from_, seconds(f.in), seconds(f.out)), mask, s.line);
      return;
    }
    // A foreground without a source length takes the background's record span.
    if (f.out == f.in && previous) {
      // With a background on record frames 100 to 150 and a foreground whose in and out are both
      // 0, the key gets record 100 to 150 and source 0 to 50.
      const source_frames p = frames_of(*previous);
      f.start = p.start;
      f.end = p.end;
      f.out += f.end - f.start;
    }
    // A key goes on video 2 as video, whatever channels the event names.
    add_cut(f.start, f.end, source(edl_media_kind::video, key_, seconds(f.in), seconds(f.out)), 0x0F0000, s.line);
  }

  void dissolve(const edl_node& event, const edl_node& t, const std::vector<const edl_node*>& sources,
                uint32_t mask) {
    if (sources.size() < 2) {
      problems_.add("transition sources", t.line, true, [] {
        return std::string(": transition without an outgoing and an incoming source line; event skipped");
      });
      return;
    }
    const source_frames a = frames_of(*sources[0]);
    const source_frames b = frames_of(*sources[1]);
    const vq_sptr<zi_string> to = text_of(event.comment("TO CLIP NAME"));
    // The length counts frames of the list's own rate, not the timecode's.
    const int64_t length_frames = std::llround(xml_text_double(text_of(t.child("duration"))));
    // 30 frames at 29.97 last 1.001 seconds here, where seconds() would give 1.0. _read_edl has
    // already turned away a zero rate.
    const double length = static_cast<double>(length_frames) / list_.frame_rate;

    vq_sptr<zi_edl_source> outgoing = source(kind_, from_, seconds(a.in), seconds(a.out));
    // An outgoing line with media of its own becomes a cut, and the dissolve goes on where its
    // source ended. At rate 25, source frames 0 to 50 and a length of 25 give a cut source of 0 to
    // 2 seconds and a dissolve source of 2 to 3.
    if (a.out > a.in) {
      add_cut(a.start, a.end, outgoing, mask, sources[0]->line);
      outgoing = source(kind_, from_, outgoing->end, outgoing->end);
    }
    outgoing->end += length;

    vq_sptr<zi_edl_clip> transition = edl_new<zi_edl_clip>();
    transition->type = edl_clip_kind::dissolve;
    transition->event_name = text_of(event.comment("EFFECT NAME"));
    transition->start = seconds(b.start);
    transition->end = transition->start + length;
    transition->source = outgoing;
    transition->line = sources[1]->line;
    const double incoming_start = seconds(b.in);
    transition->source_b = source(kind_, to, incoming_start, incoming_start + length);
    // With length 0 no dissolve is added, and the cut below starts right at the incoming record
    // start.
    if (length_frames > 0) list_._add_clip(transition, mask);

    // The rest of the incoming media, when any whole frame of it is left.
    if (b.out - b.in > length_frames) {
      // The incoming media plays from the record start for its full source length. At rate 25 with
      // start 50, source 0 to 100 and length 25, the dissolve covers 2 to 3 seconds and this cut 3
      // to 6, over source 1 to 4.
      const double end = seconds(b.start + (b.out - b.in));
      // The two rates can drift apart by more than the frames left: 1000 frames at 29.97 last
      // 33.36670 seconds, 1001 frames at rate 30 just 33.36667.
      if (end <= transition->end) return;
      vq_sptr<zi_edl_clip> in = edl_new<zi_edl_clip>();
      in->type = edl_clip_kind::cut;
      in->line = sources[1]->line;
      in->start = transition->end;
      in->end = end;
      in->source = source(kind_, to, incoming_start + length, seconds(b.out));
      list_._add_clip(in, mask);
    }
  }

  zi_medl& list_;
  edl_problems& problems_;
  long rate_;
  edl_media_kind kind_ = edl_media_kind::black;
  vq_sptr<zi_string> from_, key_;
};

// Frame rates a timecode can count in.
bool usable_timecode_rate(double rate) { return rate >= 1 && rate <= 10000; }

}  // namespace

// Works in two passes: the lines become a tree, then its events become clips. The tracks are
// counted in up front, since _remove_empty_tracks looks just at counted ones and brings the counts
// down to what was filled.
int zi_medl::_read_edl() {
  _add_video_track();
  _add_video_track();
  for (int i = 0; i < 4; ++i) _add_audio_track();
  const std::string* all = text();
  if (!all) return -1;

  edl_problems problems("edit list line ");
  line_pass pass(path_.c_str(), problems);
  std::string_view rest = *all;
  long line_number = 0;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    // The line keeps its newline, so it is never empty and rest shrinks on each round.
    end = end == std::string_view::npos ? rest.size() : end + 1;
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end);
    ++line_number;
    if (!starts_with_integer(line)) {
      if (!line.empty() && line[0] == '*') pass.comment(line, line_number);
      else pass.note(line, line_number);
    } else {
      pass.event(line, line_number);
    }
  }
  event_count = static_cast<int32_t>(pass.events.size());

  // Set before the rate test, so a list refused for its rate still has its title.
  title = text_of(pass.root.child("title"));
  // Without a usable rate no time can be computed: names only, no tracks.
  if (!usable_timecode_rate(frame_rate)) {
    vq_error("%s: frame rate %g is no timecode rate; media names only\n", path_.c_str(), frame_rate);
    problems.report(path_.c_str());
    video_count = audio_count = 0;
    return -1;
  }
  event_converter converter(*this, problems, lrint(frame_rate));
  // Runs after the last line is read, because comments and further source lines of an event follow
  // its first line.
  for (const edl_node* event : pass.events) converter.convert(*event);
  // Waits for the conversion, which adds problems of its own.
  problems.report(path_.c_str());
  return _remove_empty_tracks();
}
