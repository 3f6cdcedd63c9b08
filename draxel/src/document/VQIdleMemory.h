#pragma once
// Memory that media work leaves idle (decoders nobody holds, pooled pictures,
// the engine allocator's kept blocks) goes back to the system on the next turn
// of the event loop: after imports end, media are deleted, or library
// snapshots held for undo are let go. Calls in one turn give one release.
// Main thread.

#include <memory>

void VQReleaseIdleMemorySoon();

// A token whose end asks for that release; undo records that hold a library
// snapshot carry one.
std::shared_ptr<const void> VQReleaseIdleMemoryWhenDropped();
