// Atoms of a movie's first video track that the demuxer does not report: the
// 'gama' atom of its first sample description (moov/trak/mdia/minf/stbl/stsd/
// <entry>/gama), the media header's time scale as stored (moov/trak/mdia/mdhd)
// and the sample durations (moov/trak/mdia/minf/stbl/stts).
#include "vq_movie_atoms.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vq_movie {

namespace {

constexpr uint32_t fourcc(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
         uint32_t(uint8_t(s[3]));
}

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Atoms this deep or this many in one level are not looked at: the file is outside data.
constexpr int kMaxAtomsPerLevel = 4096;
// Fixed fields of a video sample entry after its size and type.
constexpr uint64_t kVideoEntryFields = 78;

struct atom {
  uint32_t type = 0;
  uint64_t body = 0, end = 0;
};

class file_atoms {
 public:
  explicit file_atoms(int fd) : fd_(fd) {
    struct stat st {};
    size_ = fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
  }

  bool read(uint64_t offset, void* out, size_t n) const {
    return offset <= size_ && n <= size_ - offset && pread(fd_, out, n, off_t(offset)) == ssize_t(n);
  }

  // The atom starting at offset inside [offset, limit); false when it does not fit.
  bool atom_at(uint64_t offset, uint64_t limit, atom* a) const {
    uint8_t header[16];
    if (limit < offset || limit - offset < 8 || !read(offset, header, 8)) return false;
    uint64_t size = be32(header);
    uint64_t header_size = 8;
    if (size == 1) {
      if (limit - offset < 16 || !read(offset + 8, header + 8, 8)) return false;
      size = uint64_t(be32(header + 8)) << 32 | be32(header + 12);
      header_size = 16;
    } else if (size == 0) {
      size = limit - offset;
    }
    if (size < header_size || size > limit - offset) return false;
    a->type = be32(header + 4);
    a->body = offset + header_size;
    a->end = offset + size;
    return true;
  }

  // The first child of [begin, end) with that type.
  bool child(uint64_t begin, uint64_t end, uint32_t type, atom* found) const {
    atom a;
    for (int i = 0; i < kMaxAtomsPerLevel && atom_at(begin, end, &a); ++i) {
      if (a.type == type) {
        *found = a;
        return true;
      }
      begin = a.end;
    }
    return false;
  }

  uint64_t size() const { return size_; }

 private:
  int fd_;
  uint64_t size_ = 0;
};

// The track's media atom when its handler is video.
bool is_video_track(const file_atoms& f, const atom& trak, atom* mdia) {
  atom hdlr;
  if (!f.child(trak.body, trak.end, fourcc("mdia"), mdia)) return false;
  if (!f.child(mdia->body, mdia->end, fourcc("hdlr"), &hdlr)) return false;
  uint8_t handler[4];
  // version and flags, pre-defined, then the handler type
  return hdlr.end - hdlr.body >= 12 && f.read(hdlr.body + 8, handler, 4) && be32(handler) == fourcc("vide");
}

void read_time_scale(const file_atoms& f, const atom& mdia, video_track_atoms* out) {
  atom mdhd;
  uint8_t head[24];
  if (!f.child(mdia.body, mdia.end, fourcc("mdhd"), &mdhd) || mdhd.end - mdhd.body < 4 || !f.read(mdhd.body, head, 4))
    return;
  // version 1: 8-byte creation and modification times; version 0: 4-byte ones
  const uint64_t at = head[0] == 1 ? 20 : 12;
  if (mdhd.end - mdhd.body < at + 4 || !f.read(mdhd.body + at, head, 4)) return;
  out->time_scale = be32(head);
  out->has_time_scale = true;
}

bool sample_table(const file_atoms& f, const atom& mdia, atom* stbl) {
  atom minf;
  return f.child(mdia.body, mdia.end, fourcc("minf"), &minf) && f.child(minf.body, minf.end, fourcc("stbl"), stbl);
}

void read_gamma(const file_atoms& f, const atom& stbl, video_track_atoms* out) {
  atom stsd, entry, gama;
  // stsd: version and flags, entry count, then the entries.
  if (!f.child(stbl.body, stbl.end, fourcc("stsd"), &stsd) || !f.atom_at(stsd.body + 8, stsd.end, &entry) ||
      entry.end - entry.body <= kVideoEntryFields ||
      !f.child(entry.body + kVideoEntryFields, entry.end, fourcc("gama"), &gama))
    return;
  uint8_t fixed[4];
  if (gama.end - gama.body >= 4 && f.read(gama.body, fixed, 4)) {
    out->gamma = double(be32(fixed)) / 65536.0;  // unsigned 16.16
    out->has_gamma = true;
  }
}

// stts: version and flags, entry count, then {sample count, sample duration}
// pairs. The count is bounded by the atom's size; a table that does not fit,
// or sums past 64 bits, counts as missing.
void read_sample_timing(const file_atoms& f, const atom& stbl, video_track_atoms* out) {
  atom stts;
  uint8_t head[8];
  if (!f.child(stbl.body, stbl.end, fourcc("stts"), &stts) || stts.end - stts.body < 8 || !f.read(stts.body, head, 8))
    return;
  const uint64_t entries = be32(head + 4);
  if (entries > (stts.end - stts.body - 8) / 8) return;
  constexpr uint64_t kChunkEntries = 4096;
  uint8_t chunk[kChunkEntries * 8];
  uint64_t samples = 0, duration = 0;
  for (uint64_t done = 0; done < entries;) {
    const uint64_t n = std::min(kChunkEntries, entries - done);
    if (!f.read(stts.body + 8 + done * 8, chunk, size_t(n * 8))) return;
    for (uint64_t i = 0; i < n; ++i) {
      const uint64_t count = be32(chunk + 8 * i), each = be32(chunk + 8 * i + 4);
      if (!count || !each) continue;
      const uint64_t span = count * each;  // below 2^64: both fit 32 bits
      if (span > UINT64_MAX - duration) return;
      samples += count;
      duration += span;
    }
    done += n;
  }
  out->timed_samples = samples;
  out->timed_duration = duration;
}

}  // namespace

video_track_atoms read_video_track_atoms(const std::string& path) {
  video_track_atoms found;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return found;
  const file_atoms f(fd);
  atom moov, trak, mdia;
  if (f.child(0, f.size(), fourcc("moov"), &moov)) {
    uint64_t at = moov.body;
    for (int i = 0; i < kMaxAtomsPerLevel && f.child(at, moov.end, fourcc("trak"), &trak); ++i, at = trak.end) {
      if (!is_video_track(f, trak, &mdia)) continue;
      read_time_scale(f, mdia, &found);
      atom stbl;
      if (sample_table(f, mdia, &stbl)) {
        read_gamma(f, stbl, &found);
        read_sample_timing(f, stbl, &found);
      }
      break;  // only the first video track is decoded
    }
  }
  ::close(fd);
  return found;
}

}  // namespace vq_movie
