// Edit lists come from other programs: any bytes, written to a file with the
// reader's suffix, must import, build a timeline and dump without harm.
#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "timeline_invariants.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_edl.h"

inline int import_edit_list_bytes(const uint8_t* data, size_t size, const char* suffix) {
  static std::string path;
  if (path.empty()) {
    std::string pattern = "/tmp/vq_fuzz_edl_XXXXXX" + std::string(suffix);
    int fd = mkstemps(pattern.data(), static_cast<int>(std::string(suffix).size()));
    if (fd < 0) return 0;
    close(fd);
    path = pattern;
  }
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return 0;
  fwrite(data, 1, size, file);
  fclose(file);
  auto edl = vq_new<zi_edl>(zi_string::create(path.c_str()),
                            vq_dict_of({{zi_string::create("edl.info.framerate"), vq_value_of<double>({29.97})}}));
  edl->_init();
  const vq_sptr<zi_timeline> timeline = edl->_timeline();
  timeline_invariants::check_timeline(timeline.get(), true);
  edl->_dump();  // run with -close_fd_mask=2 to keep the log quiet
  return 0;
}
