// The export's render queue and export queue: task order and batches,
// placeholders, what is exported, and whole movies written from a coded
// timeline or a three-track composition and read back (frame codes, tags,
// time base, picture quality), with overwriting, stopping and write failures.

#include "export/VQExportConstants.h"
#include "export/VQExportQueue.h"
#include "export_probe.h"
#include "engine_luma.h"
#include "ffprobe_report.h"

#include "coded_timeline.h"
#include "export_composition.h"
#include "document_test_support.h"
#include "kit/VQScriptedPresenter.h"
#include "library/VQLibrary.h"
#include "timeline_model/VQTimelineModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <cmath>
#include <csignal>
#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {
VQExportTask blankTask(double size = 8) { return {nullptr, nullptr, 0, QSizeF(size, size)}; }

// A run of the queue on the calling thread, pumped until its blocks arrive.
struct ExportRun {
  std::shared_ptr<VQExportQueue> queue = VQExportQueue::newQueue();
  int uploads = 0;
  QVariantMap uploaded;
  std::vector<std::pair<double, double>> progress;

  ExportRun() {
    queue->setUploadBlock([this](const QVariantMap &settings) {
      ++uploads;
      uploaded = settings;
    });
    queue->setProgressBlock([this](int, double done, double total) { progress.emplace_back(done, total); });
  }
  void run(const QVariantMap &settings) {
    queue->renderSelection(settings);
    finish();
  }
  void finish() {
    queue->waitUntilFinished();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }
};

QVariantMap exportSettings(const QString &path, const QString &videoCodec, const QString &audioCodec, double rate,
                           double width = 1920, double height = 1080) {
  QVariantMap s{{VQExportKey::Path, path},
                {VQExportKey::Video, videoCodec.isEmpty() ? 0 : 1},
                {VQExportKey::Audio, audioCodec.isEmpty() ? 0 : 1},
                {VQExportKey::VideoSizeX, width},
                {VQExportKey::VideoSizeY, height},
                {VQExportKey::VideoFrameRate, rate},
                {VQExportKey::VideoCodec, videoCodec},
                {VQExportKey::VideoQuality, QStringLiteral("Best")},
                {VQExportKey::AudioChannels, 2},
                {VQExportKey::AudioSampleRate, 48000.0},
                {VQExportKey::AudioCodec, audioCodec},
                {VQExportKey::AudioEncoding, QStringLiteral("ABR")},
                {VQExportKey::AudioBitRate, 256000}};
  s.insert(VQExportKey::VideoBitRate, VQExportConstants::videoBitRateForSettings(s));
  return s;
}

// A coded timeline the queue exports when nothing is selected.
struct CodedExport {
  CodedTimeline coded;
  std::shared_ptr<VQLibrary> library;
  VQTimelineModelPtr model;
  explicit CodedExport(const coded_movie::Recipe &recipe) : coded(recipe) { wrap(); }
  CodedExport(const std::string &movie, const coded_movie::Recipe &recipe) : coded(movie, recipe) { wrap(); }
  void wrap() {
    if (!coded.error.empty()) return;
    library = VQLibrary::libraryWithLibrary(coded.library, nullptr);
    model = VQTimelineModel::initWithTimeline(coded.timeline);
  }
  void attach(VQExportQueue &queue) const {
    queue.setSelection({});
    queue.setLibrary(library);
    queue.setTimeline(model);
  }
};

coded_movie::Recipe recipe(int width, int height, int frames) {
  coded_movie::Recipe r;
  r.width = width, r.height = height, r.fps = 30, r.frames = frames, r.gop = 10, r.bFrames = 0;
  return r;
}

// A video and sound codec pair and what readers see of it. FFmpeg's decoder
// reads ProRes 4444 at 12 bits whatever depth it was written at.
struct CodecPair {
  QString video, audio;
  QString tag, videoCodec, pixelFormat, audioCodec;
};
std::vector<CodecPair> codecPairs() {
  return {{VQVideoCodecType::H264, "AAC", "avc1", "h264", "yuv420p", "aac"},
          {VQVideoCodecType::ProRes4444, "LPCM", "ap4h", "prores", "yuva444p12le", "pcm_f32le"}};
}

// The engine's own picture of the coded timeline at t.
std::vector<double> engineLuma(const CodedTimeline &coded, double t, int width, int height) {
  return VQEngineLuma(coded.library, coded.timeline, t, width, height);
}
} // namespace

TEST(ExportRenderQueueTasks, BatchesAndHandOutOrder) {
  VQExportRenderQueue q;
  q.setVideoRequested(true);
  q.setAudioRequested(true);
  q.reset();
  for (int i = 0; i < 100; ++i) q.addTask(blankTask());
  EXPECT_EQ(q.tasks().back().index, 99);
  q.start();
  EXPECT_EQ(q.totalTaskCount(), 100u);
  constexpr size_t start = VQExportRenderQueue::StartBatch, batch = VQExportRenderQueue::VideoBatch;
  EXPECT_EQ(q.size(), 100 - start);
  // These pops schedule; on a fast machine they may already hand out item 0.
  const VQExportTaskResult firstAudio = q.popAudio(); // the video side schedules when video is exported
  EXPECT_EQ(q.size(), 100 - start);
  const VQExportTaskResult firstVideo = q.popVideo();
  EXPECT_EQ(q.size(), 100 - start - batch);
  if (firstAudio.sampleBuffer) {
    EXPECT_EQ(firstAudio.audioIndex, 0);
  }
  if (firstVideo.pixelBuffer) {
    EXPECT_EQ(firstVideo.videoIndex, 0);
  }

  // Everything comes out in task order; pictures without a sample are black.
  int64_t nextVideo = firstVideo.pixelBuffer ? 1 : 0, nextAudio = firstAudio.sampleBuffer ? 1 : 0;
  bool videoDone = false, audioDone = false;
  QElapsedTimer timer;
  timer.start();
  while ((!videoDone || !audioDone) && timer.elapsed() < 30000) {
    if (!videoDone) {
      const VQExportTaskResult r = q.popVideo();
      if (r.pixelBuffer) {
        EXPECT_EQ(r.videoIndex, nextVideo++);
        const VQMovieFrame &f = r.pixelBuffer->frame;
        EXPECT_EQ(f.width, 8);
        EXPECT_EQ(f.data[0] | f.data[f.rowBytes * 7 + 31], 0);
      }
      videoDone = r.finished;
    }
    if (!audioDone) {
      const VQExportTaskResult r = q.popAudio();
      if (r.sampleBuffer) {
        EXPECT_EQ(r.audioIndex, nextAudio++);
      }
      audioDone = r.finished;
    }
  }
  EXPECT_EQ(nextVideo, 100);
  EXPECT_EQ(nextAudio, 100);
  EXPECT_EQ(q.videoCount(), 0u); // all placeholders
}

TEST(ExportRenderQueueTasks, AudioOnlySchedulingEmptyRunsAndEarlyStops) {
  VQExportRenderQueue q;
  q.setVideoRequested(false);
  q.setAudioRequested(true);
  q.reset();
  // A start batch, then batches while the sound is taken, ending in half a
  // batch: never more than the window and one batch ahead of what was
  // handed out, and every task scheduled in the end.
  constexpr size_t start = VQExportRenderQueue::StartBatch, batch = VQExportRenderQueue::AudioBatch;
  constexpr size_t tasks = start + 3 * batch + batch / 2;
  for (size_t i = 0; i < tasks; ++i) q.addTask(blankTask());
  q.start();
  EXPECT_EQ(q.size(), tasks - start);
  size_t handedOut = 0;
  QElapsedTimer scheduling;
  scheduling.start();
  while (q.size() != 0 && scheduling.elapsed() < 30000) {
    handedOut += q.popAudio().sampleBuffer ? 1 : 0;
    ASSERT_LE(tasks - q.size() - handedOut, VQExportRenderQueue::MaxAhead + batch);
  }
  EXPECT_EQ(q.size(), 0u);
  q.waitUntilRendered();

  // A run without tasks is finished at once.
  q.setVideoRequested(true);
  q.reset();
  q.start();
  const VQExportTaskResult empty = q.popVideo();
  EXPECT_TRUE(empty.finished);
  EXPECT_FALSE(empty.pixelBuffer);
  EXPECT_EQ(empty.videoIndex, -1);

  // Polling faster than rendering schedules more, up to the window ahead.
  q.reset();
  for (int i = 0; i < 200; ++i) q.addTask(blankTask());
  q.start();
  handedOut = 0;
  for (int i = 0; i < 10; ++i) handedOut += q.popVideo().pixelBuffer ? 1 : 0;
  EXPECT_LE(200 - q.size() - handedOut, VQExportRenderQueue::MaxAhead + VQExportRenderQueue::VideoBatch);
  EXPECT_GE(200 - q.size(), VQExportRenderQueue::MaxAhead);

  // The sound side stops early: video no longer waits for it.
  q.markAudioFinished();
  bool finished = false;
  QElapsedTimer timer;
  timer.start();
  while (!finished && timer.elapsed() < 30000) finished = q.popVideo().finished;
  EXPECT_TRUE(finished);
  // A reset keeps the flags.
  q.reset();
  EXPECT_TRUE(q.videoRequested() && q.audioRequested());
  EXPECT_EQ(q.totalTaskCount(), 0u);
}

TEST(ExportQueueRuns, ItemsFromTheTimelineOrNothing) {
  ScriptedPresenterScope scope;
  CodedExport source(recipe(64, 36, 30));
  ASSERT_EQ(source.coded.error, "");
  auto queue = VQExportQueue::newQueue();
  source.attach(*queue);
  const QList<VQExportItem> items = queue->findItemsToExport();
  ASSERT_EQ(items.size(), 1);
  EXPECT_DOUBLE_EQ(items[0].start, 0.0);
  EXPECT_DOUBLE_EQ(items[0].end, 1.0);
  EXPECT_EQ(queue->selectedTitles(), QStringLiteral("Timeline: %1").arg(source.model->title()));

  // Frames of an item at 25 per second: 1.0 to 2.0 s gives 25 tasks at source times from 1.0 s.
  queue->readSettings(exportSettings("/nonexistent/x.mov", VQVideoCodecType::H264, "", 25, 64, 36));
  queue->renderQueue().reset();
  queue->renderQueue().setVideoRequested(false); // nothing renders
  queue->scheduleFramesForExport({VQExportItem{items[0].pinObj, 1.0, 2.0}});
  EXPECT_EQ(queue->renderQueue().totalTaskCount(), 25u);

  // Nothing selected and no timeline: the run ends with the alert.
  ExportRun run;
  run.queue->setLibrary(source.library);
  run.run(exportSettings("/nonexistent/x.mov", VQVideoCodecType::H264, "AAC", 25));
  ASSERT_EQ(scope.presenter.alerts.size(), 1);
  EXPECT_EQ(scope.presenter.alerts[0].message, "Error: nothing valid to export in selection");
  EXPECT_EQ(scope.presenter.alerts[0].informativeText, "");
  EXPECT_FALSE(run.queue->isWorking());
  EXPECT_EQ(run.uploads, 0);
}

// The coded timeline at 1080p 29.97: every frame shows the source frame it
// should, the tags and time base are right, and the picture matches the
// engine's own render of the timeline.
TEST(ExportQueueRuns, CodedTimelineAt1080p2997) {
  ScriptedPresenterScope scope;
  CodedExport source(recipe(1920, 1080, 30));
  ASSERT_EQ(source.coded.error, "");
  QTemporaryDir dir;
  for (const CodecPair &c : codecPairs()) {
    const std::string what = c.tag.toStdString();
    const QString path = dir.filePath(c.tag + QStringLiteral(".mov"));
    ExportRun run;
    source.attach(*run.queue);
    run.run(exportSettings(path, c.video, c.audio, 29.97));
    ASSERT_EQ(run.uploads, 1) << what;
    EXPECT_EQ(run.uploaded.value(VQExportKey::Path).toString(), path);
    EXPECT_TRUE(scope.presenter.alerts.isEmpty()) << scope.presenter.alerts.value(0).informativeText.toStdString();
    ASSERT_FALSE(run.progress.empty());
    EXPECT_EQ(run.progress.back().first, run.progress.back().second);

    std::map<int64_t, double> quality;
    std::vector<int64_t> codes;
    const VQMovieProbe p = VQProbeMovie(path, [&](int64_t n, const uint8_t *luma, int w, int h, int stride) {
      codes.push_back(coded_movie::lumaCode(luma, w, h, stride));
      if (n % 10 == 5) {
        const std::vector<double> reference = engineLuma(source.coded, double(n) * 1001 / 30000, w, h);
        if (!reference.empty()) quality[n] = VQLumaPsnr(reference, luma, w, h, stride);
      }
    });
    ASSERT_EQ(p.error, "") << what;
    EXPECT_EQ(QString::fromStdString(p.videoTag), c.tag);
    EXPECT_EQ(p.audioCodec, c.audioCodec.toStdString());
    EXPECT_EQ(p.videoTimeBaseNum, 1);
    EXPECT_EQ(p.videoTimeBaseDen, 30000);
    EXPECT_EQ(p.width, 1920);
    EXPECT_EQ(p.height, 1080);
    ASSERT_EQ(p.videoFrames, 30) << what; // round(1.0 s × 29.97)
    EXPECT_NEAR(p.videoSeconds, 30 * 1001 / 30000.0, 1e-6);
    EXPECT_EQ(p.colorPrimaries, AVCOL_PRI_BT709);
    EXPECT_EQ(p.colorSpace, AVCOL_SPC_BT709);
    // Each frame shows its source frame, as the engine itself renders it there
    // (the engine's reader repeats the frame before a movie's very last one).
    for (int64_t n = 0; n < int64_t(codes.size()); ++n) {
      int64_t expected = n;
      if (n + 1 == int64_t(codes.size())) {
        const std::vector<double> reference = engineLuma(source.coded, double(n) * 1001 / 30000, 1920, 1080);
        std::vector<uint8_t> luma(reference.size());
        for (size_t i = 0; i < luma.size(); ++i) luma[i] = uint8_t(std::lround(reference[i]));
        expected = coded_movie::lumaCode(luma.data(), 1920, 1080, 1920);
        EXPECT_GE(expected, n - 1);
      }
      EXPECT_EQ(codes[size_t(n)], expected) << what << " frame " << n;
    }
    EXPECT_NEAR(double(p.audioSamples), std::round(30 * 1001 / 30000.0 * 48000), 1024) << what;
    ASSERT_FALSE(quality.empty());
    for (const auto &[n, db] : quality) {
      std::printf("%s frame %lld: luma PSNR %.1f dB against the engine's render\n", what.c_str(), (long long)n, db);
      EXPECT_GE(db, 45.0) << what << " frame " << n;
    }
  }
}

namespace {
// ffprobe's view of an export of `frames` frames at 29.97 with stereo 48 kHz sound.
void expectFfprobeReport(const QString &path, const CodecPair &codecs, int frames, const std::string &what) {
  const VQFfprobeReport r = VQFfprobe(path);
  ASSERT_EQ(r.error, "") << what;
  const double seconds = frames * 1001 / 30000.0;
  EXPECT_NEAR(r.format.value("duration").toString().toDouble(), seconds, 0.05) << what;
  const QJsonObject &v = r.video;
  EXPECT_EQ(v.value("codec_name").toString(), codecs.videoCodec) << what;
  EXPECT_EQ(v.value("codec_tag_string").toString(), codecs.tag) << what;
  EXPECT_EQ(v.value("pix_fmt").toString(), codecs.pixelFormat) << what;
  EXPECT_EQ(v.value("width").toInt(), 1920) << what;
  EXPECT_EQ(v.value("height").toInt(), 1080) << what;
  EXPECT_EQ(v.value("time_base").toString(), "1/30000") << what;
  EXPECT_EQ(v.value("r_frame_rate").toString(), "30000/1001") << what;
  EXPECT_EQ(v.value("nb_frames").toString().toInt(), frames) << what;
  EXPECT_NEAR(v.value("duration").toString().toDouble(), seconds, 1e-6) << what;
  for (const char *key : {"color_primaries", "color_transfer", "color_space"})
    EXPECT_EQ(v.value(key).toString(), "bt709") << what << " " << key;
  const QJsonObject &a = r.audio;
  EXPECT_EQ(a.value("codec_name").toString(), codecs.audioCodec) << what;
  EXPECT_EQ(a.value("sample_rate").toString(), "48000") << what;
  EXPECT_EQ(a.value("channels").toInt(), 2) << what;
  EXPECT_NEAR(a.value("duration").toString().toDouble(), seconds, 0.05) << what;
}

// The three-track composition exported at 1080p 29.97 and read back by
// ffprobe and by libavformat: each frame shows the source frame it should
// and matches the engine's own render of the timeline there; the grey
// around the codes keeps the movies' level under the title and through the
// dissolve; the dissolve's middle mixes both codes; the music is there.
void exportComposition(const CodecPair &codecs, bool oneMovie) {
  const std::string what = codecs.tag.toStdString() + (oneMovie ? ", one movie used twice" : ", two movies");
  ScriptedPresenterScope scope;
  ExportComposition composition(oneMovie);
  ASSERT_EQ(composition.error, "");
  const QString path = composition.dir.filePath("composition.mov");
  // The queue holds both weakly.
  const std::shared_ptr<VQLibrary> library = VQLibrary::libraryWithLibrary(composition.library, nullptr);
  const VQTimelineModelPtr model = VQTimelineModel::initWithTimeline(composition.timeline);
  ExportRun run;
  run.queue->setSelection({});
  run.queue->setLibrary(library);
  run.queue->setTimeline(model);
  run.run(exportSettings(path, codecs.video, codecs.audio, 29.97));
  ASSERT_EQ(run.uploads, 1) << what << ": " << scope.presenter.alerts.value(0).informativeText.toStdString();
  constexpr int frames = 60; // round(2.0 s × 29.97)
  expectFfprobeReport(path, codecs, frames, what);

  const auto timeOf = [](int64_t n) { return double(n) * 1001 / 30000; };
  const int64_t inTitle = 15, middle = 36;
  std::map<int64_t, double> mixedInCodeRow; // share of the middle row that is neither black nor white
  std::map<int64_t, int64_t> whiteInUpperThird;
  const VQMovieProbe p = VQProbeMovie(path, [&](int64_t n, const uint8_t *luma, int w, int h, int stride) {
    const double t = timeOf(n);
    const bool dissolving = t >= ExportComposition::kDissolveBegin && t < ExportComposition::kDissolveEnd;
    const int code = coded_movie::lumaCode(luma, w, h, stride);
    if (!dissolving) {
      EXPECT_EQ(code, ExportComposition::sourceFrameAt(t)) << what << " frame " << n;
    }
    const double psnr = VQLumaPsnr(VQEngineLuma(composition.library, composition.timeline, t, w, h), luma, w, h, stride);
    EXPECT_GE(psnr, 45.0) << what << " frame " << n;
    // The movies' grey (128) left of the code row and the title, as it stays.
    EXPECT_NEAR(luma[size_t(h / 3) * stride + w / 16], 128, 4) << what << " frame " << n;
    const uint8_t *row = luma + size_t(h / 2) * stride;
    mixedInCodeRow[n] = double(std::count_if(row, row + w, [](uint8_t v) { return v > 60 && v < 190; })) / w;
    int64_t &white = whiteInUpperThird[n];
    for (int y = 0; y < h / 3; ++y)
      white += std::count_if(luma + size_t(y) * stride, luma + size_t(y) * stride + w, [](uint8_t v) { return v > 215; });
    if (n % 10 == 0)
      std::printf("%s frame %lld: code %d, PSNR %.1f dB against the engine's render\n", what.c_str(), (long long)n,
                  code, psnr);
  });
  ASSERT_EQ(p.error, "") << what;
  EXPECT_EQ(QString::fromStdString(p.videoTag), codecs.tag) << what;
  EXPECT_EQ(QString::fromStdString(p.pixelFormat), codecs.pixelFormat) << what;
  EXPECT_EQ(QString::fromStdString(p.audioCodec), codecs.audioCodec) << what;
  EXPECT_EQ(p.videoTimeBaseNum, 1) << what;
  EXPECT_EQ(p.videoTimeBaseDen, 30000) << what;
  EXPECT_EQ(p.videoFrames, frames) << what;
  EXPECT_NEAR(p.videoSeconds, frames * 1001 / 30000.0, 1e-6) << what;
  EXPECT_EQ(p.colorPrimaries, AVCOL_PRI_BT709) << what;
  EXPECT_EQ(p.colorTrc, AVCOL_TRC_BT709) << what;
  EXPECT_EQ(p.colorSpace, AVCOL_SPC_BT709) << what;
  // In the dissolve's middle the two bar codes mix into greys neither has.
  EXPECT_GT(mixedInCodeRow[middle], 0.05) << what;
  EXPECT_LT(mixedInCodeRow[50], 0.01) << what;
  // The title's white letters in the upper third, where the movies are grey.
  EXPECT_GT(whiteInUpperThird[inTitle], 5000) << what;
  EXPECT_EQ(whiteInUpperThird[50], 0) << what;
  // The music: the sources are silent, so every sound is the tone's.
  EXPECT_NEAR(double(p.audioSamples), 2.0 * 48000, 2048) << what;
  EXPECT_GT(p.audioPeak, 0.35f) << what;
  EXPECT_LT(p.audioPeak, 0.7f) << what;
}
} // namespace

// Every frame of the composition in each codec pair, with two movies and
// with one movie used by both clips.
TEST(ExportQueueRuns, ThreeTrackCompositionAt1080p2997) {
  for (const char *program : {"ffmpeg", "ffprobe"})
    if (QStandardPaths::findExecutable(program).isEmpty()) GTEST_SKIP() << "no " << program << " program";
  for (const CodecPair &codecs : codecPairs())
    for (const bool oneMovie : {false, true}) exportComposition(codecs, oneMovie);
}

// A picture keeps its top at the top, whether the export shows the source
// at its own size or scales it.
TEST(ExportQueueRuns, PicturesStayUpright) {
  ScriptedPresenterScope scope;
  QTemporaryDir dir;
  const std::string sourcePath = dir.filePath("upright.mov").toStdString();
  {
    // A white upper half over a black lower half, written top row first.
    VQMovieWriter writer(QString::fromStdString(sourcePath));
    VQMovieVideoFormat format;
    format.codec = VQVideoCodecType::ProRes422;
    format.width = 64, format.height = 64, format.frameNum = 1, format.frameDen = 30, format.timeScale = 3000;
    ASSERT_TRUE(writer.addVideo(format));
    ASSERT_TRUE(writer.start());
    std::vector<uint8_t> argb(64 * 64 * 4, 0);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x) std::fill_n(&argb[size_t(y * 64 + x) * 4], 4, uint8_t(255));
    for (int64_t i = 0; i < 6; ++i) ASSERT_TRUE(writer.appendVideo({argb.data(), 64, 64, 64 * 4, VQPixelType::ARGB, false}, i));
    ASSERT_TRUE(writer.finish());
  }
  coded_movie::Recipe r = recipe(64, 64, 6);
  r.sound = false;
  CodedExport source(sourcePath, r);
  ASSERT_EQ(source.coded.error, "");
  for (const double side : {64.0, 32.0, 128.0}) {
    const QString path = dir.filePath(QStringLiteral("out%1.mov").arg(side));
    ExportRun run;
    source.attach(*run.queue);
    run.run(exportSettings(path, VQVideoCodecType::ProRes422, "", 30, side, side));
    ASSERT_EQ(run.uploads, 1) << side;
    int checked = 0;
    VQProbeMovie(path, [&](int64_t, const uint8_t *luma, int w, int h, int stride) {
      EXPECT_GT(luma[size_t(h / 8) * stride + w / 2], 200) << side; // top: white
      EXPECT_LT(luma[size_t(h - 1 - h / 8) * stride + w / 2], 40) << side; // bottom: black
      ++checked;
    });
    EXPECT_EQ(checked, 6) << side;
  }
}

// Settings the encoders cannot take: sides out of range are refused with
// the settings alert, odd sides of H.264 are evened, more than two channels
// become stereo.
TEST(ExportQueueRuns, SettingsTheEncodersCannotTake) {
  CodedExport source(recipe(64, 36, 3));
  ASSERT_EQ(source.coded.error, "");
  QTemporaryDir dir;
  {
    ScriptedPresenterScope scope;
    ExportRun run;
    source.attach(*run.queue);
    run.run(exportSettings(dir.filePath("tiny.mov"), VQVideoCodecType::H264, "", 30, 1, 1));
    QStringList messages;
    for (const VQAlert &alert : scope.presenter.alerts) messages << alert.message;
    EXPECT_EQ(messages, (QStringList{"Problem with the video settings", "Export Failed"}));
    EXPECT_EQ(scope.presenter.alerts.value(1).informativeText, "No video or audio to export");
    EXPECT_EQ(run.uploads, 0);
    EXPECT_FALSE(QFile::exists(dir.filePath("tiny.mov")));
  }
  {
    ScriptedPresenterScope scope;
    ExportRun run;
    source.attach(*run.queue);
    QVariantMap settings = exportSettings(dir.filePath("odd.mov"), VQVideoCodecType::H264, "AAC", 30, 63, 35);
    settings[VQExportKey::AudioChannels] = 5;
    run.run(settings);
    EXPECT_EQ(run.uploads, 1);
    const VQMovieProbe p = VQProbeMovie(dir.filePath("odd.mov"));
    EXPECT_EQ(p.width, 62);
    EXPECT_EQ(p.height, 34);
    EXPECT_EQ(p.channels, 2);
    EXPECT_EQ(p.videoFrames, 3);
  }
}

// The old movie stays as it was until the new one is complete, then lies in
// the Trash; a stopped run leaves neither a movie nor a partial file.
TEST(ExportQueueRuns, OverwriteStopAndWriteFailure) {
  ScriptedPresenterScope scope;
  QTemporaryDir home;
  QDir(home.path()).mkpath("data");
  const QByteArray oldData = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
  CodedExport source(recipe(320, 180, 60));
  ASSERT_EQ(source.coded.error, "");
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("movie.mov"));
  const QByteArray old("the old movie");
  const auto writeOld = [&] {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(old);
  };
  const auto readAll = [](const QString &file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const QVariantMap settings = exportSettings(path, VQVideoCodecType::ProRes422, "AAC", 30, 320, 180);
  writeOld();

  // Stopped at once: the old file is untouched and nothing else is left.
  {
    ExportRun run;
    source.attach(*run.queue);
    run.queue->renderSelection(settings);
    run.queue->stop();
    run.finish();
    EXPECT_EQ(run.uploads, 0);
    EXPECT_EQ(run.queue->status(), VQExportQueue::Cancelled);
    EXPECT_EQ(readAll(path), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"movie.mov"});
  }

  // A disk that fills up: "Export Failed" with FFmpeg's reason, the old file kept.
  {
    struct rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    const struct rlimit saved = limit;
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = 100000;
    setrlimit(RLIMIT_FSIZE, &limit);
    ExportRun run;
    source.attach(*run.queue);
    run.run(settings);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(run.uploads, 0);
    EXPECT_EQ(run.queue->status(), VQExportQueue::Failed);
    ASSERT_FALSE(scope.presenter.alerts.isEmpty());
    EXPECT_EQ(scope.presenter.alerts.back().message, "Export Failed");
    EXPECT_FALSE(scope.presenter.alerts.back().informativeText.isEmpty());
    EXPECT_EQ(readAll(path), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"movie.mov"});
  }

  // Success: the new movie at the path with the old one's permissions (a
  // private movie stays private), the old one in the Trash.
  {
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ExportRun run;
    source.attach(*run.queue);
    run.run(settings);
    EXPECT_EQ(run.uploads, 1);
    EXPECT_EQ(VQProbeMovie(path).videoFrames, 60);
    struct stat replaced {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &replaced), 0);
    EXPECT_EQ(replaced.st_mode & 07777, 0640u);
    const QStringList trashed = QDir(home.filePath("data/Trash/files")).entryList(QDir::Files);
    ASSERT_EQ(trashed.size(), 1);
    EXPECT_EQ(readAll(home.filePath("data/Trash/files/") + trashed[0]), old);
  }
  qputenv("XDG_DATA_HOME", oldData);
}

// Both writer threads reach the end together; the movie is finished and the
// upload block called exactly once, run after run.
TEST(ExportQueueRuns, FinishActsOncePerRun) {
  ScriptedPresenterScope scope;
  CodedExport source(recipe(64, 36, 3));
  ASSERT_EQ(source.coded.error, "");
  QTemporaryDir dir;
  ExportRun run;
  source.attach(*run.queue);
  for (int i = 0; i < 100; ++i) {
    const QString path = dir.filePath(QStringLiteral("m%1.mov").arg(i));
    run.run(exportSettings(path, VQVideoCodecType::ProRes422, "LPCM", 30, 64, 36));
    ASSERT_EQ(run.uploads, i + 1) << "run " << i;
    ASSERT_TRUE(QFile::exists(path));
  }
  EXPECT_TRUE(scope.presenter.alerts.isEmpty());
}

