// Writes a project package whose scene timeline holds 20 tracks of 500 clips
// (the size the timeline benchmarks draw), to look at zooming and scrolling
// such a timeline in the program itself. The clips cut 2 s pieces out of one
// 60 s test-pattern movie, written with the ffmpeg program beside the
// package and imported the way the library imports media. The project is
// made, edited and saved through the document, as File > Save writes it, and
// opens with the scene selected, so its timeline tab is the one shown.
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

// A test pattern with a running clock, so every tile of every clip differs.
bool writeMovie(const QString &path) {
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"),
               {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                QStringLiteral("testsrc2=size=640x360:rate=%1:duration=%2").arg(kFps).arg(kMovieSeconds), "-c:v",
                "libx264", "-pix_fmt", "yuv420p", "-g", QString::number(kFps), path});
  if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
    return fail("ffmpeg could not write " + path + ": " + QString::fromLocal8Bit(ffmpeg.readAllStandardError()));
  return true;
}

// The movie read into the library's root, through the importer; its node.
VQStoryNodePtr importMovie(VQDocument &doc, const QString &path) {
  const VQStoryNodePtr root = doc.story()->library()->rootNode();
  doc.importAssetsFromURLs({QUrl::fromLocalFile(path)}, root, -1, nullptr, std::nullopt);
  const bool done = spinUntil(
      [&] { return doc.importLog().assets().size() == 1 && doc.importLog().importId() == -1; }, 60000);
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
  return zi_segment::create(placed->_dict()->_merge(vq_dict_of({{zi_segment::kBeginKey(), VQDoubleValue(at)},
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
  return zi_track::create(vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(segments)},
                                      {zi_track::kTimescaleKey(), VQDoubleValue(kFps)}}));
}

// The scene's asset with the tracks added under the ones it has, at the
// project's rate (as the first edit of a timeline without one sets it); the
// timeline keeps its class and other keys, as an edit keeps them.
vq_sptr<zi_asset> sceneWithTracks(const vq_sptr<zi_asset> &scene, const vq_sptr<zi_asset> &movie) {
  const vq_sptr<zi_timeline> timeline = vq_query<zi_timeline>(scene->_object());
  if (!timeline) return nullptr;
  std::vector<vq_sptr<zi_object>> tracks;
  if (const vq_sptr<zi_array> own = timeline->_tracks())
    for (uint64_t i = 0; i < own->_count(); ++i) tracks.push_back(own->_element(i));
  for (int t = 0; t < kTracks; ++t) tracks.push_back(trackOfPieces(movie, t));
  const vq_sptr<zi_instance> grown = vq_query<zi_instance>(zi_class::create_instance(timeline->_dict()->_merge(vq_dict_of({{zi_timeline::kTracksKey(), vq_array_from(tracks)}}))));
  return zi_asset::create(scene->_handle(), scene->_meta(), grown);
}

bool writeProject(const QString &packagePath) {
  const QFileInfo package(packagePath);
  if (package.suffix() != VQProjectPackage::kExtension) return fail("the package must end in ." + VQProjectPackage::kExtension);
  if (package.exists()) return fail(packagePath + " exists already");
  const QString movie = package.dir().filePath(package.completeBaseName() + " Take.mp4");
  if (!writeMovie(movie)) return false;

  auto doc = std::make_shared<VQDocument>();
  doc->updateProjectSettings({{kVQProjectTitle, package.completeBaseName()}, {kVQProjectVideoFrameRate, QString::asprintf("%.2f", double(kFps))}});
  doc->initLibrary();
  doc->setDisplayName(package.completeBaseName());
  const VQStoryNodePtr movieNode = importMovie(*doc, movie);
  if (!movieNode) return false;

  const VQStoryNodePtr scene = deepestStoryNode(doc->story()->library()->rootNode());
  const vq_sptr<zi_asset> edited = sceneWithTracks(scene->asset()->asset(), movieNode->asset()->asset());
  if (!edited) return fail("the scene " + scene->name() + " holds no timeline");
  doc->updateAssets({{"AssetList", QVariantList{VQVariantFromObject(VQObject::newWithObject(edited))}},
                     {"title", "Add Tracks"}});
  doc->selectNodes({scene}, nullptr, true, QStringLiteral("selected.storyNode"));

  VQDocumentError error;
  if (!doc->saveTo(packagePath, &error)) return fail("saving failed: " + error.message);
  std::printf("%s: scene \"%s\", %d tracks x %d clips of %s\n", qPrintable(packagePath), qPrintable(scene->name()),
              kTracks, kClipsPerTrack, qPrintable(movie));
  return true;
}
} // namespace

int main(int argc, char **argv) {
  // The program's defaults go to a scratch folder, never the user's.
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
  qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() != 2) {
    std::fprintf(stderr, "usage: write_big_timeline_project OUT.%s\n", qPrintable(VQProjectPackage::kExtension));
    return 2;
  }
  return writeProject(QFileInfo(arguments[1]).absoluteFilePath()) ? 0 : 1;
}
