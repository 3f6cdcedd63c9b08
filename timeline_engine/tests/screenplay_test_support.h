// Helpers of the screenplay tests: strings, line arrays, temporary files and the
// seeded generator of long screenplays.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "vqbase/vq_array.h"
#include "vqbase/vq_string.h"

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
