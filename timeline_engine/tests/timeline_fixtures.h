// Fixtures of the timeline tests: a node that records every evaluation it is
// asked for, builders of clips, segments and tracks, and readers of samples.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_library.h"
#include "vqtimeline/vq_timeline.h"

namespace timeline_fixtures {

// One evaluation as the recording node saw it.
struct call {
  std::string tag;
  double time;
  vq_sptr<zi_dict> dict;
};

// Thread-safe log of calls.
class recorder {
 public:
  void add(call c);
  std::vector<call> calls() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<call> calls_;
};

// A graph whose only node records its calls in log (which must outlive it) and
// answers a sample whose text is "tag@time".
vq_sptr<zi_graph> recording_graph(const std::string& tag, recorder* log);

// A clip showing the recording graph; extra entries go into its dictionary.
vq_sptr<zi_clip> recording_clip(const std::string& tag, recorder* log,
                                std::initializer_list<vq_dict_entry> extra = {});

vq_sptr<zi_segment> segment(const vq_sptr<zi_clip>& clip, double begin, double end, double src_in = 0.0,
                            std::initializer_list<vq_dict_entry> extra = {});
vq_sptr<zi_track> track(std::initializer_list<vq_sptr<zi_segment>> segments,
                        std::initializer_list<vq_dict_entry> extra = {});

vq_sptr<zi_context> context(double time, const vq_sptr<zi_dict>& dict = nullptr,
                            const vq_sptr<zi_catalog>& catalog = nullptr);
vq_sptr<zi_value> range(double start, double duration);
vq_sptr<zi_value> number(double v);
vq_sptr<zi_value> integer(int v);
vq_sptr<zi_string> text(const char* s);

vq_sptr<zi_sample> sample_of(const vq_sptr<zi_value>& value);
// The sample's text entry ("" when none).
std::string text_of(const vq_sptr<zi_sample>& sample);
// Two doubles of a value under key (NaN when absent).
std::vector<double> doubles_at(const zi_dict* dict, const vq_sptr<zi_string>& key, size_t count);

// A 2x2 picture covering viewport in the drawing plane, its pixels all `mark`.
vq_sptr<zi_image> picture(vq_rectd viewport, uint8_t mark = 0);
// A clip whose graph answers a fixed sample.
vq_sptr<zi_clip> fixed_clip(const vq_sptr<zi_sample>& sample);

// The frame number a stand-in reader's frame holds, following image operations
// to their source; -1 without an image or pixels.
int frame_number_of(const vq_sptr<zi_image>& image);

// A library holding one asset per path, each a loader graph over the stand-in
// reader's description of the path; handles come back in order.
vq_sptr<zi_library> media_library(const std::vector<std::string>& paths, std::vector<vq_sptr<zi_handle>>* handles);

}  // namespace timeline_fixtures
