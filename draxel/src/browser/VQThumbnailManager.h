#pragma once
// The process-wide thumbnail and waveform work: two queues the player
// suspends while it plays, so rendering thumbnails never competes with it.

#include "kit/VQOperationQueue.h"

class VQThumbnailManager {
public:
  static VQThumbnailManager &sharedInstance();
  // Both queues at once; no effect when already in that state.
  void suspendOperations();
  void resumeOperations();
  bool isSuspended() const { return thumbnails_.isSuspended(); }
  VQOperationQueue &thumbnailQueue() { return thumbnails_; }
  VQOperationQueue &waveformQueue() { return waveforms_; }

private:
  VQThumbnailManager();
  VQOperationQueue thumbnails_;
  VQOperationQueue waveforms_;
};
