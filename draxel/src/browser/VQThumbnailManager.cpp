#include "browser/VQThumbnailManager.h"

VQThumbnailManager::VQThumbnailManager()
    : thumbnails_(QStringLiteral("velmora.thumbnails"), 2), waveforms_(QStringLiteral("velmora.waveforms"), 1) {}

VQThumbnailManager &VQThumbnailManager::sharedInstance() {
  static VQThumbnailManager *manager = new VQThumbnailManager; // lives for the process
  return *manager;
}

void VQThumbnailManager::suspendOperations() {
  thumbnails_.setSuspended(true);
  waveforms_.setSuspended(true);
}

void VQThumbnailManager::resumeOperations() {
  thumbnails_.setSuspended(false);
  waveforms_.setSuspended(false);
}
