// Reading a 120-page screenplay: the file into lines, the lines into elements,
// and the whole import into a story, each against splitting the same bytes into
// lines with memchr (the least any reader must do). The whole import also runs
// on 10 and 1,000 pages: its time per page must stay flat (each after the story
// before it was let go, and each in fresh memory); and on 20,000 scenes of
// distinct locations against a tenth of them: per scene, the larger must cost
// no more than twice the smaller (a linear import), timed in thread CPU.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../../vqbase/bench/paired_timing.h"
#include "screenplay_test_support.h"
#include "vqtimeline/vq_fountain.h"
#include "vqtimeline/vq_fountain_structure.h"

namespace {

constexpr int kPages = 120;

// The floor: line starts and lengths found with memchr.
size_t split_with_memchr(const std::string& bytes, std::vector<std::pair<const char*, size_t>>& lines) {
  lines.clear();
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* next = nl ? nl + 1 : end;
    lines.emplace_back(p, static_cast<size_t>(next - p));
    p = next;
  }
  return lines.size();
}

const std::string& screenplay(int pages) {
  static std::map<int, std::string> made;
  auto found = made.find(pages);
  if (found == made.end()) found = made.emplace(pages, generated_screenplay(11, pages)).first;
  return found->second;
}

template <class Subject>
void paired(benchmark::State& state, int pages, const char* name, Subject subject) {
  const std::string& bytes = screenplay(pages);
  temp_file file(bytes);
  vq_sptr<zi_array> lines = __import_text_file(file.path().c_str());
  std::vector<std::pair<const char*, size_t>> floor_lines;
  // One untimed pass: the engine's allocator maps its pages once, not in the loop.
  benchmark::DoNotOptimize(subject(file, lines));
  double subject_seconds = 0, floor_seconds = 0;
  for (auto _ : state) {
    auto t0 = bench::clock_type::now();
    benchmark::DoNotOptimize(subject(file, lines));
    subject_seconds += bench::seconds_since(t0);
    auto t1 = bench::clock_type::now();
    benchmark::DoNotOptimize(split_with_memchr(bytes, floor_lines));
    floor_seconds += bench::seconds_since(t1);
  }
  bench::report_pair(state, name, subject_seconds, "memchr_split", floor_seconds, pages, 1e6, "us_per_page");
}

void BM_ImportTextFile(benchmark::State& state) {
  paired(state, kPages, "import_text_file", [](const temp_file& file, const vq_sptr<zi_array>&) {
    return __import_text_file(file.path().c_str());
  });
}

void BM_Elements(benchmark::State& state) {
  paired(state, kPages, "elements", [](const temp_file&, const vq_sptr<zi_array>& lines) {
    return __screenplay_elements_fountain(lines);
  });
}

// Timed in thread CPU. Each story is let go of outside the timing, just before
// the next import, which then draws on the blocks it freed: a small story's are
// still in the core's cache, a story of 1,000 pages' are not. With every story
// held until the run ends instead, each import builds in memory fresh from the
// system at every size.
void import_with_structure(benchmark::State& state, bool release_before_next) {
  const int pages = static_cast<int>(state.range(0));
  const std::string& bytes = screenplay(pages);
  temp_file file(bytes);
  const auto import = [&] { return import_fountain_withstructure(str(file.path()), nullptr, nullptr, 30000.0 / 1001.0); };
  benchmark::DoNotOptimize(import());
  std::vector<std::pair<const char*, size_t>> floor_lines;
  std::vector<vq_sptr<zi_dict>> built;
  double subject = 0, floor = 0;
  for (auto _ : state) {
    const double t0 = bench::thread_seconds();
    built.push_back(import());
    subject += bench::thread_seconds() - t0;
    const double t1 = bench::thread_seconds();
    benchmark::DoNotOptimize(split_with_memchr(bytes, floor_lines));
    floor += bench::thread_seconds() - t1;
    if (release_before_next) {
      state.PauseTiming();
      built.clear();
      state.ResumeTiming();
    }
  }
  bench::report_pair(state, "import_with_structure", subject, "memchr_split", floor, pages, 1e6, "us_per_page");
}

void BM_ImportWithStructure(benchmark::State& state) { import_with_structure(state, true); }

void BM_ImportWithStructureFreshMemory(benchmark::State& state) { import_with_structure(state, false); }

// Scenes of one heading, one character and one line of action each, every
// location and character its own.
vq_sptr<zi_array> distinct_scenes(int scenes) {
  std::string text;
  for (int i = 0; i < scenes; ++i) {
    const std::string n = std::to_string(i);
    text += "INT. ROOM " + n + " - DAY\n\nWALKER " + n + "\nHello.\n\nA door.\n\n";
  }
  return lines_of(text);
}

void BM_DistinctLocationsScale(benchmark::State& state) {
  const int large = static_cast<int>(state.range(0)), small = large / 10;
  const vq_sptr<zi_array> many = distinct_scenes(large), few = distinct_scenes(small);
  // One untimed pass of each: the first fills the allocator's caches.
  benchmark::DoNotOptimize(parse_fountain_withstructure(many, nullptr, nullptr, 30000.0 / 1001.0));
  benchmark::DoNotOptimize(parse_fountain_withstructure(few, nullptr, nullptr, 30000.0 / 1001.0));
  double subject = 0, reference = 0;
  // Both sides hold what they built until their time is taken: the same memory
  // comes fresh from the system on each side, and releasing it is not timed.
  std::vector<vq_sptr<zi_dict>> built;
  for (auto _ : state) {
    const double t0 = bench::thread_seconds();
    built.push_back(parse_fountain_withstructure(many, nullptr, nullptr, 30000.0 / 1001.0));
    subject += bench::thread_seconds() - t0;
    built.clear();
    const double t1 = bench::thread_seconds();
    for (int k = 0; k < 10; ++k) built.push_back(parse_fountain_withstructure(few, nullptr, nullptr, 30000.0 / 1001.0));
    reference += bench::thread_seconds() - t1;
    built.clear();
  }
  // Per scene: the large story against ten small ones of the same total.
  bench::report_pair(state, "scenes_" + std::to_string(large), subject, "ten_times_" + std::to_string(small),
                     reference, large, 1e6, "us_per_scene");
}

}  // namespace

BENCHMARK(BM_DistinctLocationsScale)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportTextFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Elements)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportWithStructure)->Arg(10)->Arg(kPages)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportWithStructureFreshMemory)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);
