// Resident memory of a small project (run under an X server with EGL, e.g.
// xvfb-run -a): four 1080p25 movies with sound cut into one 110 s timeline,
// shown in the viewer, played for 44 s, then exported whole at 1080p as
// H.264 + AAC through the program's export queue. Printed: resident memory
// with the project open, after playback stops, and the export's peak, each
// against its goal (open <= 300 MB, after playback within 100 MB of open,
// export peak <= 1 GB), and the process's resident memory before the
// project (Qt, GL and the engine loaded) as the reference they grow from.
// Each step also prints where its memory lies: anonymous or file pages, and
// what the C heap holds in use and free.

#include "shared_gl_main.h"
#include "../tests/event_waits.h"
#include "coded_movie.h"

#include "export/VQExportConstants.h"
#include "export/VQExportQueue.h"
#include "library/VQLibrary.h"
#include "library/VQObject.h"
#include "shell/VQStartup.h"
#include "timeline_model/VQTimelineModel.h"
#include "viewer/VQGLSharing.h"
#include "viewer/VQPlayerBase.h"
#include "viewer/VQViewerBase.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media.h"
#include "vqbase/vq_media_keys.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_timeline.h"
#include "vqtimeline/vq_track.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <malloc.h>
#include <fstream>
#include <functional>
#include <string>

namespace {
constexpr int kFps = 25;
constexpr int kMovies = 4;
constexpr int kMovieSeconds = 10;
constexpr int kTimelineSeconds = 110;
// Playback long enough for every clip of every movie to have played once:
// software GL under load draws too slowly to play all 110 s in a run.
constexpr int kPlaySeconds = 44;

double statusMB(const char *key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::string(key).size())) / 1024.0;
  return 0;
}
double rssMB() { return statusMB("VmRSS:"); }
double peakMB() { return statusMB("VmHWM:"); }
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The movies, and the timeline that cuts them one after the other, each clip
// 10 s long, round and round until 110 s: video and sound tracks.
struct Project {
  QTemporaryDir dir;
  std::string error;
  vq_sptr<zi_library> library = zi_library::create();
  vq_sptr<zi_timeline> timeline;

  Project() {
    coded_movie::Recipe r;
    r.fps = kFps, r.frames = kFps * kMovieSeconds, r.gop = kFps, r.sound = true;
    for (int m = 0; m < kMovies && error.empty(); ++m) {
      error = coded_movie::write(path(m), r);
    }
  }

  std::string path(int m) const { return dir.filePath(QStringLiteral("movie%1.mov").arg(m)).toStdString(); }

  // The movies in the library, and the timeline.
  void openMedia() {
    std::vector<vq_sptr<zi_handle>> handles;
    for (int m = 0; m < kMovies && error.empty(); ++m) {
      const std::string path = this->path(m);
      const vq_sptr<zi_string> name = zi_string::create(path.c_str());
      const vq_sptr<zi_media> info = vq_media_info_create(name);
      if (!info || !info->_info()) error = "cannot read " + path;
      if (!error.empty()) return;
      const vq_sptr<zi_handle> handle = zi_handle::create(name);
      library = library->_add_asset(zi_asset::create(handle, nullptr, zi_asset_loader::create_wgraph(info->_info())));
      handles.push_back(handle);
    }
    std::vector<vq_sptr<zi_object>> pictures, sounds;
    for (int k = 0; k * kMovieSeconds < kTimelineSeconds; ++k) {
      const vq_sptr<zi_asset> asset = library->_asset(handles[size_t(k % kMovies)]);
      const double bgn = k * kMovieSeconds, end = bgn + kMovieSeconds;
      for (bool audio : {false, true}) {
        const vq_sptr<zi_clip> clip = zi_clip::create(asset->_handle(), zi_asset_loader::create_asset_graph(asset, audio),
                                                      audio ? MediaTypeAudio() : MediaTypeVideo(), 0.0, kMovieSeconds);
        (audio ? sounds : pictures).push_back(zi_segment::create(clip, bgn, end));
      }
    }
    const auto track = [](const std::vector<vq_sptr<zi_object>> &segments) {
      return zi_track::create(vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(segments)}}));
    };
    timeline = zi_timeline::create(vq_dict_of({{zi_timeline::kTracksKey(), vq_array_of({track(pictures), track(sounds)})}}));
  }

  QVariant pin() const { return QVariant::fromValue(VQObject::newWithObject(timeline)); }
  QVariant contextAt(int64_t frame) const {
    return QVariant::fromValue(VQObject::newWithObject(zi_context::create(library, vq_timestamp(double(frame) / kFps), nullptr)));
  }
};

// Where the opening's memory goes, step by step.
void stage(const char *what, double reference) {
  const double mb = rssMB();
  const struct mallinfo2 heap = mallinfo2();
  std::printf("  %-30s %8.1f MB   (+%.1f MB; anonymous %.1f MB, files %.1f MB; C heap in use %.1f MB, free %.1f MB)\n",
              what, mb, mb - reference, statusMB("RssAnon:"), statusMB("RssFile:"),
              double(heap.uordblks + heap.hblkhd) / 1048576.0, double(heap.fordblks) / 1048576.0);
  std::fflush(stdout);
}

void report(benchmark::State &state, const char *what, double mb, double goal) {
  state.counters[what] = mb;
  std::printf("%-28s %8.1f MB   goal %6.0f MB   %s\n", what, mb, goal, mb <= goal ? "held" : "NOT held");
}

void BM_ProjectMemory(benchmark::State &state) {
  for (auto _ : state) {
    Project project;
    // Writing the movies is the fixture's, not the project's: what the
    // encoder freed is handed back before the reference is read.
    malloc_trim(0);
    const double reference = rssMB();
    stage("reference (before the project)", reference);
    project.openMedia();
    stage("media read", reference);
    if (!project.error.empty()) {
      state.SkipWithError(project.error.c_str());
      return;
    }
    VQViewerBase viewer;
    viewer.setFormat({1920, 1080});
    viewer.resize(960, 540);
    viewer.show();
    if (!QTest::qWaitForWindowExposed(&viewer)) {
      state.SkipWithError("no viewer window");
      return;
    }
    stage("viewer shown", reference);
    VQPlayerBase player(&viewer, true);
    if (!player.hasResources()) {
      state.SkipWithError("no GPU device shared with the viewer");
      return;
    }
    stage("player made", reference);
    player.displayFramesForPins({project.pin()}, {project.contextAt(0)}, {QVariantMap()});
    spinUntil([&] { return !player.isBusy() && viewer.sample(); }, 60000);
    const double open = rssMB();
    stage("still shown (open)", reference);

    // Playback from start to end, as fast as frames come: the display clock
    // is driven by hand one frame at a time.
    player.setPin(VQObjectFromVariant(project.pin()));
    player.setContext(VQObjectFromVariant(project.contextAt(0)));
    player.setTimescale(kFps);
    player.setBgn(0);
    player.setEnd(kTimelineSeconds);
    player.setLoopsPlayback(false);
    resetPeak();
    player.startPlayback();
    spinUntil([&] { return player.playbackState() == VQPlayerBase::Playing; }, 120000);
    const int64_t frameNs = 1000000000 / kFps;
    for (int64_t k = 0; k < int64_t(kPlaySeconds) * kFps && player.playbackState() != VQPlayerBase::Stopped; ++k) {
      spinUntil([&] { return player.sampleQueueTop() && player.sampleQueueTop()->index >= k; }, 5000);
      player.displayLink()->tick(k * frameNs + 1000);
    }
    const double playingPeak = peakMB();
    player.stopPlayback();
    spinUntil([&] { return player.playbackState() == VQPlayerBase::Stopped && !player.isBusy(); }, 30000);
    spinUntil([] { return false; }, 2000); // the still at the stop time, and what the stop lets go
    const double afterPlayback = rssMB();
    stage("after playback", reference);

    // The export, through the queue as the export window runs it.
    auto library = VQLibrary::libraryWithLibrary(project.library, nullptr);
    auto model = VQTimelineModel::initWithTimeline(project.timeline);
    auto queue = VQExportQueue::newQueue();
    int finished = 0;
    queue->setUploadBlock([&](const QVariantMap &) { ++finished; });
    queue->setLibrary(library);
    queue->setTimeline(model);
    const QString path = project.dir.filePath(QStringLiteral("export.mov"));
    QVariantMap settings{{VQExportKey::Path, path},         {VQExportKey::Video, 1},
                         {VQExportKey::Audio, 1},           {VQExportKey::VideoSizeX, 1920.0},
                         {VQExportKey::VideoSizeY, 1080.0}, {VQExportKey::VideoFrameRate, double(kFps)},
                         {VQExportKey::VideoCodec, VQVideoCodecType::H264}, {VQExportKey::VideoQuality, "Better"},
                         {VQExportKey::AudioChannels, 2},   {VQExportKey::AudioSampleRate, 48000.0},
                         {VQExportKey::AudioCodec, "AAC"},  {VQExportKey::AudioEncoding, "ABR"},
                         {VQExportKey::AudioBitRate, 256000}};
    settings.insert(VQExportKey::VideoBitRate, VQExportConstants::videoBitRateForSettings(settings));
    resetPeak();
    queue->renderSelection(settings);
    queue->waitUntilFinished();
    spinUntil([&] { return finished > 0; }, 10000);
    const double exportPeak = peakMB();
    stage("after the export", reference);
    if (!finished) state.SkipWithError("the export did not finish");

    report(state, "open_MB", open, 300);
    report(state, "after_playback_MB", afterPlayback, open + 100);
    state.counters["playing_peak_MB"] = playingPeak;
    std::printf("%-28s %8.1f MB\n", "playing_peak_MB", playingPeak);
    report(state, "export_peak_MB", exportPeak, 1024);
    state.counters["reference_MB"] = reference;
  }
}
BENCHMARK(BM_ProjectMemory)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
} // namespace

int main(int argc, char **argv) {
  return runWithSharedGL(argc, argv, [&] {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
  });
}
