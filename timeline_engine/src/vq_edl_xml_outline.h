// The parts of an xmeml edit list the import keeps, read in one streaming pass:
// a list of 100,000 clips costs a few hundred bytes a clip, not a document tree.
// Texts are read as a tree reader's "text of an element" would be: the first
// child node when it is text or CDATA (leading comments skipped, whitespace
// alone is no node); walks over children stop at the first node that is not an
// element, as the import's walks always did.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A child element of an item: present or not, its line and its text.
struct xml_field {
  int line = 0;
  bool present = false;
  bool has_text = false;
  uint32_t offset = 0;  // into the owner's texts
  uint32_t length = 0;
};

// The child elements of an item the import reads.
enum class xml_child : uint8_t { name, start, end, in, out, masterclipid, effect_name, count };

// The element name of a child (an effect's name is its <name>).
inline const char* xml_child_name(xml_child c) {
  static constexpr const char* names[] = {"name", "start", "end", "in", "out", "masterclipid", "name"};
  return names[size_t(c)];
}

// One element of a track (a clip item, a transition item or any other), or
// the file element inside one.
struct xml_item {
  enum class kind : uint8_t { clipitem, transitionitem, file, other };
  int line = 0;
  kind element = kind::other;
  xml_field id;   // the attribute, as a field of its own
  xml_field tag;  // the element's name, kept for other elements only
  xml_field children[size_t(xml_child::count)];
  std::string texts;
  std::unique_ptr<xml_item> file;  // the first <file> child
  const xml_item* previous = nullptr;  // the elements beside a track's item
  const xml_item* next = nullptr;

  const xml_field& operator[](xml_child c) const { return children[size_t(c)]; }
  std::string_view text(const xml_field& f) const { return std::string_view(texts).substr(f.offset, f.length); }
  bool has_id() const { return id.present; }
  std::string_view name() const {
    switch (element) {
      case kind::clipitem: return "clipitem";
      case kind::transitionitem: return "transitionitem";
      case kind::file: return "file";
      default: return text(tag);
    }
  }
};

struct xml_track {
  std::deque<xml_item> items;  // every element; a reference can lead past the walk's end
  size_t walked = 0;           // items before the first node that is not an element
  bool walk_ended = false;
};

struct xml_sequence {
  int line = 0;
  std::string texts;
  xml_field name, timebase, ntsc;  // name; the first <rate>'s timebase and ntsc
  bool has_rate = false, has_media = false;
  bool has_video = false, has_audio = false;
  std::deque<xml_track> video, audio;  // at most the import's track count each

  std::string_view text(const xml_field& f) const { return std::string_view(texts).substr(f.offset, f.length); }
};

struct xml_outline {
  bool xmeml_root = false;
  std::deque<xml_sequence> sequences;  // directly under the root, before its first non-element node
};

// Reads UTF-8 text (any declared encoding is overridden). On damaged XML,
// false with the line and a description of the fault.
bool read_xml_outline(std::string_view utf8, size_t max_tracks, xml_outline& outline, int& error_line,
                      std::string& error);
