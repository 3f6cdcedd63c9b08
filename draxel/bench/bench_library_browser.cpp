// The library browser against the libraries doing the same job in-process:
// - thumbnails of 100 1080p H.264 files at 160x90 through the loader, against
//   FFmpeg opening each file, decoding its first frame and scaling it with
//   sws_scale (every file is new to both sides, so no cache helps; one other
//   file read by each side first loads their libraries);
// - filtering (media type, active tag, search text) and sorting a list of
//   10,000 assets, against a QSortFilterProxyModel over a QStandardItemModel;
// - the waveform of a 10-minute stereo file at 2000x60 through the thumbnail
//   manager, against decoding it with libavcodec and a min/max loop drawn
//   into a QImage.

#include "library/VQAssetLoader.h"
#include "browser/VQAssetViewState.h"
#include "browser/VQThumbnailManager.h"
#include "library/VQAsset.h"
#include "library/VQMediaAssets.h"
#include "story/VQStory.h"

#include "vqbase/vq_graph.h"

#include "../../vqbase/bench/paired_timing.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace {
// Holds three paired benchmarks and the references they run against. Each one prepares its input
// before the loop, then in every iteration times the browser's side and the reference one after
// the other, adding the seconds to two sums that go to bench::report_pair. The costly inputs
// (movies, asset list, sound file) sit behind function-local statics, so repetitions in one
// process share them. app() comes first in each benchmark, before any other Qt object is built.
constexpr int kMovies = 100;

// Runs the command-line program and blocks until it ends. -nostdin and -y keep it from stopping at
// a prompt. A program that can't start, runs longer than 300,000 ms (five minutes) or exits with a
// code other than 0 gives false.
bool ffmpeg(const QStringList &args) {
  QProcess process;
  process.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + args);
  return process.waitForFinished(300000) && process.exitCode() == 0;
}

// QGuiApplication keeps references to argc and argv, so these must live as long as it does; hence
// the statics. Later calls return the same instance, as Qt allows only one.
QGuiApplication &app() {
  static int argc = 1;
  static char name[] = "bench";
  static char *argv[] = {name, nullptr};
  static QGuiApplication *a = new QGuiApplication(argc, argv);
  return *a;
}

// The first frame of the file scaled to w x h RGBA.
QImage ffmpegThumbnail(const QString &path, int w, int h) {
  AVFormatContext *format = nullptr;
  // On failure avformat_open_input frees the context itself, so returning a null image here leaves
  // nothing to close.
  if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) != 0) return {};
  QImage out;
  avformat_find_stream_info(format, nullptr);
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (stream >= 0) {
    const AVCodecParameters *par = format->streams[stream]->codecpar;
    const AVCodec *codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, par);
    avcodec_open2(ctx, codec, nullptr);
    // Decoding has to begin at a key frame; the backward flag picks the one at or before timestamp
    // 0.
    av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    bool got = false;
    // An H.264 decoder may take several packets before it gives out a frame, so the loop goes on
    // until one arrives or the file ends. Packets of other streams are only released.
    while (!got && av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == stream && avcodec_send_packet(ctx, packet) >= 0)
        got = avcodec_receive_frame(ctx, frame) == 0;
      av_packet_unref(packet);
    }
    // A short file can end while the decoder still holds its frames. The null packet marks the end
    // of input and makes it hand them over.
    if (!got) {
      avcodec_send_packet(ctx, nullptr);
      got = avcodec_receive_frame(ctx, frame) == 0;
    }
    if (got) {
      out = QImage(w, h, QImage::Format_RGBA8888);
      // The source size and pixel format come from the decoded frame, and AV_PIX_FMT_RGBA has the
      // same byte order as Format_RGBA8888. sws_scale can therefore write straight into the
      // QImage; at 160 pixels wide a line is 160 * 4 = 640 bytes.
      SwsContext *sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), w, h,
                                       AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
      uint8_t *dst[1] = {out.bits()};
      const int stride[1] = {int(out.bytesPerLine())};
      sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
      sws_freeContext(sws);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
  }
  avformat_close_input(&format);
  return out;
}

// Fresh copies of one movie for every run of the benchmark: a repetition
// must not find the files of the one before in any cache.
struct Movies {
  QTemporaryDir dir;
  QString source;
  // Part of the file names, so that a path never comes back: s1_0.mov in the first run, s2_0.mov
  // in the second.
  int round = 0;
  std::vector<QString> subject, reference;
  Movies() {
    const QString first = dir.filePath("source.mov");
    // If this fails, source stays empty, copy() returns false and the benchmark is skipped with an
    // error.
    if (!ffmpeg({"-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=24", "-t", "1", "-c:v", "libx264", "-preset",
                "ultrafast", "-pix_fmt", "yuv420p", first}))
      return;
    source = first;
    // Both sides start with their libraries loaded: the reference links
    // FFmpeg, the engine loads its media module when it first reads media.
    VQAssetLoader::loader().thumbnailFromURL(QUrl::fromLocalFile(source), 0, QSize(160, 90));
    ffmpegThumbnail(source, 160, 90);
  }
  // Removes the previous round's files, then writes kMovies copies for each side. The lists are
  // filled before each copy is tried, so files left by a round that failed midway are removed by
  // the next call. QFile::copy refuses to overwrite, which the new round number avoids.
  bool copy() {
    for (const QString &path : subject) QFile::remove(path);
    for (const QString &path : reference) QFile::remove(path);
    subject.clear();
    reference.clear();
    if (source.isEmpty()) return false;
    ++round;
    for (int i = 0; i < kMovies; ++i) {
      subject.push_back(dir.filePath(QString("s%1_%2.mov").arg(round).arg(i)));
      reference.push_back(dir.filePath(QString("r%1_%2.mov").arg(round).arg(i)));
      if (!QFile::copy(source, subject.back()) || !QFile::copy(source, reference.back())) return false;
    }
    return true;
  }
};

// One loop builds the same 10,000 assets twice: as story nodes under root for the pane, and as
// rows of name, type and tag for the proxy model. A change to the data must reach both, or the two
// sides no longer filter the same list.
struct ListFixture {
  std::shared_ptr<VQStory> story = std::make_shared<VQStory>();
  VQStoryNodePtr root = std::make_shared<VQStoryNode>();
  QStandardItemModel model;
  VQTagNodePtr wanted;
  ListFixture() {
    wanted = story->newTagWithName("Night");
    const VQTagNodePtr other = story->newTagWithName("Day");
    story->tags()->addChild(wanted);
    story->tags()->addChild(other);
    // Only this tag gets state 1; the reference names the same one through proxy.tag.
    wanted->state = 1;
    static const char *types[] = {"video", "audio", "image"};
    model.setColumnCount(3);
    for (int i = 0; i < 10000; ++i) {
      // 7919 shares no factor with 10000, so the first number takes each value from 0 to 9999
      // once, in scattered order (0, 7919, 5838, ...). Names are unique and the sort has real work
      // to do.
      const QString name = QStringLiteral("clip %1 take %2").arg((i * 7919) % 10000).arg(i % 7);
      const QString type = QLatin1String(types[i % 3]);
      // Odd rows are "Night" and every third row is a video, so both hold for i = 3, 9, 15, ...,
      // 9999: 1,667 rows. The search text then keeps about one in seven of these.
      const VQTagNodePtr tag = i % 2 ? wanted : other;
      auto asset = VQAsset::assetWithAsset(VQStubAssetFromURL(QUrl::fromLocalFile("/m/" + name + ".mov")));
      asset->setMeta({{"tags", QVariantList{QVariant::fromValue(tag)}}});
      auto node = std::make_shared<VQStoryNode>();
      node->setData({{"name", name}, {"level", "Clip"}, {"type", type}});
      node->setAsset(asset);
      root->addChild(node);
      model.appendRow({new QStandardItem(name), new QStandardItem(type), new QStandardItem(tag->name)});
    }
  }
};

// The reference filter. A row passes when all three tests hold, on the columns in the order
// ListFixture appends them: name 0, type 1, tag 2. The tag must match exactly, while type and text
// may be any part of the cell.
class AssetProxy : public QSortFilterProxyModel {
public:
  QString type, tag, text;

protected:
  bool filterAcceptsRow(int row, const QModelIndex &parent) const override {
    const QAbstractItemModel *m = sourceModel();
    return m->index(row, 1, parent).data().toString().contains(type) &&
           m->index(row, 2, parent).data().toString() == tag &&
           m->index(row, 0, parent).data().toString().contains(text, Qt::CaseInsensitive);
  }
};

// A 10-minute stereo WAV and its samples' min/max per column, drawn.
QImage ffmpegWaveform(const QString &path, int w, int h) {
  AVFormatContext *format = nullptr;
  if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) != 0) return {};
  avformat_find_stream_info(format, nullptr);
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  const AVCodecParameters *par = format->streams[stream]->codecpar;
  const AVCodec *codec = avcodec_find_decoder(par->codec_id);
  AVCodecContext *ctx = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(ctx, par);
  avcodec_open2(ctx, codec, nullptr);
  const double seconds = double(format->duration) / AV_TIME_BASE;
  // Sample frames per column: 600 s * 48,000 / 2,000 columns = 14,400 for the benchmark's file.
  const double perColumn = seconds * ctx->sample_rate / w;
  // Starting from 0 keeps the centre line inside every column's range, and a column that gets no
  // samples is drawn as silence.
  std::vector<float> lo(size_t(w), 0), hi(size_t(w), 0);
  AVPacket *packet = av_packet_alloc();
  AVFrame *frame = av_frame_alloc();
  int64_t sample = 0;
  const int channels = ctx->ch_layout.nb_channels;
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == stream && avcodec_send_packet(ctx, packet) >= 0)
      while (avcodec_receive_frame(ctx, frame) == 0) {
        // Reads interleaved 16-bit samples, which is what the pcm_s16le file decodes to; a planar
        // or float format would need another loop. Channel c of frame i is at i * channels + c,
        // and -32768 becomes -1.
        const auto *s16 = reinterpret_cast<const int16_t *>(frame->data[0]);
        for (int i = 0; i < frame->nb_samples; ++i, ++sample) {
          // sample counts frames, not single channel values. Frame 14,400 opens column 1; the min
          // keeps any frame beyond the stated duration in the last column instead of past the
          // arrays.
          const size_t x = std::min<size_t>(size_t(w - 1), size_t(double(sample) / perColumn));
          for (int c = 0; c < channels; ++c) {
            const float v = s16[i * channels + c] / 32768.0f;
            lo[x] = std::min(lo[x], v);
            hi[x] = std::max(hi[x], v);
          }
        }
      }
    av_packet_unref(packet);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&ctx);
  avformat_close_input(&format);
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  QPainter p(&image);
  p.setPen(Qt::white);
  // Loud is up: with h = 60, a value of 1 lands on y = 0, silence on 30 and -1 on 60, which is
  // just below the image and gets clipped.
  for (int x = 0; x < w; ++x) p.drawLine(x, int((1 - hi[x]) * h / 2), x, int((1 - lo[x]) * h / 2));
  return image;
}
} // namespace

static void BM_LoaderThumbnails1080p(benchmark::State &state) {
  app();
  static Movies *movies = new Movies;
  // Copying happens before the loop, so writing 200 files is in neither sum.
  if (!movies->copy()) {
    state.SkipWithError("fixture movies could not be written");
    return;
  }
  double subject = 0, reference = 0;
  size_t next = 0;
  for (auto _ : state) {
    auto t = bench::clock_type::now();
    benchmark::DoNotOptimize(VQAssetLoader::loader().thumbnailFromURL(QUrl::fromLocalFile(movies->subject[next]), 0,
                                                                      QSize(160, 90)));
    subject += bench::seconds_since(t);
    t = bench::clock_type::now();
    benchmark::DoNotOptimize(ffmpegThumbnail(movies->reference[next], 160, 90));
    reference += bench::seconds_since(t);
    ++next;
  }
  bench::report_pair(state, "loader", subject, "ffmpeg_sws", reference, 1, 1e3, "ms");
}
// The fixed count matters: next indexes the two lists without a check, and each holds kMovies
// paths.
BENCHMARK(BM_LoaderThumbnails1080p)->Iterations(kMovies)->UseRealTime()->Unit(benchmark::kMillisecond);

static void BM_FilterAndSort10000(benchmark::State &state) {
  app();
  static ListFixture *fixture = new ListFixture;
  VQAssetViewState view(fixture->story);
  view.setViewRoot(fixture->root);
  view.setTypeFilter({"video"});
  view.setTagFiltering(true);
  AssetProxy proxy;
  proxy.type = "video";
  proxy.tag = "Night";
  proxy.setSourceModel(&fixture->model);
  double subject = 0, reference = 0;
  int i = 0;
  for (auto _ : state) {
    // Cycles through "take 0" to "take 6", so that two iterations in a row never search for the
    // same text.
    const QString text = QStringLiteral("take %1").arg(i++ % 7);
    auto t = bench::clock_type::now();
    view.setSearchFilter(text);
    view.clearCache();
    benchmark::DoNotOptimize(view.nodes().size());
    subject += bench::seconds_since(t);
    t = bench::clock_type::now();
    proxy.text = text;
    // Assigning proxy.text tells the proxy nothing. invalidate() drops its row mapping, and
    // rowCount() needs a new one, which puts the filtering and sorting inside the timed span.
    proxy.invalidate();
    proxy.sort(0);
    benchmark::DoNotOptimize(proxy.rowCount());
    reference += bench::seconds_since(t);
  }
  bench::report_pair(state, "pane_filter", subject, "QSortFilterProxyModel", reference, 1, 1e3, "ms");
}
BENCHMARK(BM_FilterAndSort10000)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

static void BM_Waveform10Minutes(benchmark::State &state) {
  app();
  static QTemporaryDir *dir = new QTemporaryDir;
  const QString path = dir->filePath("long.wav");
  // Written once per process and then reused: 600 s of two sines, merged into two channels, about
  // 115 MB of samples.
  if (!QFile::exists(path) && !ffmpeg({"-f", "lavfi", "-i", "sine=frequency=220:sample_rate=48000", "-f", "lavfi",
                                       "-i", "sine=frequency=330:sample_rate=48000", "-filter_complex",
                                       "[0:a][1:a]amerge=inputs=2", "-t", "600", "-c:a", "pcm_s16le", path})) {
    state.SkipWithError("fixture sound could not be written");
    return;
  }
  const auto asset = VQAsset::assetWithAsset(VQAssetFromURL(QUrl::fromLocalFile(path)));
  if (!asset || !asset->pinObj()) {
    state.SkipWithError("no asset");
    return;
  }
  double subject = 0, reference = 0;
  for (auto _ : state) {
    // Cleared before the clock starts, so each iteration has to make the waveform anew and the
    // clearing itself isn't counted.
    VQThumbnailManager::sharedInstance().clearCache();
    auto t = bench::clock_type::now();
    const auto context = VQObject::newWithObject(zi_context::create(nullptr, 0, nullptr));
    // Width, height and the 600.0 time range must agree with the ffmpegWaveform call below and the
    // file's length, or the sides draw different pictures.
    const QImage made = VQThumbnailManager::sharedInstance().thumbnailForPin(
        asset->pinObj(), context,
        {{VQThumbnailManagerOptionAudio, true},
         {VQThumbnailManagerOptionWidth, 2000},
         {VQThumbnailManagerOptionHeight, 60},
         {VQThumbnailManagerOptionsTimerange, 600.0}});
    benchmark::DoNotOptimize(made.isNull());
    subject += bench::seconds_since(t);
    if (made.isNull()) state.SkipWithError("no waveform");
    t = bench::clock_type::now();
    benchmark::DoNotOptimize(ffmpegWaveform(path, 2000, 60));
    reference += bench::seconds_since(t);
  }
  bench::report_pair(state, "manager", subject, "libav_minmax", reference, 1, 1e3, "ms");
}
BENCHMARK(BM_Waveform10Minutes)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
