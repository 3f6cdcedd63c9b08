// Diagnostic printer of the atom (box) tree of QuickTime and MPEG-4 files.
#pragma once
#include <cstdint>

#include "vqbase/vq_host.h"

// Nesting deeper than this is not descended: the file is outside data.
inline constexpr uint32_t kVqQffMaxDepth = 32;

// Prints one line per atom of the open file fd through vq_message, indented
// four spaces per level; malformed sizes give an error line and end that level.
// A descriptor that cannot be stat'ed prints nothing.
VQ_EXPORT void vq_qff_walk(int fd);
