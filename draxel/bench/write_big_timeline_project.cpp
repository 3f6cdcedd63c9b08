// Writes a project package whose shot timeline holds 20 tracks of 500 clips
// (the size the timeline benchmarks draw), to look at zooming and scrolling
// such a timeline in the program itself. The clips cut 2 s pieces out of one
// 60 s test-pattern movie, written with the ffmpeg program beside the
// package and imported the way the library imports media. The project is
// made, edited and saved through the document, as File > Save writes it, and
// opens with the shot selected, so its timeline tab is the one shown.
//
//   write_big_timeline_project OUT.vqproj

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
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <cstdio>
#include <functional>
#include <vector>

namespace {
constexpr int kTracks = 20;
constexpr int kClipsPerTrack = 500;
constexpr double kClipSeconds = 2;
constexpr int kMovieSeconds = 60;
constexpr int kFps = 25;

bool fail(const QString &message) {
  std::fprintf(stderr, "write_big_timeline_project: %s\n", qPrintable(message));
  return false;
}

bool spinUntil(const std::function<bool()> &condition, int ms) {
  QDeadlineTimer deadline(ms);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(2);
  }
  return true;
}

// A test pattern with a running clock whose colours turn once over the
// movie, so clips cut from different places look different even as tiles.
bool writeMovie(const QString &path) {
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"),
               {"-loglevel", "error", "-n", "-f", "lavfi", "-i",
                QStringLiteral("testsrc2=size=640x360:rate=%1:duration=%2").arg(kFps).arg(kMovieSeconds), "-vf",
                QStringLiteral("hue=H=2*PI*t/%1").arg(kMovieSeconds), "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g",
                QString::number(kFps), path});
  if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
    return fail("ffmpeg could not write " + path + ": " + QString::fromLocal8Bit(ffmpeg.readAllStandardError()));
  return true;
}

// The movie read into the library's root, through the importer; its node.
VQStoryNodePtr importMovie(VQDocument &doc, const QString &path) {
  const VQStoryNodePtr root = doc.story()->library()->rootNode();
  doc.importAssetsFromURLs({QUrl::fromLocalFile(path)}, root, -1, nullptr, std::nullopt);
  const bool done =
      spinUntil([&] { return doc.importLog().assets().size() == 1 && doc.importLog().importId() == -1; }, 60000);
  if (!done) return fail("the movie's import did not finish"), nullptr;
  const QString name = QFileInfo(path).completeBaseName();
  for (const VQStoryNodePtr &child : doc.story()->library()->rootNode()->children())
    if (child->name() == name && child->asset() && child->asset()->status == 0) return child;
  return fail("the movie was not imported"), nullptr;
}

// The story node at the bottom of the new project's chain of levels.
VQStoryNodePtr deepestStoryNode(const VQStoryNodePtr &root) {
  VQStoryNodePtr node = root;
  for (bool deeper = true; deeper;) {
    deeper = false;
    for (const VQStoryNodePtr &child : node->children())
      if (child->isStoryContainer()) {
        node = child;
        deeper = true;
        break;
      }
  }
  return node;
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
  const VQStoryNodePtr movieNode = importMovie(*doc, movie);
  if (!movieNode) return false;

  // With the default structure, the project's first shot.
  const VQStoryNodePtr shot = deepestStoryNode(doc->story()->library()->rootNode());
  const vq_sptr<zi_asset> edited =
      withTracksOfPieces(shot->asset()->asset(), movieNode->asset()->asset(), doc->projectFrameRate());
  if (!edited) return fail(shot->name() + " holds no timeline");
  doc->updateAssets(
      {{"AssetList", QVariantList{VQVariantFromObject(VQObject::newWithObject(edited))}}, {"title", "Add Tracks"}});
  doc->selectNodes({shot}, nullptr, true, QStringLiteral("selected.storyNode"));

  VQDocumentError error;
  if (!doc->saveTo(packagePath, &error)) return fail("saving failed: " + error.message);
  std::printf("%s: \"%s\" holds %d tracks x %d clips of %s\n", qPrintable(packagePath), qPrintable(shot->name()),
              kTracks, kClipsPerTrack, qPrintable(movie));
  return true;
}
} // namespace

int main(int argc, char **argv) {
  // The program's defaults go to a scratch folder, never the user's.
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
  qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) qputenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() != 2) {
    std::fprintf(stderr, "usage: write_big_timeline_project OUT.%s\n", qPrintable(VQProjectPackage::kExtension));
    return 2;
  }
  return writeProject(QFileInfo(arguments[1]).absoluteFilePath()) ? 0 : 1;
}
