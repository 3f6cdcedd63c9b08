// Importing an edit list of 3,000 events (cuts and dissolves on V and AA, several
// reels), as text against splitting the same bytes into lines with memchr, and as
// interchange XML against loading the XML alone with TinyXML-2. Both also run at
// 30,000 events, to show how the import grows. A list of 40,000 lines under one
// event number runs against the same lines under distinct numbers: looking up an
// event's lines must not grow with the event.
#include <tinyxml2.h>
#include <unistd.h>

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

// Cut lines with their clip-name comments, one event number for all or one each.
std::string generated_cut_lines(int lines, bool one_event) {
  std::string out = "TITLE: Lines\n";
  char line[256];
  for (int i = 0; i < lines; ++i) {
    snprintf(line, sizeof line, "%06d  R1 V     C        %s %s %s %s\n* FROM CLIP NAME: REEL%d.MOV\n",
             one_event ? 1 : i + 1, timecode(2L * i, 25).c_str(), timecode(2L * i + 1, 25).c_str(),
             timecode(i, 25).c_str(), timecode(i + 1, 25).c_str(), i % 7);
    out += line;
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

size_t split_with_memchr(const std::string& bytes) {
  size_t lines = 0;
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    p = nl ? nl + 1 : end;
    ++lines;
  }
  return lines;
}

size_t import_list(const std::string& path) {
  auto edl = vq_new<zi_edl>(zi_string::create(path.c_str()),
                            vq_dict_of({{zi_string::create("edl.info.framerate"), vq_value_of<double>({25.0})}}));
  edl->_init();
  auto timeline = edl->_timeline();
  return timeline ? 1 : 0;
}

void BM_ImportTextList(benchmark::State& state) {
  const std::string bytes = generated_edl(static_cast<int>(state.range(0)));
  temp_list file(bytes, ".edl");
  import_list(file.path());
  double subject = 0, reference = 0;
  for (auto _ : state) {
    auto t0 = bench::clock_type::now();
    benchmark::DoNotOptimize(import_list(file.path()));
    subject += bench::seconds_since(t0);
    auto t1 = bench::clock_type::now();
    benchmark::DoNotOptimize(split_with_memchr(bytes));
    reference += bench::seconds_since(t1);
  }
  bench::report_pair(state, "import", subject, "memchr_split", reference, 1, 1e3, "ms");
}

void BM_ImportXmlList(benchmark::State& state) {
  temp_list file(generated_xml(static_cast<int>(state.range(0))), ".xml");
  import_list(file.path());
  double subject = 0, reference = 0;
  for (auto _ : state) {
    auto t0 = bench::clock_type::now();
    benchmark::DoNotOptimize(import_list(file.path()));
    subject += bench::seconds_since(t0);
    auto t1 = bench::clock_type::now();
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    benchmark::DoNotOptimize(document.LoadFile(file.path().c_str()));
    reference += bench::seconds_since(t1);
  }
  bench::report_pair(state, "import", subject, "tinyxml2_load", reference, 1, 1e3, "ms");
}

void BM_ImportOneEventNumber(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  temp_list one(generated_cut_lines(lines, true), ".edl");
  temp_list distinct(generated_cut_lines(lines, false), ".edl");
  import_list(one.path());
  import_list(distinct.path());
  double subject = 0, reference = 0;
  for (auto _ : state) {
    const double t0 = bench::thread_seconds();
    benchmark::DoNotOptimize(import_list(one.path()));
    subject += bench::thread_seconds() - t0;
    const double t1 = bench::thread_seconds();
    benchmark::DoNotOptimize(import_list(distinct.path()));
    reference += bench::thread_seconds() - t1;
  }
  bench::report_pair(state, "one_event", subject, "distinct_events", reference, 1, 1e3, "ms");
}

}  // namespace

BENCHMARK(BM_ImportOneEventNumber)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportTextList)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportXmlList)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);
