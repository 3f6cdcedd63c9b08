/*
 * Makes thumbnails and waveforms for pins, either queued with a callback or directly for the
 * caller. A queued request finds its media at once, registers a Job under its requester in
 * running_ and hands an operation to one of two queues. The operation looks in cache_ and renders
 * on a miss; its completion leads to finish, which delivers only jobs still registered, so
 * cancelling means taking a job out of running_. The direct call has a small cache of its own,
 * recent_. lock_ guards running_ and both caches and is not held while rendering or calling back.
 */
#include "browser/VQThumbnailManager.h"

#include "browser/VQThumbnailRendering.h"

#include "vqbase/vq_uniq.h"

#include <QColor>
#include <QCoreApplication>
#include <QMutexLocker>
#include <QUuid>

#include <cmath>

const QString VQThumbnailManagerOptionWidth = QStringLiteral("VQThumbnailManagerOptionWidth");
const QString VQThumbnailManagerOptionHeight = QStringLiteral("VQThumbnailManagerOptionHeight");
// The presence of this key alone asks for a waveform; its value is not read.
const QString VQThumbnailManagerOptionAudio = QStringLiteral("VQThumbnailManagerOptionAudio");
const QString VQThumbnailManagerOptionWaveformColor = QStringLiteral("VQThumbnailManagerOptionWaveformColor");
const QString VQThumbnailManagerOptionWaveformBackgroundColor =
    QStringLiteral("VQThumbnailManagerOptionWaveformBackgroundColor");
// Read as a plain number of seconds and passed on only when looking for sound.
const QString VQThumbnailManagerOptionsTimerange = QStringLiteral("VQThumbnailManagerOptionsTimerange");
const QString VQThumbnailManagerOptionsPriority = QStringLiteral("VQThumbnailManagerOptionsPriority");
const QString VQThumbnailManagerOptionUserInfo = QStringLiteral("VQThumbnailManagerOptionUserInfo");
const QString VQThumbnailManagerResultContext = QStringLiteral("VQThumbnailManagerResultContext");
const QString VQThumbnailManagerResultPin = QStringLiteral("VQThumbnailManagerResultPin");
const QString VQThumbnailManagerResultOptions = QStringLiteral("VQThumbnailManagerResultOptions");
const QString VQThumbnailManagerResultImage = QStringLiteral("VQThumbnailManagerResultImage");

namespace {

// The budget of cache_ in bytes: 96 << 20 is 100663296.
constexpr int kCacheBytes = 96 << 20;
// recent_ counts pictures, not bytes, since its entries are inserted with the default cost of 1.
constexpr int kRecentPictures = 20;
// Larger than any screen; a bound against hostile option values.
constexpr double kMaxSide = 16384;

// A size option as pixels: 0 when absent, not a number or out of range.
int sideOf(const QVariantMap &options, const QString &key) {
  bool ok = false;
  const double value = options.value(key).toDouble(&ok);
  // 99.5 gives 100. Both 0.4 and 20000 give 0, the first by rounding and the second by the range
  // check.
  return ok && std::isfinite(value) && value > 0 && value <= kMaxSide ? int(std::lround(value)) : 0;
}

// The colon keeps the two halves apart: 1 and 23 give "1:23", while 12 and 3 give "12:3".
QString digestText(const zi_object *object) {
  const vq_v2lu d = vq_uniq_digest(object);
  return QString::number(d.first, 16) + QLatin1Char(':') + QString::number(d.second, 16);
}

} // namespace

// running_ holds the lasting reference to a job, and the job owns its operation. requesterKey is
// only a key for running_: it still finds the entry after the requester is destroyed, when the
// guarded pointer is null, and must not be dereferenced.
struct VQThumbnailManager::Job {
  QString id, cacheKey;
  QPointer<QObject> requester;
  QObject *requesterKey = nullptr;
  Callback callback;
  QVariantMap result;
  QImage image;
  std::shared_ptr<VQOperation> operation;
};

VQThumbnailManager::VQThumbnailManager()
    // Each waveform decodes its own file: one per core.
    : thumbnails_(QStringLiteral("velmora.thumbnails"), 2),
      waveforms_(QStringLiteral("velmora.waveforms"), VQOperationQueue::DefaultLimit), cache_(kCacheBytes),
      recent_(kRecentPictures) {
  // Rendering must not outlive the application: its results have nowhere to
  // go and the engine is being torn down.
  qAddPostRoutine([] { sharedInstance().drain(); });
}

void VQThumbnailManager::drain() {
  {
    QMutexLocker locker(&lock_);
    // Emptied first, so that finish finds no job and calls nobody back. The lock must be released
    // before the wait below, as the operations and finish take it too.
    running_.clear();
  }
  for (VQOperationQueue *queue : {&thumbnails_, &waveforms_}) {
    queue->cancelAllOperations();
    // A suspended queue would not start its remaining operations, and the wait could last forever.
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
  }
}

VQThumbnailManager &VQThumbnailManager::sharedInstance() {
  // Never deleted, so no destructor runs for the queues at exit; drain winds them down instead.
  static VQThumbnailManager *manager = new VQThumbnailManager; // lives for the process
  return *manager;
}

// Requests made while suspended are still registered and queued. The direct call does not use the
// queues and goes on rendering.
void VQThumbnailManager::suspendOperations() {
  thumbnails_.setSuspended(true);
  waveforms_.setSuspended(true);
}

void VQThumbnailManager::resumeOperations() {
  thumbnails_.setSuspended(false);
  waveforms_.setSuspended(false);
}

// Returns the id for cancelling, or an empty string when there is no medium, no usable size or no
// requester; the callback is then never called.
QString VQThumbnailManager::thumbnailForPin(const std::shared_ptr<VQObject> &pinObject,
                                            const std::shared_ptr<VQObject> &contextObject,
                                            const QVariantMap &options, QObject *requester, Callback callback) {
  const vq_sptr<zi_pin> pin = pinObject ? vq_query<zi_pin>(pinObject->base()) : nullptr;
  const vq_sptr<zi_context> context = contextObject ? vq_query<zi_context>(contextObject->base()) : nullptr;
  const QSize size(sideOf(options, VQThumbnailManagerOptionWidth), sideOf(options, VQThumbnailManagerOptionHeight));
  const bool audio = options.contains(VQThumbnailManagerOptionAudio);
  const QColor color = options.value(VQThumbnailManagerOptionWaveformColor).value<QColor>();
  const QColor background = options.value(VQThumbnailManagerOptionWaveformBackgroundColor).value<QColor>();
  const double seconds = options.value(VQThumbnailManagerOptionsTimerange).toDouble();

  // Finding the media is cheap; decoding and drawing them is the queued work.
  vq_sptr<zi_image> picture;
  vq_sptr<zi_sound> sound;
  if (audio)
    sound = VQThumbnailSoundOf(pin, context, seconds);
  else
    picture = VQThumbnailPictureOf(pin, context);
  if ((!picture && !sound) || size.isEmpty() || !requester)
    return {};

  auto job = std::make_shared<Job>();
  job->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  job->requester = requester;
  job->requesterKey = requester;
  job->callback = std::move(callback);
  job->result = {{VQThumbnailManagerResultContext, QVariant::fromValue(contextObject)},
                 {VQThumbnailManagerResultPin, QVariant::fromValue(pinObject)}};
  if (!options.isEmpty())
    job->result.insert(VQThumbnailManagerResultOptions, options);
  const QString sizeText = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
  // The colours are drawn into a waveform and so belong to its key; pictures do not use them.
  job->cacheKey = audio ? digestText(sound.get()) + sizeText + color.name(QColor::HexArgb) +
                              background.name(QColor::HexArgb)
                        : digestText(picture.get()) + sizeText;

  // The job owns the operation and the operation owns these functions, so a strong pointer would
  // form a cycle that is never freed. After a cancel the lock usually fails, and the work is
  // skipped.
  std::weak_ptr<Job> weak = job;
  job->operation = VQOperation::create(
      [this, weak, picture, sound, size, color, background] {
        std::shared_ptr<Job> j = weak.lock();
        if (!j || j->operation->isCancelled())
          return;
        // Looked up when the operation runs, not when it is requested, so it can use what an equal
        // request rendered in the meantime.
        QImage made = cached(j->cacheKey);
        if (made.isNull()) {
          made = sound ? VQRenderWaveform(sound, size, color, background) : VQRenderThumbnail(picture, size);
          if (!made.isNull())
            cache(j->cacheKey, made);
        }
        // May be null after a failed rendering; finish still calls back then.
        j->image = made;
      },
      audio ? QStringLiteral("waveform") : QStringLiteral("thumbnail"));
  job->operation->setCompletion([this, weak] {
    if (std::shared_ptr<Job> j = weak.lock())
      finish(j);
  });
  if (options.contains(VQThumbnailManagerOptionsPriority))
    job->operation->setQueuePriority(options.value(VQThumbnailManagerOptionsPriority).toInt());
  {
    QMutexLocker locker(&lock_);
    // Must come before the operation is queued. A fast one could otherwise complete first, and
    // finish would take it for cancelled.
    running_[requester].insert(job->id, job);
  }
  if (audio) addWaveformOperation(job->operation);
  else thumbnails_.addOperation(job->operation);
  return job->id;
}

void VQThumbnailManager::addWaveformOperation(const std::shared_ptr<VQOperation> &operation) {
  // Each waveform gets a higher number than the one before, which replaces a priority given in the
  // options.
  operation->setQueuePriority(++newestWaveform_);
  waveforms_.addOperation(operation);
}

vq_sptr<zi_image> VQThumbnailManager::imageForPin(const std::shared_ptr<VQObject> &pinObject,
                                                  const std::shared_ptr<VQObject> &contextObject) const {
  const vq_sptr<zi_pin> pin = pinObject ? vq_query<zi_pin>(pinObject->base()) : nullptr;
  const vq_sptr<zi_context> context = contextObject ? vq_query<zi_context>(contextObject->base()) : nullptr;
  return VQThumbnailPictureOf(pin, context);
}

// Renders on the calling thread and returns the picture itself, null when there is no medium.
// Waveforms need a size; a picture without one gets its own.
QImage VQThumbnailManager::thumbnailForPin(const std::shared_ptr<VQObject> &pinObject,
                                           const std::shared_ptr<VQObject> &contextObject, const QVariantMap &options) {
  QSize size(sideOf(options, VQThumbnailManagerOptionWidth), sideOf(options, VQThumbnailManagerOptionHeight));
  QString key;
  vq_sptr<zi_image> picture;
  vq_sptr<zi_sound> sound;
  QColor color, background;
  if (options.contains(VQThumbnailManagerOptionAudio)) {
    const vq_sptr<zi_pin> pin = pinObject ? vq_query<zi_pin>(pinObject->base()) : nullptr;
    const vq_sptr<zi_context> context = contextObject ? vq_query<zi_context>(contextObject->base()) : nullptr;
    sound = VQThumbnailSoundOf(pin, context, options.value(VQThumbnailManagerOptionsTimerange).toDouble());
    if (!sound || size.isEmpty()) return {};
    color = options.value(VQThumbnailManagerOptionWaveformColor).value<QColor>();
    background = options.value(VQThumbnailManagerOptionWaveformBackgroundColor).value<QColor>();
    key = digestText(sound.get()) + color.name(QColor::HexArgb) + background.name(QColor::HexArgb);
  } else {
    picture = imageForPin(pinObject, contextObject);
    if (!picture) return {};
    if (size.isEmpty()) {
      const vq_v2u own = vq_image_pixel_size(picture.get());
      // Each side is limited separately: 20000 x 10000 becomes 16384 x 10000.
      size = QSize(int(std::min<double>(own.width, kMaxSide)), int(std::min<double>(own.height, kMaxSide)));
    }
    key = digestText(picture.get());
  }
  // The size is part of the key: a larger request must not get a small picture.
  key += QStringLiteral("@%1x%2").arg(size.width()).arg(size.height());
  {
    QMutexLocker locker(&lock_);
    if (const QImage *image = recent_.object(key)) return *image;
  }
  // Done without the lock, so two callers may render the same picture at once; the later insert
  // then replaces the earlier one.
  const QImage made = sound ? VQRenderWaveform(sound, size, color, background) : VQRenderThumbnail(picture, size);
  if (!made.isNull()) {
    QMutexLocker locker(&lock_);
    // The cache owns this copy. Null results are not stored, so a failed picture is tried again
    // next time.
    recent_.insert(key, new QImage(made));
  }
  return made;
}

void VQThumbnailManager::finish(const std::shared_ptr<Job> &job) {
  {
    QMutexLocker locker(&lock_);
    auto entry = running_.find(job->requesterKey);
    // Finding and removing the job under one lock lets either finish or a cancel have it, not
    // both.
    if (entry == running_.end() || entry->value(job->id) != job)
      return; // cancelled
    entry->remove(job->id);
    // Empty entries are removed so that running_ does not gather requesters that have no jobs
    // left.
    if (entry->isEmpty())
      running_.erase(entry);
  }
  // A requester destroyed in the meantime gets no call.
  if (!job->requester || !job->callback)
    return;
  QVariantMap result = job->result;
  // A failed rendering shows as a result without this key, which the callback has to check for.
  if (!job->image.isNull())
    result.insert(VQThumbnailManagerResultImage, job->image);
  // Called without the lock, so the callback may itself request or cancel thumbnails.
  job->callback(result);
}

void VQThumbnailManager::cancelThumbnailWithID(const QString &id, QObject *requester) {
  std::shared_ptr<Job> job;
  {
    QMutexLocker locker(&lock_);
    auto entry = running_.find(requester);
    if (entry == running_.end())
      return;
    // Gives null for an id that is unknown or already finished. The operation is cancelled only
    // after the lock is released.
    job = entry->take(id);
    if (entry->isEmpty())
      running_.erase(entry);
  }
  if (job)
    job->operation->cancel();
}

void VQThumbnailManager::cancelThumbnailsForObject(QObject *requester) {
  QHash<QString, std::shared_ptr<Job>> jobs;
  {
    QMutexLocker locker(&lock_);
    // Takes all jobs in one step; an unknown requester gives an empty hash.
    jobs = running_.take(requester);
  }
  for (const std::shared_ptr<Job> &job : std::as_const(jobs))
    job->operation->cancel();
}

// Counts waiting and running jobs alike, until finish or a cancel removes them.
int VQThumbnailManager::pendingCount(QObject *requester) const {
  QMutexLocker locker(&lock_);
  return int(running_.value(requester).size());
}

void VQThumbnailManager::clearCache() {
  QMutexLocker locker(&lock_);
  cache_.clear();
  recent_.clear();
}

void VQThumbnailManager::cache(const QString &key, const QImage &image) {
  QMutexLocker locker(&lock_);
  // QCache discards an object that costs more than the whole budget. With the cost capped, a
  // picture of 120 MiB counts as 96 and is kept, at the price of everything else in the cache.
  cache_.insert(key, new QImage(image), int(std::min<qsizetype>(image.sizeInBytes(), kCacheBytes)));
}

QImage VQThumbnailManager::cached(const QString &key) const {
  QMutexLocker locker(&lock_);
  const QImage *image = cache_.object(key);
  // The copy shares the pixels and stays valid when the cache later deletes its own object.
  return image ? *image : QImage();
}
