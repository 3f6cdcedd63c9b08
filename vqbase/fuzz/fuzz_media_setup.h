// Once-per-process set-up shared by the media fuzz targets.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace fuzz_media_setup {

// A folder of this process's own for the inputs' files, made once.
inline const std::string& folder() {
  static const std::string made = [] {
    std::string pattern = "/tmp/vq-fuzz-media-" + std::to_string(getpid()) + "-XXXXXX";
    if (!mkdtemp(pattern.data())) return std::string("/tmp");
    std::atexit([] { rmdir(folder().c_str()); });  // every input's file is gone by then
    return pattern;
  }();
  return made;
}

// The engine keeps opened media for reuse (recent decoders, unique objects,
// pools of threads and frames), so every input looks to libFuzzer like a leak
// and costs a full heap scan. Leaks are still reported when the process ends;
// the scans after each input are left out unless asked for.
inline void leave_out_leak_scans_per_input(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i)
    if (std::strncmp((*argv)[i], "-detect_leaks=", 14) == 0) return;
  static std::vector<char*> args;
  args.assign(*argv, *argv + *argc);
  static char flag[] = "-detect_leaks=0";
  args.push_back(flag);
  args.push_back(nullptr);
  *argc += 1;
  *argv = args.data();
}

// The still library's JPEG 2000 reader starts a pool of threads for every file
// it opens: one decoding thread keeps that from costing more than the decoding
// itself. An input the reader of its extension refuses is not offered to every
// other reader (the camera raw reader alone zeroes megabytes per try): each
// reader is still reached through its own extension. Set before the media
// module loads the library.
inline void lean_still_library() { setenv("OPENIMAGEIO_OPTIONS", "threads=1,try_all_readers=0", 0); }

// A decoder's frame threads are made and joined for every input; decoding on
// the fuzzing thread finds the same faults without them.
inline void one_decoder_thread() { setenv("VQ_DECODER_THREADS", "1", 0); }

}  // namespace fuzz_media_setup
