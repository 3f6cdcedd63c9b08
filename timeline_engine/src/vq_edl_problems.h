// What went wrong in one edit list, said once per kind of problem: its first
// message, how often it came up, and the line of its first time. A damaged
// list of 100,000 lines so gives a few lines of errors, not 100,000.
#pragma once
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

class edl_problems {
 public:
  // where: what the line number counts ("edit list line "); kind: a fixed
  // text naming the kind; message: what follows the line number the first
  // time (only called then).
  explicit edl_problems(const char* where) : where_(where) {}
  template <class Message>
  void add(const char* kind, long line, bool error, Message&& message) {
    for (entry& e : entries_)
      if (std::strcmp(e.kind, kind) == 0) {
        ++e.count;
        return;
      }
    entries_.push_back({kind, line, 1, message(), error});
  }
  // One line per kind, in the order the kinds came up; then it starts empty.
  void report(const char* path);

 private:
  struct entry {
    const char* kind;
    long line;
    size_t count;
    std::string message;
    bool error;
  };
  const char* where_;
  std::vector<entry> entries_;  // a handful of kinds: searched in turn
};
