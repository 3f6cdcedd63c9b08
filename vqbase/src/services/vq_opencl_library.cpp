/*
 * Opens the OpenCL ICD loader on the first call and resolves its entry points into one static
 * table. Callers get the table's address only when every lookup succeeded, and null otherwise.
 */
#include "vq_opencl_library.h"

#include <dlfcn.h>

namespace {
template <typename F>
bool bind(void* library, const char* name, F& entry) {
  entry = reinterpret_cast<F>(dlsym(library, name));
  return entry != nullptr;
}
}  // namespace

const vq_opencl_library* vq_opencl() {
  // Initialised once even when threads race here, so a failed load is remembered as null and not
  // tried again.
  static const vq_opencl_library* const loaded = []() -> const vq_opencl_library* {
    void* library = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static vq_opencl_library entries;
    // The first missing symbol stops the chain and leaves later entries null, so a partly filled
    // table is never returned.
    const bool complete = bind(library, "clGetPlatformIDs", entries.get_platform_ids) &&
                          bind(library, "clGetDeviceIDs", entries.get_device_ids) &&
                          bind(library, "clGetDeviceInfo", entries.get_device_info) &&
                          bind(library, "clCreateContext", entries.create_context) &&
                          bind(library, "clReleaseContext", entries.release_context);
    return complete ? &entries : nullptr;
  }();
  return loaded;
}
