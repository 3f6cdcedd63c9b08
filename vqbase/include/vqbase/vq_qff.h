// Diagnostic printer of the atom (box) tree of QuickTime and MPEG-4 files.
#pragma once
#include <cstdint>

#include "vqbase/vq_event.h"
#include "vqbase/vq_host.h"
#include "vqbase/vq_uniq.h"

// Nesting deeper than this is not descended: the file is outside data.
inline constexpr uint32_t kVqQffMaxDepth = 32;
// A walk prints at most this many atoms: real files hold a few hundred at the
// levels it descends; a crafted one could hold millions of empty ones.
inline constexpr uint32_t kVqQffMaxAtoms = 10000;

// Prints one line per atom of the open file fd through vq_message, indented
// four spaces per level; malformed sizes give an error line and end that level.
// A descriptor that cannot be stat'ed prints nothing.
VQ_EXPORT void vq_qff_walk(int fd);

// Created by class name from {"$class": "zi_qff_file", MediaPathKey: path}: walks
// the file on a pool thread, printing its atom tree. One live object per path, so
// asking again while it lives starts no second walk.
class VQ_EXPORT zi_qff_file : public zu_uniq<zi_qff_file> {
 public:
  static constexpr vq_v2lu kId{0xd26994258b7639a0ull, 0x589f1601e1593817ull};

  explicit zi_qff_file(const vq_sptr<zi_dict>& descriptor);
  // Completes when the walk has ended (a file that cannot be opened prints nothing).
  const vq_sptr<zi_event>& event() const { return event_; }

 private:
  static void walk_job(zi_object* self, zi_object* condition);

  vq_sptr<zi_string> path_;
  vq_sptr<zi_event> event_;
};
