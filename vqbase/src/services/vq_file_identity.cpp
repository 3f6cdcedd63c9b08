// File identities, and media forgotten by path.
#include "vq_file_identity.h"

#include <sys/stat.h>

#include <mutex>
#include <unordered_map>
#include <vector>

#include "vqbase/vq_media.h"

namespace {

struct forgotten_paths {
  std::mutex lock;
  // Paths forgotten at least once, with how often: few (the user retries them).
  std::unordered_map<std::string, uint64_t> times;
  std::vector<void (*)(const std::string&)> caches;

  static forgotten_paths& shared() {
    static forgotten_paths* const instance = new forgotten_paths;  // lives for the whole process
    return *instance;
  }
  uint64_t count(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock);
    const auto found = times.find(path);
    return found == times.end() ? 0 : found->second;
  }
};

}  // namespace

vq_sptr<zi_value> vq_file_identity(const char* path) {
  int64_t identity[6] = {};
  struct stat st {};
  if (path && ::stat(path, &st) == 0) {
    identity[0] = int64_t(st.st_dev);
    identity[1] = int64_t(st.st_ino);
    identity[2] = int64_t(st.st_size);
    identity[3] = int64_t(st.st_mtim.tv_sec);
    identity[4] = int64_t(st.st_mtim.tv_nsec);
  }
  if (path) identity[5] = int64_t(forgotten_paths::shared().count(path));
  return zi_value::create(vq_type_int64, identity, 6);
}

void vq_file_identity_on_forget(void (*let_go)(const std::string& path)) {
  forgotten_paths& f = forgotten_paths::shared();
  std::lock_guard<std::mutex> guard(f.lock);
  f.caches.push_back(let_go);
}

void vq_media_forget(const vq_sptr<zi_string>& path) {
  if (!path) return;
  const std::string text = path->_characters();
  forgotten_paths& f = forgotten_paths::shared();
  std::vector<void (*)(const std::string&)> caches;
  {
    std::lock_guard<std::mutex> guard(f.lock);
    ++f.times[text];
    caches = f.caches;
  }
  // Outside the lock: letting go of a decoder may take time.
  for (auto* let_go : caches) let_go(text);
}
