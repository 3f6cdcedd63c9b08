/*
 * Builds a small timeline with its own media when an ExportComposition is constructed. The
 * constructor writes the coded movies and a tone into dir, turns each into a clip through
 * mediaClip, which also fills library, and then lays the clips, a dissolve and a title on three
 * tracks. A failure puts a message in error and ends construction with timeline still null, so
 * callers test error first. The files go when dir is destroyed, so the object must outlive
 * whatever reads them.
 */
#include "export_composition.h"

#include "coded_movie.h"

#include "library/VQObject.h"
#include "viewer/VQOSCGraph.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_graph.h"
#include "vqbase/vq_keyframe.h"
#include "vqbase/vq_media.h"
#include "vqbase/vq_media_keys.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_text_generator.h"
#include "vqtimeline/vq_track.h"
#include "vqtimeline/vq_transition.h"

#include <QProcess>

#include <cmath>

namespace {
vq_sptr<zi_segment> segment(const vq_sptr<zi_clip> &clip, double begin, double end, double srcIn) {
  const auto number = [](double v) { return vq_value_of<double>({v}); };
  // The source out point follows from the timeline length, so a segment plays at its source's own
  // speed: 1.4 to 2.0 from source 1.0 ends at source 1.6.
  return zi_segment::create(vq_dict_of({{zi_segment::kClipKey(), clip},
                                        {zi_segment::kBeginKey(), number(begin)},
                                        {zi_segment::kEndKey(), number(end)},
                                        {zi_segment::kSrcInKey(), number(srcIn)},
                                        {zi_segment::kSrcOutKey(), number(srcIn + end - begin)}}));
}

// Two linear keys, at the title's first and last instants (clip time).
vq_sptr<zi_animpin> keyedFromTo(const vq_sptr<zi_vpin> &input, double length, std::initializer_list<double> from,
                                std::initializer_list<double> to) {
  // Name and range come from the input itself; from and to must hold as many values as it takes,
  // such as four for a colour.
  return zi_animpin::create(input->_name(),
                            vq_array_of({zi_keyframe::create(0.0, vq_value_of<double>(from), 1),
                                         zi_keyframe::create(length, vq_value_of<double>(to), 1)}),
                            input->_range());
}

vq_sptr<zi_track> track(std::initializer_list<vq_sptr<zi_segment>> segments) {
  return zi_track::create(vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(segments)}}));
}
} // namespace

ExportComposition::ExportComposition(bool oneMovie, TitleMotion motion) : ExportComposition(oneMovie, motion, Layout()) {}

ExportComposition::ExportComposition(bool oneMovie, TitleMotion motion, const Layout &layout) : layout(layout) {
  coded_movie::Recipe r;
  r.fps = kSourceFps, r.frames = layout.sourceFrames, r.gop = 10, r.bFrames = 0, r.sound = false;
  firstPath = dir.filePath("first.mov").toStdString();
  secondPath = oneMovie ? firstPath : dir.filePath("second.mov").toStdString();
  tonePath = dir.filePath("tone.wav").toStdString();
  error = coded_movie::write(firstPath, r);
  if (error.empty() && !oneMovie) error = coded_movie::write(secondPath, r);
  QProcess tone;
  // The tone lasts exactly as long as the timeline, which its single segment fills.
  tone.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                        QStringLiteral("aevalsrc=0.5*sin(2*PI*440*t):s=48000:d=%1").arg(layout.end), "-ac", "2",
                        QString::fromStdString(tonePath)});
  // A missing ffmpeg fails here too, since waitForFinished returns false for a process that never
  // started.
  if (error.empty() && (!tone.waitForFinished(60000) || tone.exitCode() != 0)) error = "ffmpeg made no tone";
  if (!error.empty()) return;
  const vq_sptr<zi_clip> first = mediaClip(firstPath, false), second = mediaClip(secondPath, false);
  const vq_sptr<zi_clip> music = mediaClip(tonePath, true);
  if (!error.empty()) return;
  // The dissolve is a clip of its own, with a transition as its graph's output, and takes up its
  // own stretch of the track between the two movies.
  const vq_sptr<zi_clip> dissolve = zi_clip::create(vq_dict_of(
      {{zi_clip::kGraphKey(),
        zi_graph::create(vq_dict_of({{zi_graph::kOutputKey(), zi_transition::create(vq_dict_of({}))}}))},
       {zi_clip::kTransitionKey(), vq_value_of<int32_t>({1})}}));
  const vq_sptr<zi_clip> title = zi_clip::create(
      vq_dict_of({{zi_clip::kGraphKey(), titleGraph(motion, layout.titleEnd - layout.titleBegin)}}));
  // The segments meet end to end. By default the second movie is read from 1.0 to 1.6 s, within
  // its 60 frames at 30 fps.
  const vq_sptr<zi_track> pictures =
      track({segment(first, 0, layout.dissolveBegin, 0), segment(dissolve, layout.dissolveBegin, layout.dissolveEnd, 0),
             segment(second, layout.dissolveEnd, layout.end, layout.secondSourceIn)});
  const vq_sptr<zi_track> titles = track({segment(title, layout.titleBegin, layout.titleEnd, 0)});
  const vq_sptr<zi_track> sound = track({segment(music, 0, layout.end, 0)});
  // The first track lies on top.
  timeline = zi_timeline::create(vq_dict_of({{zi_timeline::kTracksKey(), vq_array_of({titles, pictures, sound})}}));
}

vq_sptr<zi_graph> ExportComposition::titleGraph(TitleMotion motion, double length) {
  const vq_sptr<zi_graph> graph = zi_text_generator::create_text_graph(
      vq_dict_of({{zi_text_generator::kProjectSizeKey(), vq_value_of<double>({1920, 1080})},
                  {zi_text_generator::kTextLocationKey(), vq_value_of<double>({0, 0.5})}}));
  if (motion == TitleMotion::None) return graph;
  const vq_sptr<zi_mgraph> editing = zi_mgraph::create(graph);
  const vq_sptr<zi_text_generator> text = findTextGenerator(graph, 0);
  const vq_sptr<zi_xform_node> place = findXformNode(graph, 0);
  vq_sptr<zi_vpin> input;
  vq_sptr<zi_animpin> keyed;
  switch (motion) {
  case TitleMotion::Position:
    // Halfway through the title, the linear keys give (0, 0.4).
    input = place->_translation_pin(), keyed = keyedFromTo(input, length, {-0.6, 0.5}, {0.6, 0.3});
    break;
  case TitleMotion::FillColor:
    input = text->fill_color_pin(), keyed = keyedFromTo(input, length, {1, 0.2, 0, 1}, {0, 0.4, 1, 1});
    break;
  case TitleMotion::FontSize:
    input = text->font_size_pin(), keyed = keyedFromTo(input, length, {60}, {180});
    break;
  // Already returned above; listed so that the switch covers the whole enum.
  case TitleMotion::None: break;
  }
  editing->_connect(keyed, input);
  return editing->_graph();
}

// Works from the default constants, not from layout. At t = 1.75 the source time is 1.35 s, so
// frame 40; the 1e-6 keeps a product that rounds to just under a whole number from losing a frame.
int ExportComposition::sourceFrameAt(double t) {
  const double source = t < kDissolveBegin ? t : t - kDissolveEnd + kSecondSourceIn;
  return int(std::floor(source * kSourceFps + 1e-6));
}

// Returns null and sets error when the media can't be read; a later failure replaces an earlier
// message.
vq_sptr<zi_clip> ExportComposition::mediaClip(const std::string &path, bool audio) {
  const vq_sptr<zi_string> name = zi_string::create(path.c_str());
  const vq_sptr<zi_media> media = vq_media_info_create(name);
  if (!media || !media->_info()) {
    error = "cannot read " + path;
    return nullptr;
  }
  const vq_sptr<zi_handle> handle = zi_handle::create(name);
  const vq_sptr<zi_graph> graph =
      audio ? zi_asset_loader::create_audio_graph(media->_info()) : zi_asset_loader::create_wgraph(media->_info());
  // _add_asset hands back the library to use from now on, so its result must be kept. With one
  // movie the second call brings the same path, and an asset already held for the handle is
  // reused.
  if (!library->_asset(handle)) library = library->_add_asset(zi_asset::create(handle, nullptr, graph));
  return zi_clip::create(handle, zi_asset_loader::create_asset_graph(library->_asset(handle), audio),
                         audio ? MediaTypeAudio() : MediaTypeVideo(), 0.0, layout.end);
}
