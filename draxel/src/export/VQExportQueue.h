#pragma once
// One export at a time for one destination: collects what to export (the
// selection, or the current timeline), sets up the movie writer, schedules
// one render task per output frame and feeds the rendered pictures and sound
// to the writer from two writer threads. The movie is written to a hidden
// sibling of its path and takes the path's place only when it is complete.
// The owner hears of the run only through its blocks, all delivered on the
// main thread, and through alerts on its window.

#include "export/VQExportRenderQueue.h"
#include "export/VQMovieWriter.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class VQLibrary;
class VQTimelineModel;

class VQExportQueue : public std::enable_shared_from_this<VQExportQueue> {
public:
  using ProgressBlock = std::function<void(int pass, double done, double total)>;
  using UploadBlock = std::function<void(const QVariantMap &settings)>;
  using RefreshBlock = std::function<void()>;
  // The run ended with an alert: its message and informative text.
  using FailureBlock = std::function<void(const QString &message, const QString &info)>;
  enum Status { Running = 0, Cancelled = 1, Failed = 2 };

  static std::shared_ptr<VQExportQueue> newQueue();
  ~VQExportQueue();

  void setWindow(QWidget *window) { window_ = window; }
  void setSelection(const QVariantList &selection);
  void setLibrary(const std::shared_ptr<VQLibrary> &library);
  void setTimeline(const std::shared_ptr<VQTimelineModel> &timeline);
  void setProgressBlock(ProgressBlock block);
  void setUploadBlock(UploadBlock block);
  void setRefreshUiBlock(RefreshBlock block);
  void setFailureBlock(FailureBlock block);

  bool isWorking() const { return working_; }
  // The owner marks the queue busy before it hands the run to another thread.
  void setWorking(bool working) { working_ = working; }
  int status() const { return status_; }
  QString selectedTitles() const;

  // One run; call it off the main thread. Returns once the writer threads run.
  void renderSelection(const QVariantMap &settings);
  // Ends the run without finishing the movie.
  void stop();
  // Waits for the writer threads of the current run to end (for tests and
  // for shutting down).
  void waitUntilFinished();

  // The steps of a run, open for tests.
  QList<VQExportItem> findItemsToExport();
  void readSettings(const QVariantMap &settings);
  bool setupWriter(const QVariantMap &settings);
  void scheduleFramesForExport(const QList<VQExportItem> &items);
  // Presentation time of output frame i, as num/den seconds.
  static void frameTime(int64_t i, double frameRate, int64_t &num, int64_t &den);
  VQExportRenderQueue &renderQueue() { return renderQueue_; }
  VQMovieWriter *writer() const { return writer_.get(); }

  // The file the movie is written to until it is complete.
  static QString temporarySiblingFor(const QString &path);

private:
  VQExportQueue();
  void setStatus(int status);
  void writeLoop(bool video);
  void finishExport(int status);
  void loopEnded();
  void completeRun();
  bool replaceDestination(QString *error);
  void displayAlertOnMainThread(const QString &message, const QString &info);
  void postToMain(std::function<void()> work);
  void wake();

  std::atomic<bool> working_{false};
  std::atomic<int> status_{Running};
  std::atomic<int> finishCount_{0};
  std::atomic<int> liveLoops_{0};
  QPointer<QWidget> window_;
  mutable std::mutex fieldLock_; // the object fields below
  QVariantList selection_;
  std::weak_ptr<VQLibrary> library_;
  std::weak_ptr<VQTimelineModel> timeline_;
  ProgressBlock progressBlock_;
  UploadBlock uploadBlock_;
  RefreshBlock refreshUiBlock_;
  FailureBlock failureBlock_;
  QVariantMap settings_;
  QString selectedTitles_;
  QString destination_;
  double frameRate_ = 0;
  QSizeF imageSize_;

  VQExportRenderQueue renderQueue_;
  std::unique_ptr<VQMovieWriter> writer_;
  std::thread videoThread_, audioThread_;
  std::mutex wakeLock_;
  std::condition_variable wakeUp_;
  std::atomic<double> progressTotal_{0};
};
