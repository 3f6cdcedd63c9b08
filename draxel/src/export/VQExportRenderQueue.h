#pragma once
// Renders an export's frames ahead of the movie writer and hands them out
// strictly in task order: each task is one output frame (a pin, the frame's
// context and the output size) that gives one picture and one sound chunk,
// rendered on two serial queues. A third waits for each picture's pixels and
// converts them, so the GPU draws the next frames, this converts, and the
// writer encodes, all at once. Handed-out buffers are the engine's own memory
// (or converted pixels in the engine's frame blocks), kept alive by the reference the result holds.

#include "export/VQMovieWriter.h"
#include "kit/VQOperationQueue.h"
#include "library/VQObject.h"

#include "vqbase/vq_pbo.h"

#include <QSizeF>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class VQObject;

// One range of one pin to export, in seconds (end exclusive).
struct VQExportItem {
  std::shared_ptr<VQObject> pinObj;
  double start = 0, end = 0;
};

// One frame to render.
struct VQExportTask {
  std::shared_ptr<VQObject> pinObj;
  std::shared_ptr<VQObject> ctxObj;
  int64_t index = 0;
  QSizeF size;
};

// A picture handed out, over the engine buffer it holds.
struct VQExportPixelBuffer {
  vq_sptr<zi_pbo> pbo;
  std::shared_ptr<uint8_t> encoded; // the pixels converted on the CPU, when the frame shows them
  VQMovieFrame frame;
};

// A sound chunk handed out: interleaved 32-bit floats.
struct VQExportSampleBuffer {
  vq_sptr<zi_pbo> pbo; // null for a chunk without samples (silence)
  const float *samples = nullptr;
  int64_t frames = 0;
  int channels = 2;
};

struct VQExportTaskResult {
  bool finished = false;
  std::shared_ptr<VQExportPixelBuffer> pixelBuffer;
  std::shared_ptr<VQExportSampleBuffer> sampleBuffer;
  int64_t videoIndex = 0; // the last frame handed out; -1 before the first
  int64_t audioIndex = 0;
};

// The pixel type of an engine pixel format code; 0 when unsupported.
uint32_t VQPixelTypeForFormat(uint64_t format);

class VQExportRenderQueue {
public:
  static constexpr int StartBatch = 4, VideoBatch = 4, AudioBatch = 4;
  // Frames scheduled but not handed out yet stay below this, so a slow
  // encoder does not gather the movie's pictures in memory: each holds a
  // rendered picture (8 MB at 1080p, 16 MB before its conversion) and the
  // decoded frames it was drawn from. The renders run one at a time and the
  // encoder buffers frames of its own, so a few ahead keep the writer fed.
  static constexpr uint64_t MaxAhead = 6;

  // A rendered picture: its pixels, and whether they run bottom row first.
  struct Rendered {
    vq_sptr<zi_pbo> pbo;
    bool bottomUp = false;
  };

  VQExportRenderQueue();
  ~VQExportRenderQueue(); // waits for running renders

  void setVideoRequested(bool on) { videoRequested_ = on; }
  void setAudioRequested(bool on) { audioRequested_ = on; }
  bool videoRequested() const { return videoRequested_; }
  bool audioRequested() const { return audioRequested_; }
  // Sound format of the run: silence is made at this rate.
  void setAudioFormat(double sampleRate, int channels);

  void reset();
  void addTask(VQExportTask task);
  size_t size() const;
  void start();
  void scheduleTasks(size_t n);

  VQExportTaskResult popVideo();
  VQExportTaskResult popAudio();
  void markVideoFinished();
  void markAudioFinished();

  uint64_t totalTaskCount() const { return totalTaskCount_; }
  uint64_t videoCount() const { return videoCount_; }
  uint64_t audioCount() const { return audioCount_; }
  uint64_t videoFrameIndex() const { return videoFrameIndex_; }
  uint64_t audioFrameIndex() const { return audioFrameIndex_; }
  const std::deque<VQExportTask> &tasks() const { return tasks_; }

  // Called from the render threads after each push, so waiting writers wake.
  void setRenderedCallback(std::function<void()> callback) { rendered_ = std::move(callback); }
  void waitUntilRendered(); // for tests: every scheduled render has run

private:
  std::shared_ptr<VQOperation> videoOpForTask(const VQExportTask &task);
  std::shared_ptr<VQOperation> audioOpForTask(const VQExportTask &task);
  void pushVideo(std::shared_ptr<VQExportPixelBuffer> picture, uint64_t generation);
  void pushAudio(vq_sptr<zi_pbo> pbo, uint64_t generation);
  // The next rendered item in task order, taken out; false when it is not
  // rendered yet. Called with the side's lock held.
  template <typename Item>
  static bool takeNext(std::vector<Item> &items, std::atomic<uint64_t> &index, Item &out);
  // Waits for the picture's pixels, on the conversion queue.
  std::shared_ptr<VQExportPixelBuffer> pixelBufferOf(const Rendered &rendered) const;
  // Waits for the chunk's samples: called unlocked.
  // A picture read back in the working space, converted to video pixels.
  std::shared_ptr<VQExportPixelBuffer> encodedAsVideo(const vq_pixbuf &working, bool bottomUp) const;
  std::shared_ptr<VQExportSampleBuffer> sampleBufferOf(vq_sptr<zi_pbo> pbo) const;
  VQExportTaskResult pop(bool video);
  bool finishedFor(bool video) const;
  uint64_t aheadOf(uint64_t handedOut) const;

  std::atomic<bool> videoRequested_{false}, audioRequested_{false};
  std::atomic<uint64_t> taskIndex_{0}, videoFrameIndex_{0}, audioFrameIndex_{0}, totalTaskCount_{0};
  std::atomic<uint64_t> videoCount_{0}, audioCount_{0};
  // Renders of an earlier run push nothing into a later one.
  std::atomic<uint64_t> generation_{0};
  std::atomic<double> sampleRate_{48000};
  std::atomic<int> channels_{2};
  mutable std::mutex taskLock_;
  // Batches are evaluated one at a time, in task order: evaluating a frame
  // queues its movie reads, and a movie's reading only moves forward.
  std::mutex scheduleLock_;
  std::deque<VQExportTask> tasks_;
  std::mutex videoLock_, audioLock_;
  std::vector<std::shared_ptr<VQExportPixelBuffer>> renderedFrames_;
  std::vector<vq_sptr<zi_pbo>> renderedSampleBuffers_;
  std::function<void()> rendered_;
  VQOperationQueue videoQueue_, audioQueue_, convertQueue_;
};
