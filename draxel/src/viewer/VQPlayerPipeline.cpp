// The render pipeline of the player: choosing and requesting frames, the
// render command on the player's port, and the display clock's tick with
// late-frame recovery and the shown-rate measurement.

#include "viewer/VQPlayerBase.h"
#include "kit/VQVideoEncoding.h"

#include "viewer/VQPlainMovieFrame.h"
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

vq_sptr<zi_context> VQPlayerBase::frameContext(int64_t index) const {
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
  return context ? context->_with_time(t) : nullptr;
}

vq_sptr<zi_event> VQPlayerBase::prepareSample(int64_t index) {
  const vq_sptr<zi_context> context = frameContext(index);
  const vq_sptr<zi_pin> pin = vq_query<zi_pin>(this->pin() ? this->pin()->base() : nullptr);
  const vq_sptr<zi_vwr_sample> sample = vq_new<zi_vwr_sample>(pin, context, sampler_);
  if (!sample) return {};
  sample->device = device_;
  sample->index = index;
  sample->ordinal = playing_ ? nextOrdinal_.load() : -1;
  sample->player = this;
  lastRequestedSample_ = index;
  if (!port_) return {};
  if (!playing_ || !soundPort_) return port_->_post(&VQPlayerBase::renderViewerSample, sample.get(), device_.get());
  inFlight_ += 1;
  return soundPort_->_post(&VQPlayerBase::evaluateViewerSample, sample.get(), nullptr);
}

void VQPlayerBase::requestAhead() {
  // Requests beyond the frames ahead would only be drawn late and dropped.
  if (sampleQueueSize() + inFlight_.load() >= aheadDepth()) return;
  prepareNextSample();
}

vq_sptr<zi_sample> VQPlayerBase::evaluate(const vq_sptr<zi_pin> &pin, const vq_sptr<zi_context> &context) {
  if (!pin || !context) return {};
  const vq_sptr<zi_value> value = pin->_value(context);
  if (!value || value->_count() == 0) return {};
  vq_sptr<zi_object> element;
  value->_copy_values(vq_type_objects, 0, &element, 1);
  return vq_query<zi_sample>(element);
}

void VQPlayerBase::pushSound(const vq_sptr<zi_sample> &result, int64_t ordinal) {
  // Strictly in order: a frame requested again after a skip was heard already.
  if (!audioPlayer_ || ordinal <= soundOrdinal_) return;
  soundOrdinal_ = ordinal;
  audioPlayer_->push(result ? result->_audio() : nullptr, ordinal);
}

void VQPlayerBase::evaluateViewerSample(zi_object *object, zi_object *) {
  const vq_sptr<zi_vwr_sample> sample = vq_query<zi_vwr_sample>(object);
  VQPlayerBase *player = sample ? sample->player : nullptr;
  if (!player) return;
  if (player->state_ == Stopped) {
    player->inFlight_ -= 1;
    return;
  }
  // Frames skipped to catch up are still heard: the sound goes on at the
  // clock while pictures are dropped (up to two seconds of them).
  const int64_t gap = sample->ordinal - player->soundOrdinal_ - 1;
  if (player->soundOrdinal_ >= 0 && gap > 0 && gap <= 2 * int64_t(std::lround(player->playbackTimescale_))) {
    for (int64_t back = gap; back >= 1; --back) {
      const int64_t index = sample->index - back;
      if (index < 0) continue;
      player->pushSound(evaluate(sample->pin, player->frameContext(index)), sample->ordinal - back);
    }
  }
  sample->result = evaluate(sample->pin, sample->context);
  sample->evaluated = true;
  player->pushSound(sample->result, sample->ordinal);
  player->port_->_post(&VQPlayerBase::renderViewerSample, sample.get(), sample->device.get());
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
  // A playback request counts as ahead until its command ends.
  struct InFlight {
    VQPlayerBase *player;
    ~InFlight() {
      if (player) player->inFlight_ -= 1;
    }
  } inFlight{player && sample->evaluated ? player : nullptr};
  if (player) {
    const int64_t state = player->state_;
    if (state == Stopped || (state == Recovering && sample->index < player->recoveryTarget_)) return;
    if (player->renderDelayHook_) player->renderDelayHook_(sample->index);
  }
  const vq_sptr<zi_sample> result = sample->evaluated ? sample->result : evaluate(sample->pin, sample->context);
  sample->result = nullptr;
  if (player && !sample->evaluated) player->pushSound(result, sample->ordinal);
  if (sample->sampler) {
    const vq_recti rect = sample->sampler->_rect();
    const vq_sptr<zi_image> video = result ? VQEncodedAsVideo(result->_video()) : nullptr;
    // A movie picture shown as it is skips the scene's full-size passes: the
    // viewer's one draw converts and scales its planes.
    sample->planesBuffer = VQPlainMoviePlanes(video, {uint32_t(rect.width), uint32_t(rect.height)}, &sample->planes);
    if (!sample->planesBuffer) {
      const vq_sptr<zi_camera> camera = vq_camera_create({0, 0, std::sqrt(3.0)}, {0, 0, 0}, {0, 1, 0}, 60.0,
                                                         double(rect.width), double(rect.height), 0.1, 100.0);
      const vq_sptr<zi_image> image = vq_image_from_scene(video, camera);
      const vq_sptr<zi_sampler> sampler = vq_sampler_create(
          image.get(), {rect.x, rect.y}, {uint32_t(rect.width), uint32_t(rect.height)}, sample->sampler->_format(),
          sample->sampler->_wrap_s(), sample->sampler->_wrap_t(), sample->sampler->_filter(),
          sample->sampler->_target());
      // Drawn where the viewer samples it; a scene that needs others drawn first is read back and uploaded.
      const vq_sptr<zi_image_from_scene> scene = vq_query<zi_image_from_scene>(image);
      if (!vq_scene_render_to_texture(scene.get(), sampler.get(), sample->device.get(), &sample->drawn)) {
        sample->texture = vq_texture_create(sampler.get(), sample->device.get());
        if (sample->texture) sample->texture->_gl_name();
      }
    }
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
    lastDisplayedOrdinal_ = -1;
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
  // Frames whose time has passed leave the queue; when nothing due is there,
  // the newest of them still moves the picture on (drawing fell behind).
  vq_sptr<zi_vwr_sample> passed;
  while (true) {
    const vq_sptr<zi_vwr_sample> head = sampleQueueTop();
    if (!head || head->index >= i) break;
    passed = sampleQueueDequeue();
  }
  auto showPassed = [&] {
    // Never back in time: a frame requested before a recovery may come after later ones.
    if (!passed || passed->index == lastDisplayedSample_ || passed->ordinal <= lastDisplayedOrdinal_) return false;
    show(passed);
    return true;
  };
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
      if (!showPassed()) updatePlayerPlaybackInfoWithTimestamp(vq_time_from_frames(i, timescale_));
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
    if (!showPassed()) updatePlayerPlaybackInfoWithTimestamp(vq_time_from_frames(i, timescale_));
    requestAhead();
    return;
  }
  if (state_ != Playing) return;
  // A frame requested ahead of the clock waits for its time, as its sound
  // does: a recovery completed by the frame it skipped from leaves its target
  // queued behind that frame, and every late refresh requests one more frame.
  if (sampleQueueTop()->ordinal > dueOrdinal_) return;
  show(sampleQueueDequeue());
  lateCount_ = 0;
  requestAhead();
}

void VQPlayerBase::show(const vq_sptr<zi_vwr_sample> &sample) {
  if (viewer_) {
    viewer_->setSample(sample);
    viewer_->drawNow();
  }
  updatePlayerPlaybackInfoWithSample(sample);
  lastDisplayedSample_ = sample->index;
  lastDisplayedOrdinal_ = sample->ordinal;
  measureRate();
}
