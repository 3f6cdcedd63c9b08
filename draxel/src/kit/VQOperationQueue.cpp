/*
 * Runs blocks in order of priority, subject to dependencies and each queue's concurrency limit.
 * Adding, cancelling, resuming or changing the limit leads to schedule(), which claims ready
 * operations under the lock and hands them to dispatch() for a worker or the main thread. There
 * run() calls the block, and finish() wakes waiters and schedules the operation's own queue and
 * those of its dependents again. All of this shares one non-recursive mutex, so blocks, schedule()
 * and finish() must be called with it released.
 */
#include "kit/VQOperationQueue.h"

#include "kit/VQMainThreadMailbox.h"
#include "kit/VQWorkerThreads.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace {
// One lock for every operation and queue: dependencies cross queues, and the
// work done under it is a few pointer updates.
std::mutex &opsMutex() {
  // Never deleted, so threads or static destructors still busy at exit find a live mutex.
  static auto *m = new std::mutex;
  return *m;
}
// One condition serves every waiter: each finished operation wakes them all, and each checks its
// own predicate again.
std::condition_variable &opsChanged() {
  static auto *cv = new std::condition_variable;
  return *cv;
}

void onMainThread(std::function<void()> fn) { VQMainThreadMailbox::post(std::move(fn)); }

// Waiting on the main thread keeps the event loop turning, so that work the
// awaited operations need from the main queue can still run.
void blockUntil(const std::function<bool()> &done) {
  // The predicate runs with the mutex held, so it must read fields directly; calling isFinished()
  // or operationCount() in it would deadlock.
  std::unique_lock lock(opsMutex());
  opsChanged().wait(lock, done);
}

void waitFor(const std::function<bool()> &done) {
  QCoreApplication *app = QCoreApplication::instance();
  if (app && QThread::currentThread() == app->thread()) {
    for (;;) {
      // Events run before the lock is taken, because the work they deliver locks the same mutex.
      // New events do not signal the condition, hence the short timed wait before the next turn.
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      std::unique_lock lock(opsMutex());
      if (opsChanged().wait_for(lock, std::chrono::milliseconds(2), done))
        return;
    }
  }
  blockUntil(done);
}
} // namespace

// ---- VQOperation ----

VQOperation::VQOperation(Block block, const QString &name) : block_(std::move(block)), name_(name) {}
VQOperation::~VQOperation() = default;

// The constructor is private, which rules out make_shared; shared ownership is required because
// addDependency() calls weak_from_this().
std::shared_ptr<VQOperation> VQOperation::create(Block block, const QString &name) {
  return std::shared_ptr<VQOperation>(new VQOperation(std::move(block), name));
}

void VQOperation::addDependency(const std::shared_ptr<VQOperation> &other) {
  // An operation that depended on itself could never become ready.
  if (!other || other.get() == this)
    return;
  std::lock_guard lock(opsMutex());
  if (state_ != State::Pending) {
    qWarning("VQOperation: a dependency added after start is ignored");
    return;
  }
  // The link forward is strong and the link back is weak, so the pair forms no ownership cycle. A
  // prerequisite that has already finished does no harm, as readyLocked() counts it as met.
  dependencies_.push_back(other);
  other->dependents_.push_back(weak_from_this());
}

// Needs opsMutex() held. With no dependencies all_of is true, so the operation is ready at once;
// cancellation overrides unfinished dependencies.
bool VQOperation::readyLocked() const {
  return cancelled_ || std::all_of(dependencies_.begin(), dependencies_.end(),
                                   [](const auto &d) { return d->state_ == State::Finished; });
}

// Only the first call on a pending operation has an effect. Without a queue just the flag is set,
// and the operation finishes unrun once it is added to one.
void VQOperation::cancel() {
  VQOperationQueue *queue = nullptr;
  {
    std::lock_guard lock(opsMutex());
    if (state_ != State::Pending || cancelled_)
      return;
    cancelled_ = true;
    queue = queue_;
  }
  if (queue)
    queue->schedule(); // a cancelled operation is ready: let it finish
}

bool VQOperation::isCancelled() const {
  std::lock_guard lock(opsMutex());
  return cancelled_;
}
bool VQOperation::isExecuting() const {
  std::lock_guard lock(opsMutex());
  return state_ == State::Executing;
}
bool VQOperation::isFinished() const {
  std::lock_guard lock(opsMutex());
  return state_ == State::Finished;
}
bool VQOperation::isReady() const {
  std::lock_guard lock(opsMutex());
  return readyLocked();
}

// Must be set before the operation finishes: finish() takes the callback once, and one stored
// later is not called.
void VQOperation::setCompletion(std::function<void()> completion) {
  std::lock_guard lock(opsMutex());
  completion_ = std::move(completion);
}
// Does not reschedule; the new value counts the next time schedule() picks among pending
// operations.
void VQOperation::setQueuePriority(int priority) {
  std::lock_guard lock(opsMutex());
  priority_ = priority;
}
int VQOperation::queuePriority() const {
  std::lock_guard lock(opsMutex());
  return priority_;
}

// Can return before the completion callback has run, since finish() wakes waiters first and posts
// the callback afterwards.
void VQOperation::waitUntilFinished() {
  waitFor([this] { return state_ == State::Finished; });
}

// ---- VQOperationQueue ----

VQOperationQueue::VQOperationQueue(const QString &name, int maxConcurrent)
    : name_(name), limit_(maxConcurrent), workers_(std::make_unique<VQWorkerThreads>(effectiveLimitLocked())) {}

// Creates no worker threads: workers_ stays null, and dispatch() posts to the main thread instead.
VQOperationQueue::VQOperationQueue(MainTag) : name_(QStringLiteral("main")), isMain_(true), limit_(1) {}

VQOperationQueue &VQOperationQueue::mainQueue() {
  static auto *queue = new VQOperationQueue(MainTag{});
  return *queue;
}

VQOperationQueue::~VQOperationQueue() {
  std::vector<std::shared_ptr<VQOperation>> abandoned;
  {
    std::lock_guard lock(opsMutex());
    // Suspending first keeps the schedule() calls made by finish() from starting anything on a
    // queue that is going away.
    suspended_ = true;
    for (const auto &op : operations_)
      if (op->state_ == VQOperation::State::Pending) {
        op->cancelled_ = true;
        abandoned.push_back(op);
      }
  }
  // Finishing the abandoned operations, rather than just dropping them, releases dependents on
  // other queues and still posts their completions. It happens outside the lock because finish()
  // takes it.
  for (const auto &op : abandoned)
    finish(op);
  if (workers_)
    workers_->waitForDone();
  std::lock_guard lock(opsMutex());
  for (const auto &op : operations_)
    op->queue_ = nullptr;
}

int VQOperationQueue::effectiveLimitLocked() const {
  if (isMain_)
    return 1;
  // Zero and negative limits mean one operation per processor: -1 on eight processors gives 8. The
  // max covers an idealThreadCount() below 1.
  return limit_ > 0 ? limit_ : std::max(1, QThread::idealThreadCount());
}

void VQOperationQueue::addOperation(const std::shared_ptr<VQOperation> &operation) {
  if (!operation)
    return;
  {
    std::lock_guard lock(opsMutex());
    // Both tests are needed: finish() clears queue_, so an operation that has run is recognised
    // only by its state.
    if (operation->queue_ || operation->state_ != VQOperation::State::Pending) {
      qWarning("VQOperationQueue: operation \"%s\" is already queued or has run",
               qPrintable(operation->name_));
      return;
    }
    operation->queue_ = this;
    operations_.push_back(operation);
  }
  schedule();
}

std::shared_ptr<VQOperation> VQOperationQueue::addOperation(VQOperation::Block block) {
  auto operation = VQOperation::create(std::move(block));
  addOperation(operation);
  return operation;
}

bool VQOperationQueue::runNowIfIdle(const std::shared_ptr<VQOperation> &operation) {
  if (!operation || isMain_)
    return false;
  {
    std::lock_guard lock(opsMutex());
    // The idle test and the claim below share one lock, so two callers cannot both find the queue
    // empty. Listing the operation and raising running_ makes later additions see a busy queue.
    if (suspended_ || running_ > 0 || !operations_.empty())
      return false;
    if (operation->queue_ || operation->state_ != VQOperation::State::Pending || operation->cancelled_ ||
        !operation->readyLocked())
      return false;
    operation->queue_ = this;
    operations_.push_back(operation);
    operation->state_ = VQOperation::State::Executing;
    ++running_;
  }
  run(operation);
  return true;
}

int VQOperationQueue::maxConcurrentOperationCount() const {
  std::lock_guard lock(opsMutex());
  return isMain_ ? 1 : limit_;
}

void VQOperationQueue::setMaxConcurrentOperationCount(int count) {
  if (isMain_)
    return;
  {
    std::lock_guard lock(opsMutex());
    limit_ = count;
    // After lowering the limit, running operations carry on; schedule() starts no more until
    // running_ falls below it.
    workers_->setMaxThreadCount(effectiveLimitLocked());
  }
  schedule();
}

bool VQOperationQueue::isSuspended() const {
  std::lock_guard lock(opsMutex());
  return suspended_;
}

void VQOperationQueue::setSuspended(bool suspended) {
  {
    std::lock_guard lock(opsMutex());
    // While suspended, cancelled operations stay listed too, because schedule() returns before it
    // reaches them; they finish after resuming.
    suspended_ = suspended;
  }
  if (!suspended)
    schedule();
}

void VQOperationQueue::cancelAllOperations() {
  std::vector<std::shared_ptr<VQOperation>> ops;
  {
    std::lock_guard lock(opsMutex());
    // Works on a copy, since cancel() takes the lock and leads to finish(), which erases from
    // operations_.
    ops = operations_;
  }
  for (const auto &op : ops)
    op->cancel();
}

void VQOperationQueue::waitUntilAllOperationsAreFinished() {
  waitFor([this] { return operations_.empty(); });
}

void VQOperationQueue::blockUntilAllOperationsAreFinished() {
  blockUntil([this] { return operations_.empty(); });
}

int VQOperationQueue::operationCount() const {
  std::lock_guard lock(opsMutex());
  return int(operations_.size());
}

// With limit 2, one operation running, and A (priority 0), B (priority 4) and a cancelled C
// pending, the first pass drops C, the second starts B and brings running_ to 2, and the third
// picks A but stops at the limit.
void VQOperationQueue::schedule() {
  std::vector<std::shared_ptr<VQOperation>> toStart;
  std::vector<std::shared_ptr<VQOperation>> toDrop; // cancelled before they started
  {
    std::lock_guard lock(opsMutex());
    if (suspended_)
      return;
    const int limit = effectiveLimitLocked();
    for (;;) {
      // The first ready operation of the highest priority; waiting ones are passed over.
      std::shared_ptr<VQOperation> best;
      for (const auto &op : operations_) {
        if (op->state_ != VQOperation::State::Pending || !op->readyLocked())
          continue;
        if (op->cancelled_) {
          best = op;
          break;
        }
        // The strict comparison keeps the earlier addition when priorities are equal.
        if (!best || op->priority_ > best->priority_)
          best = op;
      }
      if (!best)
        break;
      if (best->cancelled_) {
        best->state_ = VQOperation::State::Executing; // claimed; finish() completes it
        toDrop.push_back(best);
        continue;
      }
      // Tested after the cancelled case, so cancelled operations finish even when every slot is
      // taken.
      if (running_ >= limit)
        break;
      // Marking it under the lock keeps a concurrent schedule() from picking it again before it is
      // dispatched.
      best->state_ = VQOperation::State::Executing;
      ++running_;
      toStart.push_back(best);
    }
  }
  for (const auto &op : toStart)
    dispatch(op);
  for (const auto &op : toDrop)
    finish(op);
}

void VQOperationQueue::dispatch(const std::shared_ptr<VQOperation> &operation) {
  if (isMain_)
    onMainThread([operation] { run(operation); });
  else
    workers_->start([operation] { run(operation); });
}

void VQOperationQueue::run(const std::shared_ptr<VQOperation> &operation) {
  VQOperation::Block block;
  {
    std::lock_guard lock(opsMutex());
    // Taken out so the operation no longer holds what the block captured; the explicit null is
    // needed because a moved-from std::function has an unspecified state.
    block = std::move(operation->block_);
    operation->block_ = nullptr;
  }
  if (block)
    block(); // a running operation does not look at later cancellation
  {
    std::lock_guard lock(opsMutex());
    // Frees the slot before finish() calls schedule(), which could otherwise still see a full
    // queue. It is done here and not in finish() because operations dropped unrun never took a
    // slot.
    if (operation->queue_)
      --operation->queue_->running_;
  }
  finish(operation);
}

void VQOperationQueue::finish(const std::shared_ptr<VQOperation> &operation) {
  // Each queue is listed once, however many dependents it holds, and scheduled only after the lock
  // is released.
  std::vector<VQOperationQueue *> wake;
  std::function<void()> completion;
  {
    std::lock_guard lock(opsMutex());
    operation->state_ = VQOperation::State::Finished;
    operation->block_ = nullptr;
    completion = std::move(operation->completion_);
    operation->completion_ = nullptr;
    if (VQOperationQueue *queue = operation->queue_) {
      std::erase(queue->operations_, operation);
      wake.push_back(queue);
    }
    for (const auto &weak : operation->dependents_)
      if (auto dependent = weak.lock())
        if (dependent->queue_ && std::find(wake.begin(), wake.end(), dependent->queue_) == wake.end())
          wake.push_back(dependent->queue_);
    operation->dependents_.clear();
    operation->queue_ = nullptr;
    // Finished dependencies are kept no longer than needed.
    operation->dependencies_.clear();
  }
  opsChanged().notify_all();
  for (VQOperationQueue *queue : wake)
    queue->schedule();
  if (completion)
    onMainThread(std::move(completion));
}
