#include "shell/VQProjectModule.h"

#include "kit/VQModule.h"

#include <dlfcn.h>

namespace {
constexpr char kEntry[] = "vq_project_module";

const VQProjectModuleTable *&loaded() {
  static const VQProjectModuleTable *table = nullptr;
  return table;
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
  if (!loaded())
    loaded() = load();
  return loaded();
}

const VQProjectModuleTable *loadedTable() { return loaded(); }

} // namespace VQProjectModule
