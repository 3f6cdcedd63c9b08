/*
 * Gathers requests to give back idle memory into one zero-delay timer: a request sets a bit in a
 * shared flag word, the first one starts the timer, and the callback clears the word and releases.
 */
#include "document/VQIdleMemory.h"

#include "vqbase/vq_media.h"
#include "vqbase/vq_object.h"

#include <QCoreApplication>
#include <QTimer>

#include <malloc.h>

namespace {
enum IdleRelease { kNoRelease = 0, kFreeBlocks = 1, kIdleMedia = 2 };
int g_idleReleasePending = kNoRelease;

void releaseIdleMemory() {
  const int pending = g_idleReleasePending;
  // Cleared before the release, so a request made during it starts a new timer.
  g_idleReleasePending = kNoRelease;
  // The media release gives the allocator's free blocks back too.
  if (pending & kIdleMedia) vq_media_release_idle();
  else vq_alloc_release_free();
  malloc_trim(0);
}

void releaseSoon(IdleRelease what) {
  if (!QCoreApplication::instance()) return;
  const bool scheduled = g_idleReleasePending != kNoRelease;
  g_idleReleasePending |= what;
  if (!scheduled) QTimer::singleShot(0, QCoreApplication::instance(), releaseIdleMemory);
}
} // namespace

void VQReleaseIdleMemorySoon() { releaseSoon(kIdleMedia); }

std::shared_ptr<const void> VQReleaseFreeBlocksWhenDropped() {
  // The deleter runs when the last copy goes, although the pointer held is null.
  return std::shared_ptr<const void>(nullptr, [](const void *) { releaseSoon(kFreeBlocks); });
}
