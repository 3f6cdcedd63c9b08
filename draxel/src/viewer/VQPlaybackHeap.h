#pragma once

// While a playback runs, the pictures, decoder pools and software textures it
// frees every frame stay in the C heap for the next frame's instead of going
// back to the system and faulting in again page by page. When the last run
// ends, large blocks are mapped on their own again and the heap is trimmed,
// so what playback used goes back to the system as before.
class VQPlaybackHeap {
public:
  VQPlaybackHeap();
  ~VQPlaybackHeap();
  VQPlaybackHeap(const VQPlaybackHeap &) = delete;
  VQPlaybackHeap &operator=(const VQPlaybackHeap &) = delete;
};
