/*
 * Turns the collected entries into one error or warning line each, with the count appended from
 * two on, such as "(3 in all)".
 */
#include "vq_edl_problems.h"

#include "vqbase/vq_host.h"

void edl_problems::report(const char* path) {
  for (const entry& e : entries_) {
    const std::string more = e.count > 1 ? " (" + std::to_string(e.count) + " in all)" : std::string();
    if (e.error) vq_error("%s: %s%ld%s%s\n", path, where_, e.line, e.message.c_str(), more.c_str());
    else vq_warning("%s: %s%ld%s%s\n", path, where_, e.line, e.message.c_str(), more.c_str());
  }
  entries_.clear();
}
