#include "shell/VQProjectModule.h"

#include "kit/VQModule.h"

#include <dlfcn.h>

namespace {
constexpr char kEntry[] = "vq_project_module";

// Tried once: a module that cannot be loaded is reported once.
struct Loading {
  bool tried = false;
  const VQProjectModuleTable *table = nullptr;
};

Loading &loading() {
  static Loading state;
  return state;
}

const VQProjectModuleTable *load() {
  using Entry = const void *(*)();
  if (auto linked = reinterpret_cast<Entry>(dlsym(RTLD_DEFAULT, kEntry)))
    return static_cast<const VQProjectModuleTable *>(linked());
  // Loaded into the global scope: the print and network modules call into it.
  static const VQModule module{"libvqproject.so", "Projects", true};
  return module.table<VQProjectModuleTable>(kEntry);
}
} // namespace

namespace VQProjectModule {

const VQProjectModuleTable *table() {
  Loading &state = loading();
  if (!state.tried) {
    state.tried = true;
    state.table = load();
  }
  return state.table;
}

const VQProjectModuleTable *loadedTable() { return loading().table; }

} // namespace VQProjectModule
