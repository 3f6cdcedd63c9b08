// A still left up opens the playback stream Play will draw from: its movie
// decoders open and seek while the user looks at the still, not after Play.

#include "viewer/VQPlayerBase.h"

#include "viewer/VQViewerBase.h"

#include "vqbase/vq_graph.h"
#include "vqbase/vq_image_ops.h"
#include "vqbase/vq_pbo.h"
#include "vqbase/vq_library.h"
#include "vqbase/vq_media.h"
#include "vqbase/vq_time.h"

#include <QTimer>

#include <cmath>

namespace {
// How long a still stays up before its stream opens: a drag through the
// frames shows stills faster than this and opens nothing.
constexpr int kSettleMs = 150;

struct VQPrimeJob final : zi_object {
  VQPlayerBase *player = nullptr;
  vq_sptr<zi_pin> pin;
  vq_sptr<zi_context> context;
  vq_sptr<zi_vwr_uid> replaced; // the stream primed before, given up first
  uint64_t generation = 0;
};

struct VQPrimeEnd final : zi_object {
  vq_sptr<zi_vwr_uid> stream;
};

void endPrimedSchedule(zi_object *job, zi_object *) {
  vq_media_end_schedule(static_cast<VQPrimeEnd *>(job)->stream.get());
}

// A picture that is one movie frame (through colour and placement ops) is
// waited for: primed then means decoded. A composed one is left to decode.
void waitForMoviePicture(vq_sptr<zi_image> image) {
  for (int depth = 0; image && depth < 8; ++depth) {
    if (const vq_sptr<zi_image_from_pbo> source = vq_query<zi_image_from_pbo>(image)) {
      const vq_sptr<zi_pbo> buffer = source->_pbo();
      if (buffer) vq_event_wait(buffer->_event().get());
      return;
    }
    const vq_sptr<zi_image_ops> ops = vq_query<zi_image_ops>(image);
    image = ops ? ops->_source() : nullptr;
  }
}

int64_t primeFrames(double t, double rate) {
  const double frames = t * rate;
  constexpr double kMax = double(int64_t(1) << 53);
  if (!std::isfinite(frames) || std::abs(frames) >= kMax) return INT64_MIN;
  return vq_time_to_frames(t, rate);
}
} // namespace

bool VQPlayerBase::isPrimedForPlayback() const {
  std::lock_guard lock(primeLock_);
  return primed_.frame != nullptr;
}

void VQPlayerBase::scheduleStillPriming() {
  if (playing_) return;
  if (!primeTimer_) {
    primeTimer_ = new QTimer(this);
    primeTimer_->setSingleShot(true);
    connect(primeTimer_, &QTimer::timeout, this, &VQPlayerBase::primeForPlayback);
  }
  primeTimer_->start(kSettleMs);
}

void VQPlayerBase::cancelStillPriming() {
  // A run opens or takes its own stream: a still's priming still to come
  // would open one for the picture the run leaves up, held after the stop.
  if (primeTimer_) primeTimer_->stop();
}

void VQPlayerBase::primeForPlayback() {
  {
    std::lock_guard lock(stillLock_);
    if (busy_ || !nextFramesInfo_.isEmpty()) return;
  }
  if (playing_ || !soundAheadPort_ || !viewer_) return;
  const vq_sptr<zi_array> shown = viewer_->samples();
  const vq_sptr<zi_vwr_sample> still = viewer_->sample();
  const vq_sptr<zi_pin> pin = vq_query<zi_pin>(this->pin() ? this->pin()->base() : nullptr);
  if (!shown || shown->_count() != 1 || !still || still->pin != pin || !pin || !still->context) return;
  // What Play would evaluate: the still's time in the run's context.
  const double rate = std::isfinite(timescale_) && timescale_ > 0 ? timescale_ : 0;
  const int64_t index = rate > 0 ? primeFrames(still->context->_time(), rate) : INT64_MIN;
  if (index == INT64_MIN) return;
  vq_sptr<zi_context> run = vq_query<zi_context>(context() ? context()->base() : nullptr);
  if (run && catalog_) run = run->_with_catalog(vq_query<zi_library>(catalog_->base()));
  if (!run) return;
  const vq_sptr<VQPrimeJob> job = vq_new<VQPrimeJob>();
  if (!job) return;
  {
    std::lock_guard lock(primeLock_);
    if (primed_.stream && primed_.pin == pin && primed_.index == index && primed_.rate == rate) return;
    job->replaced = std::move(primed_.stream);
    primed_ = Primed{zi_vwr_uid::newStreamUid(), pin, index, rate, nullptr, primed_.generation + 1};
    job->generation = primed_.generation;
    const double t = vq_time_from_frames(index, rate);
    const vq_sptr<zi_context> request = streamContext(run, t, rate, soundRateFor(rate), primed_.stream);
    job->context = request ? request->_with_time(t) : nullptr;
  }
  job->player = this;
  job->pin = pin;
  soundAheadPort_->_post(&VQPlayerBase::evaluatePrimedFrame, job.get(), nullptr);
}

void VQPlayerBase::evaluatePrimedFrame(zi_object *object, zi_object *) {
  const auto *job = static_cast<const VQPrimeJob *>(object);
  VQPlayerBase *player = job->player;
  vq_media_end_schedule(job->replaced.get());
  {
    std::lock_guard lock(player->primeLock_);
    if (player->primed_.generation != job->generation) return;
  }
  // Its first frame asked for opens the stream's decoders and seeks them
  // there; held, the stream stands at it until Play asks for the next.
  vq_sptr<zi_sample> frame = evaluate(job->pin, job->context);
  waitForMoviePicture(frame ? frame->_video() : nullptr);
  std::lock_guard lock(player->primeLock_);
  if (player->primed_.generation == job->generation) player->primed_.frame.swap(frame);
}

vq_sptr<zi_vwr_uid> VQPlayerBase::takePrimedStream(int64_t start) {
  // A run from the frame primed goes on with that stream; any other gives it up.
  const vq_sptr<zi_pin> pin = vq_query<zi_pin>(this->pin() ? this->pin()->base() : nullptr);
  {
    std::lock_guard lock(primeLock_);
    if (primed_.stream && primed_.pin == pin && primed_.index == start && primed_.rate == playbackTimescale_) {
      vq_sptr<zi_vwr_uid> stream = std::move(primed_.stream);
      primed_ = Primed{nullptr, nullptr, 0, 0, nullptr, primed_.generation + 1};
      return stream;
    }
  }
  dropPrimedStream(false);
  return zi_vwr_uid::newStreamUid();
}

void VQPlayerBase::dropPrimedStream(bool wait) {
  const vq_sptr<VQPrimeEnd> end = vq_new<VQPrimeEnd>();
  {
    std::lock_guard lock(primeLock_);
    if (!primed_.stream) return;
    if (end) end->stream = std::move(primed_.stream);
    primed_ = Primed{nullptr, nullptr, 0, 0, nullptr, primed_.generation + 1};
  }
  if (!end) return;
  if (wait || !soundAheadPort_) endPrimedSchedule(end.get(), nullptr);
  else soundAheadPort_->_post(&endPrimedSchedule, end.get(), nullptr);
}
