// Writes a project package whose shot timeline holds 20 tracks of 500 clips
// (the size the timeline benchmarks draw), to look at zooming and scrolling
// such a timeline in the program itself. The clips cut 2 s pieces out of one
// 60 s test-pattern movie, written with the ffmpeg program beside the
// package and imported the way the library imports media. The project is
// made, edited and saved through the document, as File > Save writes it, and
// opens with the shot selected, so its timeline tab is the one shown.
//
//   write_big_timeline_project OUT.vqproj

#include "project_writing.h"

#include "document/VQDocument.h"
#include "document/VQProjectPackage.h"
#include "document/VQProjectSettings.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "library/VQObject.h"
#include "story/VQStory.h"
#include "story/VQStoryNode.h"
#include "timeline_model/VQEngineReading.h"
#include "timeline_model/VQSegmentModel.h"

#include "vqbase/vq_class.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_track.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {
constexpr int kTracks = 20;
constexpr int kClipsPerTrack = 500;
constexpr double kClipSeconds = 2;
constexpr int kMovieSeconds = 60;
constexpr int kFps = 25;

constexpr const char *kTool = "write_big_timeline_project";

bool fail(const QString &message) { return project_writing::fail(kTool, message); }

// A test pattern with a running clock whose colours turn once over the
// movie, so clips cut from different places look different even as tiles.
bool writeMovie(const QString &path) {
  return project_writing::ffmpeg(
      kTool,
      {"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=640x360:rate=%1:duration=%2").arg(kFps).arg(kMovieSeconds),
       "-vf", QStringLiteral("hue=H=2*PI*t/%1").arg(kMovieSeconds), "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g",
       QString::number(kFps)},
      path);
}

// One clip of the movie as a drop makes it, trimmed to a piece of the movie
// and placed at a time.
vq_sptr<zi_segment> pieceOfMovie(const vq_sptr<zi_asset> &movie, double at, double from) {
  const vq_sptr<zi_segment> placed = VQSegmentModel::newWithAsset(VQObject::newWithObject(movie))->base();
  return zi_segment::create(
      placed->_dict()->_merge(vq_dict_of({{zi_segment::kBeginKey(), VQDoubleValue(at)},
                                          {zi_segment::kEndKey(), VQDoubleValue(at + kClipSeconds)},
                                          {zi_segment::kSrcInKey(), VQDoubleValue(from)},
                                          {zi_segment::kSrcOutKey(), VQDoubleValue(from + kClipSeconds)}})));
}

// Back-to-back clips; each track starts its walk through the movie elsewhere.
vq_sptr<zi_track> trackOfPieces(const vq_sptr<zi_asset> &movie, int track) {
  const int pieces = int(kMovieSeconds / kClipSeconds);
  std::vector<vq_sptr<zi_object>> segments;
  segments.reserve(kClipsPerTrack);
  for (int i = 0; i < kClipsPerTrack; ++i)
    segments.push_back(pieceOfMovie(movie, i * kClipSeconds, ((track * 7 + i) % pieces) * kClipSeconds));
  return zi_track::create(vq_dict_of(
      {{zi_track::kSegmentsKey(), vq_array_from(segments)}, {zi_track::kTimescaleKey(), VQDoubleValue(kFps)}}));
}

// The story node's asset with the tracks added under the ones it has, at the
// project's rate (what the first edit of a timeline without a rate gives
// it); the timeline keeps its class and other keys, as an edit keeps them.
vq_sptr<zi_asset> withTracksOfPieces(const vq_sptr<zi_asset> &story, const vq_sptr<zi_asset> &movie, double rate) {
  const vq_sptr<zi_timeline> timeline = vq_query<zi_timeline>(story->_object());
  if (!timeline) return nullptr;
  std::vector<vq_sptr<zi_object>> tracks;
  if (const vq_sptr<zi_array> own = timeline->_tracks())
    for (uint64_t i = 0; i < own->_count(); ++i)
      tracks.push_back(own->_element(i));
  for (int t = 0; t < kTracks; ++t)
    tracks.push_back(trackOfPieces(movie, t));
  const vq_sptr<zi_dict> grown = timeline->_dict()->_merge(vq_dict_of(
      {{zi_timeline::kTracksKey(), vq_array_from(tracks)}, {zi_timeline::kTimescaleKey(), VQDoubleValue(rate)}}));
  return zi_asset::create(story->_handle(), story->_meta(), vq_query<zi_instance>(zi_class::create_instance(grown)));
}

bool writeProject(const QString &packagePath) {
  const QFileInfo package(packagePath);
  const QString name = package.completeBaseName();
  const QString movie = package.dir().filePath(name + " Take.mp4");
  if (package.suffix() != VQProjectPackage::kExtension)
    return fail("the package must end in ." + VQProjectPackage::kExtension);
  for (const QString &path : {packagePath, movie})
    if (QFileInfo::exists(path)) return fail(path + " exists already");
  if (!writeMovie(movie)) return false;

  auto doc = std::make_shared<VQDocument>();
  doc->updateProjectSettings({{kVQProjectTitle, name}, {kVQProjectVideoFrameRate, QString::number(kFps)}});
  doc->initLibrary();
  doc->setDisplayName(name);
  const std::vector<VQStoryNodePtr> imported = project_writing::importMedia(kTool, *doc, {movie});
  if (imported.empty()) return false;
  const VQStoryNodePtr &movieNode = imported.front();

  // With the default structure, the project's first shot.
  const VQStoryNodePtr shot = project_writing::deepestStoryNode(doc->story()->library()->rootNode());
  const vq_sptr<zi_asset> edited =
      withTracksOfPieces(shot->asset()->asset(), movieNode->asset()->asset(), doc->projectFrameRate());
  if (!edited) return fail(shot->name() + " holds no timeline");
  if (!project_writing::installShotAndSave(kTool, *doc, shot, VQObject::newWithObject(edited), "Add Tracks", packagePath))
    return false;
  std::printf("%s: \"%s\" holds %d tracks x %d clips of %s\n", qPrintable(packagePath), qPrintable(shot->name()),
              kTracks, kClipsPerTrack, qPrintable(movie));
  return true;
}
} // namespace

int main(int argc, char **argv) { return project_writing::runWriter(argc, argv, kTool, writeProject); }
