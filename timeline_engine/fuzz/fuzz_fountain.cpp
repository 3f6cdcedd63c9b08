// Screenplay files come from anywhere: any bytes, read as a file and then as
// the editor's lines, must give a story without crashing or hanging, and the
// story must hold: UTF-8 lines, elements that give the body back, a story
// whose texts give the whole file back, every node reached once from the
// root, storylines with finite times in order.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "../src/vq_text_encoding.h"
#include "vqbase/vq_array.h"
#include "vqtimeline/vq_fountain.h"
#include "vqtimeline/vq_fountain_structure.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_screenplay.h"
#include "vqtimeline/vq_track.h"

namespace {

void require(bool holds, const char* what) {
  if (holds) return;
  fprintf(stderr, "invariant broken: %s\n", what);
  abort();
}

std::string bytes_of(const vq_sptr<zi_string>& s) { return s ? std::string(s->_characters(), s->_length()) : ""; }

void check_lines(const vq_sptr<zi_array>& lines) {
  std::string body;
  for (uint64_t i = _fountain_body_start(lines); i < lines->_count(); ++i)
    body += bytes_of(vq_query<zi_string>(lines->_element(i)));
  for (uint64_t i = 0; i < lines->_count(); ++i)
    require(text_encoding::is_utf8(bytes_of(vq_query<zi_string>(lines->_element(i)))), "lines are UTF-8");
  const vq_sptr<zi_array> elements = __screenplay_elements_fountain(lines);
  require(bytes_of(zi_screenplay_element::combine(elements)) == body, "the elements give the body back");
}

void check_storyline(const vq_sptr<zi_storygroup>& group) {
  vq_sptr<zi_array> tracks = group ? group->_tracks() : nullptr;
  for (uint64_t t = 0; tracks && t < tracks->_count(); ++t) {
    vq_sptr<zi_track> track = vq_query<zi_track>(tracks->_element(t));
    vq_sptr<zi_array> segments = track ? track->_segments() : nullptr;
    double previous_end = 0;
    for (uint64_t s = 0; segments && s < segments->_count(); ++s) {
      vq_sptr<zi_segment> segment = vq_query<zi_segment>(segments->_element(s));
      require(segment && std::isfinite(segment->_begin()) && std::isfinite(segment->_end()), "storyline times are finite");
      require(segment->_begin() >= previous_end && segment->_end() > segment->_begin(), "storyline clips in order");
      previous_end = segment->_end();
    }
  }
}

// Every child id names a node of the library, and no node is reached twice.
void check_tree(const vq_sptr<zi_library>& library, const vq_sptr<zi_storynode>& root) {
  require(library && root, "a story is built");
  std::unordered_set<std::string> reached;
  std::vector<vq_sptr<zi_storynode>> pending{root};
  while (!pending.empty()) {
    vq_sptr<zi_storynode> node = std::move(pending.back());
    pending.pop_back();
    require(reached.insert(bytes_of(node->_node_id())).second, "no node twice in the tree");
    vq_sptr<zi_asset> asset = library->_asset(node->_handle());
    require(asset != nullptr, "every node has its asset");
    check_storyline(vq_query<zi_storygroup>(asset->_object()));
    vq_sptr<zi_array> children = node->_children();
    for (uint64_t i = 0; children && i < children->_count(); ++i) {
      vq_sptr<zi_storynode> child = library->_node(vq_query<zi_string>(children->_element(i)));
      require(child != nullptr, "every child id names a node");
      pending.push_back(child);
    }
  }
}

}  // namespace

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
  check_lines(lines);

  vq_sptr<zi_dict> story = parse_fountain_withstructure(lines, nullptr, nullptr, 29.97002997002997);
  require(story != nullptr, "a story is built");
  auto library = vq_query<zi_library>(story->_value_for_key(zi_screenplay::kLibraryKey()));
  auto root = vq_query<zi_storynode>(story->_value_for_key(zi_screenplay::kNodeKey()));
  check_tree(library, root);
  // The title page, whatever comes before the first heading and every node's text: the whole file.
  std::string whole;
  for (uint64_t i = 0; i < lines->_count(); ++i) whole += bytes_of(vq_query<zi_string>(lines->_element(i)));
  require(bytes_of(zi_screenplay::text(root, library)) == whole, "no line of the screenplay is lost");
  vq_sptr<zi_string> previous;
  for (uint64_t i = 0; i < lines->_count(); ++i) {
    previous = screenplay_element_type(vq_query<zi_string>(lines->_element(i)),
                                       vq_query<zi_string>(lines->_element(i + 1)), previous);
  }
  _fountain_read_title_page(lines);
  return 0;
}
