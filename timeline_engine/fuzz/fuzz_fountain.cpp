// Screenplay files come from anywhere: any bytes, read as a file and then as
// the editor's lines, must give a story without crashing or hanging.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "vqbase/vq_array.h"
#include "vqtimeline/vq_fountain.h"
#include "vqtimeline/vq_fountain_structure.h"
#include "vqtimeline/vq_screenplay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = memfd_create("screenplay", 0);
  if (fd < 0) return 0;
  for (size_t done = 0; done < size;) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  vq_sptr<zi_array> lines = __import_text_file(path);
  close(fd);
  if (!lines) return 0;

  vq_sptr<zi_dict> story = parse_fountain_withstructure(lines, nullptr, nullptr, 29.97002997002997);
  if (story) {
    auto library = vq_query<zi_library>(story->_value_for_key(zi_screenplay::kLibraryKey()));
    auto root = vq_query<zi_storynode>(story->_value_for_key(zi_screenplay::kNodeKey()));
    zi_screenplay::text(root, library);
  }
  vq_sptr<zi_string> previous;
  for (uint64_t i = 0; i < lines->_count(); ++i) {
    previous = screenplay_element_type(vq_query<zi_string>(lines->_element(i)),
                                       vq_query<zi_string>(lines->_element(i + 1)), previous);
  }
  _fountain_read_title_page(lines);
  return 0;
}
