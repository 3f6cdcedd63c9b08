// A growing array of 64-bit words for one task. It starts on the thread's
// spare block (warm from the last task) and moves to a reserved region once it
// outgrows the spare bound, so that a large task neither copies itself on every
// doubling nor faults in small fresh pages.
#pragma once
#include <cstdlib>
#include <cstring>

#include "services/vq_page_region.h"

namespace vq {

// Role keeps the spare blocks of different uses apart.
template <class Role>
class word_buffer {
 public:
  // At most this much stays with a thread between tasks.
  static constexpr size_t kSpareBytes = size_t{16} << 20;

  // lead: bytes left free before the words once they live in a region (room
  // for what precedes them in a block handed out whole); limit: most bytes.
  word_buffer(size_t lead, size_t limit) : lead_(lead), limit_words_(limit / 8) {
    spare& s = local();
    words_ = s.words;
    capacity_ = s.capacity;
    s = spare{};
  }
  ~word_buffer() {
    if (mapped()) return;
    spare& s = local();
    if (capacity_ > s.capacity) {
      std::free(s.words);
      s = spare{words_, capacity_};
    } else {
      std::free(words_);
    }
  }
  word_buffer(const word_buffer&) = delete;
  word_buffer& operator=(const word_buffer&) = delete;

  uint64_t* data() { return words_; }
  const uint64_t* data() const { return words_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint64_t& operator[](size_t i) { return words_[i]; }

  // n more words at the end, not initialised; null when the limit or the memory runs out.
  uint64_t* extend(size_t n) {
    if (n > capacity_ - size_ && !grow(n)) return nullptr;
    uint64_t* added = words_ + size_;
    size_ += n;
    return added;
  }
  bool push_back(uint64_t word) {
    uint64_t* at = extend(1);
    if (at == nullptr) return false;
    *at = word;
    return true;
  }
  void truncate(size_t n) { size_ = n; }

  // Once mapped, the words start lead bytes into the region (which may be
  // handed over, words and all, by release_around).
  bool mapped() const { return mapped_; }
  page_region& region() { return region_; }

 private:
  struct spare {
    uint64_t* words = nullptr;
    size_t capacity = 0;
  };
  // The block dies with its thread.
  struct local_spare : spare {
    ~local_spare() { std::free(this->words); }
  };
  static spare& local() {
    thread_local local_spare s;
    return s;
  }

  bool grow(size_t n) {
    if (n > limit_words_ - size_) return false;
    const size_t needed = size_ + n;
    if (!mapped() && needed <= kSpareBytes / 8) {
      size_t capacity = capacity_ < 4096 ? 4096 : capacity_;
      while (capacity < needed) capacity *= 2;
      auto* words = static_cast<uint64_t*>(std::malloc(capacity * 8));
      if (words == nullptr) return false;
      if (size_ != 0) memcpy(words, words_, size_ * 8);
      std::free(words_);
      words_ = words;
      capacity_ = capacity;
      return true;
    }
    if (mapped()) return false;  // the whole limit was reserved
    // The region holds the limit: the words never move again.
    page_region region;
    if (!region.reserve(lead_ + limit_words_ * 8)) return false;
    auto* words = reinterpret_cast<uint64_t*>(region.base() + lead_);
    if (size_ != 0) memcpy(words, words_, size_ * 8);
    // The spare block stays with the thread for smaller tasks.
    spare& s = local();
    if (capacity_ > s.capacity) {
      std::free(s.words);
      s = spare{words_, capacity_};
    } else {
      std::free(words_);
    }
    region_ = std::move(region);
    mapped_ = true;
    words_ = words;
    capacity_ = limit_words_;
    return true;
  }

  size_t lead_;
  size_t limit_words_;
  uint64_t* words_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  bool mapped_ = false;
  page_region region_;
};

}  // namespace vq
