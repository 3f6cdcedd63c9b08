#include "document/VQIdleMemory.h"

#include "vqbase/vq_media.h"

#include <QCoreApplication>
#include <QTimer>

#include <malloc.h>

namespace {
bool g_idleReleasePending = false;

void releaseIdleMemory() {
  g_idleReleasePending = false;
  vq_media_release_idle();
  malloc_trim(0);
}
} // namespace

void VQReleaseIdleMemorySoon() {
  if (g_idleReleasePending || !QCoreApplication::instance()) return;
  g_idleReleasePending = true;
  QTimer::singleShot(0, QCoreApplication::instance(), releaseIdleMemory);
}

std::shared_ptr<const void> VQReleaseIdleMemoryWhenDropped() {
  return std::shared_ptr<const void>(nullptr, [](const void *) { VQReleaseIdleMemorySoon(); });
}
