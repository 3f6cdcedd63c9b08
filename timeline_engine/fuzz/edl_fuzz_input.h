// Edit lists come from other programs: any bytes, written to a file with the
// reader's suffix, must import, build a timeline and dump without harm, and
// what comes out must hold: finite times, clips that do not end before they
// start, tracks in order, valid UTF-8 in every text.
#pragma once
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../src/vq_text_encoding.h"
#include "timeline_invariants.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_edl.h"
#include "vqtimeline/vq_track.h"

namespace edl_fuzz {

// abort() also works under NDEBUG, where an assert would vanish.
inline void require(bool holds, const char* what) {
  if (holds) return;
  fprintf(stderr, "invariant broken: %s\n", what);
  abort();
}

// A null text passes. The explicit length means bytes after an embedded NUL are checked too.
inline void require_utf8(const vq_sptr<zi_string>& s) {
  if (s) require(text_encoding::is_utf8(std::string_view(s->_characters(), s->_length())), "text is UTF-8");
}

// A null dictionary or missing value reads as 0.0, so absent times pass the finiteness checks.
inline double number(const vq_sptr<zi_dict>& d, const char* key) {
  auto v = d ? d->value_as<zi_value>(zi_string::create(key)) : vq_sptr<zi_value>();
  return v ? v->element_as<double>(0) : 0.0;
}

inline void check_source(const vq_sptr<zi_dict>& source) {
  if (!source) return;
  require(std::isfinite(number(source, "edl.source.start")), "source start is finite");
  require(std::isfinite(number(source, "edl.source.end")), "source end is finite");
  require_utf8(source->value_as<zi_string>(zi_string::create("edl.source.file")));
}

// The track getters return null past the last track, which ends the loop; an empty track does not.
inline void check_tracks(const zi_edl& edl, bool video) {
  for (unsigned long t = 0;; ++t) {
    vq_sptr<zi_array> clips = video ? edl._video(t) : edl._audio(t);
    if (!clips) break;
    for (uint64_t c = 0; c < clips->_count(); ++c) {
      vq_sptr<zi_dict> clip = vq_query<zi_dict>(clips->_element(c));
      // Must precede the direct uses of clip below; number() alone would accept null and read 0.
      require(clip != nullptr, "a track holds clip dictionaries");
      const double start = number(clip, "edl.clip.start"), end = number(clip, "edl.clip.end");
      require(std::isfinite(start) && std::isfinite(end), "clip times are finite");
      // Equal times pass: a clip from 2.0 to 2.0 is allowed, one from 2.0 to 1.9 aborts.
      require(start <= end, "a clip does not end before it starts");
      require_utf8(clip->value_as<zi_string>(zi_string::create("edl.clip.eventname")));
      check_source(clip->value_as<zi_dict>(zi_string::create("edl.clip.source")));
      check_source(clip->value_as<zi_dict>(zi_string::create("edl.clip.sourceb")));
    }
  }
}

}  // namespace edl_fuzz

// The path is made once per process and reused, so only the first call's suffix counts. Failing to
// create or open the file skips the input.
inline int import_edit_list_bytes(const uint8_t* data, size_t size, const char* suffix) {
  static std::string path;
  if (path.empty()) {
    std::string pattern = "/tmp/vq_fuzz_edl_XXXXXX" + std::string(suffix);
    // mkstemps needs the suffix length, 4 for ".xml", to find the X's before it, and writes the
    // real name into pattern.
    int fd = mkstemps(pattern.data(), static_cast<int>(std::string(suffix).size()));
    if (fd < 0) return 0;
    close(fd);
    path = pattern;
  }
  // "wb" truncates, so no tail of a longer earlier input remains.
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return 0;
  fwrite(data, 1, size, file);
  // Closing flushes the bytes before the importer reads the path.
  fclose(file);
  auto edl = vq_new<zi_edl>(zi_string::create(path.c_str()),
                            vq_dict_of({{zi_string::create("edl.info.framerate"), vq_value_of<double>({29.97})}}));
  // Before _init the track getters return null, and check_tracks would pass without checking a
  // clip.
  edl->_init();
  edl_fuzz::require_utf8(edl->title());
  vq_sptr<zi_array> media = edl->media();
  for (uint64_t i = 0; media && i < media->_count(); ++i) edl_fuzz::require_utf8(vq_query<zi_string>(media->_element(i)));
  edl_fuzz::check_tracks(*edl, true);
  edl_fuzz::check_tracks(*edl, false);
  const vq_sptr<zi_timeline> timeline = edl->_timeline();
  // A null timeline passes; true makes overlapping segments need a transition.
  timeline_invariants::check_timeline(timeline.get(), true);
  edl->_dump();  // run with -close_fd_mask=2 to keep the log quiet
  return 0;
}
