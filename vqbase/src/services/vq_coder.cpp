// The archive coder's entry points and the writer's growable buffer.
#include "vqbase/vq_coder.h"

#include <cstring>

#include "services/vq_coder_format.h"
#include "services/vq_coder_parts.h"

// The coder's static entry points hand their work to the vq_archive functions, while the base
// _decode and _encode answer null until a derived coder overrides them. The zi_mbuf methods keep
// one block that grows by doubling: append is a write at the end, and write gets its room from
// reserve before it copies.
vq_sptr<zi_object> zi_coder::_decode(const vq_sptr<zi_data>&) { return {}; }
vq_sptr<zi_data> zi_coder::_encode(const vq_sptr<zi_object>&) { return {}; }

vq_sptr<zi_data> zi_coder::encode_object(const vq_sptr<zi_object>& object) { return vq_archive::encode(object); }
vq_sptr<zi_object> zi_coder::decode_object(const vq_sptr<zi_data>& data) { return vq_archive::decode(data); }
vq_sptr<zi_object> zi_coder::decode_object(const vq_sptr<zi_data>& data, zi_coder_report* report) {
  return vq_archive::decode(data, nullptr, report);
}
uint64_t zi_coder::format_version() { return vq_archive::kFormatVersion; }

uint64_t zi_coder::archive_length(const uint8_t* head, uint64_t available) {
  using namespace vq_archive;
  if (head == nullptr || available < kHeaderSize || load_u64(head) != kRoot) return 0;
  const uint64_t root_size = load_u64(head + 8);
  // A size near UINT64_MAX would wrap the sum to a small length, so it answers 0; a root size of
  // 48 gives 64.
  return root_size > UINT64_MAX - kHeaderSize ? 0 : kHeaderSize + root_size;
}
int zi_coder::verify_encoding(const vq_sptr<zi_data>& data) { return vq_archive::dump(data); }

zi_mbuf::~zi_mbuf() { __vq_dealloc(storage_, capacity_); }

uint64_t zi_mbuf::reserve(uint64_t size) {
  if (size <= capacity_) return size;
  if (size > kMaxCapacity) return 0;
  // Capacities are powers of two from 8 up, so 20 bytes get 32; the limit above keeps the doubling
  // from overflowing.
  uint64_t capacity = 8;
  while (capacity < size) capacity *= 2;
  auto* storage = static_cast<uint8_t*>(__vq_alloc(capacity));
  if (storage == nullptr) return 0;
  if (length_ != 0) memcpy(storage, storage_, length_);
  __vq_dealloc(storage_, capacity_);
  storage_ = storage;
  capacity_ = capacity;
  return size;
}

bool zi_mbuf::append(const void* bytes, uint64_t n) { return write(length_, bytes, n); }

bool zi_mbuf::write(uint64_t offset, const void* bytes, uint64_t n) {
  if (n == 0) return true;
  // The first test catches a sum that wraps. As n is not 0 here, a 0 from reserve can only mean
  // failure.
  if (offset + n < offset || reserve(offset + n) == 0) return false;
  if (bytes != nullptr) memcpy(storage_ + offset, bytes, n);
  else memset(storage_ + offset, 0, n);
  if (length_ < offset + n) length_ = offset + n;
  return true;
}
