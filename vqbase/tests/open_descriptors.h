// Descriptors this process holds open on a file: how a test sees that a
// reader has let go of it.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

inline int open_descriptors(const std::string &path) {
  int n = 0;
  std::error_code error;
  for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", error))
    if (std::filesystem::equivalent(std::filesystem::read_symlink(entry.path(), error), path, error)) ++n;
  return n;
}
