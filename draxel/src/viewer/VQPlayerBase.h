#pragma once
// Playback of an output pin in the viewer at the item's frame rate, with
// sound: each requested frame is evaluated on the sound port (its sound queued
// at once), drawn on the player's engine port into a texture the viewer
// samples, queued lock-free, and shown by the display clock from the first
// frame drawn. Each frame has its place in the run (its ordinal); a request
// that would be drawn after its time skips to the frame the clock will want
// when the drawing is done, so late playback drops frames evenly.
// Outside playback it renders still frames (one, two or four) for the viewer.

#include "viewer/VQDisplayLink.h"
#include "viewer/VQPlaybackHeap.h"
#include "viewer/zi_audio_player.h"
#include "viewer/zi_vwr_sample.h"

#include "kit/VQOperationQueue.h"
#include "library/VQObject.h"

#include "vqbase/vq_port.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

class QTimer;

#include <array>
#include <atomic>
#include <climits>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class VQViewerBase;

inline const QString VQPlaybackStatusLate = QStringLiteral("VQPlaybackStatusLate");

class VQPlayerBase : public QObject {
  Q_OBJECT
public:
  enum State : int64_t { Starting = 0, Stopped = 1, Playing = 2, Recovering = 3, Late = 4 };

  // A player drawing into viewer; a manual display link for tests.
  explicit VQPlayerBase(VQViewerBase *viewer, bool manualDisplayLink = false, QObject *parent = nullptr);
  ~VQPlayerBase() override;

  void startPlayback();
  void stopPlayback();
  void reallyStartPlayback();

  // Stills outside playback.
  void displayFramesForPins(const QVariantList &pins, const QVariantList &contexts, const QVariantList &options);
  void displayFrameForPin(const QVariant &pin, const QVariant &context, const QVariantMap &options);

  // What to play; read afresh at each request.
  std::shared_ptr<VQObject> pin() const;
  void setPin(const std::shared_ptr<VQObject> &pin);
  std::shared_ptr<VQObject> context() const;
  void setContext(const std::shared_ptr<VQObject> &context);
  std::shared_ptr<VQObject> catalog() const { return catalog_; }
  void setCatalog(const std::shared_ptr<VQObject> &catalog);
  double timescale() const { return timescale_; }
  void setTimescale(double rate) { timescale_ = rate; }
  double bgn() const { return bgn_; }
  void setBgn(double t) { bgn_ = t; }
  double end() const { return end_; }
  void setEnd(double t) { end_ = t; }
  int64_t stepSize() const { return stepSize_; }
  void setStepSize(int64_t step) { stepSize_ = step; }
  bool loopsPlayback() const { return loopsPlayback_; }
  void setLoopsPlayback(bool loops) { loopsPlayback_ = loops; }
  double playhead() const { return playhead_; }
  void setPlayhead(double t);
  double volume() const { return volume_; }
  double getVolume() const { return volume_; }
  void setVolume(double v);
  double fps() const { return fps_.load(); }
  // Playback pictures drawn and swapped in this player's life.
  int64_t picturesShown() const { return picturesShown_.load(); }
  QVariant handle() const;

  // Outside playback, a still left up a moment has a playback stream opened
  // and standing at its frame: Play then draws from it without opening or
  // seeking a decoder. True once that stream has its frame.
  bool isPrimedForPlayback() const;

  bool isPlaying() const { return playing_.load(); }
  bool isBusy() const;
  int64_t playbackState() const { return state_.load(); }
  int32_t recoverySkipCount() const { return recoverySkipCount_; }
  int32_t lateCount() const { return lateCount_; }
  int64_t lastRequestedSample() const { return lastRequestedSample_.load(); }
  int64_t lastDisplayedSample() const { return lastDisplayedSample_; }
  int64_t recoveryTarget() const { return recoveryTarget_; }
  VQViewerBase *viewer() const { return viewer_; }
  zi_audio_player *audioPlayer() const { return audioPlayer_.get(); }
  VQDisplayLink *displayLink() const { return displayLink_.get(); }
  VQOperationQueue *opQueue() const { return opQueue_.get(); }
  zi_vwr_uid *streamUid() const { return streamUid_.get(); }
  vq_sptr<zi_context> playbackContext() const;
  bool hasResources() const { return port_ && device_; }

  // Queue access.
  void saveSample(const vq_sptr<zi_vwr_sample> &sample);
  vq_sptr<zi_vwr_sample> sampleQueueDequeue();
  vq_sptr<zi_vwr_sample> sampleQueueTop();
  int64_t sampleQueueSize() const;
  bool sampleQueueIsEmpty() const { return sampleQueueSize() == 0; }

  // Requests of the render pipeline.
  vq_sptr<zi_event> prepareSample(int64_t index, int64_t ordinal);
  // What frame index is evaluated in: a request of that playback stream while playing.
  vq_sptr<zi_context> frameContext(int64_t index, const vq_sptr<zi_vwr_uid> &stream) const;
  // A run's request of stream at time t: what its frames are evaluated in.
  static vq_sptr<zi_context> streamContext(const vq_sptr<zi_context> &run, double t, double rate, double soundRate,
                                           const vq_sptr<zi_vwr_uid> &stream);
  // The sound device's rate for pictures at rate.
  static double soundRateFor(double rate);
  // The same asking for sound alone: a frame whose picture is dropped.
  vq_sptr<zi_context> soundContext(int64_t index, const vq_sptr<zi_vwr_uid> &stream) const;
  // drawnInNsHint: how long the request will take to draw, when known better
  // than from the recent pictures (-1: from them).
  void prepareNextSample(double drawnInNsHint = -1);
  int64_t sampleIndexForTime(int64_t videoTime, int32_t timeScale);
  // One display refresh.
  void tick(int64_t videoTime, int32_t timeScale);

  // Tests: the GPU device given up, as on a machine without one: a start then fails.
  void dropDeviceForTests() { device_.reset(); }
  // Tests: runs before each render command evaluates (a slow renderer).
  void setRenderDelayHook(std::function<void(int64_t index)> hook) { renderDelayHook_ = std::move(hook); }
  // Tests on a manual clock: returns once every frame requested so far is rendered.
  void waitForRequestedFrames();
  // Frames requested ahead of the one showing; playback starts with the first.
  static int aheadDepth();
  // The range rule: n wrapped into [bgn, end] frames when the reference lies in it.
  int64_t wrapped(int64_t n, int64_t reference) const;
  // Process-wide shown-frame measurement.
  static void resetRateMeasurement();

private:
  void createResources();
  void stopThreads();
  // Waits for every command posted so far, sound then pictures.
  void flushPorts();
  void releaseViewer();
  void prepareForPlayback();
  // On the command queue; stillNs: the still up is the start frame, drawn in that time (0: none is).
  void startOperation(int64_t start, int64_t stillNs);
  void startFromStill(int64_t start, int64_t stillNs);
  // The still shown when it is the run's start frame: one picture of the pin
  // played, at that frame, drawn, and no newer still on its way.
  vq_sptr<zi_vwr_sample> stillAtStart(int64_t start);
  void stopOperation();
  void enqueuePlayerNotification(const QString &name, const QVariantMap &info);
  void updatePlayerPlaybackInfoWithSample(const vq_sptr<zi_vwr_sample> &sample);
  void updatePlayerPlaybackInfoWithTimestamp(double t);
  QVariantMap playbackInfoBase(double t) const;
  // The format's full size: stills, thumbnails and what is not played.
  vq_sptr<zi_sampler> viewerSampler() const;
  // Playback's: the picture's size on screen, at most the format's.
  vq_sptr<zi_sampler> playbackSampler() const;
  // A picture size in whole pixels, each side capped.
  static vq_v2u pixelSides(const QSizeF &size);
  static vq_sptr<zi_sampler> samplerOfSize(const QSizeF &size);
  void runStillRequest(const vq_sptr<zi_array> &list, const QVariantList &options, const vq_sptr<zi_event> &done);
  void measureRate();
  // On the main thread: a still just up; once it has settled, its playback stream opens ahead of Play.
  void scheduleStillPriming();
  void cancelStillPriming();
  void primeForPlayback();
  // On the sound-ahead port: the primed stream evaluates its first frame.
  static void evaluatePrimedFrame(zi_object *job, zi_object *);
  // The run's stream: the primed one when it stands at the run's start, else a new one.
  vq_sptr<zi_vwr_uid> takePrimedStream(int64_t start);
  // The primed stream given up; its decoders let go on the sound-ahead port, or at once.
  void dropPrimedStream(bool wait);
  // On the clock's thread: the run's time from the sound heard, while it is heard.
  void followSound();
  static void renderViewerSample(zi_object *sample, zi_object *device);
  // On the sound port, in request order: evaluates a requested frame, queues
  // its sound (and that of frames skipped before it), then asks for its picture.
  static void evaluateViewerSample(zi_object *sample, zi_object *);
  static vq_sptr<zi_sample> evaluate(const vq_sptr<zi_pin> &pin, const vq_sptr<zi_context> &context);
  void pushSound(const vq_sptr<zi_sample> &result, int64_t ordinal);
  // On the clock's thread: keeps the sound queued about half a second past
  // the clock, evaluated alone on a port of its own, so the sound never waits
  // for pictures and the clock it drives runs while they are late.
  void requestSoundAhead();
  static void evaluateSoundAhead(zi_object *job, zi_object *);
  // The last frame whose sound should be queued by now.
  int64_t soundFrontier();
  // One more frame, unless the frames ahead are all requested.
  void requestAhead();
  // Whether requests wait for the first picture of a run from the still to be on screen.
  bool holdsForFirstPicture();
  // The frame at that place in the run: the range's wrap applied.
  int64_t indexForOrdinal(int64_t ordinal) const;
  // From now until a request made now is drawn (ns): the pictures on the
  // way before it and itself, at the recent time per picture. Behind: the
  // newest request has passed, and those waiting give way to this one.
  double drawnInNs(int64_t now, bool behind) const;
  // The clock's place in the run (frames, fractional) at that display time.
  double clockFramesAt(int64_t ns) const;
  // A frame whose time passed while a later one, not yet due, is requested: not worth drawing.
  bool isPassed(const zi_vwr_sample &sample) const;
  // On the render port, a playback picture drawn.
  void noteFrameDone(const zi_vwr_sample &sample);
  // One refresh with a new due frame: the newest picture whose time has come.
  void showDue(int64_t index, int64_t due);
  void show(const vq_sptr<zi_vwr_sample> &sample);
  void failStart(const char *what);

  mutable std::mutex propertyLock_;
  std::recursive_mutex requestLock_; // the request cursor: lastRequestedSample_, requestedOrdinal_, streamUid_
  std::mutex stillLock_;
  std::atomic<bool> isBgnFrame_{true};
  double playbackRunningTime_ = 0;
  double playbackStartingTime_ = 0;
  std::atomic<double> playbackTimescale_{24.0};
  vq_sptr<zi_sampler> sampler_;
  vq_v2u frameSize_{}; // the format's, which sampler_ may draw smaller
  vq_sptr<zi_sampler> drawnShape_; // sampler_'s shape, sampled any way: what scenes are drawn into
  vq_sptr<zi_vwr_smp_queue> queue_;
  vq_sptr<zi_vwr_uid> streamUid_;
  vq_sptr<zi_device> device_;
  vq_sptr<zi_port> port_;
  vq_sptr<zi_port> soundPort_;
  vq_sptr<zi_port> soundAheadPort_;
  std::atomic<bool> soundAheadPosted_{false};
  std::mutex soundPushLock_; // sounds are queued from both sound ports, in order
  std::atomic<int64_t> inFlight_{0};    // requested, picture not done
  std::atomic<int64_t> soundOrdinal_{-1}; // the last frame whose sound was queued
  std::unique_ptr<VQDisplayLink> displayLink_;
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> isStopping_{false};
  std::atomic<bool> playing_{false};
  bool loopsPlayback_ = false;
  bool busy_ = false;
  int32_t recoverySkipCount_ = 0;
  int32_t lateCount_ = 0;
  std::shared_ptr<VQObject> pin_;
  std::shared_ptr<VQObject> context_;
  std::shared_ptr<VQObject> catalog_;
  double timescale_ = 30000.0 / 1001.0;
  double bgn_ = 0, end_ = 0;
  int64_t stepSize_ = 0;
  std::atomic<double> fps_{0};
  std::atomic<int64_t> picturesShown_{0};
  QPointer<VQViewerBase> viewer_;
  double volume_ = 1.0;
  QVariantMap lastFramesInfo_;
  QVariantMap nextFramesInfo_;
  std::atomic<int64_t> lastRequestedSample_{-1};
  std::atomic<int64_t> startIndex_{0};       // the run's first frame (ordinal 0)
  std::atomic<int64_t> requestedOrdinal_{-1}; // the newest request's place in the run
  std::atomic<double> frameNs_{0};          // recent display-clock time per picture drawn
  int64_t lastFrameDoneAt_ = 0;             // render port only
  std::array<double, 3> recentFrameNs_{};   // render port only: the last pictures' times
  size_t recentFrames_ = 0;                 // pictures timed in this run
  size_t framesDone_ = 0;                   // render port only: pictures drawn in this run
  static constexpr int64_t kNotDrawing = INT64_MIN;
  std::atomic<int64_t> drawingSince_{kNotDrawing}; // when the render port began the picture in hand
  // The display time the run's first picture went to the viewer, or a mark:
  // awaited (a run from the still, nothing shown yet) or up (on screen, or
  // never waited for).
  static constexpr int64_t kFirstPictureAwaited = INT64_MIN, kFirstPictureUp = INT64_MAX;
  std::atomic<int64_t> firstPictureShownAt_{kFirstPictureUp};
  int64_t lastDisplayedSample_ = 0;
  int64_t lastDisplayedOrdinal_ = -1; // the shown frame's place in the run
  int64_t recoveryTarget_ = 0;
  vq_sptr<zi_context> playbackContext_;
  double playhead_ = 0;
  std::atomic<int64_t> state_{Starting};
  bool soundClockLost_ = false; // this run's device took no sound: the display keeps time
  vq_sptr<zi_audio_player> audioPlayer_;
  std::unique_ptr<VQOperationQueue> opQueue_;
  std::shared_ptr<VQOperation> pendingStop_;
  // From a run's start until its stop has let go of its frames.
  std::optional<VQPlaybackHeap> heapForRun_;
  int64_t lastVideoTime_ = 0;
  std::atomic<int64_t> dueOrdinal_{0}; // frames since the first tick, by the display clock
  std::atomic<double> clockFrames_{0}; // the same, fractional, at the last tick
  std::atomic<int64_t> clockNs_{0};    // that tick's display time
  std::function<void(int64_t)> renderDelayHook_;
  // The stream opened ahead of Play for the still up (primeLock_).
  struct Primed {
    vq_sptr<zi_vwr_uid> stream;
    vq_sptr<zi_pin> pin;
    int64_t index = 0;
    double rate = 0;
    vq_sptr<zi_sample> frame; // its first frame, held so the stream stands there
    uint64_t generation = 0;  // a job of an older prime does nothing
  };
  mutable std::mutex primeLock_;
  Primed primed_;
  QTimer *primeTimer_ = nullptr;
};
