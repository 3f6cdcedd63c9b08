// Importing edit lists of 10,000 and 100,000 lines: as text (cuts and dissolves
// on V and AA, several reels; and all cut lines under one event number) against
// a plain split-and-parse of the same file (lines, fields, timecodes into
// records), and as interchange XML against loading it with TinyXML-2. Time is
// per line. Memory, per line: the peak of C-heap bytes each side holds at
// once, and the peak resident memory each side adds in a fresh copy of this
// program, which counts the engine's objects too (they live in the engine's
// own pages, not on the C heap). Linear import keeps all flat from 10k to 100k lines.
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <functional>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../vqbase/bench/paired_timing.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_edl.h"

namespace {
std::atomic<long> g_heap{0}, g_heap_peak{0};

void count_in(void* p) {
  if (!p) return;
  const long size = long(malloc_usable_size(p));
  const long now = g_heap.fetch_add(size, std::memory_order_relaxed) + size;
  long peak = g_heap_peak.load(std::memory_order_relaxed);
  while (now > peak && !g_heap_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}
void count_out(void* p) {
  if (p) g_heap.fetch_sub(long(malloc_usable_size(p)), std::memory_order_relaxed);
}
}  // namespace

// Every C-heap block of the process is counted, so the peak a piece of work
// holds there is known.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
  void* p = __libc_malloc(n);
  count_in(p);
  return p;
}
void* calloc(size_t n, size_t size) {
  void* p = __libc_calloc(n, size);
  count_in(p);
  return p;
}
void* realloc(void* old, size_t n) {
  count_out(old);
  void* p = __libc_realloc(old, n);
  count_in(p ? p : (n ? old : nullptr));
  return p;
}
void* aligned_alloc(size_t alignment, size_t n) {
  void* p = __libc_memalign(alignment, n);
  count_in(p);
  return p;
}
int posix_memalign(void** out, size_t alignment, size_t n) {
  void* p = __libc_memalign(alignment, n);
  if (!p) return ENOMEM;
  count_in(p);
  *out = p;
  return 0;
}
void free(void* p) {
  count_out(p);
  __libc_free(p);
}
}

namespace {

std::string timecode(long frames, int rate) {
  char buf[32];
  snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld:%02ld", frames / (rate * 3600), frames / (rate * 60) % 60,
           frames / rate % 60, frames % rate);
  return buf;
}

// Every fifth event is a dissolve of 10 frames; channels alternate V and AA.
std::string generated_edl(int events) {
  std::string out = "TITLE: Bench\nFCM: NON-DROP FRAME\n";
  long record = 0;
  char line[256];
  for (int i = 1; i <= events; ++i) {
    const char* channel = i % 2 ? "V   " : "AA  ";
    int reel = i % 7;
    long in = 1000L * reel + i, length = 50;
    if (i % 5 == 0) {
      snprintf(line, sizeof line, "%06d  R%d %s C        %s %s %s %s\n", i, reel, channel,
               timecode(in, 25).c_str(), timecode(in, 25).c_str(), timecode(record, 25).c_str(),
               timecode(record, 25).c_str());
      out += line;
      snprintf(line, sizeof line, "%06d  R%d %s D    010 %s %s %s %s\n", i, reel + 1, channel,
               timecode(in, 25).c_str(), timecode(in + length, 25).c_str(), timecode(record, 25).c_str(),
               timecode(record + length, 25).c_str());
      out += line;
      snprintf(line, sizeof line, "* FROM CLIP NAME: REEL%d.MOV\n* TO CLIP NAME: REEL%d.MOV\n", reel, reel + 1);
    } else {
      snprintf(line, sizeof line, "%06d  R%d %s C        %s %s %s %s\n* FROM CLIP NAME: REEL%d.MOV\n", i, reel,
               channel, timecode(in, 25).c_str(), timecode(in + length, 25).c_str(),
               timecode(record, 25).c_str(), timecode(record + length, 25).c_str(), reel);
    }
    out += line;
    record += length;
  }
  return out;
}

// The same cuts and dissolves as clip and transition items on one video and one audio track.
std::string generated_xml(int events) {
  std::string video, audio;
  long record = 0;
  char item[512];
  for (int i = 1; i <= events; ++i) {
    int reel = i % 7;
    long in = 1000L * reel + i, length = 50;
    std::string& track = i % 2 ? video : audio;
    if (i % 5 == 0) {
      snprintf(item, sizeof item,
               "<transitionitem><start>%ld</start><end>%ld</end><name>Cross dissolve</name></transitionitem>\n",
               record, record + 10);
      track += item;
    }
    snprintf(item, sizeof item,
             "<clipitem><name>c%d</name><start>%ld</start><end>%ld</end><in>%ld</in><out>%ld</out>"
             "<masterclipid>m%d</masterclipid><file id=\"f%d\"><name>REEL%d.MOV</name></file></clipitem>\n",
             i, record, record + length, in, in + length, reel, reel, reel);
    track += item;
    record += length;
  }
  return "<?xml version=\"1.0\"?>\n<xmeml version=\"4\"><sequence><name>Bench</name><rate><timebase>25"
         "</timebase></rate><media><video><track>\n" +
         video + "</track></video><audio><track>\n" + audio + "</track></audio></media></sequence></xmeml>\n";
}

// Cut lines under one event number with their clip-name comments, one after
// the other on the record; or all the same line, without a name.
std::string generated_one_event(int lines, bool same_line) {
  std::string out = "TITLE: Lines\n";
  char line[256];
  for (int i = 0; i < lines; ++i) {
    if (same_line) {
      out += "000001  AX V     C        00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n";
      continue;
    }
    snprintf(line, sizeof line, "000001  R1 V     C        %s %s %s %s\n* FROM CLIP NAME: REEL%d.MOV\n",
             timecode(2L * i, 25).c_str(), timecode(2L * i + 1, 25).c_str(), timecode(i, 25).c_str(),
             timecode(i + 1, 25).c_str(), i % 7);
    out += line;
    ++i;
  }
  return out;
}

class temp_list {
 public:
  temp_list(const std::string& bytes, const char* suffix)
      : path_((std::filesystem::temp_directory_path() /
               ("vq_bench_edl_" + std::to_string(getpid()) + "_" + std::to_string(bytes.size()) + suffix))
                  .string()) {
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  ~temp_list() { std::filesystem::remove(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

size_t line_count(const std::string& bytes) { return size_t(std::count(bytes.begin(), bytes.end(), '\n')); }

// The plain way: read the file, split it into lines and fields, and turn an
// event line's four timecodes into frames and a comment into its name.
struct plain_record {
  long event;
  std::string reel, channel, name;
  long frames[4];
};

size_t split_and_parse(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<plain_record> records;
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* line_end = nl ? nl : end;
    std::vector<std::string> fields;
    for (const char* f = p; f < line_end;) {
      while (f < line_end && *f == ' ') ++f;
      const char* g = f;
      while (g < line_end && *g != ' ') ++g;
      if (g > f) fields.emplace_back(f, g);
      f = g;
    }
    if (!fields.empty() && fields[0] == "*" && !records.empty()) {
      records.back().name = fields.back();
    } else if (fields.size() >= 8 && std::isdigit(static_cast<unsigned char>(fields[0][0]))) {
      plain_record r{std::atol(fields[0].c_str()), fields[1], fields[2], {}, {}};
      for (int k = 0; k < 4; ++k) {
        int h = 0, m = 0, s = 0, f = 0;
        std::sscanf(fields[fields.size() - 4 + k].c_str(), "%d:%d:%d:%d", &h, &m, &s, &f);
        r.frames[k] = ((h * 60L + m) * 60 + s) * 25 + f;
      }
      records.push_back(std::move(r));
    }
    p = nl ? nl + 1 : end;
  }
  return records.size();
}

// The most heap the work holds at once beyond what was held before it.
long peak_bytes(const std::function<void()>& work) {
  const long before = g_heap.load();
  g_heap_peak.store(before);
  work();
  return g_heap_peak.load() - before;
}

size_t import_list(const std::string& path) {
  auto edl = vq_new<zi_edl>(zi_string::create(path.c_str()),
                            vq_dict_of({{zi_string::create("edl.info.framerate"), vq_value_of<double>({25.0})}}));
  edl->_init();
  auto timeline = edl->_timeline();
  return timeline ? 1 : 0;
}

size_t tinyxml2_load(const std::string& path) {
  tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  return document.LoadFile(path.c_str()) == tinyxml2::XML_SUCCESS ? 1 : 0;
}

long status_kib(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string word;
  long value = 0;
  while (status >> word)
    if (word == key) status >> value;
  return value;
}

// A copy of this program started with this variable set to "<side> <path>"
// does only that side's work on the file and prints the resident memory it added
// at its peak, in bytes.
constexpr const char* kResidentProbe = "VQ_BENCH_EDL_RESIDENT";

[[maybe_unused]] const bool probed = [] {
  const char* job = getenv(kResidentProbe);
  if (!job) return false;
  const std::string side(job, strcspn(job, " ")), path = job + side.size() + (job[side.size()] ? 1 : 0);
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = status_kib("VmRSS:");
  if (side == "import") import_list(path);
  else if (side == "split_parse") split_and_parse(path);
  else if (side == "tinyxml2_load") tinyxml2_load(path);
  printf("%ld\n", (status_kib("VmHWM:") - before) * 1024);
  fflush(stdout);
  _exit(0);
}();

// The peak resident bytes one side adds in a fresh process: nothing another
// run let go of is there to be reused.
double fresh_resident_bytes(const std::string& side, const std::string& path) {
  int fds[2];
  if (pipe(fds) != 0) return 0;
  const std::string job = std::string(kResidentProbe) + "=" + side + " " + path;
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back(const_cast<char*>(job.c_str()));
  env.push_back(nullptr);
  char self[] = "/proc/self/exe";
  char* argv[] = {self, nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  const bool spawned = posix_spawn(&pid, self, &actions, nullptr, argv, env.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buffer[64];
  ssize_t n;
  while (spawned && (n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
  close(fds[0]);
  if (spawned) waitpid(pid, nullptr, 0);
  return atof(out.c_str());
}

// Times the import and the reference in the same loop, then reports per line
// the time and the peak memory of each.
void compare_per_line(benchmark::State& state, const std::string& bytes, const char* suffix, const char* reference_name,
                      const std::function<size_t(const std::string&)>& reference) {
  temp_list file(bytes, suffix);
  const double lines = double(line_count(bytes));
  import_list(file.path());
  double subject = 0, other = 0;
  for (auto _ : state) {
    const double t0 = bench::thread_seconds();
    benchmark::DoNotOptimize(import_list(file.path()));
    subject += bench::thread_seconds() - t0;
    const double t1 = bench::thread_seconds();
    benchmark::DoNotOptimize(reference(file.path()));
    other += bench::thread_seconds() - t1;
  }
  bench::report_pair(state, "import", subject, reference_name, other, lines, 1e6, "us_per_line");
  const double import_bytes = double(peak_bytes([&] { import_list(file.path()); }));
  const double reference_bytes = double(peak_bytes([&] { reference(file.path()); }));
  state.counters["import_bytes_per_line"] = import_bytes / lines;
  state.counters[std::string(reference_name) + "_bytes_per_line"] = reference_bytes / lines;
  state.counters["memory_vs_" + std::string(reference_name)] = reference_bytes > 0 ? import_bytes / reference_bytes : 0;
  const double import_resident = fresh_resident_bytes("import", file.path());
  const double reference_resident = fresh_resident_bytes(reference_name, file.path());
  state.counters["import_resident_per_line"] = import_resident / lines;
  state.counters[std::string(reference_name) + "_resident_per_line"] = reference_resident / lines;
  state.counters["resident_vs_" + std::string(reference_name)] =
      reference_resident > 0 ? import_resident / reference_resident : 0;
}

// Events of about three lines each (event, comments, dissolves' second line).
void BM_ImportTextList(benchmark::State& state) {
  compare_per_line(state, generated_edl(static_cast<int>(state.range(0) / 3)), ".edl", "split_parse", split_and_parse);
}

// Every cut line under the one event number, each with its clip-name comment.
void BM_ImportOneEventNumber(benchmark::State& state) {
  compare_per_line(state, generated_one_event(static_cast<int>(state.range(0)), false), ".edl", "split_parse",
                   split_and_parse);
}

// The one event's line again and again, naming no media.
void BM_ImportOneEventSameLine(benchmark::State& state) {
  compare_per_line(state, generated_one_event(static_cast<int>(state.range(0)), true), ".edl", "split_parse",
                   split_and_parse);
}

// One clip or transition item a line.
void BM_ImportXmlList(benchmark::State& state) {
  compare_per_line(state, generated_xml(static_cast<int>(state.range(0))), ".xml", "tinyxml2_load", tinyxml2_load);
}

}  // namespace

BENCHMARK(BM_ImportTextList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportOneEventNumber)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportOneEventSameLine)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportXmlList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
