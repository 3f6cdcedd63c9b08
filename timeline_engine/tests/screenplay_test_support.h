// Helpers of the screenplay tests: strings, line arrays, temporary files, the
// seeded generator of long screenplays and a reader of built stories.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "vqbase/vq_library.h"
#include "vqbase/vq_string.h"
#include "vqtimeline/vq_group.h"

inline vq_sptr<zi_string> str(const char* s) { return zi_string::create(s); }
inline vq_sptr<zi_string> str(const std::string& s) { return zi_string::create(s.data(), s.size()); }
// The bytes of a string; "<null>" for none, so a missing string shows in a failure.
std::string text_of(const vq_sptr<zi_string>& s);
std::string text_of(const vq_sptr<zi_object>& s);

// Text cut after each line break, as a file reads: an array of line strings.
vq_sptr<zi_array> lines_of(const std::string& text);
std::vector<std::string> strings_of(const vq_sptr<zi_array>& strings);

// A file holding bytes, removed when the object goes.
class temp_file {
 public:
  explicit temp_file(const std::string& bytes, const char* suffix = ".fountain");
  ~temp_file();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A seeded screenplay of about `pages` pages (some 210 words a page) using every
// kind of line: title page, sections at three depths, synopses, labels, forced
// headings, extensions and "^", parentheticals, transitions, lyrics, page breaks,
// boneyards over several lines and notes.
std::string generated_screenplay(uint32_t seed, int pages);

// Reading the result {"library", "node"} of a story build.
struct story_view {
  explicit story_view(const vq_sptr<zi_dict>& result);

  vq_sptr<zi_library> library;
  vq_sptr<zi_storynode> root;

  vq_sptr<zi_asset> asset(const vq_sptr<zi_storynode>& node) const;
  vq_sptr<zi_storygroup> group(const vq_sptr<zi_storynode>& node) const;
  std::vector<vq_sptr<zi_storynode>> children(const vq_sptr<zi_storynode>& node) const;
  // The metadata's "name" of a node's asset ("<null>" without one).
  std::string name(const vq_sptr<zi_storynode>& node) const;
  // One line per node in pre-order: indentation by depth, level, name, then each
  // storyline clip as [title|begin..end]; ids and handles left out.
  std::string outline() const;
};
