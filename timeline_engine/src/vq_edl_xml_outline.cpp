// Streaming read of an xmeml list into its outline (see the header).
#include "vq_edl_xml_outline.h"

#include <expat.h>

#include <algorithm>
#include <cstring>

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// An empty run counts as blank, since the loop then finds nothing against it.
bool all_space(const char* s, int n) {
  for (int i = 0; i < n; ++i)
    if (!is_space(s[i])) return false;
  return true;
}

// Whether the character reference at s (just past "&#") is one XML allows,
// and where it ends; code points past Unicode stop counting.
struct character_reference {
  bool well_formed = false;  // digits and a semicolon
  bool allowed = false;
  bool surrogate = false;
  // Index in the whole text just past the semicolon; it stays 0 unless the reference is well
  // formed.
  size_t end = 0;
};

// Takes the index just past "&#". For "&#x41;" at 0 that is 2: the x makes it hex, the digits give
// 0x41, and end becomes 6. A capital X is no hex mark, so "&#X41;" has no digits and is not well
// formed.
character_reference read_character_reference(std::string_view s, size_t at) {
  character_reference r;
  const bool hex = at < s.size() && s[at] == 'x';
  size_t i = at + (hex ? 1 : 0);
  unsigned long value = 0;
  size_t digits = 0;
  for (; i < s.size(); ++i, ++digits) {
    const char c = s[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    // The cap is one past the last code point and, once reached, holds through further digits, so
    // a long run of digits cannot overflow and wrap round to an allowed value.
    value = std::min<unsigned long>(value * (hex ? 16 : 10) + unsigned(d), 0x110000);
  }
  // No digits ("&#;", "&#x;"), a stray character or the end of the text before the semicolon: the
  // caller then treats the ampersand as plain text.
  if (digits == 0 || i >= s.size() || s[i] != ';') return r;
  r.well_formed = true;
  r.end = i + 1;
  r.surrogate = value >= 0xD800 && value <= 0xDFFF;
  r.allowed = value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value < 0xD800) ||
              (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value <= 0x10FFFF);
  return r;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Lists from other programs carry references a strict reader refuses; they
// were always read leniently: an ampersand that starts no known reference is
// itself (declared entities are never expanded), and a character reference XML
// forbids becomes U+FFFD (a surrogate, as its three bytes always did, three).
// Comments, CDATA and processing instructions are left as they are.
std::string_view lenient_references(std::string_view s, std::string& out) {
  // Everything in s before this index is already in out, either as it was or replaced.
  size_t copied = 0;
  // Appends the untouched text since the last change, then the substitute. "a&b" gives "a" and
  // "&amp;" here and leaves copied at 2; the final append adds "b".
  auto replace = [&](size_t from, size_t to, std::string_view with) {
    if (out.empty()) out.reserve(s.size() + s.size() / 64);
    out.append(s.substr(copied, from - copied));
    out.append(with);
    copied = to;
  };
  // An unclosed section runs to the end of the text, so nothing in it is rewritten and the parser
  // meets it as it stands.
  auto skip_to = [&](size_t from, std::string_view close) {
    const size_t end = s.find(close, from);
    return end == std::string_view::npos ? s.size() : end + close.size();
  };
  // A search without a match gives npos, which is past the size and ends the loop.
  for (size_t i = s.find_first_of("<&"); i < s.size(); i = s.find_first_of("<&", i)) {
    const std::string_view rest = s.substr(i);
    if (rest[0] == '<') {
      // The search for the close starts after the four characters of the opener, so the dashes of
      // "<!-->" cannot serve as both. An ordinary tag is passed by one character only, which lets
      // ampersands in its attribute values be mended too.
      if (rest.starts_with("<!--")) i = skip_to(i + 4, "-->");
      else if (rest.starts_with("<![CDATA[")) i = skip_to(i + 9, "]]>");
      else if (rest.starts_with("<?")) i = skip_to(i + 2, "?>");
      else ++i;
      continue;
    }
    if (rest.starts_with("&#")) {
      const character_reference r = read_character_reference(s, i + 2);
      if (r.well_formed && r.allowed) {
        i = r.end;
      } else if (r.well_formed) {
        const std::string three = std::string(kReplacement) + std::string(kReplacement) + std::string(kReplacement);
        replace(i, r.end, r.surrogate ? std::string_view(three) : kReplacement);
        i = r.end;
      } else {
        replace(i, i + 1, "&amp;");
        ++i;
      }
      continue;
    }
    bool known = false;
    // The five entities XML predefines. Another name, such as "&nbsp;", becomes "&amp;nbsp;" and
    // so reaches the outline as the literal text "&nbsp;".
    for (std::string_view name : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
      if (rest.starts_with(name)) {
        i += name.size();
        known = true;
        break;
      }
    if (known) continue;
    replace(i, i + 1, "&amp;");
    ++i;
  }
  // With nothing replaced, the view is of s itself and out stays empty; otherwise it is of out, so
  // both must outlive the result. No replacement adds or removes a line break, so the parser's
  // line numbers still fit the original text.
  if (copied == 0 && out.empty()) return s;
  out.append(s.substr(copied));
  return out;
}

// What an open element is to the outline.
enum class role : uint8_t { ignored, root, sequence, rate, media, group, track, item, file, effect, field };

// Reading a field's text: before its first child node, inside that node, or done.
enum class text_state : uint8_t { before, text, cdata, done };

// One open element. Only the pointers its role needs are set, and the default state, done, takes
// no text.
struct frame {
  role what = role::ignored;
  text_state state = text_state::done;
  bool first_effect = false;       // item: an <effect> was met
  xml_field* field = nullptr;      // field: where its text goes
  std::string* texts = nullptr;    // field: the owner's texts
  xml_item* item = nullptr;        // item, file, effect: the item read
  xml_track* track = nullptr;      // track
  std::deque<xml_track>* tracks = nullptr;  // group
};

// Builds the outline from parser events with a stack of open elements. The role of a new element
// follows from its parent's role and its name; below an ignored element everything is ignored.
// Frames point into the outline, so what they point at must not move while its element is open.
class outline_reader {
 public:
  outline_reader(xml_outline& outline, size_t max_tracks) : outline_(outline), max_tracks_(max_tracks) {}

  void start(const char* name, const char** attributes, int specified, int line) {
    frame* parent = frames_.empty() ? nullptr : &frames_.back();
    // A child element ends a field's text: "ab<x/>cd" keeps "ab", and a child that comes first
    // leaves the field without text.
    if (parent) end_text(*parent);
    frame f;
    if (!parent) {
      outline_.xmeml_root = std::strcmp(name, "xmeml") == 0;
      if (outline_.xmeml_root) f.what = role::root;
    } else {
      child_of(*parent, name, attributes, specified, line, f);
    }
    // Ignored elements are pushed too, so that each end() pops its own start(). The push may move
    // the frames, so parent must not be used after it.
    frames_.push_back(f);
  }

  void end() {
    frame& f = frames_.back();
    // Nothing cut the walk short, so it covers all the track's items.
    if (f.what == role::track && !f.track->walk_ended) f.track->walked = f.track->items.size();
    frames_.pop_back();
  }

  // The parser may deliver one text in several pieces. Leading blanks wait in pending_ until
  // something else follows: "\n " and then "clip" are stored as "\n clip", while a field of blanks
  // alone never gets has_text.
  void characters(const char* s, int n) {
    if (frames_.empty()) return;
    frame& f = frames_.back();
    if (f.what == role::field) {
      if (f.state == text_state::before) {
        if (all_space(s, n)) {
          pending_.append(s, size_t(n));
          return;
        }
        begin_text(f, text_state::text);
        append(f, pending_.data(), pending_.size());
        pending_.clear();
      }
      if (f.state == text_state::text || f.state == text_state::cdata) append(f, s, size_t(n));
      return;
    }
    // Blanks between elements are layout and do not count as a node here.
    if (!all_space(s, n)) other_node(f);
  }

  void cdata_start() {
    if (frames_.empty()) return;
    frame& f = frames_.back();
    // CDATA as the first node is the field's text, even when empty; blanks waiting in pending_ are
    // not added to it. After other text it ends the field instead, so "ab<![CDATA[cd]]>" keeps
    // "ab".
    if (f.what == role::field && f.state == text_state::before) {
      begin_text(f, text_state::cdata);
      return;
    }
    end_text(f);
    other_node(f);
  }

  void cdata_end() {
    // Text after the closed section is dropped, because done takes no more characters.
    if (!frames_.empty() && frames_.back().state == text_state::cdata) frames_.back().state = text_state::done;
  }

  // A comment before any text is skipped over; after text, it ends it.
  void comment() {
    if (frames_.empty()) return;
    frame& f = frames_.back();
    if (f.what == role::field && f.state == text_state::before) {
      // Blanks before the comment are dropped; those after it can still lead the text.
      pending_.clear();
      return;
    }
    end_text(f);
    other_node(f);
  }

  // Unlike a comment, an instruction closes a field even before its text has begun, which leaves
  // it without any.
  void instruction() {
    if (frames_.empty()) return;
    frame& f = frames_.back();
    end_text(f);
    other_node(f);
  }

 private:
  void begin_text(frame& f, text_state state) {
    f.state = state;
    f.field->has_text = true;
    // A field is a range of its owner's texts, so its pieces must lie together. They do, because
    // children of an open field are ignored and nothing else is appended meanwhile.
    f.field->offset = uint32_t(f.texts->size());
    f.field->length = 0;
  }

  void append(frame& f, const char* s, size_t n) {
    f.texts->append(s, n);
    f.field->length += uint32_t(n);
  }

  void end_text(frame& f) {
    if (f.what != role::field) return;
    f.state = text_state::done;
    pending_.clear();
  }

  // A node that is no element ends the walks over the root's and a track's children.
  void other_node(frame& f) {
    if (f.what == role::root) root_walk_ended_ = true;
    // Only the count is frozen. Later items are still stored and linked: with two items, stray
    // text and a third item, walked is 2, yet the second item's next is the third.
    if (f.what == role::track && !f.track->walk_ended) {
      f.track->walk_ended = true;
      f.track->walked = f.track->items.size();
    }
  }

  // The field counts as present from its start tag on, even if no text follows.
  void open_field(frame& f, xml_field& field, std::string& texts, int line) {
    field.present = true;
    field.line = line;
    f.what = role::field;
    f.state = text_state::before;
    f.field = &field;
    f.texts = &texts;
    pending_.clear();
  }

  static const char* id_of(const char** attributes, int specified) {
    // The array alternates names and values, and specified counts both. Attributes defaulted by a
    // DTD come after that count and are left out.
    for (int i = 0; i + 1 < specified && attributes[i]; i += 2)
      if (std::strcmp(attributes[i], "id") == 0) return attributes[i + 1];
    return nullptr;
  }

  static void start_item(xml_item& item, const char* name, const char** attributes, int specified, int line) {
    item.line = line;
    item.element = std::strcmp(name, "clipitem") == 0         ? xml_item::kind::clipitem
                   : std::strcmp(name, "transitionitem") == 0 ? xml_item::kind::transitionitem
                   : std::strcmp(name, "file") == 0           ? xml_item::kind::file
                                                              : xml_item::kind::other;
    auto keep = [&](xml_field& field, const char* text) {
      field.present = field.has_text = true;
      field.line = line;
      field.offset = uint32_t(item.texts.size());
      field.length = uint32_t(std::strlen(text));
      item.texts.append(text);
    };
    // The tag name is stored just for kinds that the enum cannot name.
    if (item.element == xml_item::kind::other) keep(item.tag, name);
    if (const char* id = id_of(attributes, specified)) keep(item.id, id);
  }

  // The item's own children; an effect's name is read inside <effect> only.
  static int item_child(const char* name) {
    // Relies on effect_name coming after all of the item's own children in the enum.
    for (int i = 0; i < int(xml_child::effect_name); ++i)
      if (std::strcmp(name, xml_child_name(xml_child(i))) == 0) return i;
    return -1;
  }

  // Leaves f ignored unless a case gives it a role. Where a name may occur once, the first element
  // wins and a repeat is ignored with all it contains.
  void child_of(frame& parent, const char* name, const char** attributes, int specified, int line, frame& f) {
    auto is = [&](const char* n) { return std::strcmp(name, n) == 0; };
    switch (parent.what) {
      case role::root:
        if (!root_walk_ended_ && is("sequence")) {
          xml_sequence& s = outline_.sequences.emplace_back();
          s.line = line;
          f.what = role::sequence;
        }
        break;
      case role::sequence: {
        xml_sequence& s = outline_.sequences.back();
        if (is("name") && !s.name.present) open_field(f, s.name, s.texts, line);
        else if (is("rate") && !s.has_rate) s.has_rate = true, f.what = role::rate;
        else if (is("media") && !s.has_media) s.has_media = true, f.what = role::media;
        break;
      }
      case role::rate: {
        xml_sequence& s = outline_.sequences.back();
        if (is("timebase") && !s.timebase.present) open_field(f, s.timebase, s.texts, line);
        else if (is("ntsc") && !s.ntsc.present) open_field(f, s.ntsc, s.texts, line);
        break;
      }
      case role::media: {
        xml_sequence& s = outline_.sequences.back();
        if (is("video") && !s.has_video) s.has_video = true, f.what = role::group, f.tracks = &s.video;
        else if (is("audio") && !s.has_audio) s.has_audio = true, f.what = role::group, f.tracks = &s.audio;
        break;
      }
      case role::group:
        // Tracks past the limit are ignored, along with their items.
        if (is("track") && parent.tracks->size() < max_tracks_) {
          f.what = role::track;
          f.track = &parent.tracks->emplace_back();
        }
        break;
      case role::track: {
        xml_track& t = *parent.track;
        // Taken before the new item is added, and used after it, so adding must not move the items
        // already there. Whatever its name, every child element of a track becomes an item, which
        // keeps the neighbour links complete.
        xml_item* previous = t.items.empty() ? nullptr : &t.items.back();
        f.what = role::item;
        f.item = &t.items.emplace_back();
        if (previous) previous->next = f.item, f.item->previous = previous;
        start_item(*f.item, name, attributes, specified, line);
        break;
      }
      case role::item:
      case role::file: {
        xml_item& item = *parent.item;
        const int child = item_child(name);
        if (child >= 0 && !item.children[child].present) {
          open_field(f, item.children[child], item.texts, line);
        } else if (parent.what == role::item && is("file") && !item.file) {
          item.file = std::make_unique<xml_item>();
          start_item(*item.file, name, attributes, specified, line);
          f.what = role::file;
          f.item = item.file.get();
        } else if (parent.what == role::item && is("effect") && !parent.first_effect) {
          // Set even if this effect turns out to have no name; a second effect is not searched for
          // one.
          parent.first_effect = true;
          f.what = role::effect;
          // The effect has no item of its own: its name goes into the enclosing item's fields and
          // texts.
          f.item = &item;
        }
        break;
      }
      case role::effect: {
        xml_field& name_field = parent.item->children[size_t(xml_child::effect_name)];
        if (is("name") && !name_field.present) open_field(f, name_field, parent.item->texts, line);
        break;
      }
      default:
        break;
    }
  }

  xml_outline& outline_;
  size_t max_tracks_;
  std::vector<frame> frames_;
  std::string pending_;  // whitespace before a field's first node
  bool root_walk_ended_ = false;
};

struct parser_deleter {
  void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

}  // namespace

// On failure the outline may hold what was read before the error. Its texts are copies, so the
// caller may release the input afterwards.
bool read_xml_outline(std::string_view utf8, size_t max_tracks, xml_outline& outline, int& error_line,
                      std::string& error) {
  std::string rewritten;
  std::string_view text = lenient_references(utf8, rewritten);
  // The encoding given here overrides the XML declaration, which may still name the encoding the
  // text had before it was converted to UTF-8.
  std::unique_ptr<XML_ParserStruct, parser_deleter> owner(XML_ParserCreate("UTF-8"));
  if (!owner) {
    error_line = 0;
    error = "out of memory";
    return false;
  }
  XML_Parser parser = owner.get();
  outline_reader reader(outline, max_tracks);
  struct context {
    outline_reader* reader;
    XML_Parser parser;
  } ctx{&reader, parser};
  XML_SetUserData(parser, &ctx);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char** attributes) {
        auto& c = *static_cast<context*>(data);
        // The attribute count belongs to the start tag being reported, so it is fetched inside the
        // handler.
        c.reader->start(name, attributes, XML_GetSpecifiedAttributeCount(c.parser),
                        int(XML_GetCurrentLineNumber(c.parser)));
      },
      [](void* data, const XML_Char*) { static_cast<context*>(data)->reader->end(); });
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* s, int n) {
    static_cast<context*>(data)->reader->characters(s, n);
  });
  XML_SetCdataSectionHandler(
      parser, [](void* data) { static_cast<context*>(data)->reader->cdata_start(); },
      [](void* data) { static_cast<context*>(data)->reader->cdata_end(); });
  XML_SetCommentHandler(parser, [](void* data, const XML_Char*) { static_cast<context*>(data)->reader->comment(); });
  XML_SetProcessingInstructionHandler(
      parser, [](void* data, const XML_Char*, const XML_Char*) { static_cast<context*>(data)->reader->instruction(); });
  // XML_Parse takes its length as an int, so the text goes in pieces of 16 MiB: 20 MiB is parsed
  // as 16 and then 4, the second marked last. A piece may end inside a tag or character; the
  // parser carries the rest over.
  constexpr size_t kChunk = size_t(1) << 24;
  size_t at = 0;
  // The body runs once even for empty text, so the parser gets its final call and reports the
  // missing root element.
  do {
    const size_t n = std::min(kChunk, text.size() - at);
    const bool last = at + n == text.size();
    if (XML_Parse(parser, text.data() + at, int(n), last) != XML_STATUS_OK) {
      error_line = int(XML_GetErrorLineNumber(parser));
      error = XML_ErrorString(XML_GetErrorCode(parser));
      return false;
    }
    at += n;
  } while (at < text.size());
  return true;
}
