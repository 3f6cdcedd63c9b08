/*
 * Builds a one-clip timeline over a coded movie, either written here into the temporary folder or
 * already on disk. Both constructors lead to layOut, which fills library, handle and timeline.
 * When writing or reading the movie fails, error is set and those three stay unfilled, so check
 * error before using pin or contextAt.
 */
#include "coded_timeline.h"

#include "library/VQObject.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media.h"
#include "vqbase/vq_media_keys.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_track.h"

CodedTimeline::CodedTimeline(const coded_movie::Recipe &recipe) : recipe(recipe) {
  path = dir.filePath(QStringLiteral("coded.mov")).toStdString();
  error = coded_movie::write(path, recipe);
  if (error.empty()) layOut();
}

CodedTimeline::CodedTimeline(const std::string &moviePath, const coded_movie::Recipe &recipe)
    : recipe(recipe), path(moviePath) {
  layOut();
}

void CodedTimeline::layOut() {
  const vq_sptr<zi_string> name = zi_string::create(path.c_str());
  const vq_sptr<zi_media> media = vq_media_info_create(name);
  if (!media || !media->_info()) {
    error = "the movie cannot be read";
    return;
  }
  handle = zi_handle::create(name);
  // The member keeps what _add_asset returns. The clip below looks its asset up there by the same
  // handle, so this step must come first.
  library = zi_library::create()->_add_asset(
      zi_asset::create(handle, nullptr, zi_asset_loader::create_wgraph(media->_info())));
  const vq_sptr<zi_clip> clip = zi_clip::create(
      handle, zi_asset_loader::create_asset_graph(library->_asset(handle), false), MediaTypeVideo(), 0.0, seconds());
  const auto number = [](double v) { return vq_value_of<double>({v}); };
  // Segment and source range both run from 0 to seconds(), so timeline time equals movie time: 50
  // frames at 25 fps fill 0 to 2 s.
  const vq_sptr<zi_segment> segment = zi_segment::create(vq_dict_of({{zi_segment::kClipKey(), clip},
                                                                     {zi_segment::kBeginKey(), number(0)},
                                                                     {zi_segment::kEndKey(), number(seconds())},
                                                                     {zi_segment::kSrcInKey(), number(0)},
                                                                     {zi_segment::kSrcOutKey(), number(seconds())}}));
  const vq_sptr<zi_track> track = zi_track::create(vq_dict_of({{zi_track::kSegmentsKey(), vq_array_of({segment})}}));
  timeline = zi_timeline::create(vq_dict_of({{zi_timeline::kTracksKey(), vq_array_of({track})}}));
}

QVariant CodedTimeline::pin() const { return QVariant::fromValue(VQObject::newWithObject(timeline)); }

QVariant CodedTimeline::contextAt(int64_t frame) const {
  // Frame 30 at 25 fps becomes 1.2 s; the frame is not clamped to the movie's length.
  return QVariant::fromValue(
      VQObject::newWithObject(zi_context::create(library, vq_timestamp(double(frame) / recipe.fps), nullptr)));
}
