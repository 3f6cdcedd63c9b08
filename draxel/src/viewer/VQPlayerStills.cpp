// Still frames outside playback: one, two or four frames rendered on the
// player's port and handed to the viewer. Requests arriving while one renders
// are coalesced: only the newest waits.

#include "viewer/VQPlayerBase.h"

#include "viewer/VQViewerBase.h"
#include "viewer/VQViewerOnScreenControl.h"

#include "document/VQFrameRequests.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"

#include "vqbase/vq_graph.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace {
// Keys of the map a waiting request is kept in; runStillRequest unpacks it with the same three.
const QString kPins = QStringLiteral("pins");
const QString kContexts = QStringLiteral("contexts");
const QString kOptions = QStringLiteral("options");
const QString kStillsOSCPin = QStringLiteral("VQInfoOSCPin");
const QString kStillsOSCContext = QStringLiteral("VQInfoOSCContext");

// Counts other than 2 and 4 give 0, so a list that came out with 3 samples gets the same config as
// a single one.
uint64_t configForCount(uint64_t count) { return count == 4 ? 3 : count == 2 ? 1 : 0; }
} // namespace

void VQPlayerBase::displayFrameForPin(const QVariant &pin, const QVariant &context, const QVariantMap &options) {
  displayFramesForPins({pin}, {context}, {options});
}

// The three lists run in parallel and pins sets the length: a context or options entry missing at
// an index reads as an invalid QVariant. Samples are posted to the port here, and the rest happens
// in runStillRequest once they are done.
void VQPlayerBase::displayFramesForPins(const QVariantList &pins, const QVariantList &contexts,
                                        const QVariantList &options) {
  if (pins.isEmpty()) return;
  const QVariantMap request{{kPins, pins}, {kContexts, contexts}, {kOptions, options}};
  std::lock_guard lock(stillLock_);
  // During playback the request is dropped, not kept for later.
  if (playing_) return;
  // Stored before busy_ is tested, so a busy player keeps it as the one waiting. With A rendering,
  // B is stored, then C overwrites it, and B is never rendered. An idle player takes the request
  // up at once and empties the slot again.
  nextFramesInfo_ = request;
  if (busy_) return;
  nextFramesInfo_.clear();
  busy_ = true;
  lastFramesInfo_ = request;
  const vq_sptr<zi_sampler> sampler = viewerSampler();
  VQViewerOnScreenControl *control = viewer_ ? viewer_->activeOSC() : nullptr;
  std::vector<vq_sptr<zi_object>> list;
  vq_sptr<zi_event> latest;
  for (qsizetype k = 0; k < pins.size(); ++k) {
    // Missing or foreign entries count as absent.
    vq_sptr<zi_pin> pin = vq_query<zi_pin>(VQFrameObject(pins.at(k)));
    const vq_sptr<zi_context> context = vq_query<zi_context>(VQFrameObject(contexts.value(k)));
    // With a control active the pin comes from the options instead of the pins list; options
    // without one leave the sample with a null pin.
    if (control) pin = vq_query<zi_pin>(VQFrameObject(options.value(k).toMap().value(VQInfoPin)));
    const vq_sptr<zi_vwr_sample> sample = vq_new<zi_vwr_sample>(pin, context, sampler);
    if (!sample) continue;
    sample->device = device_;
    // Each post replaces latest, so it ends as the event of the last command posted, which stands
    // for the whole request.
    if (port_) latest = port_->_post(&VQPlayerBase::renderViewerSample, sample.get(), device_.get());
    list.push_back(sample);
  }
  std::vector<zi_object *> items;
  for (const auto &sample : list) items.push_back(sample.get());
  const vq_sptr<zi_array> samples = zi_array::create(items.data(), items.size());
  // The player may be destroyed while the pool thread waits, so the lambdas hold a QPointer and
  // test it only back on the application's thread.
  QPointer<VQPlayerBase> self(this);
  QThreadPool::globalInstance()->start([self, samples, options, latest] {
    // The only place that waits: the port runs the request's commands in order.
    vq_event_wait(latest.get());
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, samples, options, latest] {
          if (self) self->runStillRequest(samples, options, latest);
        },
        Qt::QueuedConnection);
  });
}

// Second half of a request, on the application's thread. It must reach the block that clears busy_
// even when the list is empty, or later requests would only be stored and never started.
void VQPlayerBase::runStillRequest(const vq_sptr<zi_array> &list, const QVariantList &options,
                                   const vq_sptr<zi_event> &) {
  const uint64_t count = list ? list->_count() : 0;
  const vq_sptr<zi_vwr_sample> first = vq_query<zi_vwr_sample>(count ? list->_items()[0] : nullptr);
  if (first) {
    setPin(VQObject::newWithObject(first->pin));
    setContext(VQObject::newWithObject(first->context));
    // Only a single still moves the playhead; two or four frames leave it where it was.
    if (count == 1) setPlayhead(first->context ? first->context->_time() : 0);
    if (viewer_) viewer_->setSamples(list);
    // A picture up may be played next: its sound output is made ready now.
    if (audioPlayer_) audioPlayer_->warm();
  }
  bool superseded;
  {
    std::lock_guard lock(stillLock_);
    superseded = !nextFramesInfo_.isEmpty();
  }
  // A newer request waits: this picture's graph is older than what the
  // control may already show (typed text would be taken back).
  VQViewerOnScreenControl *control = viewer_ && !superseded ? viewer_->activeOSC() : nullptr;
  if (control) {
    const QVariantMap firstOptions = options.value(0).toMap();
    const QVariant graph = firstOptions.value(kStillsOSCPin);
    // Without a graph of its own in the options, the control gets pin(), which was set from the
    // first sample above.
    control->updateGraph(graph.isValid() ? VQObjectFromVariant(graph) : pin());
    const QVariant oscContext = firstOptions.value(kStillsOSCContext);
    control->setContext(oscContext.isValid() ? VQObjectFromVariant(oscContext)
                                             : VQObject::newWithObject(first ? first->context : nullptr));
  }
  if (viewer_) {
    viewer_->setConfig(configForCount(count));
    viewer_->update();
  }
  VQNotificationCenter::defaultCenter().post(VQPlayerPlaybackInfoNotification, this,
                                             {{VQInfoPin, QVariant::fromValue(pin())},
                                              {VQInfoContext, QVariant::fromValue(context())},
                                              {VQInfoTimestamp, playhead_}});
  QVariantMap next;
  {
    // Clearing busy_ and taking the waiting request are one step under the lock. Were they apart,
    // a request stored after the swap but before busy_ fell would stay waiting with nobody to
    // start it.
    std::lock_guard lock(stillLock_);
    busy_ = false;
    next.swap(nextFramesInfo_);
  }
  if (next.isEmpty() && count == 1) scheduleStillPriming();
  // Called after the lock's scope has closed, because displayFramesForPins takes stillLock_
  // itself. If playback has begun meanwhile, it drops the request there.
  if (!next.isEmpty())
    displayFramesForPins(next.value(kPins).toList(), next.value(kContexts).toList(), next.value(kOptions).toList());
}
