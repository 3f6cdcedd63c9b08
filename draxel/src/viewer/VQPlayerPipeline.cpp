// The render pipeline of the player: choosing and requesting frames, the
// render command on the player's port, and the display clock's tick with
// late-frame recovery and the shown-rate measurement.

#include "viewer/VQPlayerBase.h"
#include "kit/VQVideoEncoding.h"

#include "viewer/VQViewerBase.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_draw.h"
#include "vqbase/vq_effect.h"
#include "vqbase/vq_graph.h"
#include "vqbase/vq_host.h"
#include "vqbase/vq_icc.h"
#include "vqbase/vq_image_blend.h"
#include "vqbase/vq_image_ops.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_time.h"

#include <atomic>
#include <cmath>

namespace {
// Frames requested ahead of the one showing: enough to ride out an uneven
// render, few enough that a stop or a seek lets little go to waste.
constexpr int kAheadDepth = 8;

// Shown-frame measurement, shared by all players.
std::mutex g_rateLock;
double g_measurementStart = -1;
double g_shownFrames = 0;
double g_lastRate = 0;

double hostSeconds() { return double(vq_host_time()) * 1e-9; }

vq_sptr<zi_context> pipelineEngineContext(const std::shared_ptr<VQObject> &object) {
  return vq_query<zi_context>(object ? object->base() : nullptr);
}

// The remainder with the dividend's sign, as C's %.
int64_t rangeFrames(double t, double rate) {
  const double frames = t * rate;
  if (!std::isfinite(frames)) return 0;
  constexpr double kMax = double(int64_t(1) << 53);
  return frames >= kMax ? int64_t(kMax) : frames <= -kMax ? -int64_t(kMax) : vq_time_to_frames(t, rate);
}
} // namespace

int VQPlayerBase::aheadDepth() { return kAheadDepth; }
void VQPlayerBase::resetRateMeasurement() {
  std::lock_guard lock(g_rateLock);
  g_measurementStart = -1;
  g_shownFrames = 0;
  g_lastRate = 0;
}

int64_t VQPlayerBase::wrapped(int64_t n, int64_t reference) const {
  const double rate = playbackTimescale_;
  const int64_t bgnF = rangeFrames(bgn_, rate), endF = rangeFrames(end_, rate);
  if (endF <= bgnF || reference < bgnF || reference > endF) return n;
  const int64_t length = endF - bgnF;
  if (n > endF) return bgnF + (n - bgnF) % length;
  if (n < bgnF) return endF - (endF - n) % length;
  return n;
}

vq_sptr<zi_event> VQPlayerBase::prepareSample(int64_t index) {
  const double rate = playbackTimescale_;
  const double t = vq_time_from_frames(index, rate);
  vq_sptr<zi_context> context;
  if (playing_) {
    const vq_sptr<zi_context> run = playbackContext();
    const double audioRate = audioPlayer_ ? audioPlayer_->rate() : 0;
    const vq_sptr<zi_dict> request = vq_dict_of({
        {MediaSchedulerKey(), streamUid_},
        {MediaSchedulerTimeKey(), vq_value_of<double>({t})},
        {MediaAudioTimeScaleKey(), vq_value_of<double>({audioRate})},
        {zi_sample::kTimescaleKey(), vq_value_of<double>({rate})},
        {zi_string::create("filter"), vq_value_of<int32_t>({0})},
        {MediaVideoSurfaceBackedKey(), vq_value_of<uint32_t>({1})},
    });
    context = run ? run->_with_dict(request) : nullptr;
  } else {
    context = pipelineEngineContext(this->context());
  }
  if (context) context = context->_with_time(t);
  const vq_sptr<zi_pin> pin = vq_query<zi_pin>(this->pin() ? this->pin()->base() : nullptr);
  const vq_sptr<zi_vwr_sample> sample = vq_new<zi_vwr_sample>(pin, context, sampler_);
  if (!sample) return {};
  sample->device = device_;
  sample->index = index;
  sample->ordinal = playing_ ? nextOrdinal_.load() : -1;
  sample->player = this;
  lastRequestedSample_ = index;
  if (!port_) return {};
  return port_->_post(&VQPlayerBase::renderViewerSample, sample.get(), device_.get());
}

void VQPlayerBase::prepareNextSample() {
  // The clock's thread and the start both request: one at a time.
  std::lock_guard lock(requestLock_);
  if (stopRequested_) {
    if (sampleQueueSize() == 0) stopPlayback();
    return;
  }
  const int64_t last = lastRequestedSample_;
  int64_t n;
  if (state_ == Late) {
    state_ = Recovering;
    recoverySkipCount_ = std::min(recoverySkipCount_, 96) + 4;
    n = wrapped(last + 1 + recoverySkipCount_, last);
    recoveryTarget_ = n;
    nextOrdinal_ += 1 + recoverySkipCount_;
  } else {
    n = wrapped(last + 1, last);
    nextOrdinal_ += 1;
  }
  if (n < last) {
    if (!loopsPlayback_) {
      stopRequested_ = true;
      return;
    }
    streamUid_ = zi_vwr_uid::newStreamUid();
  }
  prepareSample(n);
}

void VQPlayerBase::renderViewerSample(zi_object *object, zi_object *) {
  const vq_sptr<zi_vwr_sample> sample = vq_query<zi_vwr_sample>(object);
  if (!sample) return;
  VQPlayerBase *player = sample->player;
  if (player) {
    const int64_t state = player->state_;
    if (state == Stopped || (state == Recovering && sample->index < player->recoveryTarget_)) return;
    if (player->renderDelayHook_) player->renderDelayHook_(sample->index);
  }
  vq_sptr<zi_sample> result;
  if (sample->pin && sample->context) {
    const vq_sptr<zi_value> value = sample->pin->_value(sample->context);
    if (value && value->_count() > 0) {
      vq_sptr<zi_object> element;
      value->_copy_values(vq_type_objects, 0, &element, 1);
      result = vq_query<zi_sample>(element);
    }
  }
  if (player && player->audioPlayer_) player->audioPlayer_->push(result ? result->_audio() : nullptr, sample->ordinal);
  if (sample->sampler) {
    const vq_recti rect = sample->sampler->_rect();
    const vq_sptr<zi_camera> camera = vq_camera_create({0, 0, std::sqrt(3.0)}, {0, 0, 0}, {0, 1, 0}, 60.0,
                                                       double(rect.width), double(rect.height), 0.1, 100.0);
    const vq_sptr<zi_image> video = result ? VQEncodedAsVideo(result->_video()) : nullptr;
    const vq_sptr<zi_image> image = vq_image_from_scene(video, camera);
    const vq_sptr<zi_sampler> sampler = vq_sampler_create(
        image.get(), {rect.x, rect.y}, {uint32_t(rect.width), uint32_t(rect.height)}, sample->sampler->_format(),
        sample->sampler->_wrap_s(), sample->sampler->_wrap_t(), sample->sampler->_filter(), sample->sampler->_target());
    sample->texture = vq_texture_create(sampler.get(), sample->device.get());
    if (sample->texture) sample->texture->_gl_name();
  }
  if (!player) return;
  const int64_t state = player->state_;
  if (state != Stopped) player->saveSample(sample);
  // The first frame starts the clock: the frames requested behind it render
  // while it shows.
  if (state == Starting) player->reallyStartPlayback();
}

int64_t VQPlayerBase::sampleIndexForTime(int64_t videoTime, int32_t timeScale) {
  if (isBgnFrame_.exchange(false)) {
    lastVideoTime_ = videoTime;
    lastDisplayedSample_ = -1;
    const vq_sptr<zi_context> context = pipelineEngineContext(this->context());
    playbackStartingTime_ = context ? context->_time() : 0;
    playbackRunningTime_ = 0;
  }
  if (timeScale > 0) playbackRunningTime_ += double(videoTime - lastVideoTime_) / double(timeScale);
  lastVideoTime_ = videoTime;
  const double rate = playbackTimescale_;
  int64_t i = rangeFrames(playbackRunningTime_ + playbackStartingTime_, rate);
  dueOrdinal_ = i - rangeFrames(playbackStartingTime_, rate);
  const int64_t bgnF = rangeFrames(bgn_, rate), endF = rangeFrames(end_, rate);
  if (endF > bgnF) i = bgnF + (i - bgnF) % (endF - bgnF);
  return i;
}

void VQPlayerBase::measureRate() {
  std::lock_guard lock(g_rateLock);
  const double now = hostSeconds();
  if (g_measurementStart < 0) g_measurementStart = now;
  g_shownFrames += 1;
  if (g_shownFrames >= 10) {
    g_lastRate = now > g_measurementStart ? g_shownFrames / (now - g_measurementStart) : 0;
    g_measurementStart = now;
    g_shownFrames = 0;
  }
  fps_ = g_lastRate;
}

void VQPlayerBase::tick(int64_t videoTime, int32_t timeScale) {
  if (state_ == Starting || state_ == Stopped) return;
  const int64_t i = sampleIndexForTime(videoTime, timeScale);
  if (i == lastDisplayedSample_) return;
  while (true) {
    const vq_sptr<zi_vwr_sample> head = sampleQueueTop();
    if (!head || head->index >= i) break;
    sampleQueueDequeue();
  }
  auto recovered = [this] {
    state_ = Playing;
    recoverySkipCount_ = 0;
    recoveryTarget_ = 0;
    lateCount_ = 0;
  };
  if (state_ == Recovering) {
    const vq_sptr<zi_vwr_sample> head = sampleQueueTop();
    if (head && head->index == i) recovered();
    else if (i < recoveryTarget_) {
      updatePlayerPlaybackInfoWithTimestamp(vq_time_from_frames(i, timescale_));
      return;
    } else if (i == recoveryTarget_ && head && head->index == i)
      recovered();
  }
  if (sampleQueueIsEmpty()) {
    lateCount_ += 1;
    if (lateCount_ >= 5) {
      std::lock_guard lock(requestLock_);
      state_ = Late;
      lastRequestedSample_ = i;
      nextOrdinal_ = dueOrdinal_;
      prepareNextSample();
      prepareNextSample();
    }
    updatePlayerPlaybackInfoWithTimestamp(vq_time_from_frames(i, timescale_));
    prepareNextSample();
    return;
  }
  if (state_ != Playing) return;
  // A frame requested ahead of the clock waits for its time, as its sound
  // does: a recovery completed by the frame it skipped from leaves its target
  // queued behind that frame, and every late refresh requests one more frame.
  if (sampleQueueTop()->ordinal > dueOrdinal_) return;
  const vq_sptr<zi_vwr_sample> shown = sampleQueueDequeue();
  if (viewer_) {
    viewer_->setSample(shown);
    viewer_->drawNow();
  }
  updatePlayerPlaybackInfoWithSample(shown);
  lastDisplayedSample_ = shown->index;
  lateCount_ = 0;
  measureRate();
  prepareNextSample();
}
