// The trivial engine program of the start-up benchmark: linked with the engine
// library, it calls nothing. With --report it prints the shared libraries it
// has loaded and its resident memory ("libraries N", "resident_kib N").
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "vqbase/vq_host.h"

int main(int argc, char** argv) {
  // Referenced so that the engine library stays linked; never called.
  if (argc > 1000) return int(vq_host_time());
  if (argc < 2 || std::strcmp(argv[1], "--report") != 0) return 0;
  std::set<std::string> libraries;
  if (FILE* maps = std::fopen("/proc/self/maps", "r")) {
    char line[4096];
    while (std::fgets(line, sizeof line, maps)) {
      const char* path = std::strchr(line, '/');
      if (path && std::strstr(path, ".so")) libraries.insert(path);
    }
    std::fclose(maps);
  }
  long resident = 0;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status))
      if (std::sscanf(line, "VmRSS: %ld", &resident) == 1) break;
    std::fclose(status);
  }
  std::printf("libraries %zu\nresident_kib %ld\n", libraries.size(), resident);
  return 0;
}
