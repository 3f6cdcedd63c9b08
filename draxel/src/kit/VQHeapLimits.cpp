/*
 * Sets two glibc malloc thresholds; setting either stops their automatic adjustment.
 */
#include "kit/VQHeapLimits.h"

#include <malloc.h>

void vqApplyIdleHeapLimits() {
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 10);
}
