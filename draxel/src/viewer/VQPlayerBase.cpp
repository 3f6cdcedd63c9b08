// The player object: creation, the start and stop of a run, its settable
// properties and the playback notifications.

#include "viewer/VQPlayerBase.h"

#include "viewer/VQViewerBase.h"

#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "document/VQFrameRequests.h"

#include "vqbase/vq_graph.h"
#include "vqbase/vq_library.h"
#include "vqbase/vq_media.h"
#include "vqbase/vq_pixbuf.h"
#include "vqbase/vq_time.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>


#include <cmath>
#include <cstdio>

namespace {
constexpr double kDefaultTimescale = 30000.0 / 1001.0;
constexpr int64_t kMaxFrameIndex = int64_t(1) << 53;

int64_t clampedFrames(double t, double rate) {
  const double frames = t * rate;
  if (!std::isfinite(frames)) return 0;
  if (frames >= double(kMaxFrameIndex)) return kMaxFrameIndex;
  if (frames <= -double(kMaxFrameIndex)) return -kMaxFrameIndex;
  return vq_time_to_frames(t, rate);
}

double screenRefreshRate() {
  const QScreen *screen = QGuiApplication::primaryScreen();
  const double rate = screen ? screen->refreshRate() : 0;
  return std::isfinite(rate) && rate > 0 ? rate : 60.0;
}

vq_sptr<zi_context> engineContext(const std::shared_ptr<VQObject> &object) {
  return vq_query<zi_context>(object ? object->base() : nullptr);
}
} // namespace

VQPlayerBase::VQPlayerBase(VQViewerBase *viewer, bool manualDisplayLink, QObject *parent)
    : QObject(parent), viewer_(viewer) {
  timescale_ = kDefaultTimescale;
  createResources();
  displayLink_ = std::make_unique<VQDisplayLink>(screenRefreshRate(), manualDisplayLink);
  displayLink_->setCallback([this](int64_t t, int32_t scale) { tick(t, scale); });
  queue_ = zi_vwr_smp_queue::create();
  setVolume(1.0);
  opQueue_ = std::make_unique<VQOperationQueue>(QStringLiteral("Player Command Queue"), 1);
  lastRequestedSample_ = -1;
  playing_ = false;
  if (viewer_) {
    connect(viewer_, &VQViewerBase::aboutToBeDestroyed, this, &VQPlayerBase::releaseViewer, Qt::DirectConnection);
    // A swap after the run's first picture went to the viewer puts it on screen.
    connect(viewer_, &VQViewerBase::frameSwapped, this, [this] {
      int64_t shownAt = firstPictureShownAt_;
      if (shownAt != kFirstPictureAwaited && shownAt != kFirstPictureUp)
        firstPictureShownAt_.compare_exchange_strong(shownAt, kFirstPictureUp);
    }, Qt::DirectConnection);
  }
  if (viewer_) viewer_->setInPlaybackMode(false);
}

void VQPlayerBase::stopThreads() {
  displayLink_->stop();
  playing_ = false;
  state_ = Stopped;
}

void VQPlayerBase::releaseViewer() {
  // The clock's thread draws into the viewer and render commands read its
  // size: both are done before it goes (a quit while playing tears the
  // window down with the clock still running).
  stopThreads();
  flushPorts();
  dropPrimedStream(true);
  if (audioPlayer_) audioPlayer_->stop();
  viewer_ = nullptr;
}

VQPlayerBase::~VQPlayerBase() {
  stopThreads();
  // A start or stop still queued finishes first. Its work needs nothing from
  // the main thread, and the event loop must not turn here: the window
  // closing may have taken the views that its notifications would reach.
  opQueue_->blockUntilAllOperationsAreFinished();
  // No render command may outlive the player its samples point at.
  flushPorts();
  dropPrimedStream(true);
  if (audioPlayer_) {
    audioPlayer_->stop();
  }
  queue_->drain();
}

void VQPlayerBase::waitForRequestedFrames() {
  // A port runs its commands in order: an empty one completes after them. The
  // sound port posts pictures, so it goes first. The sound ahead runs for the
  // whole run and is not waited for here.
  for (const vq_sptr<zi_port> &port : {soundPort_, port_})
    if (port) vq_event_wait(port->_post(nullptr, nullptr, nullptr).get());
}

void VQPlayerBase::flushPorts() {
  // The run is stopped: the sound ahead ends, then the frames requested.
  if (soundAheadPort_) vq_event_wait(soundAheadPort_->_post(nullptr, nullptr, nullptr).get());
  waitForRequestedFrames();
}

void VQPlayerBase::createResources() {
  device_ = zi_device::device_from_mask(1);
  if (!device_) std::fputs("player: no GPU device; nothing will be rendered\n", stderr);
  port_ = vq_port_create(1, 1, zi_string::create("velmora.player"));
  soundPort_ = vq_port_create(1, 1, zi_string::create("velmora.player.sound"));
  soundAheadPort_ = vq_port_create(1, 1, zi_string::create("velmora.player.sound_ahead"));
  if (viewer_) viewer_->setConfig(0);
  audioPlayer_ = zi_audio_player::create();
}

std::shared_ptr<VQObject> VQPlayerBase::pin() const {
  std::lock_guard lock(propertyLock_);
  return pin_;
}
void VQPlayerBase::setPin(const std::shared_ptr<VQObject> &pin) {
  std::lock_guard lock(propertyLock_);
  pin_ = pin;
}
std::shared_ptr<VQObject> VQPlayerBase::context() const {
  std::lock_guard lock(propertyLock_);
  return context_;
}
void VQPlayerBase::setContext(const std::shared_ptr<VQObject> &context) {
  std::lock_guard lock(propertyLock_);
  context_ = context;
}
vq_sptr<zi_context> VQPlayerBase::playbackContext() const {
  std::lock_guard lock(propertyLock_);
  return playbackContext_;
}

bool VQPlayerBase::isBusy() const {
  std::lock_guard lock(const_cast<std::mutex &>(stillLock_));
  return busy_;
}

void VQPlayerBase::setCatalog(const std::shared_ptr<VQObject> &catalog) {
  const vq_sptr<zi_object> now = catalog_ ? catalog_->base() : nullptr;
  const vq_sptr<zi_object> next = catalog ? catalog->base() : nullptr;
  if (now == next && bool(catalog_) == bool(catalog)) return;
  catalog_ = catalog;
  if (!catalog) return;
  const vq_sptr<zi_context> current = engineContext(context());
  const vq_sptr<zi_context> rebuilt = zi_context::create(vq_query<zi_library>(next), current ? current->_time() : 0,
                                                         current ? current->_dict() : nullptr);
  std::lock_guard lock(propertyLock_);
  playbackContext_ = rebuilt;
}

void VQPlayerBase::setPlayhead(double t) {
  if (vq_time_compare(t, playhead_) == 0) return;
  playhead_ = t;
  const vq_sptr<zi_context> current = engineContext(context());
  setContext(VQObject::newWithObject(current ? current->_with_time(t) : nullptr));
}

void VQPlayerBase::setVolume(double v) {
  if (v == volume_) return;
  volume_ = v;
  if (audioPlayer_) audioPlayer_->set_volume(float(v));
}

QVariant VQPlayerBase::handle() const {
  std::lock_guard lock(const_cast<std::mutex &>(stillLock_));
  const QVariantList options = lastFramesInfo_.value(QStringLiteral("options")).toList();
  return options.isEmpty() ? QVariant() : options.first().toMap().value(VQInfoHandle);
}

void VQPlayerBase::saveSample(const vq_sptr<zi_vwr_sample> &sample) {
  if (queue_) queue_->push(sample);
}
vq_sptr<zi_vwr_sample> VQPlayerBase::sampleQueueDequeue() { return queue_ ? queue_->pop() : nullptr; }
vq_sptr<zi_vwr_sample> VQPlayerBase::sampleQueueTop() { return queue_ ? queue_->top() : nullptr; }
int64_t VQPlayerBase::sampleQueueSize() const { return queue_ ? queue_->size() : 0; }

vq_sptr<zi_sampler> VQPlayerBase::viewerSampler() const {
  return samplerOfSize(viewer_ ? viewer_->format() : QSizeF());
}

vq_sptr<zi_sampler> VQPlayerBase::playbackSampler() const {
  // Played pictures are drawn at the size they are shown: pixels the screen
  // would only scale away cost the scene's every pass. Never above the
  // format, and at its aspect (the scene's framing does not depend on size).
  const QSizeF format = viewer_ ? viewer_->format() : QSizeF();
  const QSizeF shown = viewer_ ? viewer_->shownPictureSize() : QSizeF();
  if (!(format.width() > 0 && format.height() > 0 && shown.width() > 0 && shown.height() > 0))
    return samplerOfSize(format);
  const double scale = std::min(1.0, std::max(shown.width() / format.width(), shown.height() / format.height()));
  if (!std::isfinite(scale) || scale <= 0) return samplerOfSize(format);
  return samplerOfSize({std::max(1.0, std::round(format.width() * scale)),
                        std::max(1.0, std::round(format.height() * scale))});
}

vq_v2u VQPlayerBase::pixelSides(const QSizeF &size) {
  // Sides are capped; a zero side makes no sampler and so no texture.
  const auto side = [](double v) { return uint32_t(std::isfinite(v) ? std::clamp(v, 0.0, 16384.0) : 0.0); };
  return {side(size.width()), side(size.height())};
}

vq_sptr<zi_sampler> VQPlayerBase::samplerOfSize(const QSizeF &size) {
  return vq_sampler_create(nullptr, {0, 0}, pixelSides(size), vq_pixel_format(vq_type_f16, 1, 0), 0, 0, 1, 0);
}

void VQPlayerBase::failStart(const char *what) {
  std::fprintf(stderr, "playback cannot start: %s\n", what);
  enqueuePlayerNotification(VQPlayerWillStopPlaybackNotification, {});
  playing_ = false;
  state_ = Stopped;
  enqueuePlayerNotification(VQPlayerDidStopPlaybackNotification, {{VQInfoTimestamp, playhead_}});
}

void VQPlayerBase::startPlayback() {
  // A run already playing is not started over under its clock (its queue has one consumer).
  if (playing_) return;
  cancelStillPriming();
  if (!std::isfinite(timescale_) || timescale_ <= 0) {
    std::fputs("playback timescale is zero\n", stderr);
    timescale_ = kDefaultTimescale;
  }
  vq_sptr<zi_context> context = engineContext(this->context());
  if (context && catalog_) context = context->_with_catalog(vq_query<zi_library>(catalog_->base()));
  {
    std::lock_guard lock(propertyLock_);
    playbackContext_ = context;
  }
  playbackTimescale_ = timescale_;
  if (!device_) return failStart("no GPU device");
  if (!port_) return failStart("no render port");
  if (!displayLink_) return failStart("no display clock");
  prepareForPlayback();
}

void VQPlayerBase::prepareForPlayback() {
  // One consumer of the queue at a time: a stop still draining it finishes first.
  if (pendingStop_) {
    pendingStop_->waitUntilFinished();
    pendingStop_.reset();
  }
  if (!heapForRun_) heapForRun_.emplace();
  const vq_sptr<zi_context> context = playbackContext();
  const int64_t start = clampedFrames(context ? context->_time() : 0, playbackTimescale_);
  // Every run starts afresh from its first frame: nothing drawn for another run is shown.
  queue_->drain();
  dueOrdinal_ = 0;
  clockFrames_ = 0;
  clockNs_ = displayLink_->now();
  frameNs_ = 0;
  recentFrames_ = 0;
  framesDone_ = 0;
  firstPictureShownAt_ = kFirstPictureUp;
  lastFrameDoneAt_ = 0;
  // The rate reported is this run's: none until it has shown frames, and
  // never one measured across the pause before it.
  resetRateMeasurement();
  fps_ = 0;
  sampler_ = playbackSampler();
  frameSize_ = pixelSides(viewer_ ? viewer_->format() : QSizeF());
  if (sampler_) vq_texture_cache(device_.get())->_reserve(sampler_.get(), 24);
  // A composited picture and the layers drawn for it are drawn into plain
  // textures of its shape, which come back to the cache as they are let go:
  // kept for the run, the frames ahead reuse them instead of making new ones.
  const vq_recti drawn = sampler_ ? sampler_->_rect() : vq_recti{};
  drawnShape_ = sampler_ ? vq_sampler_create(nullptr, {0, 0}, {uint32_t(drawn.width), uint32_t(drawn.height)},
                                             sampler_->_format(), 0, 0, 0, 0)
                         : nullptr;
  if (drawnShape_) vq_texture_cache(device_.get())->_reserve(drawnShape_.get(), 24);
  const vq_sptr<zi_vwr_sample> still = stillAtStart(start);
  const int64_t stillNs = still ? std::max<int64_t>(still->renderNs, 1) : 0;
  playing_ = true;
  state_ = Starting;
  opQueue_->addOperation([this, start, stillNs] { startOperation(start, stillNs); });
  displayLink_->start();
}

vq_sptr<zi_vwr_sample> VQPlayerBase::stillAtStart(int64_t start) {
  if (!viewer_) return {};
  {
    std::lock_guard lock(stillLock_);
    if (busy_ || !nextFramesInfo_.isEmpty()) return {};
  }
  const vq_sptr<zi_array> shown = viewer_->samples();
  const vq_sptr<zi_vwr_sample> still = viewer_->sample();
  const vq_sptr<zi_pin> pin = vq_query<zi_pin>(this->pin() ? this->pin()->base() : nullptr);
  if (!shown || shown->_count() != 1 || !still || still->ordinal >= 0 || !pin || still->pin != pin ||
      !still->context)
    return {};
  const bool drawn = still->drawn.name || still->texture || still->planesBuffer;
  return drawn && clampedFrames(still->context->_time(), playbackTimescale_) == start ? still : nullptr;
}

void VQPlayerBase::startOperation(int64_t start, int64_t stillNs) {
  const double r = playbackTimescale_;
  const double soundRate = soundRateFor(r);
  if (audioPlayer_) audioPlayer_->_ready(uint64_t(std::lround(soundRate / r)), soundRate);
  std::lock_guard lock(requestLock_);
  streamUid_ = takePrimedStream(start);
  startIndex_ = start;
  requestedOrdinal_ = 0;
  soundOrdinal_ = -1;
  if (stillNs > 0) return startFromStill(start, stillNs);
  prepareSample(start, 0);
  // The rest of the frames ahead go behind the first on the port: playback
  // starts with the first, and each frame shown asks for one more.
  for (int64_t k = 1; k < aheadDepth() && !stopRequested_; ++k) prepareNextSample();
}

void VQPlayerBase::startFromStill(int64_t start, int64_t stillNs) {
  // The still up is the run's first picture: drawing it again would only put
  // off the first one that moves. The clock starts from it now, and the first
  // request is for the frame due once drawn, in the time the still took (its
  // sources open and seek as the still's did) but at most two frame times:
  // a first picture drawn late shows at once, one drawn early waits for its
  // time, and the still may have paid for a cold start. The pace of the later
  // ones is measured as they come.
  requestedOrdinal_ = 0;
  lastRequestedSample_ = start;
  firstPictureShownAt_ = kFirstPictureAwaited;
  reallyStartPlayback();
  prepareNextSample(std::min(double(stillNs), 2e9 / playbackTimescale_));
}

void VQPlayerBase::reallyStartPlayback() {
  if (!playing_) return;
  if (viewer_) viewer_->setInPlaybackMode(true);
  isBgnFrame_ = true;
  clockFrames_ = 0;
  clockNs_ = displayLink_->now();
  soundClockLost_ = false;
  state_ = Playing;
  if (audioPlayer_) audioPlayer_->start();
  recoverySkipCount_ = 0;
  recoveryTarget_ = 0;
  lateCount_ = 0;
  enqueuePlayerNotification(VQPlayerDidStartPlaybackNotification, {});
}

void VQPlayerBase::stopPlayback() {
  if (isStopping_.exchange(true)) return;
  enqueuePlayerNotification(VQPlayerWillStopPlaybackNotification, {});
  playing_ = false;
  if (viewer_) viewer_->setInPlaybackMode(false);
  isBgnFrame_ = true;
  stopRequested_ = false;
  displayLink_->stop();
  if (audioPlayer_) audioPlayer_->stop();
  pendingStop_ = opQueue_->addOperation([this] { stopOperation(); });
  state_ = Stopped;
  enqueuePlayerNotification(VQPlayerDidStopPlaybackNotification, {{VQInfoTimestamp, playhead_}});
}

void VQPlayerBase::stopOperation() {
  flushPorts();
  queue_->drain();
  // The run's movie streams let go of their codecs and pictures, those of the
  // picture left on screen too: a frame shown holds its decoder.
  vq_sptr<zi_vwr_uid> run;
  {
    std::lock_guard lock(requestLock_);
    run = streamUid_;
  }
  vq_media_end_schedule(run.get());
  // The textures kept for playback go with it, and the spares its decoded
  // frames were uploaded into: two dozen full-size pictures and a few more
  // would otherwise stay held until the next playback, or for good.
  if (device_ && sampler_) vq_texture_cache(device_.get())->_drop(sampler_.get());
  if (device_ && drawnShape_) vq_texture_cache(device_.get())->_drop(drawnShape_.get());
  if (device_) vq_texture_cache(device_.get())->_release_spares();
  if (device_) vq_texture_release_plane_uploads(device_.get());
  // What was deleted keeps its storage until each context that sampled it
  // flushes: the DRAW thread's now, the viewer's at its next paint.
  if (device_) vq_texture_settle_deletes(device_.get());
  if (VQViewerBase *viewer = viewer_)
    QMetaObject::invokeMethod(viewer, [viewer] { viewer->update(); }, Qt::QueuedConnection);
  // The run's decoders, each with its frames and threads, are not kept for a
  // next run; what they and the pictures freed goes back to the system, not
  // to the allocator's arenas of the threads that rendered them.
  vq_media_release_idle();
  // Trims the heap once no other run holds it.
  heapForRun_.reset();
  isStopping_ = false;
}

void VQPlayerBase::enqueuePlayerNotification(const QString &name, const QVariantMap &info) {
  // Observers always hear playback on the main thread, after the poster moved on.
  QPointer<VQPlayerBase> self(this);
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [self, name, info] {
        if (self) VQNotificationCenter::defaultCenter().post(name, self.data(), info);
      },
      Qt::QueuedConnection);
}

QVariantMap VQPlayerBase::playbackInfoBase(double t) const {
  QVariantMap info{{VQInfoTimestamp, t}};
  const QVariant h = handle();
  if (playing_ && h.isValid()) info.insert(VQInfoHandle, h);
  const int64_t state = state_.load();
  if (playing_ && (state == Recovering || state == Late)) info.insert(VQPlaybackStatusLate, true);
  return info;
}

void VQPlayerBase::updatePlayerPlaybackInfoWithSample(const vq_sptr<zi_vwr_sample> &sample) {
  const auto context = VQObject::newWithObject(sample ? sample->context : nullptr);
  const auto pin = VQObject::newWithObject(sample ? sample->pin : nullptr);
  setContext(context);
  setPin(pin);
  const double t = sample && sample->context ? sample->context->_time() : 0;
  setPlayhead(t);
  QVariantMap info = playbackInfoBase(t);
  info.insert(VQInfoPin, QVariant::fromValue(pin));
  info.insert(VQInfoContext, QVariant::fromValue(context));
  enqueuePlayerNotification(VQPlayerPlaybackInfoNotification, info);
}

void VQPlayerBase::updatePlayerPlaybackInfoWithTimestamp(double t) {
  // Refreshes between two frame times tell the pane nothing new.
  if (vq_time_compare(t, playhead_) == 0) return;
  setPlayhead(t);
  enqueuePlayerNotification(VQPlayerPlaybackInfoNotification, playbackInfoBase(t));
}
