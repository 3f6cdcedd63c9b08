// Playhead steps: each is an operation of the pane's serial queue, and its
// rows are shown on the main thread only while its mediator is still the
// one shown.

#include "inspector/VQInspectorViewController.h"

#include "inspector/VQParamCtrl.h"
#include "inspector/VQParamMediator.h"
#include "kit/VQMainThreadMailbox.h"

#include <algorithm>
#include <ctime>

namespace {
// About what handing a step to the queue's thread and back costs. A retime
// that took less is quicker done in place, and too short to hold up the
// main thread; a longer one, or a rebuild of the lists, goes to the thread.
constexpr std::chrono::nanoseconds kInPlaceBudget = std::chrono::microseconds(100);

struct TimedStep {
  VQInspectorTimeStep step;
  std::chrono::nanoseconds cost{0};
};

// The work's cost to the thread that does it, without its waits for a core
// on a busy machine.
std::chrono::nanoseconds threadTime() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

TimedStep evaluateStep(VQParamMediator &mediator, double seconds) {
  const std::chrono::nanoseconds start = threadTime();
  mediator.setTime(seconds);
  TimedStep timed{mediator.updatedTimeValues()};
  timed.cost = threadTime() - start;
  return timed;
}
} // namespace

void VQInspectorViewController::timeChanged(double seconds) {
  if (!mediator_)
    return;
  const std::shared_ptr<VQParamMediator> remembered = mediator_;
  // The library value is read here, on the main thread; the queue only evaluates.
  remembered->takeCurrentLibrary();
  if (timeStepFitsInPlace(*remembered) && runTimeStepInPlace(remembered, seconds))
    return;
  queueTimeStep(remembered, seconds);
}

// Only behind no step still on its way, so that the steps show in the order
// they came, and only for a retime known to be cheap.
bool VQInspectorViewController::timeStepFitsInPlace(const VQParamMediator &mediator) const {
  return queuedTimeSteps_ == 0 && retimeCost_ && *retimeCost_ < kInPlaceBudget && mediator.retimesBuiltRows();
}

// The queue's turn taken on this thread, as a synchronous dispatch would:
// refused while the queue has anything waiting or running.
bool VQInspectorViewController::runTimeStepInPlace(const std::shared_ptr<VQParamMediator> &mediator,
                                                   double seconds) {
  TimedStep timed;
  if (!workQueue_.runNowIfIdle(VQOperation::create([&] { timed = evaluateStep(*mediator, seconds); })))
    return false;
  noteRetimeCost(mediator, timed.step, timed.cost);
  showTimeStep(timed.step);
  return true;
}

void VQInspectorViewController::queueTimeStep(const std::shared_ptr<VQParamMediator> &mediator, double seconds) {
  ++queuedTimeSteps_;
  QPointer<VQInspectorViewController> self(this);
  // The rows come back within microseconds: the main thread watches for them
  // before it sleeps.
  std::shared_ptr<void> awaited = VQMainThreadMailbox::awaitReply();
  workQueue_.addOperation([self, mediator, seconds, awaited] {
    // Only the animated rows change with the playhead.
    const TimedStep timed = evaluateStep(*mediator, seconds);
    VQOperationQueue::mainQueue().addOperation([self, mediator, timed, awaited] {
      if (!self)
        return;
      --self->queuedTimeSteps_;
      // A result for a selection that has gone is dropped.
      if (self->mediator_ != mediator)
        return;
      self->noteRetimeCost(mediator, timed.step, timed.cost);
      self->showTimeStep(timed.step);
    });
  });
}

void VQInspectorViewController::noteRetimeCost(const std::shared_ptr<VQParamMediator> &mediator,
                                               const VQInspectorTimeStep &step, std::chrono::nanoseconds cost) {
  if (mediator != mediator_ || step.rebuilt)
    return;
  if (lastRetime_)
    retimeCost_ = std::min(*lastRetime_, cost);
  lastRetime_ = cost;
  lastRetime_ = cost;
}

// A new selection's cost is its own.
void VQInspectorViewController::forgetRetimeCost() {
  retimeCost_.reset();
  lastRetime_.reset();
}

void VQInspectorViewController::showTimeStep(const VQInspectorTimeStep &step) {
  if (step.rebuilt) {
    update(step.rebuilt, QStringLiteral("timeChanged"));
    return;
  }
  for (const VQParamTimeValues &row : step.rows) {
    VQParamCtrl *ctrl = ctrlCache_.value({row.name, row.type});
    if (!ctrl || ctrl->isGroup())
      continue;
    const bool equal = ctrl->valueEqual(row.values);
    ctrl->setFocus(!equal);
    ctrl->updateTimeValues(row.values);
    if (!equal)
      scrollToCtrl(ctrl);
  }
}
