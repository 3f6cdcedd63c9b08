#pragma once
// Functions handed to the main thread, run there in the order they were
// handed over. They go onto a lock-free list; only the hand-over that finds
// the list empty posts an event, and that one event runs everything on the
// list, so a burst from worker threads costs one event and one wake-up of the
// main thread, and a function costs no event or meta-call object of its own.

#include <functional>

namespace VQMainThreadMailbox {
// Without an application object the function runs in place.
void post(std::function<void()> function);
} // namespace VQMainThreadMailbox
