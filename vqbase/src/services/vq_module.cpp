/*
 * Loads shared modules from the folder vq_host_getpath(0) gives and looks up symbols in them.
 * vq_module_symbol opens the module through vq_module_open, and each failed step leaves its reason
 * in why.
 */
#include "vqbase/vq_module.h"

#include <dlfcn.h>

namespace {
// dlerror clears its message when read, so it is fetched only once.
void keep_reason(std::string* why, const char* fallback) {
  const char* reason = dlerror();
  if (why) *why = reason ? reason : fallback;
}
}  // namespace

void* vq_module_open(const char* file, std::string* why) {
  const char* folder = vq_host_getpath(0);
  const std::string path = folder ? std::string(folder) + "/" + file : std::string(file);
  // Never closed: objects the module made live anywhere, on any thread.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) keep_reason(why, path.c_str());
  return module;
}

void* vq_module_symbol(const char* file, const char* symbol, std::string* why) {
  void* module = vq_module_open(file, why);
  void* address = module ? dlsym(module, symbol) : nullptr;
  if (module && !address) keep_reason(why, symbol);
  return address;
}
