/*
 * Runs an export from settings to finished movie file. renderSelection reads the settings,
 * collects the items, opens a writer on a temporary file, queues a render task for each frame and
 * starts one thread for video and one for audio. Those threads pull rendered buffers from
 * renderQueue_ and append them to writer_; the last one to end closes the file and moves it to its
 * destination. fieldLock_ guards what the owner sets and the threads read, while status_ and
 * working_ tell the loops when to leave. Owner callbacks run on the main thread.
 */
#include "export/VQExportQueue.h"

#include "export/VQExportConstants.h"
#include "export/VQMovieFileReplacement.h"
#include "export/VQExportItems.h"
#include "export/zi_export_uid.h"
#include "kit/VQPartialFiles.h"
#include "kit/VQPresenter.h"
#include "library/VQAsset.h"
#include "library/VQLibrary.h"
#include "library/VQObject.h"
#include "library/VQTagNode.h"
#include "story/VQStoryNode.h"
#include "timeline_model/VQTimelineModel.h"

#include "vqbase/vq_device.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_effect.h"
#include "vqbase/vq_graph.h"
#include "vqbase/vq_media.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_pixel_pool.h"
#include "vqbase/vq_texture.h"
#include "vqbase/vq_time.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_timeline.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <malloc.h>
#include <pthread.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
constexpr int64_t kMaxFramesPerItem = 10'000'000; // over a day at 100 frames per second

// Scheduling and the writer's frame duration both take the rate through here, so render times and
// movie times are built on the same normalized value.
double normalizedRate(double rate) { return vq_timescale_to_double(vq_timescale_normalize(rate)); }

// System thread names hold 15 bytes.
void nameThread(const char *name) { pthread_setname_np(pthread_self(), QByteArray(name).left(15).constData()); }
} // namespace

VQExportQueue::VQExportQueue() {
  // Lets a loop that waits for a buffer look again as soon as something is rendered, instead of
  // sleeping out its timeout.
  renderQueue_.setRenderedCallback([this] { wake(); });
}

std::shared_ptr<VQExportQueue> VQExportQueue::newQueue() {
  return std::shared_ptr<VQExportQueue>(new VQExportQueue);
}

// The loops use this object through a raw pointer, so they have to be told to leave, woken and
// joined before its members go away. Destroying a std::thread that is still joinable would also
// end the program.
VQExportQueue::~VQExportQueue() {
  working_ = false;
  wake();
  waitUntilFinished();
}

// This and the setters below take the lock because the export threads read the same fields.
// Readers copy a field under the lock and use the copy after releasing it.
void VQExportQueue::setSelection(const QVariantList &selection) {
  std::lock_guard lock(fieldLock_);
  selection_ = selection;
}
void VQExportQueue::setLibrary(const std::shared_ptr<VQLibrary> &library) {
  std::lock_guard lock(fieldLock_);
  library_ = library;
}
void VQExportQueue::setTimeline(const std::shared_ptr<VQTimelineModel> &timeline) {
  std::lock_guard lock(fieldLock_);
  timeline_ = timeline;
}
void VQExportQueue::setProgressBlock(ProgressBlock block) {
  std::lock_guard lock(fieldLock_);
  progressBlock_ = std::move(block);
}
void VQExportQueue::setUploadBlock(UploadBlock block) {
  std::lock_guard lock(fieldLock_);
  uploadBlock_ = std::move(block);
}
void VQExportQueue::setRefreshUiBlock(RefreshBlock block) {
  std::lock_guard lock(fieldLock_);
  refreshUiBlock_ = std::move(block);
}
void VQExportQueue::setFailureBlock(FailureBlock block) {
  std::lock_guard lock(fieldLock_);
  failureBlock_ = std::move(block);
}
QString VQExportQueue::selectedTitles() const {
  std::lock_guard lock(fieldLock_);
  return selectedTitles_;
}

void VQExportQueue::setStatus(int status) { status_ = status; }

// Returns before the work has run, even when called on the main thread. Without an application
// object the work is dropped, so nothing may depend on it having happened.
void VQExportQueue::postToMain(std::function<void()> work) {
  QCoreApplication *app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

// Takes the same lock as the waiting loops. A wake that comes just before a loop starts to wait is
// missed, which costs no more than that loop's timeout.
void VQExportQueue::wake() {
  std::lock_guard lock(wakeLock_);
  wakeUp_.notify_all();
}

// Showing an alert also stops the run, so calling this amounts to ending the export. It may be
// called from any thread: the failure block and then the alert are posted to the main thread. The
// window travels as a QPointer, which reads null if the window is gone by then.
void VQExportQueue::displayAlertOnMainThread(const QString &message, const QString &info) {
  stop();
  QPointer<QWidget> window = window_;
  FailureBlock failed;
  {
    std::lock_guard lock(fieldLock_);
    // Copied so that the block runs without the lock held; a block that called one of the setters
    // would otherwise deadlock.
    failed = failureBlock_;
  }
  postToMain([message, info, window, failed] {
    if (failed) failed(message, info);
    VQAlert alert;
    alert.message = message;
    alert.informativeText = info;
    VQPresenter::shared().runAlert(alert, window.data());
  });
}

// Asks for the end and doesn't wait for it: a loop notices working_ on its next turn. Callers that
// need the threads gone must follow with waitUntilFinished. The owner gets a progress of 0 out of
// 1, which sets its display back.
void VQExportQueue::stop() {
  working_ = false;
  wake();
  ProgressBlock progress;
  {
    std::lock_guard lock(fieldLock_);
    progress = progressBlock_;
  }
  if (!progress) return;
  // The owner's interface work stays on the main thread.
  QCoreApplication *app = QCoreApplication::instance();
  // On the main thread the block runs at once, so the display is reset before stop returns; from
  // other threads it is posted.
  if (app && QThread::currentThread() == app->thread()) progress(0, 0.0, 1.0);
  else postToMain([progress] { progress(0, 0.0, 1.0); });
}

// A thread that joins itself gets an exception, hence the id checks. A joined thread is no longer
// joinable, so calling this again does no harm.
void VQExportQueue::waitUntilFinished() {
  if (videoThread_.joinable() && videoThread_.get_id() != std::this_thread::get_id()) videoThread_.join();
  if (audioThread_.joinable() && audioThread_.get_id() != std::this_thread::get_id()) audioThread_.join();
}

// Has to run before setupWriter and scheduleFramesForExport, which use the frame rate and the
// audio and video requests stored here. A key missing from the map reads as 0 or false.
void VQExportQueue::readSettings(const QVariantMap &settings) {
  std::lock_guard lock(fieldLock_);
  settings_ = settings;
  imageSize_ = QSizeF(double(settings.value(VQExportKey::VideoSizeX).toUInt()),
                      double(settings.value(VQExportKey::VideoSizeY).toUInt()));
  frameRate_ = settings.value(VQExportKey::VideoFrameRate).toDouble();
  renderQueue_.setVideoRequested(settings.value(VQExportKey::Video).toBool());
  renderQueue_.setAudioRequested(settings.value(VQExportKey::Audio).toBool());
}

QList<VQExportItem> VQExportQueue::findItemsToExport() {
  QVariantList selection;
  std::shared_ptr<VQTimelineModel> timeline;
  {
    std::lock_guard lock(fieldLock_);
    selection = selection_;
    // The weak reference is turned into a shared one, which keeps the timeline alive while items
    // are collected from it without the lock.
    timeline = timeline_.lock();
  }
  const VQExportItems found = VQCollectExportItems(selection, timeline);
  std::lock_guard lock(fieldLock_);
  selectedTitles_ = found.titles;
  return found.items;
}

// Answers true when the writer has at least one track. Once writer_ is set it stays set on both
// false returns, which is why the caller can cancel it without a null check.
bool VQExportQueue::setupWriter(const QVariantMap &settings) {
  const QString path = settings.value(VQExportKey::Path).toString();
  {
    std::lock_guard lock(fieldLock_);
    destination_ = path;
  }
  // The movie grows in a file next to the destination, so a movie already at that path stays
  // untouched until the new one is complete.
  writer_ = std::make_unique<VQMovieWriter>(temporarySiblingFor(path));
  if (!writer_->errorText().isEmpty()) {
    displayAlertOnMainThread(QStringLiteral("Export Error"), writer_->errorText());
    return false;
  }
  int64_t frameNum = 1, frameDen = 30;
  VQExportConstants::frameDurationForFrameRate(normalizedRate(frameRate_), frameNum, frameDen);

  if (renderQueue_.videoRequested()) {
    const QVariantMap video = VQExportConstants::videoSettingsForExportSettings(settings);
    const QString codec = settings.value(VQExportKey::VideoCodec).toString();
    const bool rateCodec = codec == VQVideoCodecType::H264 || codec == VQVideoCodecType::HEVC;
    const QVariantMap compression = video.value(VQVideoSetting::Compression).toMap();
    VQMovieVideoFormat format;
    format.codec = codec;
    // Clamped before the conversion, because turning a double that doesn't fit into an int is
    // undefined in C++.
    format.width = int(std::clamp(video.value(VQVideoSetting::Width).toDouble(), 0.0, 1e6));
    format.height = int(std::clamp(video.value(VQVideoSetting::Height).toDouble(), 0.0, 1e6));
    if (rateCodec && (format.width % 2 || format.height % 2)) {
      qWarning().noquote() << QStringLiteral("export warning: frame size %1 x %2 rounded down to even sides")
                                  .arg(format.width)
                                  .arg(format.height);
      // Clears the lowest bit of both sides: 1919 x 1081 becomes 1918 x 1080.
      format.width &= ~1, format.height &= ~1;
    }
    format.bitRate = compression.value(VQVideoSetting::AverageBitRate).toDouble();
    const double bitRate = settings.value(VQExportKey::VideoBitRate).toDouble();
    // A bit rate from the settings replaces the compression value for H.264 and HEVC alone, and
    // only when it is above zero; 0 or -1 keeps the earlier value.
    if (rateCodec && bitRate > 0) format.bitRate = bitRate;
    format.profile = compression.value(VQVideoSetting::Profile).toString();
    format.frameNum = frameNum, format.frameDen = frameDen;
    format.timeScale = VQExportConstants::timeScaleForFrameRate(normalizedRate(frameRate_));
    QString why;
    if (!VQMovieWriter::canApplyVideo(format, &why)) {
      qWarning().noquote() << "export: video settings refused:" << why;
      displayAlertOnMainThread(QStringLiteral("Problem with the video settings"),
                               QStringLiteral("Couldn't setup the encoder as specified\nVideo won't be exported"));
    } else if (!writer_->addVideo(format)) {
      displayAlertOnMainThread(QStringLiteral("Problem adding the video input"), QStringLiteral("Video won't be exported"));
    }
  }

  if (renderQueue_.audioRequested()) {
    VQMovieAudioFormat format;
    format.codec = settings.value(VQExportKey::AudioCodec).toString();
    format.sampleRate = int(std::clamp(settings.value(VQExportKey::AudioSampleRate).toDouble(), 0.0, 1e6));
    format.channels = settings.value(VQExportKey::AudioChannels).toInt();
    if (format.channels > 2) {
      qWarning().noquote() << QStringLiteral("export warning: number of audio channels = %1 (only mono & stereo are supported)")
                                  .arg(format.channels);
      format.channels = 2;
    }
    format.bitRate = settings.value(VQExportKey::AudioBitRate).toInt();
    format.encoding = settings.value(VQExportKey::AudioEncoding).toString();
    format.frameNum = frameNum, format.frameDen = frameDen;
    QString why;
    if (!VQMovieWriter::canApplyAudio(format, &why)) {
      qWarning().noquote() << "export: audio settings refused:" << why;
      displayAlertOnMainThread(QStringLiteral("Problem with the audio settings"),
                               QStringLiteral("Couldn't setup the encoder as specified\nAudio won't be exported"));
    } else if (!writer_->addAudio(format)) {
      displayAlertOnMainThread(QStringLiteral("Problem adding the audio input"), QStringLiteral("Audio won't be exported"));
    } else {
      // Told only after the writer took the track, and with the channel count after the cap at 2,
      // so that rendered sound matches what the writer was set up for.
      renderQueue_.setAudioFormat(format.sampleRate, format.channels);
    }
  }
  return writer_->hasVideo() || writer_->hasAudio();
}

// Queues one task for each frame, item after item, and starts rendering when the list is complete.
// Frames run from first up to but not including last: 2 to 4 seconds at 25 frames per second gives
// frames 50 to 99, 100 tasks. An item shorter than a frame may add none.
void VQExportQueue::scheduleFramesForExport(const QList<VQExportItem> &items) {
  std::shared_ptr<VQLibrary> library;
  QSizeF size;
  double sampleRate = 0, frameRate = 0;
  {
    std::lock_guard lock(fieldLock_);
    library = library_.lock();
    size = imageSize_;
    sampleRate = settings_.value(VQExportKey::AudioSampleRate).toDouble();
    frameRate = frameRate_;
  }
  const vq_sptr<zi_library> lib = library ? library->base() : nullptr;
  const double rate = normalizedRate(frameRate);
  // One id for the whole run, shared by the contexts of its frames across items.
  const vq_sptr<zi_export_uid> uid = export_uid_create();
  for (const VQExportItem &item : items) {
    // Infinite or NaN times have no frame number, and !(rate > 0) turns away a NaN rate as well as
    // zero.
    if (!std::isfinite(item.start) || !std::isfinite(item.end) || !(rate > 0)) continue;
    const int64_t first = vq_time_to_frames(item.start, rate);
    // The cap counts from the item's first frame, so a late start doesn't shorten what may be
    // exported.
    const int64_t last = std::min(vq_time_to_frames(item.end, rate), first + kMaxFramesPerItem);
    for (int64_t f = first; f < last; ++f) {
      const double t = vq_time_from_frames(f, rate);
      const vq_sptr<zi_dict> dict = vq_dict_of({
          {MediaSchedulerKey(), uid},
          {MediaSchedulerTimeKey(), vq_value_of<double>({t})},
          {zi_sample::kTimescaleKey(), vq_value_of<double>({rate})},
          {MediaAudioTimeScaleKey(), vq_value_of<double>({sampleRate})},
      });
      // The task holds the item's object and its own context, so it doesn't lean on this
      // function's locals once rendering runs.
      renderQueue_.addTask({item.pinObj, VQObject::newWithObject(zi_context::create(lib, t, dict)), 0, size});
    }
  }
  renderQueue_.start();
}

// Gives a frame's time as a fraction, which avoids the drift of adding up rounded seconds. If a
// frame lasts 1001/30000, frame 10 is at 10010/30000.
void VQExportQueue::frameTime(int64_t i, double frameRate, int64_t &num, int64_t &den) {
  int64_t step = 1;
  VQExportConstants::frameDurationForFrameRate(normalizedRate(frameRate), step, den);
  num = i * step;
}

QString VQExportQueue::temporarySiblingFor(const QString &path) { return VQPartialFiles::siblingFor(path); }

// The order of steps matters: the old threads are joined before shared state is reset, settings
// are read before the writer is set up, and the writer is started before the loops that append to
// it. Returns while the export goes on in the background.
void VQExportQueue::renderSelection(const QVariantMap &settings) {
  // A run still draining (stopped a moment ago) ends before the next begins.
  if (videoThread_.joinable() || audioThread_.joinable()) {
    working_ = false;
    wake();
    waitUntilFinished();
  }
  readSettings(settings);
  // Set again after the drain above cleared it; a loop started while it is false would cancel at
  // once.
  working_ = true;
  finishCount_ = 0;
  setStatus(Running);
  renderQueue_.reset();
  RefreshBlock refresh;
  std::shared_ptr<VQLibrary> library;
  {
    std::lock_guard lock(fieldLock_);
    refresh = refreshUiBlock_;
    library = library_.lock();
  }
  if (refresh) postToMain(refresh);
  if (!library || !library->base()) {
    displayAlertOnMainThread(QStringLiteral("Error: no library"), QString());
    return;
  }
  // Collected before the writer is made, so an empty selection leaves no temporary file behind.
  const QList<VQExportItem> items = findItemsToExport();
  if (items.isEmpty()) {
    displayAlertOnMainThread(QStringLiteral("Error: nothing valid to export in selection"), selectedTitles());
    return;
  }
  if (!setupWriter(settings)) {
    writer_->cancel();
    displayAlertOnMainThread(QStringLiteral("Export Failed"), QStringLiteral("No video or audio to export"));
    return;
  }
  scheduleFramesForExport(items);
  // Zero when no item yields a frame, for instance because its times aren't finite. The writer
  // already exists by now, so it has to be cancelled.
  const uint64_t total = renderQueue_.totalTaskCount();
  if (total == 0) {
    writer_->cancel();
    displayAlertOnMainThread(QStringLiteral("Error: nothing renderable in selection"), selectedTitles());
    return;
  }
  if (!writer_->start()) {
    setStatus(Failed);
    const QString error = writer_->errorText();
    writer_->cancel();
    displayAlertOnMainThread(QStringLiteral("Export Failed"), error);
    return;
  }
  const bool video = writer_->hasVideo(), audio = writer_->hasAudio();
  // A frame counts once for each track: 300 frames with both video and sound make a total of 600.
  progressTotal_ = double(total) * ((video ? 1 : 0) + (audio ? 1 : 0));
  // Must be set before the threads start, because a loop may end at once and count itself out in
  // loopEnded.
  liveLoops_ = (video ? 1 : 0) + (audio ? 1 : 0);
  if (video) videoThread_ = std::thread([this] { writeLoop(true); });
  if (audio) audioThread_ = std::thread([this] { writeLoop(false); });
}

// Body of both threads. Each turn checks for a stop, takes one result, appends its buffer if there
// is one, and otherwise sleeps until woken or timed out. Every way out is a break, so loopEnded
// runs once per thread.
void VQExportQueue::writeLoop(bool video) {
  nameThread(video ? "velmora.export.videoCodec" : "velmora.export.audioCodec");
  const auto wait = std::chrono::milliseconds(video ? 10 : 50);
  ProgressBlock progress;
  {
    std::lock_guard lock(fieldLock_);
    progress = progressBlock_;
  }
  while (status_ == Running) {
    if (!working_) {
      finishExport(Cancelled);
      break;
    }
    const VQExportTaskResult r = video ? renderQueue_.popVideo() : renderQueue_.popAudio();
    const bool hasBuffer = video ? bool(r.pixelBuffer) : bool(r.sampleBuffer);
    if (hasBuffer) {
      bool ok;
      if (video) {
        ok = writer_->appendVideo(r.pixelBuffer->frame, r.videoIndex);
      } else {
        const VQExportSampleBuffer &chunk = *r.sampleBuffer;
        ok = writer_->appendAudio(chunk.samples, chunk.frames, chunk.channels, r.audioIndex);
      }
      if (progress) {
        // Indices start at 0, hence the added ones. Both tracks are summed to match
        // progressTotal_, which counts both.
        const double done = double(r.videoIndex + 1) + double(r.audioIndex + 1), total = progressTotal_;
        postToMain([progress, done, total] { progress(0, done, total); });
      }
      if (!ok) {
        finishExport(Failed);
        break;
      }
    } else if (!r.finished) {
      std::unique_lock lock(wakeLock_);
      // Waits without a condition on purpose of simplicity: a spurious or timed-out wake just
      // leads to one more turn of the loop.
      wakeUp_.wait_for(lock, wait);
    }
    // Tested after the append, because a result may carry the last buffer and the finished mark
    // together.
    if (r.finished) {
      // Passing Running records that a loop reached its end but leaves the status alone, so the
      // other loop goes on with its own track.
      finishExport(Running);
      break;
    }
  }
  // Reached with another status after a cancel or a failure. This side is then marked finished in
  // the render queue, and the wake lets the other loop see the status without waiting out its
  // timeout.
  if (status_ != Running) {
    if (video) renderQueue_.markVideoFinished();
    else renderQueue_.markAudioFinished();
    wake();
  }
  loopEnded();
}

void VQExportQueue::finishExport(int status) {
  // fetch_add returns the old count, so only the first call in a run gets past this line, even if
  // both threads arrive together.
  if (finishCount_.fetch_add(1) != 0) return;
  setStatus(status);
  if (status == Failed) displayAlertOnMainThread(QStringLiteral("Export Failed"), writer_->errorText());
}

void VQExportQueue::loopEnded() {
  // fetch_sub returns the count before the subtraction. With two loops the first to end sees 2 and
  // leaves; the second sees 1 and completes the run, when no thread appends any more.
  if (liveLoops_.fetch_sub(1) != 1) return;
  completeRun();
  // The encoders freed hundreds of megabytes from many threads; the
  // allocator would keep most of those pages in its arenas until the next
  // run, so they go back to the system now, with the run's decoders, the
  // spare full-size textures its frames were drawn in and the buffers its
  // pictures were converted into.
  vq_pixel_pool::release_all();
  vq_media_release_idle();
  if (const vq_sptr<zi_device> device = zi_device::device_default(2)) vq_texture_cache(device.get())->_release_spares();
  malloc_trim(0);
}

bool VQExportQueue::replaceDestination(QString *error) {
  QString destination;
  {
    std::lock_guard lock(fieldLock_);
    destination = destination_;
  }
  return replaceMovieFile(writer_->path(), destination, error);
}

// Runs on the last loop's thread. Success needs a status that is still Running and a loop that
// reported its end; otherwise the writer is cancelled and the destination isn't touched.
void VQExportQueue::completeRun() {
  if (status_ != Running || finishCount_ == 0) {
    writer_->cancel();
    return;
  }
  QString error;
  // The file is closed before it is moved into place. When the move fails, replaceDestination has
  // already filled in the error, so its branch is empty and control falls through to the failure
  // lines at the end.
  if (!writer_->finish()) error = writer_->errorText();
  else if (!replaceDestination(&error)) {
  } else {
    UploadBlock upload;
    QVariantMap settings;
    {
      std::lock_guard lock(fieldLock_);
      upload = uploadBlock_;
      settings = settings_;
    }
    // Settings and block are captured as copies, since the posted call runs later and a new run
    // may have replaced the members by then.
    if (upload) postToMain([upload, settings] { upload(settings); });
    return;
  }
  setStatus(Failed);
  displayAlertOnMainThread(QStringLiteral("Export Failed"), error);
}
