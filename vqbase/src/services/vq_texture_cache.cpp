// Per-device caches of texture names by texture shape.
#include <atomic>
#include <unordered_map>
#include <vector>

#include "vq_spin.h"
#include "vqbase/vq_texture.h"

namespace {

constexpr size_t kCaches = 32;

class _zi_texture_cache final : public zi_texture_cache {
 public:
  explicit _zi_texture_cache(zi_device* device) : device_(device) { shapes_.max_load_factor(1.0f); }
  ~_zi_texture_cache() override { _flush(); }

  void _reserve(const zi_sampler* sampler, uint64_t count) override {
    vq_sptr<zi_sampler> key = shape_of(sampler);
    if (!key) return;
    __vq_sync_lock_write(&lock_);
    entry& e = shapes_[key.get()];
    if (!e.key) e.key = key;
    if (count > e.names.size()) e.names.resize(count, 0);
    __vq_sync_unlock_write(&lock_);
  }

  uint32_t _take(const zi_sampler* sampler) override {
    vq_sptr<zi_sampler> key = shape_of(sampler);
    if (!key) return 0;
    uint32_t name = 0;
    __vq_sync_lock_write(&lock_);
    if (auto it = shapes_.find(key.get()); it != shapes_.end())
      for (uint32_t& slot : it->second.names)
        if (slot) {
          name = slot;
          slot = 0;
          break;
        }
    __vq_sync_unlock_write(&lock_);
    return name;
  }

  int _give(uint32_t name, const zi_sampler* sampler) override {
    vq_sptr<zi_sampler> key = shape_of(sampler);
    if (!key || name == 0) return 0;
    int kept = 0;
    __vq_sync_lock_write(&lock_);
    if (auto it = shapes_.find(key.get()); it != shapes_.end())
      for (uint32_t& slot : it->second.names)
        if (!slot) {
          slot = name;
          kept = 1;
          break;
        }
    __vq_sync_unlock_write(&lock_);
    return kept;
  }

  void _flush() override {
    std::vector<uint32_t> names;
    std::vector<vq_sptr<zi_sampler>> keys;
    __vq_sync_lock_write(&lock_);
    for (auto& [shape, e] : shapes_) collect(e, names, keys);
    shapes_.clear();
    __vq_sync_unlock_write(&lock_);
    vq_texture_post_delete(device_, std::move(names), nullptr);
  }

  void _drop(const zi_sampler* sampler) override {
    vq_sptr<zi_sampler> key = shape_of(sampler);
    if (!key) return;
    std::vector<uint32_t> names;
    std::vector<vq_sptr<zi_sampler>> keys;
    __vq_sync_lock_write(&lock_);
    if (auto it = shapes_.find(key.get()); it != shapes_.end()) {
      collect(it->second, names, keys);
      shapes_.erase(it);
    }
    __vq_sync_unlock_write(&lock_);
    vq_texture_post_delete(device_, std::move(names), nullptr);
  }

 private:
  struct entry {
    vq_sptr<zi_sampler> key;  // held, so its address names the shape while the entry lives
    std::vector<uint32_t> names;
  };

  // The shape-only sampler of a sampler (target 0: targets share entries); null without a shape.
  static vq_sptr<zi_sampler> shape_of(const zi_sampler* s) {
    if (!s) return {};
    const vq_recti r = s->_rect();
    if (r.width <= 0 || r.height <= 0) return {};
    return vq_sampler_create(nullptr, {r.x, r.y}, {uint32_t(r.width), uint32_t(r.height)}, s->_format(),
                             s->_wrap_s(), s->_wrap_t(), s->_filter(), 0);
  }

  // Keys are released after unlocking: the last release of a sampler takes other locks.
  static void collect(entry& e, std::vector<uint32_t>& names, std::vector<vq_sptr<zi_sampler>>& keys) {
    for (uint32_t n : e.names)
      if (n) names.push_back(n);
    keys.push_back(std::move(e.key));
  }

  zi_device* device_;  // not retained: devices and their caches live for the process
  std::unordered_map<zi_sampler*, entry> shapes_;
  uint32_t lock_ = 0;
};

struct cache_row {
  std::atomic<zi_device*> device{nullptr};
  std::atomic<int32_t> state{0};
  zi_texture_cache* cache = nullptr;
};
cache_row g_caches[kCaches];

}  // namespace

zi_texture_cache* vq_texture_cache(zi_device* device) {
  if (!device) return nullptr;
  for (cache_row& row : g_caches) {
    zi_device* seen = row.device.load(std::memory_order_acquire);
    if (seen == nullptr && row.device.compare_exchange_strong(seen, device, std::memory_order_acq_rel)) seen = device;
    if (seen != device) continue;
    vq::backoff wait;
    for (;;) {
      int32_t state = row.state.load(std::memory_order_acquire);
      if (state == 1) return row.cache;
      if (state == 0 && row.state.compare_exchange_strong(state, -1, std::memory_order_acq_rel)) {
        row.cache = vq_new<_zi_texture_cache>(device).detach();  // lives for the process
        row.state.exchange(1, std::memory_order_acq_rel);
        return row.cache;
      }
      wait();
    }
  }
  vq_fatal("_zi_texture_cache_fromdevice: services/vq_texture: assertion failed: a free cache entry\n");
}
