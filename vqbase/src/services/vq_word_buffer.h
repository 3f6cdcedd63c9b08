// A growing array of 64-bit words for one task. It starts in the thread's
// spare region (warm from the last task, grown in place) and moves to a region
// of its own once it outgrows it, so that a large task neither copies itself
// on every doubling nor faults in small fresh pages. That region may be handed
// out whole and come back through recycled_regions<Role>.
#pragma once
#include <cstring>

#include "services/vq_page_region.h"

namespace vq {

// Role keeps the spare regions of different uses apart.
template <class Role>
class word_buffer {
 public:
  // lead: bytes left free before the words once they live in a region of
  // their own (room for what precedes them in a block handed out whole);
  // limit: most bytes; own_from: most bytes kept in the spare (a buffer handed
  // out moves to its own region while it is cheap to move).
  word_buffer(size_t lead, size_t limit, size_t own_from = spares::kBytes) : lead_(lead), limit_words_(limit / 8) {
    // A task nested in another of the same role starts without a spare.
    spare_ = spares::borrow();
    if (spare_ == nullptr) return;
    words_ = reinterpret_cast<uint64_t*>(spare_->base());
    size_t spare_words = (own_from < spares::kBytes ? own_from : spares::kBytes) / 8;
    capacity_ = spare_words < limit_words_ ? spare_words : limit_words_;
  }
  ~word_buffer() { let_spare_go(); }
  word_buffer(const word_buffer&) = delete;
  word_buffer& operator=(const word_buffer&) = delete;

  uint64_t* data() { return words_; }
  const uint64_t* data() const { return words_; }
  size_t size() const { return size_; }
  // Where the next word goes (null before the first buffer).
  const uint64_t* end() const { return words_ != nullptr ? words_ + size_ : nullptr; }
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

  // Once mapped, the words start lead() bytes into region() (which may be
  // handed over, words and all).
  bool mapped() const { return mapped_; }
  size_t lead() const { return lead_; }
  page_region& region() { return region_; }

 private:
  using spares = spare_regions<Role, 1>;
  void let_spare_go() {
    if (spare_ != nullptr) spares::give_back(spare_);
    spare_ = nullptr;
  }

  // The region is reserved at the whole limit, so that the words move at most
  // once. Where the system will not reserve that much (strict overcommit) it
  // starts smaller, without the lead, and grows by moving its pages.
  bool grow(size_t n) {
    if (n > limit_words_ - size_) return false;
    const size_t needed = size_ + n;
    if (mapped_) {
      size_t words = capacity_ * 2 > limit_words_ ? limit_words_ : capacity_ * 2;
      if (words < needed) words = needed;
      if (!region_.resize(lead_ + words * 8)) return false;
      words_ = reinterpret_cast<uint64_t*>(region_.base() + lead_);
      capacity_ = words;
      return true;
    }
    page_region region;
    size_t words = limit_words_;
    if (!recycled_regions<Role>::take(region, lead_ + words * 8) && !region.reserve(lead_ + words * 8)) {
      lead_ = 0;
      words = needed * 2 < limit_words_ ? needed * 2 : limit_words_;
      if (!region.reserve(words * 8)) return false;
    }
    auto* at = reinterpret_cast<uint64_t*>(region.base() + lead_);
    if (size_ != 0) memcpy(at, words_, size_ * 8);
    let_spare_go();
    region_ = std::move(region);
    mapped_ = true;
    words_ = at;
    capacity_ = words;
    return true;
  }

  size_t lead_;
  size_t limit_words_;
  uint64_t* words_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  page_region* spare_ = nullptr;  // the thread's spare holding the words, if any
  bool mapped_ = false;
  page_region region_;
};

}  // namespace vq
