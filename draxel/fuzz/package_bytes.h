#pragma once
// Arbitrary bytes as the two files of a project package: the first four
// bytes (big-endian) give where "library" ends, the rest is "ui-settings".
// Four, so that a library of a real project (tens or hundreds of kilobytes)
// reaches the reader whole.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

inline constexpr size_t kVQPackageLengthBytes = 4;

inline bool VQWritePackageBytes(const uint8_t *bytes, size_t size, const QString &path) {
  const size_t head = std::min(size, kVQPackageLengthBytes);
  const size_t rest = size - head;
  const size_t declared =
      size < kVQPackageLengthBytes ? 0 : size_t(bytes[0]) << 24 | size_t(bytes[1]) << 16 | size_t(bytes[2]) << 8 | bytes[3];
  const size_t split = std::min(rest, declared);
  const char *body = reinterpret_cast<const char *>(bytes) + head;
  QDir(path).removeRecursively();
  QDir().mkpath(path);
  QFile library(path + "/library"), ui(path + "/ui-settings");
  if (!library.open(QIODevice::WriteOnly) || !ui.open(QIODevice::WriteOnly)) return false;
  library.write(body, qint64(split));
  ui.write(body + split, qint64(rest - split));
  return true;
}

// The input that VQWritePackageBytes turns into these two files.
inline std::vector<uint8_t> VQPackageInput(const QByteArray &library, const QByteArray &uiSettings) {
  const auto length = uint32_t(library.size());
  std::vector<uint8_t> bytes{uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)};
  bytes.insert(bytes.end(), library.begin(), library.end());
  bytes.insert(bytes.end(), uiSettings.begin(), uiSettings.end());
  return bytes;
}

// libFuzzer reads its flags after its initialiser: a flag appended here wins
// over the same flag given earlier.
inline void VQAppendFuzzerFlags(int *argc, char ***argv, std::initializer_list<const char *> flags) {
  static std::vector<char *> args;
  static std::vector<std::string> kept;
  args.assign(*argv, *argv + *argc);
  kept.assign(flags.begin(), flags.end());
  for (std::string &flag : kept) args.push_back(flag.data());
  args.push_back(nullptr);
  *argc = int(args.size() - 1);
  *argv = args.data();
}

// Inputs up to a megabyte hold packages of real projects (a library of a few
// clips is already near 100 KB).
inline void VQAllowRealSizePackages(int *argc, char ***argv) { VQAppendFuzzerFlags(argc, argv, {"-max_len=1048576"}); }
