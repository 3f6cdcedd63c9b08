#pragma once
// Operations and the queues that run them.
//
// A queue runs at most its concurrency limit of operations at a time (1 for
// a serial queue). It starts the first ready operation in order of priority
// and then of addition; an operation that waits on a dependency (on any
// queue, the main queue included) is passed over, so it never holds up a
// later ready one. A cancelled operation that has not started never runs;
// it is ready at once and simply finishes. Completion callbacks run on the
// main thread after the operation finished, also after a cancellation.

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <vector>

class VQOperationQueue;
class VQWorkerThreads;

class VQOperation : public std::enable_shared_from_this<VQOperation> {
public:
  using Block = std::function<void()>;
  enum Priority { VeryLow = -8, Low = -4, Normal = 0, High = 4, VeryHigh = 8 };

  static std::shared_ptr<VQOperation> create(Block block, const QString &name = {});
  ~VQOperation();

  // Dependencies must be added before the operation starts.
  void addDependency(const std::shared_ptr<VQOperation> &other);

  void cancel();
  bool isCancelled() const;
  bool isExecuting() const;
  bool isFinished() const;
  bool isReady() const;

  void setCompletion(std::function<void()> completion);
  void setQueuePriority(int priority);
  int queuePriority() const;
  QString name() const { return name_; }

  // Blocks the calling thread; on the main thread it keeps the event loop
  // turning meanwhile, so main-queue work the operation waits for still runs.
  void waitUntilFinished();

private:
  friend class VQOperationQueue;
  enum class State { Pending, Executing, Finished };
  explicit VQOperation(Block block, const QString &name);
  bool readyLocked() const;

  Block block_;
  std::function<void()> completion_;
  QString name_;
  State state_ = State::Pending;
  bool cancelled_ = false;
  int priority_ = Normal;
  VQOperationQueue *queue_ = nullptr;
  std::vector<std::shared_ptr<VQOperation>> dependencies_;
  std::vector<std::weak_ptr<VQOperation>> dependents_;
};

class VQOperationQueue {
public:
  static constexpr int DefaultLimit = -1; // the number of processors

  explicit VQOperationQueue(const QString &name = {}, int maxConcurrent = DefaultLimit);
  ~VQOperationQueue(); // cancels what has not started, waits for what runs
  VQOperationQueue(const VQOperationQueue &) = delete;
  VQOperationQueue &operator=(const VQOperationQueue &) = delete;

  // Runs its operations one at a time on the main thread, from the event loop.
  static VQOperationQueue &mainQueue();

  void addOperation(const std::shared_ptr<VQOperation> &operation);
  std::shared_ptr<VQOperation> addOperation(VQOperation::Block block);
  // When nothing waits or runs on the queue, runs the operation now on the
  // calling thread as the queue's own, and answers true: order and the
  // concurrency limit hold as for an added operation (what is added
  // meanwhile waits its turn), only the thread differs. Otherwise runs
  // nothing and answers false. Never on the main queue; an operation that
  // waits for later work of its own queue would wait forever.
  bool runNowIfIdle(const std::shared_ptr<VQOperation> &operation);

  int maxConcurrentOperationCount() const;
  void setMaxConcurrentOperationCount(int count);
  bool isSuspended() const;
  void setSuspended(bool suspended);
  void cancelAllOperations();
  void waitUntilAllOperationsAreFinished();
  // As above without turning the event loop, on any thread: for an owner
  // going away, whose operations need nothing from the main thread, so that
  // nothing else runs while it is half destroyed.
  void blockUntilAllOperationsAreFinished();
  int operationCount() const;
  QString name() const { return name_; }

private:
  friend class VQOperation;
  struct MainTag {};
  explicit VQOperationQueue(MainTag);

  void schedule();
  void dispatch(const std::shared_ptr<VQOperation> &operation);
  static void run(const std::shared_ptr<VQOperation> &operation);
  static void finish(const std::shared_ptr<VQOperation> &operation);
  int effectiveLimitLocked() const;

  QString name_;
  bool isMain_ = false;
  int limit_ = DefaultLimit;
  bool suspended_ = false;
  int running_ = 0;
  std::vector<std::shared_ptr<VQOperation>> operations_;
  std::unique_ptr<VQWorkerThreads> workers_;
};
