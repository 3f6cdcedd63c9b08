// Writing and reading an archive shaped like a project library (10,000 assets,
// about 50,000 objects), against memcpy of the same number of bytes and against
// RapidJSON writing and parsing the same library as a JSON document. The paired
// runs take libraries of 1,000, 10,000, 100,000 and 1,000,000 objects: the cost
// per object should not grow with the archive. A second pair takes a project of clips
// (paths, uids, a nested format dictionary, markers; about 50,000 objects).
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <malloc.h>
#include <rapidjson/writer.h>

#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "vqbase/vq_class.h"
#include "vqbase/vq_coder.h"
#include "vqbase/vq_value.h"

#include "paired_timing.h"

namespace {

class bench_node : public zi_instance {
 public:
  explicit bench_node(const vq_sptr<zi_dict>& state) : state_(state) {}
  vq_sptr<zi_dict> _state() const override { return state_; }

 private:
  vq_sptr<zi_dict> state_;
};
zi_class* const asset_class = vq_class_declare<bench_node>("bench.asset", "zi_instance");
zi_class* const library_class = vq_class_declare<bench_node>("bench.library", "zi_instance");

constexpr int kAssets = 10000;
constexpr int kObjectsPerAsset = 5;

// Per asset: the instance, its state, a unique name, a rating value and a tag
// list of shared tags (five objects); the tags are shared strings, while every
// state has key strings and a class name string of its own (made from C texts),
// equal in text to the other states' and written once.
vq_sptr<zi_object> project_library(int asset_count) {
  const vq_sptr<zi_object> tags[] = {zi_string::create("interview"), zi_string::create("b-roll"),
                                     zi_string::create("night")};
  std::vector<vq_sptr<zi_object>> assets;
  for (int i = 0; i < asset_count; ++i) {
    const vq_sptr<zi_object> title = zi_string::create(("clip " + std::to_string(i) + ".mov").c_str());
    const int rating = i % 5;
    const vq_sptr<zi_object> stars = zi_value::create(vq_type_int32, &rating, 1);
    zi_object* tag_items[] = {tags[i % 3].get(), tags[(i + 1) % 3].get()};
    const vq_sptr<zi_object> tag_list = zi_array::create(tag_items, 2);
    const vq_sptr<zi_object> asset_name = zi_string::create("bench.asset");
    const vq_sptr<zi_dict> state =
        zi_dict::create("$class", &asset_name, "title", &title, "rating", &stars, "tags", &tag_list, nullptr);
    assets.push_back(zi_class::create_instance(state));
  }
  static_assert(sizeof(vq_sptr<zi_object>) == sizeof(zi_object*));
  const vq_sptr<zi_object> list = zi_array::create(reinterpret_cast<zi_object* const*>(assets.data()), assets.size());
  const vq_sptr<zi_object> library_name = zi_string::create("bench.library");
  return zi_class::create_instance(zi_dict::create("$class", &library_name, "assets", &list, nullptr));
}

const vq_sptr<zi_object>& library(int asset_count = kAssets) {
  static std::map<int, vq_sptr<zi_object>> made;
  vq_sptr<zi_object>& value = made[asset_count];
  if (!value) value = project_library(asset_count);
  return value;
}
const vq_sptr<zi_data>& archive(int asset_count = kAssets) {
  static std::map<int, vq_sptr<zi_data>> made;
  vq_sptr<zi_data>& value = made[asset_count];
  if (!value) value = zi_coder::encode_object(library(asset_count));
  return value;
}
constexpr double kObjects = kAssets * double(kObjectsPerAsset);

void BM_ArchiveEncode(benchmark::State& state) {
  library();
  for (auto _ : state) benchmark::DoNotOptimize(zi_coder::encode_object(library()));
  state.SetBytesProcessed(state.iterations() * archive()->_length());
  state.counters["objects/s"] = benchmark::Counter(kObjects * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ArchiveEncode)->Unit(benchmark::kMillisecond);

void BM_ArchiveDecode(benchmark::State& state) {
  const vq_sptr<zi_data>& bytes = archive();
  for (auto _ : state) benchmark::DoNotOptimize(zi_coder::decode_object(bytes));
  state.SetBytesProcessed(state.iterations() * bytes->_length());
  state.counters["objects/s"] = benchmark::Counter(kObjects * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ArchiveDecode)->Unit(benchmark::kMillisecond);

// The reference: copying the archive's bytes once.
void BM_MemcpyArchiveBytes(benchmark::State& state) {
  const vq_sptr<zi_data>& bytes = archive();
  std::vector<uint8_t> target(bytes->_length());
  for (auto _ : state) {
    memcpy(target.data(), bytes->_bytes(), bytes->_length());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * bytes->_length());
}
BENCHMARK(BM_MemcpyArchiveBytes)->Unit(benchmark::kMillisecond);


// The same library as a JSON document, for RapidJSON to write and to parse.
const rapidjson::Document& library_json(int asset_count) {
  static std::map<int, rapidjson::Document*> made;
  rapidjson::Document*& value = made[asset_count];
  if (value == nullptr) {
    auto* doc = new rapidjson::Document;
    auto& a = doc->GetAllocator();
    const char* tags[] = {"interview", "b-roll", "night"};
    rapidjson::Value assets(rapidjson::kArrayType);
    for (int i = 0; i < asset_count; ++i) {
      rapidjson::Value asset(rapidjson::kObjectType);
      asset.AddMember("$class", "bench.asset", a);
      const std::string title = "clip " + std::to_string(i) + ".mov";
      asset.AddMember("title", rapidjson::Value(title.c_str(), a), a);
      asset.AddMember("rating", i % 5, a);
      rapidjson::Value tag_list(rapidjson::kArrayType);
      tag_list.PushBack(rapidjson::StringRef(tags[i % 3]), a).PushBack(rapidjson::StringRef(tags[(i + 1) % 3]), a);
      asset.AddMember("tags", tag_list, a);
      assets.PushBack(asset, a);
    }
    doc->SetObject();
    doc->AddMember("$class", "bench.library", a);
    doc->AddMember("assets", assets, a);
    value = doc;
  }
  return *value;
}

std::string write_json(const rapidjson::Document& doc) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  doc.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

// RapidJSON allocates through malloc, whose thresholds move with what the
// process freed before (freeing a large block raises them, and keeps the heap
// warm from then on): pinned at the raised values, so that the reference is
// the same whatever the engine's side did before it.
[[maybe_unused]] const bool malloc_pinned = [] {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  return true;
}();

// Thread CPU time of each side, so that other work on a loaded machine does not
// blur the ratio. Both sides keep their result until the clock has stopped:
// the time of letting it go is left out of both.
using bench::thread_seconds;

// One paired round per iteration: the engine's coder, then RapidJSON on the same content.
void encode_pair(benchmark::State& state, const vq_sptr<zi_object>& tree, const rapidjson::Document& doc,
                 double objects) {
  double engine = 0, json = 0;
  for (auto _ : state) {
    double t = thread_seconds();
    vq_sptr<zi_data> bytes = zi_coder::encode_object(tree);
    benchmark::DoNotOptimize(bytes.get());
    engine += thread_seconds() - t;
    t = thread_seconds();
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
    json += thread_seconds() - t;
  }
  bench::report_pair(state, "archive", engine, "rapidjson", json, objects);
}

void decode_pair(benchmark::State& state, const vq_sptr<zi_data>& bytes, const std::string& text, double objects) {
  // One untimed round first, for each side: a large archive gets a single
  // timed round, and the first touch of fresh memory would weigh on it.
  {
    const vq_sptr<zi_object> tree = zi_coder::decode_object(bytes);
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
  }
  double engine = 0, json = 0;
  for (auto _ : state) {
    double t = thread_seconds();
    vq_sptr<zi_object> tree = zi_coder::decode_object(bytes);
    benchmark::DoNotOptimize(tree.get());
    engine += thread_seconds() - t;
    t = thread_seconds();
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    benchmark::DoNotOptimize(doc.IsObject());
    json += thread_seconds() - t;
  }
  bench::report_pair(state, "archive", engine, "rapidjson", json, objects);
}

void BM_ArchiveEncodeAgainstJson(benchmark::State& state) {
  const auto asset_count = static_cast<int>(state.range(0));
  encode_pair(state, library(asset_count), library_json(asset_count), asset_count * double(kObjectsPerAsset));
}
BENCHMARK(BM_ArchiveEncodeAgainstJson)->Arg(200)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_ArchiveDecodeAgainstJson(benchmark::State& state) {
  const auto asset_count = static_cast<int>(state.range(0));
  decode_pair(state, archive(asset_count), write_json(library_json(asset_count)),
              asset_count * double(kObjectsPerAsset));
}
BENCHMARK(BM_ArchiveDecodeAgainstJson)->Arg(200)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

// ---- a project of clips ----

// Per clip: the instance, its state, path, uid, duration, a format dictionary
// with width, height and rate, and a marker list of one to three markers (a
// dictionary, a time and a name each): 13 + 3 markers objects. Keys are shared,
// as the program's key constants are; class names are not, as after decoding.
struct project_shape {
  static int markers(int clip) { return 1 + clip % 3; }
  static std::string path(int clip) {
    return "/Volumes/Media/Day " + std::to_string(clip / 200 + 1) + "/A" + std::to_string(100 + clip % 37) + "_C" +
           std::to_string(clip) + "_0612.mov";
  }
  static std::string uid(int clip) {
    char text[40];
    snprintf(text, sizeof text, "%08X-5E1D-4C6B-9A4F-%012X", 0x3C1A0000u + unsigned(clip), 0x51D2u * unsigned(clip));
    return text;
  }
  static std::string marker_name(int clip, int m) { return "take " + std::to_string(m + 1) + " of clip " + std::to_string(clip); }
};

int project_objects(int clips) {
  int objects = 1 + 1 + 1;  // the project instance, its state, its clip list
  for (int c = 0; c < clips; ++c) objects += 10 + 3 * project_shape::markers(c);
  return objects;
}

vq_sptr<zi_object> make_project(int clips) {
  auto key = [](const char* text) { return zi_string::create(text); };
  const vq_sptr<zi_string> k_class = key("$class"), k_path = key("path"), k_uid = key("uid"),
                           k_duration = key("duration"), k_format = key("format"), k_width = key("width"),
                           k_height = key("height"), k_rate = key("rate"), k_markers = key("markers"),
                           k_time = key("time"), k_name = key("name"), k_clips = key("clips");
  std::vector<vq_sptr<zi_object>> list;
  for (int c = 0; c < clips; ++c) {
    const vq_sptr<zi_object> clip_class = zi_string::create("bench.asset");
    const vq_sptr<zi_object> path = zi_string::create(project_shape::path(c).c_str());
    const vq_sptr<zi_object> uid = zi_string::create(project_shape::uid(c).c_str());
    const double seconds = 4.0 + c % 50 * 0.5;
    const vq_sptr<zi_object> duration = zi_value::create(vq_type_float64, &seconds, 1);
    const int width = c % 4 == 0 ? 3840 : 1920, height = c % 4 == 0 ? 2160 : 1080;
    const double rate = c % 5 == 0 ? 23.976 : 25.0;
    const vq_sptr<zi_object> w = zi_value::create(vq_type_int32, &width, 1);
    const vq_sptr<zi_object> h = zi_value::create(vq_type_int32, &height, 1);
    const vq_sptr<zi_object> r = zi_value::create(vq_type_float64, &rate, 1);
    const vq_sptr<zi_object> format = zi_dict::create(&k_width, &w, &k_height, &h, &k_rate, &r, nullptr);
    std::vector<vq_sptr<zi_object>> markers;
    for (int m = 0; m < project_shape::markers(c); ++m) {
      const double at = m * 1.5;
      const vq_sptr<zi_object> time = zi_value::create(vq_type_float64, &at, 1);
      const vq_sptr<zi_object> name = zi_string::create(project_shape::marker_name(c, m).c_str());
      markers.push_back(zi_dict::create(&k_time, &time, &k_name, &name, nullptr));
    }
    const vq_sptr<zi_object> marker_list =
        zi_array::create(reinterpret_cast<zi_object* const*>(markers.data()), markers.size());
    const vq_sptr<zi_dict> state = zi_dict::create(&k_class, &clip_class, &k_path, &path, &k_uid, &uid, &k_duration,
                                                   &duration, &k_format, &format, &k_markers, &marker_list, nullptr);
    list.push_back(zi_class::create_instance(state));
  }
  const vq_sptr<zi_object> clip_list = zi_array::create(reinterpret_cast<zi_object* const*>(list.data()), list.size());
  const vq_sptr<zi_object> project_class = zi_string::create("bench.library");
  return zi_class::create_instance(zi_dict::create(&k_class, &project_class, &k_clips, &clip_list, nullptr));
}

rapidjson::Document* make_project_json(int clips) {
  auto* doc = new rapidjson::Document;
  auto& a = doc->GetAllocator();
  rapidjson::Value list(rapidjson::kArrayType);
  for (int c = 0; c < clips; ++c) {
    rapidjson::Value clip(rapidjson::kObjectType);
    clip.AddMember("$class", "bench.asset", a);
    clip.AddMember("path", rapidjson::Value(project_shape::path(c).c_str(), a), a);
    clip.AddMember("uid", rapidjson::Value(project_shape::uid(c).c_str(), a), a);
    clip.AddMember("duration", 4.0 + c % 50 * 0.5, a);
    rapidjson::Value format(rapidjson::kObjectType);
    format.AddMember("width", c % 4 == 0 ? 3840 : 1920, a);
    format.AddMember("height", c % 4 == 0 ? 2160 : 1080, a);
    format.AddMember("rate", c % 5 == 0 ? 23.976 : 25.0, a);
    clip.AddMember("format", format, a);
    rapidjson::Value markers(rapidjson::kArrayType);
    for (int m = 0; m < project_shape::markers(c); ++m) {
      rapidjson::Value marker(rapidjson::kObjectType);
      marker.AddMember("time", m * 1.5, a);
      marker.AddMember("name", rapidjson::Value(project_shape::marker_name(c, m).c_str(), a), a);
      markers.PushBack(marker, a);
    }
    clip.AddMember("markers", markers, a);
    list.PushBack(clip, a);
  }
  doc->SetObject();
  doc->AddMember("$class", "bench.library", a);
  doc->AddMember("clips", list, a);
  return doc;
}

constexpr int kProjectClips = 3125;  // about 50,000 objects

void BM_ProjectEncodeAgainstJson(benchmark::State& state) {
  static const vq_sptr<zi_object> tree = make_project(kProjectClips);
  static const rapidjson::Document* doc = make_project_json(kProjectClips);
  encode_pair(state, tree, *doc, project_objects(kProjectClips));
}
BENCHMARK(BM_ProjectEncodeAgainstJson)->Unit(benchmark::kMillisecond);

void BM_ProjectDecodeAgainstJson(benchmark::State& state) {
  static const vq_sptr<zi_data> bytes = zi_coder::encode_object(make_project(kProjectClips));
  static const std::string text = write_json(*make_project_json(kProjectClips));
  decode_pair(state, bytes, text, project_objects(kProjectClips));
}
BENCHMARK(BM_ProjectDecodeAgainstJson)->Unit(benchmark::kMillisecond);

}  // namespace
