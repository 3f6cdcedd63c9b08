#pragma once
// Functions handed to the main thread, run there in the order they were
// handed over. They go onto a lock-free list; only the hand-over that finds
// the list empty posts an event, and that one event runs everything on the
// list, so a burst from worker threads costs one event and one wake-up of the
// main thread, and a function costs no event or meta-call object of its own.

//
// A reply expected within microseconds (a short operation on a queue that
// answers through the main thread) can be announced: while it is awaited,
// the main thread about to sleep for events first watches the mailbox for a
// bounded while, and a letter that comes meanwhile is left for it to post,
// so neither thread goes through a kernel wake-up.

#include <functional>
#include <memory>

namespace VQMainThreadMailbox {
// Without an application object the function runs in place.
void post(std::function<void()> function);

// Called on the main thread as the work that replies is handed over; the
// reply is awaited until the last copy of the token goes (keep it in what
// the reply runs). Null without an application object.
std::shared_ptr<void> awaitReply();
} // namespace VQMainThreadMailbox
