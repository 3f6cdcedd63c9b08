#pragma once
// Memory that media work leaves idle goes back to the system on the next
// turn of the event loop; calls in one turn give one release. Main thread.

#include <memory>

// After imports end or media are deleted: decoders nobody holds, pooled
// pictures and the engine allocator's kept free blocks.
void VQReleaseIdleMemorySoon();

// A token whose end gives back the free blocks of what it held alive; undo
// steps that hold a library snapshot carry one. Decoders stay: an undo is no
// reason to open them again for the next playback.
std::shared_ptr<const void> VQReleaseFreeBlocksWhenDropped();
