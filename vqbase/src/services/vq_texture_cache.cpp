// Per-device caches of texture names by texture shape.
#include <algorithm>
#include <atomic>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vq_spin.h"
#include "vqbase/vq_gl.h"
#include "vqbase/vq_texture.h"

namespace {

constexpr size_t kCaches = 32;
// Spares serve textures made frame after frame: a frame's few pictures, at
// most a few 1080p half-float frames of memory.
constexpr size_t kSpareNames = 8;
constexpr uint64_t kSpareBytes = uint64_t{160} << 20;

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
    if (count > e.slots.size()) e.slots.resize(count);
    __vq_sync_unlock_write(&lock_);
  }

  uint32_t _take(const zi_sampler* sampler) override { return take(sampler, false); }
  uint32_t _take_for(const zi_sampler* sampler) override { return take(sampler, true); }

  int _give(uint32_t name, const zi_sampler* sampler) override {
    vq_sptr<zi_sampler> key = shape_of(sampler);
    if (!key || name == 0) return 0;
    __vq_sync_lock_write(&lock_);
    const int kept = give_reserved(key.get(), name, sampler->_target()) ? 1 : 0;
    __vq_sync_unlock_write(&lock_);
    return kept;
  }

  int _recycle(uint32_t name, const zi_sampler* sampler) override {
    vq_sptr<zi_sampler> key = shape_of(sampler);
    if (!key || name == 0) return 0;
    std::vector<uint32_t> evicted;
    std::vector<vq_sptr<zi_sampler>> keys;
    int kept = 0;
    __vq_sync_lock_write(&lock_);
    if (shapes_.count(key.get())) {
      kept = give_reserved(key.get(), name, sampler->_target()) ? 1 : 0;
    } else {
      const uint64_t bytes = storage_bytes(sampler);
      if (bytes <= kSpareBytes) {
        spares_.push_back({key, name, sampler->_target(), bytes});
        spare_bytes_ += bytes;
        kept = 1;
      }
      // Older spares make room; the new one alone always fits.
      while (spares_.size() > kSpareNames || spare_bytes_ > kSpareBytes) {
        evicted.push_back(spares_.front().name);
        keys.push_back(std::move(spares_.front().key));
        spare_bytes_ -= spares_.front().bytes;
        spares_.pop_front();
      }
    }
    __vq_sync_unlock_write(&lock_);
    vq_texture_post_delete(device_, std::move(evicted), nullptr);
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
    vq_texture_post_delete(device_, take_spares(), nullptr);
  }

  void _release_spares() override {
    vq_texture_post_delete(device_, take_spares(), nullptr);
    // Textures let go while frames were still on their way give their names
    // back on the DELETE port, after this call: a second pass there, behind
    // them, deletes those too.
    if (zi_device_port* port = vq_device_port(device_, kVqDeviceDelete))
      port->_post(&release_spares_on_port, this, nullptr);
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
    for (auto it = spares_.begin(); it != spares_.end();) {
      if (it->key != key) {
        ++it;
        continue;
      }
      names.push_back(it->name);
      keys.push_back(std::move(it->key));
      spare_bytes_ -= it->bytes;
      it = spares_.erase(it);
    }
    __vq_sync_unlock_write(&lock_);
    vq_texture_post_delete(device_, std::move(names), nullptr);
  }

 private:
  // Takes every spare out; the caller deletes the names.
  std::vector<uint32_t> take_spares() {
    std::vector<uint32_t> names;
    std::vector<vq_sptr<zi_sampler>> keys;
    __vq_sync_lock_write(&lock_);
    for (spare& s : spares_) names.push_back(s.name), keys.push_back(std::move(s.key));
    spares_.clear();
    spare_bytes_ = 0;
    __vq_sync_unlock_write(&lock_);
    return names;
  }

  static void release_spares_on_port(zi_object* cache, zi_object*) {
    const std::vector<uint32_t> names = static_cast<_zi_texture_cache*>(cache)->take_spares();
    if (!names.empty()) zgl_texture_delete(uint32_t(names.size()), names.data());
  }

  struct slot {
    uint32_t name = 0;
    int32_t target = 0;  // a name stays bound to the target it was made for
  };
  struct entry {
    vq_sptr<zi_sampler> key;  // held, so its address names the shape while the entry lives
    std::vector<slot> slots;
  };
  struct spare {
    vq_sptr<zi_sampler> key;
    uint32_t name;
    int32_t target;
    uint64_t bytes;
  };

  // The shape-only sampler of a sampler (target 0: targets share entries); null without a shape.
  static vq_sptr<zi_sampler> shape_of(const zi_sampler* s) {
    if (!s) return {};
    const vq_recti r = s->_rect();
    if (r.width <= 0 || r.height <= 0) return {};
    return vq_sampler_create(nullptr, {r.x, r.y}, {uint32_t(r.width), uint32_t(r.height)}, s->_format(),
                             s->_wrap_s(), s->_wrap_t(), s->_filter(), 0);
  }

  // About what the texture's storage takes; past the spares' limit when it overflows.
  static uint64_t storage_bytes(const zi_sampler* sampler) {
    const vq_recti r = sampler->_rect();
    const unsigned __int128 bytes = (unsigned __int128)vq_pixel_format_bytes_per_pixel(sampler->_format()) *
                                    uint32_t(r.width) * uint32_t(r.height);
    return bytes > kSpareBytes ? kSpareBytes + 1 : uint64_t(bytes);
  }

  uint32_t take(const zi_sampler* sampler, bool same_target) {
    vq_sptr<zi_sampler> key = shape_of(sampler);
    if (!key) return 0;
    const int32_t target = sampler->_target();
    auto fits = [&](int32_t t) { return !same_target || t == target; };
    uint32_t name = 0;
    __vq_sync_lock_write(&lock_);
    if (auto it = shapes_.find(key.get()); it != shapes_.end())
      for (slot& s : it->second.slots)
        if (s.name && fits(s.target)) {
          name = std::exchange(s.name, 0);
          break;
        }
    vq_sptr<zi_sampler> released;
    for (auto it = spares_.end(); !name && it != spares_.begin();) {
      --it;  // the most recent first: its pages are the warmest
      if (it->key != key || !fits(it->target)) continue;
      name = it->name;
      released = std::move(it->key);
      spare_bytes_ -= it->bytes;
      spares_.erase(it);
      break;
    }
    __vq_sync_unlock_write(&lock_);
    return name;
  }

  // Called locked.
  bool give_reserved(zi_sampler* key, uint32_t name, int32_t target) {
    auto it = shapes_.find(key);
    if (it == shapes_.end()) return false;
    for (slot& s : it->second.slots)
      if (!s.name) {
        s = {name, target};
        return true;
      }
    return false;
  }

  // Keys are released after unlocking: the last release of a sampler takes other locks.
  static void collect(entry& e, std::vector<uint32_t>& names, std::vector<vq_sptr<zi_sampler>>& keys) {
    for (const slot& s : e.slots)
      if (s.name) names.push_back(s.name);
    keys.push_back(std::move(e.key));
  }

  zi_device* device_;  // not retained: devices and their caches live for the process
  std::unordered_map<zi_sampler*, entry> shapes_;
  std::deque<spare> spares_;  // oldest first
  uint64_t spare_bytes_ = 0;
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
