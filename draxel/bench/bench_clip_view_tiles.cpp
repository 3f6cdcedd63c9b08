// Tiles of a 60 s 1080p H.264 movie through the thumbnail manager: 200
// picture tiles (one per frame of the first 8 s) and 60 one-second waveform
// tiles, against an in-process loop of libavcodec decoding, sws_scale and
// QImage::scaled for the pictures and min/max columns drawn for the sound.

#include "../tests/event_waits.h"
#include "../../vqbase/bench/paired_timing.h"
#include "browser/VQThumbnailManager.h"
#include "coded_movie.h"
#include "library/VQMediaAssets.h"
#include "timeline_model/VQSegmentModel.h"

#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_clip.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QUrl>

#include <cfloat>

#include "widget_bench_main.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {
using bench::clock_type;
using bench::seconds_since;

constexpr int kFps = 25;
constexpr int kPictures = 200;
constexpr int kSeconds = 60;
constexpr QSize kPicture(160, 90);
constexpr QSize kWave(100, 40);

// Writes the movie into a temporary folder and wraps it in a segment. The segment stays null if
// writing or reading fails, which is what the benchmark tests. The folder is a member because the
// file has to exist as long as the path is in use.
struct Movie {
  QTemporaryDir dir;
  std::string path;
  VQSegmentModelPtr segment;
  Movie() {
    path = dir.filePath("tiles.mov").toStdString();
    coded_movie::Recipe recipe;
    recipe.frames = kSeconds * kFps;
    // A non-empty result is taken as an error, and the constructor returns with the segment unset.
    if (!coded_movie::write(path, recipe).empty())
      return;
    const vq_sptr<zi_asset> asset = VQAssetFromURL(QUrl::fromLocalFile(QString::fromStdString(path)));
    if (!asset)
      return;
    // The clip names the asset by its handle, so the segment is also given a library holding that
    // asset to look it up in.
    vq_sptr<zi_library> lib = zi_library::create()->_add_asset(asset);
    auto clip = zi_clip::create(asset->_handle(), 0, kSeconds);
    segment = std::make_shared<VQSegmentModel>(zi_segment::create(clip, 0, kSeconds));
    segment->setLibrary(VQObject::newWithObject(lib));
  }
};

// Decodes every stream packet of one kind in order.
class Decoder {
public:
  // The path must be a readable movie with a stream of the wanted type, because the index found is
  // used directly to pick the stream.
  Decoder(const std::string &path, AVMediaType type) {
    avformat_open_input(&format_, path.c_str(), nullptr, nullptr);
    avformat_find_stream_info(format_, nullptr);
    stream_ = av_find_best_stream(format_, type, -1, -1, nullptr, 0);
    const AVCodecParameters *par = format_->streams[stream_]->codecpar;
    codec_ = avcodec_alloc_context3(avcodec_find_decoder(par->codec_id));
    avcodec_parameters_to_context(codec_, par);
    // Zero lets libavcodec choose the number of threads; it has to be set before the codec is
    // opened.
    codec_->thread_count = 0;
    avcodec_open2(codec_, codec_->codec, nullptr);
  }
  ~Decoder() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
  }
  // Asks the decoder for a frame first and feeds it another packet when none is ready, since one
  // packet need not yield exactly one frame. The returned frame belongs to the decoder and is
  // overwritten by the next call; null means the stream is finished.
  AVFrame *next() {
    for (;;) {
      const int rc = avcodec_receive_frame(codec_, frame_);
      if (rc == 0)
        return frame_;
      if (rc == AVERROR_EOF)
        return nullptr;
      if (av_read_frame(format_, packet_) < 0) {
        // At the end of the file a null packet starts draining, so frames held back for reordering
        // or by decoder threads still come out before AVERROR_EOF ends the loop.
        avcodec_send_packet(codec_, nullptr);
        continue;
      }
      if (packet_->stream_index == stream_)
        avcodec_send_packet(codec_, packet_);
      // Packets of other streams are released too, as av_read_frame hands over a new reference on
      // each successful read.
      av_packet_unref(packet_);
    }
  }

private:
  AVFormatContext *format_ = nullptr;
  AVCodecContext *codec_ = nullptr;
  AVFrame *frame_ = av_frame_alloc();
  AVPacket *packet_ = av_packet_alloc();
  int stream_ = -1;
};

// Decodes the first 200 frames, converts each to RGBA at full size and scales it to 160 by 90. One
// full-size image serves all frames, and the returned byte total keeps the work in use.
size_t referencePictures(const std::string &path) {
  Decoder decoder(path, AVMEDIA_TYPE_VIDEO);
  SwsContext *scaler = nullptr;
  size_t sink = 0;
  QImage full(1920, 1080, QImage::Format_RGBA8888);
  for (int k = 0; k < kPictures; ++k) {
    AVFrame *frame = decoder.next();
    if (!frame)
      break;
    // The cached context is reused while size and format stay the same, so the scaler is set up on
    // the first frame and not again for each picture.
    scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format), 1920, 1080,
                                  AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    uint8_t *planes[1] = {full.bits()};
    const int strides[1] = {int(full.bytesPerLine())};
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sink += full.scaled(kPicture, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).sizeInBytes();
  }
  sws_freeContext(scaler);
  return sink;
}

// Reduces the first channel to one minimum and maximum per pixel column, 60 * 100 = 6,000 columns
// in all, then draws them as 60 tiles. The samples are read as floats, so the audio must decode to
// a planar float format for this to be the left channel.
size_t referenceWaveforms(const std::string &path) {
  Decoder decoder(path, AVMEDIA_TYPE_AUDIO);
  const int columns = kSeconds * kWave.width();
  // The extremes start inverted so the first sample replaces both. In a column without samples the
  // clamps below turn them into 0 and 0, which draws one pixel on the centre line.
  std::vector<float> lo(size_t(columns), FLT_MAX), hi(size_t(columns), -FLT_MAX);
  int64_t at = 0;
  const double perColumn = double(coded_movie::kSampleRate) / kWave.width();
  while (AVFrame *frame = decoder.next()) {
    const auto *left = reinterpret_cast<const float *>(frame->extended_data[0]);
    for (int i = 0; i < frame->nb_samples; ++i, ++at) {
      const int c = int(double(at) / perColumn);
      // Samples beyond the last column are dropped, which keeps the index within both vectors if
      // the sound runs longer than 60 seconds.
      if (c >= columns)
        break;
      lo[size_t(c)] = std::min(lo[size_t(c)], left[i]);
      hi[size_t(c)] = std::max(hi[size_t(c)], left[i]);
    }
  }
  size_t sink = 0;
  for (int s = 0; s < kSeconds; ++s) {
    QImage tile(kWave, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    const int h2 = kWave.height() / 2;
    for (int x = 0; x < kWave.width(); ++x) {
      const size_t c = size_t(s * kWave.width() + x);
      // With a height of 40 the centre is row 20: a maximum of 0.5 and a minimum of -0.25 give top
      // 10 and bottom 25, both drawn. At full scale the bottom is 40, and the bound in the loop
      // stops at row 39.
      const int top = h2 - int(std::max(0.0f, hi[c]) * h2), bottom = h2 - int(std::min(0.0f, lo[c]) * h2);
      for (int y = std::max(0, top); y < std::min(kWave.height(), bottom + 1); ++y)
        tile.setPixel(x, y, 0xffffffff);
    }
    sink += tile.sizeInBytes();
  }
  return sink;
}

// Requests all 260 tiles at once and waits for them. The cache is cleared first, otherwise later
// iterations would be served the tiles of the first one.
size_t managerTiles(const Movie &movie) {
  auto &manager = VQThumbnailManager::sharedInstance();
  manager.clearCache();
  QObject requester;
  int pending = 0;
  size_t sink = 0;
  // Runs when a tile is delivered. It refers to locals of this function, so deliveries must come
  // while the wait at the end is still running.
  auto done = [&](const QVariantMap &result) {
    sink += result.value(VQThumbnailManagerResultImage).value<QImage>().sizeInBytes();
    --pending;
  };
  // Picture k is asked for at k / 25 seconds, from 0 to 7.96. A request that returns an empty
  // value is not counted, so the wait does not hang on it.
  for (int k = 0; k < kPictures; ++k)
    if (!manager
             .thumbnailForPin(movie.segment->pin(), movie.segment->contextForTime(double(k) / kFps),
                              {{VQThumbnailManagerOptionWidth, kPicture.width()},
                               {VQThumbnailManagerOptionHeight, kPicture.height()}},
                              &requester, done)
             .isEmpty())
      ++pending;
  // One tile per second of sound, with a time range of 1.0 starting at second s, 100 columns wide
  // like the reference tiles.
  for (int s = 0; s < kSeconds; ++s)
    if (!manager
             .thumbnailForPin(movie.segment->pin(), movie.segment->contextForTime(s),
                              {{VQThumbnailManagerOptionWidth, kWave.width()},
                               {VQThumbnailManagerOptionHeight, kWave.height()},
                               {VQThumbnailManagerOptionAudio, true},
                               {VQThumbnailManagerOptionWaveformColor, QColor(Qt::white)},
                               {VQThumbnailManagerOptionWaveformBackgroundColor, QColor(Qt::transparent)},
                               {VQThumbnailManagerOptionsTimerange, 1.0}},
                              &requester, done)
             .isEmpty())
      ++pending;
  spinUntil([&] { return pending == 0; });
  return sink;
}

void BM_ClipViewTileGeneration(benchmark::State &state) {
  // Static, so the costly encoding happens once even if the benchmark library calls this function
  // several times.
  static Movie *movie = new Movie;
  if (!movie->segment) {
    state.SkipWithError("the movie could not be written or read");
    return;
  }
  double subject = 0, reference = 0;
  size_t sink = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    sink += managerTiles(*movie);
    subject += seconds_since(t0);
    auto t1 = clock_type::now();
    // The manager's time covers pictures and sound together, so the reference is the sum of both
    // loops.
    sink += referencePictures(movie->path) + referenceWaveforms(movie->path);
    reference += seconds_since(t1);
  }
  benchmark::DoNotOptimize(sink);
  bench::report_pair(state, "thumbnail manager", subject, "libavcodec loop", reference, 1, 1e3, "ms");
}
BENCHMARK(BM_ClipViewTileGeneration)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
