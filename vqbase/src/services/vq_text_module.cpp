#include "vq_text_module.h"

#include <dlfcn.h>

#include "vqbase/vq_host.h"

const vq_text_module* vq_text_module_load() {
  static const vq_text_module* const loaded = []() -> const vq_text_module* {
    const char* folder = vq_host_getpath(0);
    const std::string path = folder ? std::string(folder) + "/libvqtext.so" : std::string("libvqtext.so");
    // Kept for the whole process: its layouts are shared with any thread.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto entry = module ? reinterpret_cast<const vq_text_module* (*)()>(dlsym(module, VQ_TEXT_MODULE_ENTRY)) : nullptr;
    if (entry) return entry();
    const char* why = dlerror();
    vq_error("titles cannot be drawn: %s\n", why ? why : path.c_str());
    return nullptr;
  }();
  return loaded;
}
