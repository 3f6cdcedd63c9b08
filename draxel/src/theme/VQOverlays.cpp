#include "theme/VQOverlays.h"

VQOverlays &VQOverlays::sharedInstance() {
  static VQOverlays *shared = new VQOverlays; // lives for the process
  return *shared;
}
