// Data blocks: immutable bytes (owned copy or a view into an owner object),
// growable mutable buffers, and the shared contents of files.
#pragma once
#include <cstdint>

#include "vqbase/vq_object.h"

class zi_string;

// Immutable bytes. Every class that answers this identifier offers _bytes/_length.
class VQ_EXPORT zi_data : public zi_object {
 public:
  static constexpr vq_v2lu kId{0x4a4173caeeb38c6eull, 0x5dda06068c146372ull};

  // The bytes (borrowed, live as long as the object); null for empty data.
  virtual const uint8_t* _bytes() const = 0;
  virtual uint64_t _length() const = 0;

  vq_sptr<zi_object> _query(vq_v2lu id) override;
};

// Growable byte buffer; no locking, one thread at a time.
class VQ_EXPORT zi_mutable_data : public zi_object {
 public:
  static constexpr vq_v2lu kId{0xb7620c82b6e197c1ull, 0x500df5bee1108377ull};

  // The current block (null before the first growth).
  virtual uint8_t* _bytes() = 0;
  // A new zi_data holding a copy of the current bytes.
  virtual vq_sptr<zi_data> _snapshot() const = 0;
  // Makes room for n bytes (4096 at first, doubling); the block, or null when memory runs out.
  virtual uint8_t* _reserve(uint64_t n) = 0;
  virtual uint64_t _length() const = 0;
  // Within the capacity sets the length; beyond it only grows the block. Returns the block.
  virtual uint8_t* _set_length(uint64_t n) = 0;
  // Appends n bytes; returns n, or 0 on failure (null bytes, n = 0, no memory).
  virtual uint64_t _append(const void* bytes, uint64_t n) = 0;
  // Writes n bytes at offset (a gap past the end is left uninitialised); n or 0.
  virtual uint64_t _write(const void* bytes, uint64_t n, uint64_t offset) = 0;

  vq_sptr<zi_object> _query(vq_v2lu id) override;
};

// Null bytes or length 0 -> the shared empty data. With an owner the bytes are
// referenced (owner retained); without one they are copied. Null on no memory.
VQ_EXPORT vq_sptr<zi_data> vq_data_create(const uint8_t* bytes, uint64_t length, zi_object* owner);
// [start, start + count) of source clipped to its end, viewing source's bytes;
// the whole range returns source itself; an empty range (or null source) the shared empty data.
VQ_EXPORT vq_sptr<zi_data> vq_data_range(const vq_sptr<zi_data>& source, uint64_t start, uint64_t count);
// The whole contents of the file at path, shared by every holder while one lives;
// the shared empty data for a null path or a file that cannot be read.
VQ_EXPORT vq_sptr<zi_data> vq_file_data(const vq_sptr<zi_string>& path);
// A new empty mutable buffer, null on no memory.
VQ_EXPORT vq_sptr<zi_mutable_data> vq_mutable_data_create();

// Reads exactly size bytes from fd into buffer, looping over short reads and EINTR.
// read_fn stands in for read(2) (tests inject short reads). Returns the bytes read:
// less than size only when the file ended early or a read failed.
using vq_read_fn = long (*)(int fd, void* buffer, unsigned long size);
VQ_EXPORT uint64_t vq_read_fully(int fd, uint8_t* buffer, uint64_t size, vq_read_fn read_fn);
