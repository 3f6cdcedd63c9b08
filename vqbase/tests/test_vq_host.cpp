// Host queries (paths, processors, memory, clock) and the diagnostics reporters.
#include <gtest/gtest.h>

#include <filesystem>

#include <cstdlib>
#include <string>

#include "vqbase/vq_host.h"

namespace {

// Checks the host layer in two ways: path computation on made-up inputs with exact results, and
// queries about the running machine, where mostly bounds and relations can be tested. Each
// PathCase is one row for TableFollowsTheInputs, which sets or clears XDG_DATA_HOME, lets
// vq_host_compute_paths fill five entries and compares them with the row. That variable belongs to
// the whole process, so the fixture saves it before each case and puts it back afterwards.
struct PathCase {
  const char* name;
  const char* home;
  const char* data_home;  // $XDG_DATA_HOME, null when unset
  const char* library;
  const char* executable;
  const char* expected[5];  // null where the entry stays unset
};

class HostPaths : public testing::TestWithParam<PathCase> {
 protected:
  void SetUp() override {
    // The text is copied because a later setenv may invalidate the pointer. had_ tells a variable
    // that was set but empty from one that was not set.
    if (const char* saved = std::getenv("XDG_DATA_HOME")) saved_ = saved, had_ = true;
  }
  void TearDown() override {
    if (had_) setenv("XDG_DATA_HOME", saved_.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
  }

 private:
  std::string saved_;
  bool had_ = false;
};

TEST_P(HostPaths, TableFollowsTheInputs) {
  const PathCase& c = GetParam();
  if (c.data_home) setenv("XDG_DATA_HOME", c.data_home, 1);
  else unsetenv("XDG_DATA_HOME");
  char* out[5];
  char storage[5 * 2048];
  vq_host_compute_paths({c.home, c.library, c.executable}, out, storage, sizeof storage);
  for (int i = 0; i < 5; ++i) {
    // Null and "" are different results: the no_library row expects "" in entry 0 but null in
    // entries 3 and 4.
    if (c.expected[i] == nullptr) {
      EXPECT_EQ(out[i], nullptr) << "entry " << i;
    } else {
      ASSERT_NE(out[i], nullptr) << "entry " << i;
      EXPECT_STREQ(out[i], c.expected[i]) << "entry " << i;
    }
  }
}

// The last entry is the executable's folder, less a final "bin": "/opt/velmora/bin/velmora" gives
// "/opt/velmora", while "/bin/x/tool" gives "/bin/x". The row names become test names, so they may
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, HostPaths,
    testing::Values(
        PathCase{"installed", "/home/ann", nullptr, "/opt/velmora/lib/libvqbase.so", "/opt/velmora/bin/velmora",
                 {"/opt/velmora/lib", "/home/ann", "/home/ann/.local/share/Velmora", "/opt/velmora/bin/velmora",
                  "/opt/velmora"}},
        PathCase{"trailing_slashes", "/home/ann//", nullptr, "/x/libvqbase.so", "/x/tool",
                 {"/x", "/home/ann", "/home/ann/.local/share/Velmora", "/x/tool", "/x"}},
        PathCase{"data_home", "/home/ann", "/data", "/x/libvqbase.so", "/x/tool",
                 {"/x", "/home/ann", "/data/Velmora", "/x/tool", "/x"}},
        PathCase{"relative_data_home_ignored", "/home/ann", "rel", "/x/libvqbase.so", "/x/tool",
                 {"/x", "/home/ann", "/home/ann/.local/share/Velmora", "/x/tool", "/x"}},
        PathCase{"bin_only_at_the_end", "/h", nullptr, "/x/libvqbase.so", "/bin/x/tool",
                 {"/x", "/h", "/h/.local/share/Velmora", "/bin/x/tool", "/bin/x"}},
        PathCase{"no_home", nullptr, nullptr, "/x/libvqbase.so", "/x/bin/tool",
                 {"/x", nullptr, nullptr, "/x/bin/tool", "/x"}},
        PathCase{"no_library", "/h", nullptr, nullptr, "/x/tool",
                 {"", "/h", "/h/.local/share/Velmora", nullptr, nullptr}}),
    [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST(Host, PathTableOfThisProcess) {
  // Valid indexes run from 0 to 4; 5 is the first one past the end.
  EXPECT_EQ(vq_host_getpath(5), nullptr);
  EXPECT_EQ(vq_host_getpath(~0u), nullptr);
  const char* library = vq_host_getpath(0);
  ASSERT_NE(library, nullptr);
  // The folder holding the engine library itself.
  EXPECT_TRUE(std::filesystem::exists(std::string(library) + "/libvqbase.so")) << library;
  ASSERT_NE(vq_host_getpath(2), nullptr);
  // "/Velmora" has 8 characters, so finding it at size - 8 means the path ends with it.
  EXPECT_EQ(std::string(vq_host_getpath(2)).rfind("/Velmora"), std::string(vq_host_getpath(2)).size() - 8);
  ASSERT_NE(vq_host_getpath(3), nullptr);
  // This test binary's own path (it holds every engine test source).
  EXPECT_EQ(std::string(vq_host_getpath(3)), std::filesystem::read_symlink("/proc/self/exe").string());
}

TEST(Host, ProcessorsMemoryAndClock) {
  EXPECT_GE(vq_host_cpus(), 1u);
  EXPECT_GE(vq_host_physical_cpus(), 1u);
  EXPECT_LE(vq_host_physical_cpus(), vq_host_cpus());
  // 1 << 24 bytes is 16 MiB, a floor low enough for the machines that run the tests.
  EXPECT_GT(vq_host_physical_mem(), uint64_t{1} << 24);
  EXPECT_GE(vq_host_usable_cpus(), 1u);
  EXPECT_LE(vq_host_usable_cpus(), vq_host_cpus());
  // A thread held to one processor may use one.
  std::thread([] {
    // Affinity set with pid 0 applies to the calling thread, so the temporary thread takes the
    // restriction with it and later tests keep their processors.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(vq_host_usable_cpus(), 1u);
  }).join();
  uint64_t previous = vq_host_time();
  for (int i = 0; i < 100000; ++i) {
    uint64_t now = vq_host_time();
    // Equal readings are allowed, since two calls may fall within one clock tick.
    ASSERT_GE(now, previous);
    previous = now;
  }
}

TEST(Host, ReportersPrefixAndAddNoLineEnd) {
  struct Case {
    int (*report)(const char*, ...);
    const char* expected;
  };
  const Case cases[] = {{vq_error, "error: 7 x"}, {vq_warning, "warning: 7 x"}, {vq_message, "7 x"}};
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    int written = c.report("%d %s", 7, "x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
    // The returned count includes the prefix: "error: 7 x" is 7 + 3 = 10.
    EXPECT_EQ(written, static_cast<int>(std::string(c.expected).size()));
  }
}

TEST(HostDeathTest, FatalReportStopsTheProcess) {
  // This style runs the binary afresh for the death test instead of continuing in a bare fork,
  // which matters because other tests here start threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(vq_fatal("broken %d\n", 3), "broken 3");
}

}  // namespace
