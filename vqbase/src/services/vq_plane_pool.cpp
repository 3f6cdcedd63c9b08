// Plane textures kept between frames, a few sets per device (its contexts
// share their names).
#include "vq_plane_pool.h"

#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

#include "vqbase/vq_texture.h"

namespace {

// Frames in flight times the movie layers of a composite, about.
constexpr size_t kKept = 8;

// The device pointer is compared by address only and no reference is taken.
struct kept_set {
  const zi_device* device;
  vq_ycbcr::plane_textures set;
};

std::mutex g_mutex;
std::vector<kept_set>& kept() {
  static auto* sets = new std::vector<kept_set>();  // lives for the process
  return *sets;
}

size_t count_of(const zi_device* device) {
  size_t n = 0;
  for (const kept_set& k : kept()) n += k.device == device;
  return n;
}

}  // namespace

vq_ycbcr::plane_textures vq_plane_pool_take(const zi_device* device) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Searching from the back hands out the device's most recently given set first.
  for (auto k = kept().rbegin(); k != kept().rend(); ++k) {
    if (k->device != device) continue;
    vq_ycbcr::plane_textures set = k->set;
    // A reverse iterator's base() lies one element past it, so the next one's base() is the
    // element k names.
    kept().erase(std::next(k).base());
    return set;
  }
  return {};
}

void vq_plane_pool_give(zi_device* device, vq_ycbcr::plane_textures set) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The limit counts this device's sets alone, so one device cannot use up another's share.
    if (count_of(device) < kKept) {
      kept().push_back({device, set});
      return;
    }
  }
  // Reached only when the device already has eight sets, with the lock let go.
  vq_texture_post_delete(device, set.take_names(), nullptr);
}

void vq_plane_pool_release(zi_device* device) {
  // Names are gathered under the lock and posted as one deletion after it.
  std::vector<uint32_t> names;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto k = kept().begin(); k != kept().end();) {
      if (k->device != device) {
        ++k;
        continue;
      }
      for (const uint32_t name : k->set.take_names()) names.push_back(name);
      k = kept().erase(k);
    }
  }
  vq_texture_post_delete(device, std::move(names), nullptr);
}
