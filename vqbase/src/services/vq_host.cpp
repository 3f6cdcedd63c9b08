// Host queries (paths, processors, memory, clock) and the diagnostics reporters.
#include "vqbase/vq_host.h"

#include <dlfcn.h>
#include <pwd.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <locale.h>
#include <set>
#include <string>

namespace {

// Answers questions about the machine and prints diagnostics. Paths, processor counts and memory
// size are gathered on first use, stored in records that are never destroyed and published through
// an atomic state word, after which calls just read them. The path query collects the home,
// library and executable locations and has vq_host_compute_paths pack the results into one buffer.
// The reporters share one routine that writes to stderr in the C locale, and the fatal one then
// stops the process.
constexpr uint64_t kMaxPath = 2048;

// One-time initialisation: 0 not done, all ones in progress, 1 done.
template <typename Fill>
void once(std::atomic<uint32_t>& state, Fill fill) {
  // The acquire pairs with the release store after fill, so whoever sees 1 also sees what fill
  // wrote.
  if (state.load(std::memory_order_acquire) == 1) return;
  uint32_t expected = 0;
  // One thread wins the exchange and runs fill; the others spin below until it is done. fill must
  // not come back to the same state, or it would wait for itself.
  if (state.compare_exchange_strong(expected, 0xFFFFFFFFu, std::memory_order_acq_rel)) {
    fill();
    state.store(1, std::memory_order_release);
    return;
  }
  while (state.load(std::memory_order_acquire) != 1) __builtin_ia32_pause();
}

void copy_path(char*& cursor, char* end, char*& slot, const std::string& text) {
  // A text that does not fit leaves the slot as it was. The longest accepted has 2047 characters
  // plus the terminator; an empty text is stored as "" and not as null.
  if (text.size() + 1 > kMaxPath || cursor + text.size() + 1 > end) return;
  std::memcpy(cursor, text.c_str(), text.size() + 1);
  slot = cursor;
  cursor += text.size() + 1;
}

std::string cut_last_component(const std::string& path) {
  auto slash = path.rfind('/');
  // "/usr/lib/a.so" gives "/usr/lib"; "/a.so" and a name without a slash both give an empty
  // string.
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

struct PathTable {
  std::atomic<uint32_t> state{0};
  char* entries[5] = {};
  // Room for five texts of the greatest length copy_path accepts, so packing them one after
  // another cannot run out.
  char storage[5 * kMaxPath];
};

PathTable& path_table() {
  static auto* table = new PathTable;  // never destroyed
  return *table;
}

std::string library_file() {
  Dl_info info{};
  // Asks which loaded file contains this function, which finds the library itself, or the
  // executable if the code is linked into it.
  if (dladdr(reinterpret_cast<void*>(&vq_host_getpath), &info) == 0 || info.dli_fname == nullptr) return {};
  char resolved[PATH_MAX];
  if (realpath(info.dli_fname, resolved) == nullptr) return {};
  return resolved;
}

std::string executable_file() {
  char buffer[PATH_MAX];
  // readlink does not terminate its result, so one byte is kept back for the zero written below.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  buffer[n] = 0;
  return buffer;
}

struct Host {
  std::atomic<uint32_t> state{0};
  uint32_t cpus = 1;
  uint32_t physical_cpus = 1;
  uint64_t memory = 0;
};

uint32_t count_physical_cpus() {
  // Distinct (package, core) pairs of the online processors.
  std::set<std::pair<std::string, std::string>> cores;
  DIR* dir = opendir("/sys/devices/system/cpu");
  if (dir == nullptr) return 0;
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    // Takes "cpu0" or "cpu12" and passes over neighbours such as "cpufreq" and "cpuidle".
    if (std::strncmp(name, "cpu", 3) != 0 || name[3] < '0' || name[3] > '9') continue;
    std::string base = std::string("/sys/devices/system/cpu/") + name + "/topology/";
    auto read = [](const std::string& file) {
      std::string value;
      if (FILE* f = std::fopen(file.c_str(), "r")) {
        char line[64];
        if (std::fgets(line, sizeof line, f)) value = line;
        std::fclose(f);
      }
      return value;
    };
    std::string core = read(base + "core_id");
    // A processor whose core_id cannot be read is not counted.
    if (core.empty()) continue;
    // Hardware threads of one core give the same pair and collapse: four processors on package 0
    // with cores 0, 1, 0, 1 count as 2. The line ends kept by fgets do no harm, since the texts
    // are just compared.
    cores.emplace(read(base + "physical_package_id"), core);
  }
  closedir(dir);
  return static_cast<uint32_t>(cores.size());
}

Host& host() {
  static auto* record = new Host;  // never destroyed
  once(record->state, [] {
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    long pages = sysconf(_SC_PHYS_PAGES);
    long page_size = sysconf(_SC_PAGESIZE);
    if (cpus <= 0 || pages <= 0 || page_size <= 0) std::exit(1);
    record->cpus = static_cast<uint32_t>(cpus);
    uint32_t physical = count_physical_cpus();
    // A count of 0 means the topology could not be read; the number of online processors stands
    // in.
    record->physical_cpus = physical ? physical : record->cpus;
    record->memory = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
  });
  return *record;
}

// Diagnostics print numbers the same way whatever locale the program has set.
locale_t c_locale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);  // never freed
  return locale;
}

int report(const char* prefix, const char* format, va_list args) {
  // uselocale affects the calling thread alone, and the previous locale is put back before
  // returning.
  locale_t previous = uselocale(c_locale());
  int written = prefix ? std::fputs(prefix, stderr) >= 0 ? static_cast<int>(std::strlen(prefix)) : 0 : 0;
  int body = std::vfprintf(stderr, format, args);
  uselocale(previous);
  // Returns the characters written including the prefix: "error: " and a body of 5 give 12. A
  // negative result from vfprintf is passed on as it is.
  return body < 0 ? body : written + body;
}

}  // namespace

void vq_host_compute_paths(const vq_host_path_inputs& in, char* out[5], char* storage, uint64_t storage_size) {
  char* cursor = storage;
  char* end = storage + storage_size;
  // Clearing first means a path that is unknown or too long reads as null.
  for (int i = 0; i < 5; ++i) out[i] = nullptr;
  if (in.home && *in.home) {
    std::string home = in.home;
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    copy_path(cursor, end, out[1], home);
    const char* data_home = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored in favour of the folder under home.
    std::string support = (data_home && *data_home == '/') ? std::string(data_home) : home + "/.local/share";
    copy_path(cursor, end, out[2], support + "/Velmora");
  }
  std::string library = in.library_path ? cut_last_component(in.library_path) : std::string();
  copy_path(cursor, end, out[0], library);
  // Without a library folder slot 0 holds "" and slots 3 and 4 stay null.
  if (library.empty() || !in.executable_path) return;
  std::string executable = in.executable_path;
  copy_path(cursor, end, out[3], executable);
  std::string folder = cut_last_component(executable);
  // "/opt/app/bin/tool" gives "/opt/app", while "/opt/app/tool" also gives "/opt/app" without this
  // step.
  if (folder.size() >= 4 && folder.compare(folder.size() - 4, 4, "/bin") == 0) folder = cut_last_component(folder);
  copy_path(cursor, end, out[4], folder);
}

const char* vq_host_getpath(uint32_t index) {
  if (index >= 5) return nullptr;
  PathTable& table = path_table();
  once(table.state, [&table] {
    std::string home;
    if (passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) home = entry->pw_dir;
    std::string library = library_file();
    std::string executable = executable_file();
    // The inputs point into local strings, which is enough because the results are copied into the
    // table's storage.
    vq_host_compute_paths({home.empty() ? nullptr : home.c_str(), library.empty() ? nullptr : library.c_str(),
                           executable.empty() ? nullptr : executable.c_str()},
                          table.entries, table.storage, sizeof table.storage);
  });
  return table.entries[index];
}

uint32_t vq_host_cpus() { return host().cpus; }
uint32_t vq_host_usable_cpus() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  // Asks for the calling thread's affinity on each call, so later changes to it are seen; on
  // failure the online count is returned.
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return vq_host_cpus();
  return uint32_t(std::max(1, CPU_COUNT(&allowed)));
}
uint32_t vq_host_physical_cpus() { return host().physical_cpus; }
uint64_t vq_host_physical_mem() { return host().memory; }

uint64_t vq_host_time() {
  timespec now;
  // The monotonic clock is not the time of day, so differences are what carry meaning; 2 s and 5
  // ns give 2000000005.
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

int vq_report_error(const char* format, va_list args) { return report("error: ", format, args); }
int vq_report_message(const char* format, va_list args) { return report(nullptr, format, args); }
int vq_report_warning(const char* format, va_list args) { return report("warning: ", format, args); }
// Does not return: it prints the message, or a fixed line if the format is null or empty, flushes
// and traps.
void vq_report_fatal(const char* format, va_list args) {
  if (format && *format) report(nullptr, format, args);
  else std::fputs("fatal: engine invariant violated\n", stderr);
  std::fflush(stderr);
  __builtin_trap();
}

// Generates the variadic front of a va_list reporter and hands back its result.
#define VQ_FORWARD(name, reporter)        \
  int name(const char* format, ...) {     \
    va_list args;                         \
    va_start(args, format);               \
    int result = reporter(format, args);  \
    va_end(args);                         \
    return result;                        \
  }
VQ_FORWARD(vq_error, vq_report_error)
VQ_FORWARD(vq_message, vq_report_message)
VQ_FORWARD(vq_warning, vq_report_warning)
#undef VQ_FORWARD

void vq_fatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vq_report_fatal(format, args);
}
