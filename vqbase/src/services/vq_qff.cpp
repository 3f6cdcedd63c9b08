// Walk over the atoms of a QuickTime / ISO media file, printing one line per atom.
#include "vqbase/vq_qff.h"

#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_thread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Prints the atom tree of a media file by reading headers only, never the payload. vq_qff_walk
// starts a walker on the whole file; walk_level steps through siblings while read_atom checks and
// prints one atom and calls walk_level again for a container's body. Offsets are absolute file
// positions, and each level is confined to the limit of its parent. zi_qff_file runs the same walk
// as a thread pool job when it is constructed.
constexpr uint32_t fourcc(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint8_t(d);
}

// Containers whose bodies are read as atoms.
bool is_container(uint32_t type) {
  switch (type) {
    case fourcc('i', 'l', 's', 't'):
    case fourcc('m', 'd', 'i', 'a'):
    case fourcc('m', 'e', 't', 'a'):
    case fourcc('m', 'i', 'n', 'f'):
    case fourcc('m', 'o', 'o', 'v'):
    case fourcc('m', 'v', 'h', 'd'):
    case fourcc('t', 'r', 'a', 'k'):
      return true;
    default:
      return false;
  }
}

uint32_t read_be32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint64_t read_be64(const unsigned char* p) { return uint64_t(read_be32(p)) << 32 | read_be32(p + 4); }

// body and end are absolute file offsets; end is where the next sibling starts.
struct atom {
  uint64_t size = 0;  // 0: no atom here
  uint32_t type = 0;
  uint64_t body = 0;
  uint64_t end = 0;
};

char printable(uint32_t type, int shift) { return char((type >> shift) & 0xff); }

class walker {
 public:
  explicit walker(int fd) : fd_(fd) {}

  // Reads the atoms of [offset, limit) one after another until one cannot be read.
  void walk_level(uint64_t offset, uint64_t limit, uint32_t depth, bool item_mode) {
    for (;;) {
      const atom a = read_atom(offset, limit, depth, item_mode);
      if (!a.size) return;
      // A returned atom has a nonzero size, so the offset grows in every round and the loop must
      // end.
      offset = a.end;
    }
  }

 private:
  atom read_atom(uint64_t offset, uint64_t limit, uint32_t depth, bool item_mode) {
    atom a;
    // Written as a subtraction so a huge offset cannot wrap around; limit < 8 is tested first
    // because limit - 8 is unsigned. With limit 100, offset 92 passes and 93 does not.
    if (limit < 8 || offset > limit - 8) return a;
    unsigned char header[16];
    if (pread(fd_, header, 8, off_t(offset)) != 8) return a;
    uint64_t size = read_be32(header);
    const uint32_t type = read_be32(header + 4);
    uint64_t header_size = 8;
    // A 32-bit size of 1 announces a 64-bit size after the type, which makes the header 16 bytes
    // long.
    if (size == 1) {
      if (pread(fd_, header + 8, 8, off_t(offset + 8)) != 8) return a;
      size = read_be64(header + 8);
      header_size = 16;
    }
    // The first test keeps limit - size from wrapping. With limit 100 and offset 40, size 60 fits
    // and 61 is refused. A refusal ends only this level; the parent continues at its own end.
    if (size > limit || offset > limit - size) {
      vq_error("atom %08x: invalid atom size (%lld)\n", type, static_cast<long long>(size));
      return a;
    }
    if (!size) return a;
    // The count spans all levels, so once it passes the maximum every level stops. Comparing with
    // the maximum plus one prints the message only once.
    if (++atoms_ > kVqQffMaxAtoms) {
      if (atoms_ == kVqQffMaxAtoms + 1) vq_error("more than %u atoms: walk stopped\n", kVqQffMaxAtoms);
      return a;
    }

    for (uint32_t i = 0; i < depth; ++i) vq_message("    ");
    // Children of 'ilst' carry an index where other atoms have a four-character type.
    if (item_mode) {
      vq_message("index %3u size = %lld\n", type, static_cast<long long>(size));
    } else {
      vq_message("atom %08x ('%c%c%c%c') size = %lld\n", type, printable(type, 24), printable(type, 16),
                 printable(type, 8), printable(type, 0), static_cast<long long>(size));
    }
    a = {size, type, offset + header_size, offset + size};

    if (is_container(type) || item_mode) {
      // An atom at the depth limit is still returned, so its siblings are walked although its body
      // is not.
      if (depth + 1 >= kVqQffMaxDepth) {
        vq_error("atom %08x: nested too deeply\n", type);
      } else {
        // Items of a metadata list are numbered; their own children are atoms.
        walk_level(a.body, a.end, depth + 1, type == fourcc('i', 'l', 's', 't'));
      }
    }
    return a;
  }

  int fd_;
  uint32_t atoms_ = 0;
};

}  // namespace

void vq_qff_walk(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0 || info.st_size < 0) return;
  walker(fd).walk_level(0, uint64_t(info.st_size), 0, false);
}

zi_qff_file::zi_qff_file(const vq_sptr<zi_dict>& descriptor)
    : zu_uniq<zi_qff_file>(descriptor), path_(descriptor->value_as<zi_string>(MediaPathKey())), event_(vq_event_create()) {
  // Without an event no job is submitted and nothing is printed.
  if (!event_) return;
  // The pool keeps this object and the condition until the walk returns.
  const vq_sptr<zi_cond> condition = event_->_condition();
  vq_thread_pool_submit(&zi_qff_file::walk_job, this, condition.get(), 0);
}

void zi_qff_file::walk_job(zi_object* self, zi_object*) {
  const zi_string* path = static_cast<zi_qff_file*>(self)->path_.get();
  // A missing path or a failed open ends the job quietly, with no atom printed.
  if (!path) return;
  const int fd = open(path->_characters(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  vq_qff_walk(fd);
  close(fd);
}

namespace {
[[maybe_unused]] zi_factory* const kQffFactory = vq_uniq_declare<zi_qff_file>("zi_qff_file");
}  // namespace
