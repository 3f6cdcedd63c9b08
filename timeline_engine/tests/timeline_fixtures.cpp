/*
 * Builds small timeline object trees for tests and reads results back out of them. Graphs go into
 * clips, clips into segments and segments into tracks, each made from a dictionary of keys that is
 * merged with the caller's extra entries before the object is created. Evaluating a recording
 * graph leaves an entry in a mutex-guarded log and yields a labelled sample, so a test can check
 * both what was asked for and what came back. The readers turn missing data into plain values such
 * as an empty string, NaN or -1.
 */
#include "timeline_fixtures.h"

#include <cmath>
#include <cstdio>

#include "media_test_loaders.h"
#include "vqbase/vq_image_ops.h"
#include "vqbase/vq_media.h"
#include "vqbase/vq_media_keys.h"
#include "vqtimeline/vq_asset_loader.h"

namespace timeline_fixtures {

void recorder::add(call c) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(std::move(c));
}

// Returns a copy made under the lock, so a test can walk the result while nodes on other threads
// go on adding.
std::vector<call> recorder::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

void recorder::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

namespace {

class recording_node final : public zi_node {
 public:
  recording_node(const vq_sptr<zi_dict>& state, std::string tag, recorder* log)
      : zi_node(state), tag_(std::move(tag)), log_(log) {}

  vq_sptr<zi_value> _value(const vq_sptr<zi_context>& context) const override {
    // Without a context there is no time to record, so the base class answers and nothing is
    // logged.
    if (!context) return zi_pin::_value(context);
    log_->add({tag_, context->_time(), context->_dict()});
    char text[64];
    std::snprintf(text, sizeof text, "%s@%g", tag_.c_str(), context->_time());
    return vq_object_value(zi_sample::create(vq_dict_of({{MediaTypeText(), zi_string::create(text)}})));
  }

 private:
  std::string tag_;
  recorder* log_;
};

}  // namespace

vq_sptr<zi_graph> recording_graph(const std::string& tag, recorder* log) {
  vq_sptr<zi_node> node = vq_new<recording_node>(
      vq_dict_of({{zi_instance::kClassNameKey(), text("zi_node")}, {zi_pin::kNameKey(), text("(zi_sample)rec")}}), tag,
      log);
  // The same node is both the graph's output and the sole entry of its pin list.
  return zi_graph::create(vq_dict_of({{zi_graph::kOutputKey(), node}, {zi_graph::kPinsKey(), vq_array_of({node})}}));
}

vq_sptr<zi_clip> recording_clip(const std::string& tag, recorder* log, std::initializer_list<vq_dict_entry> extra) {
  vq_sptr<zi_dict> dict = vq_dict_of({{zi_clip::kGraphKey(), recording_graph(tag, log)}, {zi_clip::kTitleKey(), text(tag.c_str())}});
  return zi_clip::create(dict->_merge(vq_dict_of(extra)));
}

vq_sptr<zi_segment> segment(const vq_sptr<zi_clip>& clip, double begin, double end, double src_in,
                            std::initializer_list<vq_dict_entry> extra) {
  vq_sptr<zi_dict> dict = vq_dict_of({{zi_segment::kClipKey(), clip},
                                      {zi_segment::kBeginKey(), number(begin)},
                                      {zi_segment::kEndKey(), number(end)},
                                      {zi_segment::kSrcInKey(), number(src_in)},
                                      {zi_segment::kSrcOutKey(), number(src_in + end - begin)}});
  return zi_segment::create(dict->_merge(vq_dict_of(extra)));
}

vq_sptr<zi_track> track(std::initializer_list<vq_sptr<zi_segment>> segments, std::initializer_list<vq_dict_entry> extra) {
  vq_sptr<zi_dict> dict = vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(segments)}});
  return zi_track::create(dict->_merge(vq_dict_of(extra)));
}

vq_sptr<zi_context> context(double time, const vq_sptr<zi_dict>& dict, const vq_sptr<zi_catalog>& catalog) {
  return zi_context::create(catalog, vq_timestamp(time), dict);
}

// The second number is a length, not an end: range(2, 3) runs from 2 to 5.
vq_sptr<zi_value> range(double start, double duration) { return vq_value_of<double>({start, duration}); }
vq_sptr<zi_value> number(double v) { return vq_value_of<double>({v}); }
vq_sptr<zi_value> integer(int v) { return vq_value_of<int>({v}); }
vq_sptr<zi_string> text(const char* s) { return zi_string::create(s); }

vq_sptr<zi_sample> sample_of(const vq_sptr<zi_value>& value) { return vq_value_object<zi_sample>(value); }

std::string text_of(const vq_sptr<zi_sample>& sample) {
  vq_sptr<zi_string> s = sample ? sample->_text() : nullptr;
  return s ? std::string(s->_characters(), s->_length()) : std::string();
}

std::vector<double> doubles_at(const zi_dict* dict, const vq_sptr<zi_string>& key, size_t count) {
  // Filled with NaN first, so a null dictionary or a missing key still yields count elements, none
  // of which can pass for a real number.
  std::vector<double> out(count, NAN);
  vq_sptr<zi_value> value = dict ? dict->value_as<zi_value>(key) : nullptr;
  if (value) zi_value::copy_values(value.get(), vq_type_float64, 0, out.data(), count);
  return out;
}

vq_sptr<zi_image> picture(vq_rectd viewport, uint8_t mark) {
  // Sixteen bytes are four for each pixel of the 2x2 picture. The viewport travels separately as
  // the bounds entry, so it can be any size without more pixels.
  uint8_t pixels[16];
  for (uint8_t& p : pixels) p = mark;
  vq_pixbuf buffer{pixels, 8, vq_pixel_format(vq_type_uint8, 2, 0), 0, 0, 2, 2};
  vq_sptr<zi_pbo> pbo = vq_pbo_from_buffer(
      &buffer, vq_dict_of({{MediaVideoBoundsKey(), vq_value_of<double>({viewport.x, viewport.y, viewport.width, viewport.height})}}));
  return vq_image_from_pbo(pbo.get());
}

vq_sptr<zi_clip> fixed_clip(const vq_sptr<zi_sample>& sample) {
  vq_sptr<zi_pin> generator = zi_sample_generator::create(sample);
  return zi_clip::create(vq_dict_of({{zi_clip::kGraphKey(), zi_graph::create(vq_dict_of({{zi_graph::kOutputKey(), generator}}))}}));
}

int frame_number_of(const vq_sptr<zi_image>& image) {
  // Each pass steps from an operation to its source, so two stacked operations take two passes to
  // reach the frame.
  vq_sptr<zi_image> at = image;
  while (vq_sptr<zi_image_ops> ops = vq_query<zi_image_ops>(at)) at = ops->_source();
  vq_sptr<zi_image_from_pbo> frame = vq_query<zi_image_from_pbo>(at);
  vq_sptr<zi_pbo> pbo = frame ? frame->_pbo() : nullptr;
  if (!pbo) return -1;
  vq_pixbuf pixels = pbo->_buffer();
  // Only the first element is read. A frame number of 0 is a valid answer, distinct from -1.
  return pixels.data ? pixels.data[0] : -1;
}

vq_sptr<zi_library> media_library(const std::vector<std::string>& paths, std::vector<vq_sptr<zi_handle>>* handles) {
  // Installed before the loop, because the media descriptions below are to come from the test
  // loaders.
  media_test_loaders::install();
  vq_sptr<zi_library> library = zi_library::create();
  for (const std::string& path : paths) {
    vq_sptr<zi_media> media = vq_media_info_create(text(path.c_str()));
    // A path without media still gets an asset, built from a null description, so the handles stay
    // in step with the paths.
    vq_sptr<zi_graph> graph = zi_asset_loader::create_wgraph(media ? media->_info() : nullptr);
    vq_sptr<zi_handle> handle = zi_handle::create(text(path.c_str()));
    // The add returns the library to go on with; dropping that result would lose the asset.
    library = library->_add_asset(zi_asset::create(handle, nullptr, graph));
    // Appended without clearing: handles[i] belongs to paths[i] only if the caller's vector starts
    // empty.
    handles->push_back(handle);
  }
  return library;
}

}  // namespace timeline_fixtures
