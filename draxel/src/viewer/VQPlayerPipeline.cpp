// The render pipeline of the player: choosing and requesting frames, the
// render command on the player's port, and the display clock's tick with
// late-frame recovery and the shown-rate measurement.

#include "viewer/VQPlayerBase.h"
#include "kit/VQVideoEncoding.h"

#include "viewer/VQPlainMovieFrame.h"
#include "viewer/VQViewerBase.h"
#include "viewer/VQViewerEncoding.h"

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

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace {
// Frames requested ahead of the one showing: enough to ride out an uneven
// render, few enough that a stop or a seek lets little go to waste.
constexpr int kAheadDepth = 8;
constexpr double kWorkAheadNs = 250e6;
// The longest a run from the still waits for a first picture it did not swap itself to reach the screen.
constexpr int64_t kFirstPictureHoldNs = 100'000'000;
// The longest a request is made ahead of its time (seconds).
constexpr double kLongestLead = 2;

// Shown-frame measurement, shared by all players.
std::mutex g_rateLock;
double g_measurementStart = -1;
double g_shownFrames = 0;
double g_lastRate = 0;

double hostSeconds() { return double(vq_host_time()) * 1e-9; }

vq_sptr<zi_context> pipelineEngineContext(const std::shared_ptr<VQObject> &object) {
  return vq_query<zi_context>(object ? object->base() : nullptr);
}

// How far past the clock the sound is kept queued (seconds): more than a
// late picture or a busy scheduler holds its port up.
constexpr double kSoundLeadSeconds = 0.5;

// What a sound-ahead command needs: the player outlives it (its ports are
// flushed before it goes).
struct VQSoundAheadJob final : zi_object {
  VQPlayerBase *player = nullptr;
};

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

vq_sptr<zi_context> VQPlayerBase::streamContext(const vq_sptr<zi_context> &run, double t, double rate,
                                                double soundRate, const vq_sptr<zi_vwr_uid> &stream) {
  const vq_sptr<zi_dict> request = vq_dict_of({
      {MediaSchedulerKey(), stream},
      {MediaSchedulerTimeKey(), vq_value_of<double>({t})},
      {MediaAudioTimeScaleKey(), vq_value_of<double>({soundRate})},
      {zi_sample::kTimescaleKey(), vq_value_of<double>({rate})},
      {zi_string::create("filter"), vq_value_of<int32_t>({0})},
      {MediaVideoSurfaceBackedKey(), vq_value_of<uint32_t>({1})},
  });
  return run ? run->_with_dict(request) : nullptr;
}

double VQPlayerBase::soundRateFor(double rate) {
  // Whole sound frames per picture: the device's rate the nearest to 48 kHz.
  const long n = std::clamp(std::lrint(48000.0 / rate), 1L, 48000L);
  return rate * double(n);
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

vq_sptr<zi_context> VQPlayerBase::frameContext(int64_t index, const vq_sptr<zi_vwr_uid> &stream) const {
  const double rate = playbackTimescale_;
  const double t = vq_time_from_frames(index, rate);
  vq_sptr<zi_context> context;
  if (playing_) {
    context = streamContext(playbackContext(), t, rate, audioPlayer_ ? audioPlayer_->rate() : 0, stream);
  } else {
    context = pipelineEngineContext(this->context());
  }
  return context ? context->_with_time(t) : nullptr;
}

vq_sptr<zi_context> VQPlayerBase::soundContext(int64_t index, const vq_sptr<zi_vwr_uid> &stream) const {
  const vq_sptr<zi_context> context = frameContext(index, stream);
  if (!context) return {};
  const vq_sptr<zi_dict> dict = context->_dict();
  const vq_sptr<zi_dict> soundOnly = vq_dict_of({{MediaTypesKey(), vq_array_of({MediaTypeAudio()})}});
  return context->_with_dict(dict ? dict->_merge(soundOnly) : soundOnly);
}

vq_sptr<zi_event> VQPlayerBase::prepareSample(int64_t index, int64_t ordinal) {
  const vq_sptr<zi_vwr_uid> stream = streamUid_;
  const vq_sptr<zi_context> context = frameContext(index, stream);
  const vq_sptr<zi_pin> pin = vq_query<zi_pin>(this->pin() ? this->pin()->base() : nullptr);
  const vq_sptr<zi_vwr_sample> sample = vq_new<zi_vwr_sample>(pin, context, sampler_);
  if (!sample) return {};
  sample->device = device_;
  sample->frameSize = frameSize_;
  sample->index = index;
  sample->ordinal = playing_ ? ordinal : -1;
  sample->stream = stream;
  sample->requestedAt = displayLink_->now();
  sample->player = this;
  lastRequestedSample_ = index;
  if (!port_) return {};
  if (!playing_ || !soundPort_) return port_->_post(&VQPlayerBase::renderViewerSample, sample.get(), device_.get());
  inFlight_ += 1;
  return soundPort_->_post(&VQPlayerBase::evaluateViewerSample, sample.get(), nullptr);
}

bool VQPlayerBase::holdsForFirstPicture() {
  // A run from the still draws its first picture alone and draws on once it
  // is on screen (or after a short while, a hidden viewer swapping nothing):
  // a picture drawn meanwhile would take the machine from putting it there.
  const int64_t shownAt = firstPictureShownAt_;
  if (shownAt == kFirstPictureUp) return false;
  if (shownAt == kFirstPictureAwaited) return inFlight_.load() > 0;
  if (displayLink_->now() - shownAt < kFirstPictureHoldNs) return true;
  firstPictureShownAt_ = kFirstPictureUp;
  return false;
}

void VQPlayerBase::requestAhead() {
  if (holdsForFirstPicture()) return;
  // Requests beyond the frames ahead would only be drawn late and dropped;
  // and each one waiting to be drawn puts off the next request's picture,
  // so slow drawing keeps fewer waiting (about a quarter second of work).
  const double perFrameNs = frameNs_.load();
  const int64_t drawing = perFrameNs > 0 ? std::clamp<int64_t>(std::llround(kWorkAheadNs / perFrameNs), 2, kAheadDepth)
                                         : kAheadDepth;
  // The newest request's time passed: a request on time replaces those still drawing.
  const bool behind = requestedOrdinal_ < dueOrdinal_;
  if (!behind && (sampleQueueSize() + inFlight_.load() >= aheadDepth() || inFlight_.load() >= drawing)) return;
  prepareNextSample();
}

int64_t VQPlayerBase::indexForOrdinal(int64_t ordinal) const {
  // Past the range's end the frames go on after its start, as one frame after another would wrap.
  const int64_t start = startIndex_, n = start + ordinal;
  const double rate = playbackTimescale_;
  const int64_t bgnF = rangeFrames(bgn_, rate), endF = rangeFrames(end_, rate);
  if (endF <= bgnF || start < bgnF || start > endF || n <= endF) return n;
  return bgnF + 1 + (n - endF - 1) % (endF - bgnF);
}

double VQPlayerBase::drawnInNs(int64_t now, bool behind) const {
  const double perFrameNs = frameNs_.load();
  if (!(perFrameNs > 0)) return 0;
  // The picture in hand has the rest of its time to go, those waiting behind
  // it each a whole one; when the newest request has passed they are all
  // dropped for this one.
  const int64_t since = drawingSince_;
  const bool drawing = since != kNotDrawing;
  const double rest = drawing ? std::max(0.0, double(since) + perFrameNs - double(now)) : 0;
  const int64_t waiting = behind ? 0 : std::max<int64_t>(0, inFlight_.load() - (drawing ? 1 : 0));
  return std::min(rest + double(waiting + 1) * perFrameNs, kLongestLead * 1e9);
}

double VQPlayerBase::clockFramesAt(int64_t ns) const {
  return clockFrames_.load() + double(ns - clockNs_.load()) * playbackTimescale_.load() / 1e9;
}

bool VQPlayerBase::isPassed(const zi_vwr_sample &sample) const {
  const int64_t due = dueOrdinal_, newest = requestedOrdinal_;
  return sample.ordinal >= 0 && sample.ordinal < due && newest > sample.ordinal && newest >= due;
}

void VQPlayerBase::noteFrameDone(const zi_vwr_sample &sample) {
  // On the display clock, from the later of its request and the picture
  // before it: the time one picture takes when they follow each other. A
  // manual clock that waits for the pictures measures none. The first
  // picture's time is the opening of its sources.
  const int64_t now = displayLink_->now();
  const int64_t from = std::max(sample.requestedAt, lastFrameDoneAt_);
  lastFrameDoneAt_ = now;
  if (framesDone_++ == 0) return;
  // The median of the last few: a scene that gets heavier is followed from
  // its second picture, and one stall (a source opening) is not taken for
  // the pace, so it does not send the requests seconds ahead.
  recentFrameNs_[recentFrames_++ % recentFrameNs_.size()] = double(std::max<int64_t>(now - from, 0));
  std::array<double, std::tuple_size_v<decltype(recentFrameNs_)>> recent = recentFrameNs_;
  const auto counted = recent.begin() + std::min(recentFrames_, recent.size());
  const auto middle = recent.begin() + (counted - recent.begin()) / 2;
  std::nth_element(recent.begin(), middle, counted);
  frameNs_ = *middle;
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
  // Strictly in order: a frame requested again after a skip, or one whose
  // sound went ahead, was queued already.
  std::lock_guard lock(soundPushLock_);
  if (!audioPlayer_ || ordinal <= soundOrdinal_) return;
  soundOrdinal_ = ordinal;
  audioPlayer_->push(result ? result->_audio() : nullptr, ordinal);
}

void VQPlayerBase::evaluateViewerSample(zi_object *object, zi_object *) {
  const vq_sptr<zi_vwr_sample> sample = vq_query<zi_vwr_sample>(object);
  VQPlayerBase *player = sample ? sample->player : nullptr;
  if (!player) return;
  // A frame the clock passed while a later one is on its way is heard with that one.
  if (player->state_ == Stopped || player->isPassed(*sample)) {
    player->inFlight_ -= 1;
    return;
  }
  // Frames skipped to catch up are still heard: the sound goes on at the
  // clock while pictures are dropped (up to two seconds of them). Only their
  // sound is asked for, so a late picture costs no decoding of pictures that
  // are never shown. They are asked of this frame's stream, which has not
  // passed them; those before a wrap of the range belong to the stream
  // before it and stay silent. A run that starts from the still up is heard
  // from its start frame.
  const int64_t gap = sample->ordinal - player->soundOrdinal_ - 1;
  if (gap > 0 && gap <= 2 * int64_t(std::lround(player->playbackTimescale_))) {
    for (int64_t back = gap; back >= 1; --back) {
      const int64_t index = player->indexForOrdinal(sample->ordinal - back);
      if (index < 0 || index >= sample->index) continue;
      player->pushSound(evaluate(sample->pin, player->soundContext(index, sample->stream)), sample->ordinal - back);
    }
  }
  sample->result = evaluate(sample->pin, sample->context);
  sample->evaluated = true;
  player->pushSound(sample->result, sample->ordinal);
  player->port_->_post(&VQPlayerBase::renderViewerSample, sample.get(), sample->device.get());
}

void VQPlayerBase::requestSoundAhead() {
  if (!audioPlayer_ || !soundAheadPort_ || state_ == Starting || state_ == Stopped) return;
  if (soundAheadPosted_.exchange(true)) return;
  const vq_sptr<VQSoundAheadJob> job = vq_new<VQSoundAheadJob>();
  if (!job) {
    soundAheadPosted_ = false;
    return;
  }
  job->player = this;
  soundAheadPort_->_post(&VQPlayerBase::evaluateSoundAhead, job.get(), nullptr);
}

int64_t VQPlayerBase::soundFrontier() {
  // From the sound heard, not from the clock's thread: a picture slow to
  // reach the screen holds that thread up, never the sound.
  int64_t clock = dueOrdinal_;
  double heard = 0;
  if (!displayLink_->isManual() && audioPlayer_->heardSeconds(heard) == zi_audio_player::Clock::Running)
    clock = std::max<int64_t>(clock, int64_t(std::floor(heard * playbackTimescale_)));
  return clock + std::max<int64_t>(1, std::lround(kSoundLeadSeconds * playbackTimescale_));
}

void VQPlayerBase::evaluateSoundAhead(zi_object *object, zi_object *) {
  VQPlayerBase *player = static_cast<const VQSoundAheadJob *>(object)->player;
  // Runs until the run stops, topping the sound up as it is heard.
  while (player->state_ != Stopped) {
    const vq_sptr<zi_pin> pin = vq_query<zi_pin>(player->pin() ? player->pin()->base() : nullptr);
    vq_sptr<zi_vwr_uid> stream;
    {
      std::lock_guard lock(player->requestLock_);
      stream = player->streamUid_;
    }
    const double rate = player->playbackTimescale_;
    const int64_t endF = rangeFrames(player->end_, rate);
    const bool bounded = !player->loopsPlayback_ && endF > rangeFrames(player->bgn_, rate);
    const int64_t upTo = player->soundFrontier();
    for (int64_t ordinal = player->soundOrdinal_ + 1; ordinal <= upTo && player->state_ != Stopped; ++ordinal) {
      const int64_t index = player->indexForOrdinal(ordinal);
      // Past an unlooped range's end there is nothing to hear; the frames
      // after a wrap belong to the pictures' next stream, heard with them.
      if ((bounded && index > endF) || player->indexForOrdinal(ordinal - 1) > index) break;
      player->pushSound(evaluate(pin, player->soundContext(index, stream)), ordinal);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  player->soundAheadPosted_ = false;
}

void VQPlayerBase::prepareNextSample(double drawnInNsHint) {
  // The clock's thread and the start both request: one at a time.
  std::lock_guard lock(requestLock_);
  if (stopRequested_) {
    // The run ends once its last picture is drawn and shown.
    if (sampleQueueSize() == 0 && inFlight_.load() == 0) stopPlayback();
    return;
  }
  const int64_t last = lastRequestedSample_;
  int64_t ordinal = requestedOrdinal_ + 1;
  // Drawn after its time, the next frame gives way to the one the clock
  // will want once it is drawn; the ones between are skipped (and heard).
  // The start requests its frames in order: the clock starts with the first.
  // A picture is shown at the first refresh after it is drawn, and never at
  // the one that asked for it.
  bool skips = false;
  if (state_ != Starting) {
    const int64_t now = displayLink_->now();
    const double drawnNs =
        (drawnInNsHint >= 0 ? drawnInNsHint : drawnInNs(now, requestedOrdinal_ < dueOrdinal_)) +
        1e9 / displayLink_->rate();
    const double shownAt = clockFramesAt(now + int64_t(drawnNs));
    const int64_t dueWhenShown =
        std::max(dueOrdinal_ + 1, std::isfinite(shownAt) ? int64_t(std::floor(shownAt)) : ordinal);
    skips = dueWhenShown > ordinal;
    if (skips) ordinal = dueWhenShown;
  }
  int64_t n = indexForOrdinal(ordinal);
  if (n <= last) {
    const int64_t endF = rangeFrames(end_, playbackTimescale_);
    if (!loopsPlayback_) {
      // A skip past the end still shows the range's last frame.
      if (last >= endF) {
        stopRequested_ = true;
        return;
      }
      ordinal = endF - startIndex_;
      n = endF;
    }
    // A stream only goes forward: the frames from the range's start are a new one.
    else
      streamUid_ = zi_vwr_uid::newStreamUid();
  }
  // A first request past the still up is planned, not late.
  if (skips && drawnInNsHint < 0) {
    state_ = Recovering;
    recoverySkipCount_ = int32_t(std::min<int64_t>(ordinal - requestedOrdinal_ - 1, INT32_MAX));
    recoveryTarget_ = n;
  }
  requestedOrdinal_ = ordinal;
  prepareSample(n, ordinal);
}

void VQPlayerBase::renderViewerSample(zi_object *object, zi_object *) {
  const vq_sptr<zi_vwr_sample> sample = vq_query<zi_vwr_sample>(object);
  if (!sample) return;
  VQPlayerBase *player = sample->player;
  // A playback request counts as ahead until its command ends.
  struct InFlight {
    VQPlayerBase *player;
    ~InFlight() {
      if (!player) return;
      player->drawingSince_ = kNotDrawing;
      player->inFlight_ -= 1;
    }
  } inFlight{player && sample->evaluated ? player : nullptr};
  if (player) {
    if (player->state_ == Stopped || player->isPassed(*sample)) return;
    if (inFlight.player) player->drawingSince_ = player->displayLink_->now();
    if (player->renderDelayHook_) player->renderDelayHook_(sample->index);
  }
  const uint64_t began = vq_host_time();
  const vq_sptr<zi_sample> result = sample->evaluated ? sample->result : evaluate(sample->pin, sample->context);
  sample->result = nullptr;
  if (player && !sample->evaluated) player->pushSound(result, sample->ordinal);
  if (sample->sampler) {
    const vq_recti rect = sample->sampler->_rect();
    const vq_sptr<zi_image> video = result ? VQEncodedAsVideo(result->_video()) : nullptr;
    // A movie picture shown as it is skips the scene's full-size passes: the
    // viewer's one draw converts and scales its planes.
    const vq_v2u frame = sample->frameSize.width && sample->frameSize.height
                             ? sample->frameSize
                             : vq_v2u{uint32_t(rect.width), uint32_t(rect.height)};
    sample->planesBuffer = VQPlainMoviePlanes(video, frame, &sample->planes);
    if (!sample->planesBuffer) {
      // A played composite leaves its encoding to the viewer's draw: one
      // full-size pass fewer. Stills are drawn as the export draws them.
      const vq_sptr<zi_image> composite =
          player && VQVideoEncodingInViewer() ? VQCompositeBeforeEncoding(video) : nullptr;
      sample->encodeInViewer = composite != nullptr;
      const vq_sptr<zi_camera> camera = vq_camera_create({0, 0, std::sqrt(3.0)}, {0, 0, 0}, {0, 1, 0}, 60.0,
                                                         double(rect.width), double(rect.height), 0.1, 100.0);
      const vq_sptr<zi_image> image = vq_image_from_scene(composite ? composite : video, camera);
      const vq_sptr<zi_sampler> sampler = vq_sampler_create(
          image.get(), {rect.x, rect.y}, {uint32_t(rect.width), uint32_t(rect.height)}, sample->sampler->_format(),
          sample->sampler->_wrap_s(), sample->sampler->_wrap_t(), sample->sampler->_filter(),
          sample->sampler->_target());
      // Drawn where the viewer samples it; a scene that needs others drawn first is read back and uploaded.
      const vq_sptr<zi_image_from_scene> scene = vq_query<zi_image_from_scene>(image);
      // A movie picture at the bottom goes to the viewer's draw as its planes:
      // only the box of the scene over it is drawn here, a title's instead of
      // the frame's every pass.
      vq_sptr<zi_image> under;
      vq_ycbcr::planes planes{};
      const vq_sptr<zi_pbo> underPlanes = composite ? VQPlainMovieUnder(composite, frame, &planes, &under) : nullptr;
      if (underPlanes && vq_scene_render_over(scene.get(), under.get(), sampler.get(), sample->device.get(),
                                              &sample->drawn, &sample->over)) {
        // Covering the frame, the drawing is the whole picture.
        if (!vq_recti_is_whole(sample->over, rect.width, rect.height)) {
          sample->planesBuffer = underPlanes;
          sample->planes = planes;
        } else {
          sample->over = {0, 0, 0, 0};
        }
      } else if (!vq_scene_render_to_texture(scene.get(), sampler.get(), sample->device.get(), &sample->drawn)) {
        sample->texture = vq_texture_create(sampler.get(), sample->device.get());
        if (sample->texture) sample->texture->_gl_name();
      }
    }
  }
  sample->renderNs = int64_t(vq_host_time() - began);
  if (!player) return;
  if (sample->evaluated) player->noteFrameDone(*sample);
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
  followSound();
  const double rate = playbackTimescale_;
  int64_t i = rangeFrames(playbackRunningTime_ + playbackStartingTime_, rate);
  const int64_t startFrames = rangeFrames(playbackStartingTime_, rate);
  dueOrdinal_ = std::max<int64_t>(0, i - startFrames);
  clockFrames_ = (playbackRunningTime_ + playbackStartingTime_) * rate - double(startFrames);
  if (timeScale > 0) clockNs_ = int64_t(double(videoTime) * (1e9 / double(timeScale)));
  const int64_t bgnF = rangeFrames(bgn_, rate), endF = rangeFrames(end_, rate);
  if (endF > bgnF) i = bgnF + (i - bgnF) % (endF - bgnF);
  return i;
}

void VQPlayerBase::followSound() {
  // The sound heard is the clock: a late sound callback delays the pictures
  // with it instead of the sound skipping to catch up with them. A manual
  // clock (tests) keeps its own time, and so does a run whose device takes
  // no sound.
  if (!audioPlayer_ || displayLink_->isManual() || soundClockLost_) return;
  double heard = 0;
  switch (audioPlayer_->heardSeconds(heard)) {
  case zi_audio_player::Clock::Running: playbackRunningTime_ = heard; break;
  case zi_audio_player::Clock::Waiting: playbackRunningTime_ = 0; break;
  case zi_audio_player::Clock::None: soundClockLost_ = true; break;
  }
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
  const int64_t due = dueOrdinal_;
  if (lastDisplayedOrdinal_ < due) showDue(i, due);
  requestSoundAhead();
  // Every refresh may request: a slow picture's successor is asked for as
  // soon as the port has room, not at the next frame time.
  requestAhead();
}

void VQPlayerBase::showDue(int64_t index, int64_t due) {
  // The newest picture whose time has come is shown, late or not: it is
  // nearer the clock than the one up. Those before it leave the queue.
  vq_sptr<zi_vwr_sample> newest;
  for (vq_sptr<zi_vwr_sample> head = sampleQueueTop(); head && head->ordinal <= due; head = sampleQueueTop())
    newest = sampleQueueDequeue();
  // Until the run's first picture is up, the playhead stays with the still
  // shown: it moves with the pictures, and the window is not redrawn for it
  // while that picture is being drawn.
  if (newest && newest->ordinal > lastDisplayedOrdinal_) show(newest);
  else if (lastDisplayedOrdinal_ >= 0) updatePlayerPlaybackInfoWithTimestamp(vq_time_from_frames(index, timescale_));
  if (!newest || newest->ordinal != due) {
    lateCount_ += 1;
    return;
  }
  if (state_ == Recovering) {
    state_ = Playing;
    recoveryTarget_ = 0;
  }
  lateCount_ = 0;
}

void VQPlayerBase::show(const vq_sptr<zi_vwr_sample> &sample) {
  // Drawn and swapped here, on the clock's thread: the rate measured below
  // counts pictures put on the screen, not pictures handed to another thread.
  bool swapped = false;
  if (VQViewerBase *viewer = viewer_) {
    viewer->setSample(sample);
    swapped = viewer->drawNow();
    if (swapped) picturesShown_ += 1;
  }
  // The swap returned: the run's first picture is on screen and the requests
  // held for it go on now. Not drawn here, a later swap or a short while ends the hold.
  int64_t awaited = kFirstPictureAwaited;
  firstPictureShownAt_.compare_exchange_strong(awaited, swapped ? kFirstPictureUp : displayLink_->now());
  updatePlayerPlaybackInfoWithSample(sample);
  lastDisplayedSample_ = sample->index;
  lastDisplayedOrdinal_ = sample->ordinal;
  measureRate();
}
