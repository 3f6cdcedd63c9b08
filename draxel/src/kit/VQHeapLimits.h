#pragma once

// The program's C heap settings outside playback. Pictures, decoder pools and
// software textures are megabytes each and come and go by the hundred: from
// 1 MB they are mapped on their own and go back to the system when freed,
// instead of staying in the heap (whose threshold would otherwise climb past
// them after the first few frees). Free space at the heap's top goes back from
// 128 KB. Playback raises both for its run (VQPlaybackHeap).
void vqApplyIdleHeapLimits();
