/*
 * Narrows a GoogleTest run to the cases written in one source file, named by an environment
 * variable. It walks the registered tests, compares each one's file name with the source, applies
 * the user's own filter to those that match, and replaces the filter flag with the list of full
 * names left. The user's filter is matched here by hand because the flag holds a single filter,
 * which the list overwrites.
 */
#include "vq_test_selection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace vq_testing {
namespace {

// GoogleTest's own pattern rules: '*' any run, '?' one character.
bool globMatches(std::string_view pattern, std::string_view name) {
  // Only the last star is remembered, with the place in the name where its run ends. For "*ab"
  // against "aab", the star first takes nothing, "a" matches, then "b" meets "a"; the star takes
  // one character and "ab" matches the rest.
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++, starN = n;
    } else if (starP != std::string_view::npos) {
      // On a mismatch the last star swallows one more character and matching restarts just behind
      // it.
      p = starP + 1, n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up; it matches only if nothing but stars was left in the pattern.
  return p == pattern.size();
}

bool anyMatches(std::string_view patterns, std::string_view name) {
  while (!patterns.empty()) {
    const size_t colon = patterns.find(':');
    // Without a colon the length is npos, so the whole rest is taken as the last pattern. An empty
    // list matches nothing.
    if (globMatches(patterns.substr(0, colon), name)) return true;
    if (colon == std::string_view::npos) break;
    patterns.remove_prefix(colon + 1);
  }
  return false;
}

// Whether name passes a filter "positive[-negative]".
bool passesFilter(const std::string &filter, const std::string &name) {
  // The first dash splits the filter: "A.*-A.slow" passes A.fast but not A.slow. With nothing
  // before the dash, as in "-A.slow", the positive part becomes "*".
  const size_t dash = filter.find('-');
  std::string_view positive = std::string_view(filter).substr(0, dash);
  if (positive.empty()) positive = "*";
  if (!anyMatches(positive, name)) return false;
  return dash == std::string::npos || !anyMatches(std::string_view(filter).substr(dash + 1), name);
}

// "…/tests/test_vq_icc.cpp" is the source "test_vq_icc".
bool writtenIn(const char *file, std::string_view source) {
  std::string_view path = file ? file : "";
  const size_t slash = path.find_last_of('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  const size_t dot = path.rfind('.');
  // Only the last extension is cut, so "a.b.cpp" is the source "a.b"; a name without a dot is
  // compared whole.
  return path.substr(0, dot) == source;
}

} // namespace

bool selectTestsOfSource() {
  const char *source = std::getenv("VQ_TEST_SOURCE");
  if (!source || !*source) return true;
  // Read before the flag is replaced below, and after GoogleTest has parsed the command line, or
  // the user's choice would be lost.
  const std::string userFilter = GTEST_FLAG_GET(filter);
  const testing::UnitTest &unit = *testing::UnitTest::GetInstance();
  std::vector<std::string> chosen;
  bool sourceHasCases = false;
  for (int s = 0; s < unit.total_test_suite_count(); ++s) {
    const testing::TestSuite &suite = *unit.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const testing::TestInfo &info = *suite.GetTestInfo(t);
      if (!writtenIn(info.file(), source)) continue;
      // Noted before the user's filter is applied, so a source whose cases are all filtered out is
      // not reported as having none.
      sourceHasCases = true;
      std::string name = std::string(suite.name()) + '.' + info.name();
      if (passesFilter(userFilter, name)) chosen.push_back(std::move(name));
    }
  }
  if (!sourceHasCases) {
    std::fprintf(stderr, "VQ_TEST_SOURCE=%s: no test cases are written in that source\n", source);
    return false;
  }
  std::string filter;
  // Joins the names with colons, as in "A.x:A.y", the form GoogleTest reads as alternatives.
  for (const std::string &name : chosen) filter += (filter.empty() ? "" : ":") + name;
  // Nothing passed the user's filter: run nothing rather than everything.
  GTEST_FLAG_SET(filter, chosen.empty() ? "-*" : filter);
  return true;
}

} // namespace vq_testing
