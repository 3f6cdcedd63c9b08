// Host queries and the engine's diagnostics reporters.
#pragma once
#include <cstdarg>
#include <cstdint>

#define VQ_EXPORT __attribute__((visibility("default")))

extern "C" {
// Well-known paths: 0 engine library folder, 1 home, 2 application support,
// 3 main executable, 4 main executable's folder. Null past 4 or when unknown.
VQ_EXPORT const char* vq_host_getpath(uint32_t index);
VQ_EXPORT uint32_t vq_host_cpus();
// The processors this process may run on now (its affinity), at least 1.
VQ_EXPORT uint32_t vq_host_usable_cpus();
VQ_EXPORT uint32_t vq_host_physical_cpus();
VQ_EXPORT uint64_t vq_host_physical_mem();
// Monotonic nanoseconds.
VQ_EXPORT uint64_t vq_host_time();

// Reporters: write to standard error, add no line end; fatal stops the process.
VQ_EXPORT int vq_report_error(const char* format, va_list args);
VQ_EXPORT int vq_report_message(const char* format, va_list args);
[[noreturn]] VQ_EXPORT void vq_report_fatal(const char* format, va_list args);
VQ_EXPORT int vq_report_warning(const char* format, va_list args);
}

// Variadic helpers used throughout the engine.
VQ_EXPORT int vq_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
VQ_EXPORT int vq_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] VQ_EXPORT void vq_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
VQ_EXPORT int vq_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Test hook: the path table is computed from these when set before the first query.
struct vq_host_path_inputs {
  const char* home;             // password-database home directory
  const char* library_path;     // path of the engine library file
  const char* executable_path;  // path of the main executable
};
VQ_EXPORT void vq_host_compute_paths(const vq_host_path_inputs& in, char* out[5], char* storage, uint64_t storage_size);
