// Writes a project package whose shot timeline is a composition to play:
// two 1080p25 clips joined by a one-second dissolve, a title over the middle
// of it and a 440 Hz tone under all of it, so a composed timeline can be
// played and measured in the program itself. The media are written with the
// ffmpeg program beside the package and imported the way the library
// imports them; the project is edited and saved through the document and
// opens with the shot selected.
//
//   write_composed_project OUT.vqproj
//
// Timeline (seconds): first clip 0-5, dissolve 5-6, second clip 6-12 (from
// 1 s into its movie); title 2-10; tone 0-12.

#include "project_writing.h"

#include "document/VQProjectPackage.h"
#include "document/VQProjectSettings.h"
#include "library/VQEngineBridge.h"
#include "library/VQObject.h"
#include "story/VQStory.h"
#include "library/VQLibrary.h"
#include "timeline_model/VQEngineReading.h"
#include "timeline_model/VQSegmentModel.h"

#include "vqbase/vq_class.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_graph.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_text_generator.h"
#include "vqtimeline/vq_track.h"
#include "vqtimeline/vq_transition.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {
constexpr const char *kTool = "write_composed_project";
constexpr int kFps = 25;
constexpr double kDissolveBegin = 5, kDissolveEnd = 6, kSecondIn = 1, kEnd = 12;
constexpr double kTitleBegin = 2, kTitleEnd = 10;
constexpr int kMovieSeconds = 14;

bool fail(const QString &message) { return project_writing::fail(kTool, message); }

// A moving test pattern, turned to its own hues so the two clips differ.
bool writeMovie(const QString &path, int hueDegrees) {
  return project_writing::ffmpeg(
      kTool,
      {"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=1920x1080:rate=%1:duration=%2").arg(kFps).arg(kMovieSeconds),
       "-vf", QStringLiteral("hue=h=%1").arg(hueDegrees), "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
       "yuv420p", "-g", QString::number(kFps)},
      path);
}

bool writeTone(const QString &path) {
  return project_writing::ffmpeg(
      kTool, {"-f", "lavfi", "-i", QStringLiteral("aevalsrc=0.4*sin(2*PI*440*t):s=48000:d=%1").arg(kEnd), "-ac", "2"},
      path);
}

vq_sptr<zi_value> seconds(double t) { return VQDoubleValue(t); }

// A clip of an imported asset as a drop makes it, placed at [begin, end) from srcIn.
vq_sptr<zi_segment> placedAsset(const vq_sptr<zi_asset> &asset, double begin, double end, double srcIn) {
  const vq_sptr<zi_segment> placed = VQSegmentModel::newWithAsset(VQObject::newWithObject(asset))->base();
  return zi_segment::create(placed->_dict()->_merge(vq_dict_of({{zi_segment::kBeginKey(), seconds(begin)},
                                                               {zi_segment::kEndKey(), seconds(end)},
                                                               {zi_segment::kSrcInKey(), seconds(srcIn)},
                                                               {zi_segment::kSrcOutKey(), seconds(srcIn + end - begin)}})));
}

// A clip of its own (transition, title) at [begin, end).
vq_sptr<zi_segment> placedClip(const vq_sptr<zi_clip> &clip, double begin, double end) {
  return zi_segment::create(vq_dict_of({{zi_segment::kClipKey(), clip},
                                        {zi_segment::kBeginKey(), seconds(begin)},
                                        {zi_segment::kEndKey(), seconds(end)},
                                        {zi_segment::kSrcInKey(), seconds(0)},
                                        {zi_segment::kSrcOutKey(), seconds(end - begin)}}));
}

vq_sptr<zi_track> trackOf(std::vector<vq_sptr<zi_object>> segments) {
  return zi_track::create(vq_dict_of(
      {{zi_track::kSegmentsKey(), vq_array_from(segments)}, {zi_track::kTimescaleKey(), VQDoubleValue(kFps)}}));
}

vq_sptr<zi_clip> dissolve() {
  return zi_clip::create(vq_dict_of(
      {{zi_clip::kGraphKey(),
        zi_graph::create(vq_dict_of({{zi_graph::kOutputKey(), zi_transition::create(vq_dict_of({}))}}))},
       {zi_clip::kTransitionKey(), vq_value_of<int32_t>({1})}}));
}

vq_sptr<zi_clip> title() {
  const vq_sptr<zi_graph> graph = zi_text_generator::create_text_graph(
      vq_dict_of({{zi_text_generator::kProjectSizeKey(), vq_value_of<double>({1920, 1080})},
                  {zi_text_generator::kTextLocationKey(), vq_value_of<double>({0, 0.5})}}));
  return zi_clip::create(vq_dict_of({{zi_clip::kGraphKey(), graph}}));
}

// The shot's timeline with the composition's three tracks (the title's on
// top) at the project's rate; the timeline keeps its class and other keys.
vq_sptr<zi_asset> composed(const vq_sptr<zi_asset> &shot, const vq_sptr<zi_asset> &first,
                           const vq_sptr<zi_asset> &second, const vq_sptr<zi_asset> &tone) {
  const vq_sptr<zi_timeline> timeline = vq_query<zi_timeline>(shot->_object());
  if (!timeline) return nullptr;
  const vq_sptr<zi_track> titles = trackOf({placedClip(title(), kTitleBegin, kTitleEnd)});
  const vq_sptr<zi_track> pictures =
      trackOf({placedAsset(first, 0, kDissolveBegin, 0), placedClip(dissolve(), kDissolveBegin, kDissolveEnd),
               placedAsset(second, kDissolveEnd, kEnd, kSecondIn)});
  const vq_sptr<zi_track> sound = trackOf({placedAsset(tone, 0, kEnd, 0)});
  const vq_sptr<zi_dict> dict = timeline->_dict()->_merge(
      vq_dict_of({{zi_timeline::kTracksKey(), vq_array_of({titles, pictures, sound})},
                  {zi_timeline::kTimescaleKey(), VQDoubleValue(kFps)}}));
  return zi_asset::create(shot->_handle(), shot->_meta(), vq_query<zi_instance>(zi_class::create_instance(dict)));
}

bool writeProject(const QString &packagePath) {
  const QFileInfo package(packagePath);
  const QString name = package.completeBaseName();
  if (package.suffix() != VQProjectPackage::kExtension)
    return fail("the package must end in ." + VQProjectPackage::kExtension);
  const QStringList media{package.dir().filePath(name + " First.mp4"), package.dir().filePath(name + " Second.mp4"),
                          package.dir().filePath(name + " Tone.wav")};
  for (const QString &path : QStringList{packagePath} + media)
    if (QFileInfo::exists(path)) return fail(path + " exists already");
  if (!writeMovie(media[0], 0) || !writeMovie(media[1], 150) || !writeTone(media[2])) return false;

  auto doc = std::make_shared<VQDocument>();
  doc->updateProjectSettings({{kVQProjectTitle, name}, {kVQProjectVideoFrameRate, QString::number(kFps)}});
  doc->initLibrary();
  doc->setDisplayName(name);
  const std::vector<VQStoryNodePtr> imported = project_writing::importMedia(kTool, *doc, media);
  if (imported.size() != 3) return false;
  const VQStoryNodePtr shot = project_writing::deepestStoryNode(doc->story()->library()->rootNode());
  const vq_sptr<zi_asset> edited = composed(shot->asset()->asset(), imported[0]->asset()->asset(),
                                            imported[1]->asset()->asset(), imported[2]->asset()->asset());
  if (!edited) return fail(shot->name() + " holds no timeline");
  if (!project_writing::installShotAndSave(kTool, *doc, shot, VQObject::newWithObject(edited), "Compose", packagePath))
    return false;
  std::printf("%s: \"%s\" composes %s and %s (dissolve %g-%g s), a title %g-%g s and %s\n", qPrintable(packagePath),
              qPrintable(shot->name()), qPrintable(media[0]), qPrintable(media[1]), kDissolveBegin, kDissolveEnd,
              kTitleBegin, kTitleEnd, qPrintable(media[2]));
  return true;
}
} // namespace

int main(int argc, char **argv) { return project_writing::runWriter(argc, argv, kTool, writeProject); }
